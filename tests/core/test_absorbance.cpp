// Dark and blank spectra, transmittance and absorbance, and the frame
// averaging ring: the arithmetic on its own and inside the frame pipeline.
#include "core/absorbance.h"
#include "core/darkblank.h"
#include "core/frameaverager.h"
#include "core/framepipeline.h"
#include "core/sharedstate.h"
#include "core/windowmessages.h"
#include "messagerecorder.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <numeric>
#include <vector>

using namespace varno;

namespace {

// ------------------------------------------------------------ arithmetic --

TEST(Ratio, TransmittanceAndAbsorbanceOfOneColumn)
{
    struct Case {
        const char* what;
        double sample, blank, dark;
        bool tDefined;
        double t;
        bool aDefined;
        double a;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const Case cases[] = {
        {"all the blank's light", 90.0, 100.0, 10.0, true, 1.0, true, 0.0},
        {"a tenth", 9.0, 100.0, 10.0, true, 0.1, true, 1.0},
        {"no dark stored", 25.0, 100.0, 0.0, true, 0.25, true, -std::log10(0.25)},
        {"more than the blank", 180.0, 100.0, 10.0, true, 2.0, true, -std::log10(2.0)},
        {"sample at the dark", 0.0, 100.0, 10.0, true, 0.0, false, 0.0},
        {"sample below the dark (noise)", -0.5, 100.0, 10.0, true, -0.5 / 90.0, false, 0.0},
        {"blank equals dark", 3.0, 10.0, 10.0, false, 0.0, false, 0.0},
        {"blank below dark", 3.0, 8.0, 10.0, false, 0.0, false, 0.0},
        {"blank just under the threshold", 3.0, 10.0 + minimumBlankLevel - 0.01, 10.0, false, 0.0, false, 0.0},
        {"blank at the threshold", 2.0, 10.0 + minimumBlankLevel, 10.0, true, 2.0 / minimumBlankLevel, true,
         -std::log10(2.0 / minimumBlankLevel)},
        {"NaN sample", nan, 100.0, 10.0, false, 0.0, false, 0.0},
        {"NaN blank", 5.0, nan, 10.0, false, 0.0, false, 0.0},
        {"infinite blank", 5.0, inf, 10.0, false, 0.0, false, 0.0},
        {"tiny transmittance", 1e-300, 100.0, 0.0, true, 1e-302, true, 302.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const RatioColumn r = ratioOf(c.sample, c.blank, c.dark);
        EXPECT_EQ(r.transmittanceDefined, c.tDefined);
        EXPECT_EQ(r.absorbanceDefined, c.aDefined);
        EXPECT_TRUE(std::isfinite(r.transmittance));
        EXPECT_TRUE(std::isfinite(r.absorbance));
        EXPECT_NEAR(r.transmittance, c.t, 1e-12);
        EXPECT_NEAR(r.absorbance, c.a, 1e-9);
    }
}

StoredSpectrum flatSpectrum(int columns, double b, double g, double r)
{
    StoredSpectrum s;
    s.identity.width = columns;
    s.frames = 10;
    for (int k = 0; k < columns; ++k)
        s.bgr.insert(s.bgr.end(), {b, g, r});
    return s;
}

TEST(Ratio, CurveLeavesUndefinedColumnsOutAndNeedsABlank)
{
    xdata spectrum(5);
    for (auto& c : spectrum)
        c[slotMean] = 45.0;
    // Channels of their own, so that a channel counted twice or left out
    // shows: the blank's mean lies 90 above the dark's.
    StoredSpectrum dark = flatSpectrum(4, 4.0, 10.0, 16.0);
    StoredSpectrum blank = flatSpectrum(4, 70.0, 100.0, 130.0);
    // Column 2: the blank no brighter than the dark there.
    blank.bgr[6] = 4.0;
    blank.bgr[7] = 10.0;
    blank.bgr[8] = 16.0;
    std::vector<RatioColumn> curve;
    ratioCurve(spectrum, 4, dark, blank, curve);
    ASSERT_EQ(curve.size(), 4u);
    for (int k : {0, 1, 3}) {
        EXPECT_TRUE(curve[k].transmittanceDefined) << k;
        EXPECT_NEAR(curve[k].transmittance, 0.5, 1e-6) << k;
        EXPECT_NEAR(curve[k].absorbance, -std::log10(0.5), 1e-6) << k;
    }
    EXPECT_FALSE(curve[2].transmittanceDefined);
    EXPECT_FALSE(curve[2].absorbanceDefined);

    // Without a blank nothing is defined; a blank shorter than the strip
    // leaves its missing columns undefined.
    ratioCurve(spectrum, 4, dark, StoredSpectrum{}, curve);
    ASSERT_EQ(curve.size(), 4u);
    for (const RatioColumn& c : curve)
        EXPECT_FALSE(c.transmittanceDefined);
    ratioCurve(spectrum, 5, dark, flatSpectrum(3, 70.0, 100.0, 130.0), curve);
    ASSERT_EQ(curve.size(), 5u);
    EXPECT_TRUE(curve[2].transmittanceDefined);
    EXPECT_FALSE(curve[3].transmittanceDefined);
    EXPECT_FALSE(curve[4].transmittanceDefined);
}

std::vector<RatioColumn> absorbanceCurve(const std::vector<double>& a)
{
    std::vector<RatioColumn> curve;
    for (double v : a)
        curve.push_back({std::pow(10.0, -v), v, true, true});
    return curve;
}

TEST(Ratio, AbsorptionMaximaOfBroadBandsAndLinesNotNoise)
{
    // A broad dye band (Gaussian, FWHM 110 columns) at 300, a narrow one
    // at 600, a gentle rise to the right end, and a little ripple.
    std::vector<double> a(800);
    for (int k = 0; k < 800; ++k) {
        const double band = 0.8 * std::exp(-4.0 * std::log(2.0) * std::pow((k - 300) / 110.0, 2));
        const double line = 0.3 * std::exp(-0.5 * std::pow((k - 600) / 3.0, 2));
        const double rise = k > 700 ? (k - 700) * 0.002 : 0.0;
        a[k] = band + line + rise + 0.003 * ((k * 7919) % 13 - 6) / 6.0;
    }
    std::vector<RatioColumn> curve = absorbanceCurve(a);
    const std::vector<int> found = absorptionMaxima(curve, 8);
    ASSERT_EQ(found.size(), 2u);
    EXPECT_NEAR(found[0], 300, 3);
    EXPECT_NEAR(found[1], 600, 2);

    // An undefined stretch over the band's top hides it; a flat top
    // counts once, in its middle.
    for (int k = 280; k <= 320; ++k)
        curve[k].absorbanceDefined = false;
    EXPECT_EQ(absorptionMaxima(curve, 8), std::vector<int>{600});
    EXPECT_EQ(absorptionMaxima(absorbanceCurve({0, 0, 0.5, 0.5, 0.5, 0.5, 0.5, 0, 0}), 1), std::vector<int>{4});
    // Nothing above the minimum, or too few columns: none.
    EXPECT_TRUE(absorptionMaxima(absorbanceCurve({0, 0.01, 0.03, 0.01, 0}), 1).empty());
    EXPECT_TRUE(absorptionMaxima(absorbanceCurve({1, 2}), 1).empty());
}

// ---------------------------------------------------------- the capture --

StripIdentity identityOf(int width, const char* instrument = "Camera")
{
    StripIdentity id;
    id.left = 10;
    id.top = 20;
    id.width = width;
    id.height = 5;
    id.videoWidth = 640;
    id.videoHeight = 480;
    id.instrument = QString::fromLatin1(instrument);
    return id;
}

TEST(SpectrumCaptureTest, AveragesTheFramesAndRefusesAClippedBlank)
{
    const StripIdentity id = identityOf(2);
    SpectrumCapture capture;
    capture.start(SpectrumCapture::Kind::Dark, 3, id);
    EXPECT_EQ(capture.framesWanted(), minimumReferenceFrames);  // never fewer
    for (int f = 0; f < minimumReferenceFrames; ++f) {
        const double v = f;  // 0 .. 9: mean 4.5
        const double frame[6] = {v, v + 1, v + 2, 2 * v, 0.0, 255.0};
        const auto state = capture.addFrame(frame, 6, f == 3, id);  // a dark may clip
        EXPECT_EQ(state, f + 1 < minimumReferenceFrames ? SpectrumCapture::State::Running
                                                         : SpectrumCapture::State::Done);
    }
    const StoredSpectrum dark = capture.take();
    EXPECT_FALSE(capture.running());
    EXPECT_EQ(dark.frames, minimumReferenceFrames);
    EXPECT_EQ(dark.identity, id);
    EXPECT_EQ(dark.bgr, (std::vector<double>{4.5, 5.5, 6.5, 9.0, 0.0, 255.0}));
    EXPECT_NEAR(dark.mean(0), 5.5, 1e-6);

    // More frames than the least when the averaging asks for them.
    capture.start(SpectrumCapture::Kind::Blank, 16, id);
    EXPECT_EQ(capture.framesWanted(), 16);
    const double frame[6] = {1, 2, 3, 4, 5, 6};
    EXPECT_EQ(capture.addFrame(frame, 6, false, id), SpectrumCapture::State::Running);
    EXPECT_EQ(capture.addFrame(frame, 6, true, id), SpectrumCapture::State::Clipped);
    EXPECT_FALSE(capture.take().stored());

    // A frame of another strip, size or camera ends it.
    const StripIdentity others[] = {identityOf(3), identityOf(2, "Other camera"), [&] {
                                        StripIdentity o = id;
                                        o.videoWidth = 1280;
                                        return o;
                                    }(),
                                    [&] {
                                        StripIdentity o = id;
                                        o.top = 21;
                                        return o;
                                    }()};
    for (const StripIdentity& other : others) {
        capture.start(SpectrumCapture::Kind::Dark, 1, id);
        EXPECT_EQ(capture.addFrame(frame, 6, false, other), SpectrumCapture::State::Interrupted);
        EXPECT_FALSE(capture.take().stored());
    }
}

TEST(SpectrumCaptureTest, InstrumentOfADeviceEntry)
{
    const std::pair<const char*, const char*> cases[] = {
        {"3 Virtual spectrometer camera", "Virtual spectrometer camera"},
        {"4 Virtual spectrometer camera: halogen lamp", "Virtual spectrometer camera"},
        {"12 HD Webcam C270: HD Webcam C270", "HD Webcam C270"},
        {"0 UVC Camera (046d:0825)", "UVC Camera (046d:0825)"},
        {"No camera found!", "No camera found!"},
        {"", ""},
    };
    for (const auto& [entry, instrument] : cases)
        EXPECT_EQ(instrumentOfDevice(QString::fromLatin1(entry)), QString::fromLatin1(instrument)) << entry;
}

// ------------------------------------------------------------ averaging --

std::vector<double> addFrame(FrameAverager& averager, std::uint32_t v, std::size_t count = 2)
{
    std::vector<std::uint32_t> frame(count, v);
    frame.back() = 2 * v;
    const double* means = averager.add(frame.data(), count);
    return {means, means + count};
}

TEST(FrameAveraging, MeanOfTheLastFramesAsLengthChanges)
{
    struct Step {
        int length;        // set before the frame; 0 keeps it
        std::uint32_t v;   // the frame: v, 2v
        double mean;       // expected first value
    };
    // Frames 10, 20, 30, ... through lengths 1, 4, 2, 8.
    const Step steps[] = {
        {1, 10, 10.0},
        {0, 20, 20.0},   // one frame: only the newest
        {4, 30, 25.0},   // longer: the frame kept (20) and the new one
        {0, 40, 30.0},
        {0, 50, 35.0},   // full: 20 30 40 50
        {0, 60, 45.0},   // 20 leaves the ring
        {2, 70, 65.0},   // shorter: the newest (60) kept, then 70
        {0, 80, 75.0},
        {8, 90, 80.0},   // 70 80 90
        {0, 100, 85.0},
    };
    FrameAverager averager;
    for (const Step& s : steps) {
        SCOPED_TRACE(s.v);
        if (s.length != 0)
            averager.setLength(s.length);
        const std::vector<double> means = addFrame(averager, s.v);
        EXPECT_DOUBLE_EQ(means[0], s.mean);
        EXPECT_DOUBLE_EQ(means[1], 2.0 * s.mean);
    }
    EXPECT_EQ(averager.framesHeld(), 4);

    // Another frame width starts afresh; so does clear().
    EXPECT_EQ(addFrame(averager, 7, 3), (std::vector<double>{7.0, 7.0, 14.0}));
    averager.clear();
    EXPECT_EQ(addFrame(averager, 9, 3), (std::vector<double>{9.0, 9.0, 18.0}));
    EXPECT_EQ(averager.framesHeld(), 1);
}

TEST(FrameAveraging, LongRunsStayExact)
{
    // The totals are whole numbers: a hundred thousand frames later the mean of a
    // constant frame is that constant to the last bit.
    FrameAverager averager;
    averager.setLength(32);
    std::vector<double> means;
    for (int f = 0; f < 100000; ++f)
        means = addFrame(averager, static_cast<std::uint32_t>(f % 3 == 0 ? 1275 : 1274));
    // The last 32 frames: 11 of 1275 and 21 of 1274 (f = 99968 .. 99999).
    int of1275 = 0;
    for (int f = 99968; f < 100000; ++f)
        of1275 += f % 3 == 0;
    EXPECT_DOUBLE_EQ(means[0], (1274.0 * 32 + of1275) / 32.0);
    EXPECT_EQ(validAverageFrames(0), 1);
    EXPECT_EQ(validAverageFrames(16), 16);
    EXPECT_EQ(validAverageFrames(20), 16);
    EXPECT_EQ(validAverageFrames(1000), 32);
}

// ------------------------------------------------- inside the pipeline --

// One pixel's blue, green and red.
struct Bgr {
    std::uint8_t b, g, r;
};

class DarkBlankPipeline : public ::testing::Test {
protected:
    void SetUp() override
    {
        resetSharedState();
        mainWnd = &recorder;
        setStrip(0, 0, 4, 2);
        io.showStatus = [this](const QString& text) { messages.push_back(text); };
    }
    void TearDown() override
    {
        QCoreApplication::processEvents();
        resetSharedState();
    }
    static void setStrip(int left, int top, int width, int height)
    {
        stripLeft = left;
        stripTop = top;
        stripWidth = width;
        stripHeight = height;
        resizeSharedArrays();
    }
    // A frame of 6 × 3 pixels, every pixel of these channels except the
    // green of the one the caller clips.
    void run(Bgr pixel, int times = 1, int clippedColumn = -1)
    {
        std::vector<std::uint8_t> frame(6 * 3 * 3);
        for (std::size_t i = 0; i < frame.size(); i += 3) {
            frame[i] = pixel.b;
            frame[i + 1] = pixel.g;
            frame[i + 2] = pixel.r;
        }
        if (clippedColumn >= 0)
            frame[static_cast<std::size_t>(clippedColumn) * 3 + 1] = 255;
        for (int i = 0; i < times; ++i)
            processFrame(frame.data(), 6, 3, io);
    }
    static double value(int k, int slot) { return spectrum[static_cast<std::size_t>(k)][static_cast<std::size_t>(slot)]; }

    FramePipelineIO io;
    std::vector<QString> messages;
    testsupport::MessageRecorder recorder{msgMain};
};

// The channels differ in every frame, so that a channel taken from or
// compared with another one shows.
constexpr Bgr darkLevel{4, 6, 9};

TEST_F(DarkBlankPipeline, DarkIsTakenFromEveryChannelBeforeAnythingElse)
{
    run(darkLevel);
    spectrumCapture.start(SpectrumCapture::Kind::Dark, 1, frameIdentity);
    run(darkLevel, minimumReferenceFrames);
    ASSERT_TRUE(darkSpectrum.stored());
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], referenceStoredText(SpectrumCapture::Kind::Dark, minimumReferenceFrames));
    EXPECT_EQ(darkSpectrum.bgr, (std::vector<double>{4, 6, 9, 4, 6, 9, 4, 6, 9, 4, 6, 9}));

    run({50, 44, 61});
    for (int k = 0; k < 4; ++k) {
        SCOPED_TRACE(k);
        EXPECT_NEAR(value(k, slotBlue), 46.0, 1e-6);
        EXPECT_NEAR(value(k, slotGreen), 38.0, 1e-6);
        EXPECT_NEAR(value(k, slotRed), 52.0, 1e-6);
        EXPECT_NEAR(value(k, slotMean), (46.0 + 38.0 + 52.0) / 3, 1e-6);
        EXPECT_NEAR(value(k, slotMax), 52.0, 1e-6);
    }
    // The level cut then sees the dark-subtracted values.
    levelCut = 45;
    run({50, 44, 61});
    EXPECT_EQ(value(0, slotBlue), 46.0);
    EXPECT_EQ(value(0, slotGreen), 1.0);
    EXPECT_EQ(value(0, slotRed), 52.0);
    levelCut = 0;
    // No blank: no transmittance.
    EXPECT_TRUE(ratioWave.empty());

    // The blank's light above the dark: 106 + 74 + 120 = 300 levels over
    // the three channels; the sample's 26 + 18 + 31 = 75, a quarter.
    spectrumCapture.start(SpectrumCapture::Kind::Blank, 1, frameIdentity);
    run({110, 80, 129}, minimumReferenceFrames);
    ASSERT_TRUE(blankSpectrum.stored());
    EXPECT_EQ(blankSpectrum.bgr, (std::vector<double>{110, 80, 129, 110, 80, 129, 110, 80, 129, 110, 80, 129}));
    run({30, 24, 40});
    ASSERT_EQ(ratioWave.size(), 4u);
    for (const RatioColumn& c : ratioWave) {
        EXPECT_TRUE(c.transmittanceDefined);
        EXPECT_NEAR(c.transmittance, 0.25, 1e-6);
    }
}

TEST_F(DarkBlankPipeline, ClippedBlankRefusedAndChangesDropBothSpectra)
{
    run(darkLevel);
    spectrumCapture.start(SpectrumCapture::Kind::Blank, 1, frameIdentity);
    run({200, 180, 220}, 3);
    run({200, 180, 220}, 1, 2);  // the green of one pixel of column 2 at 255
    EXPECT_FALSE(spectrumCapture.running());
    EXPECT_FALSE(blankSpectrum.stored());
    EXPECT_EQ(messages, std::vector<QString>{blankClippedText()});

    struct Change {
        const char* what;
        std::function<void()> apply;
    };
    const Change changes[] = {
        {"strip moved", [] { setStrip(1, 0, 4, 2); }},
        {"strip narrower", [] { setStrip(0, 0, 3, 2); }},
        {"camera", [] { instrumentName = QStringLiteral("Another camera"); }},
        {"flipped", [] { flipStrip = true; }},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.what);
        setStrip(0, 0, 4, 2);
        instrumentName.clear();
        flipStrip = false;
        run(darkLevel);
        for (auto kind : {SpectrumCapture::Kind::Dark, SpectrumCapture::Kind::Blank}) {
            spectrumCapture.start(kind, 1, frameIdentity);
            run(kind == SpectrumCapture::Kind::Dark ? darkLevel : Bgr{100, 90, 120}, minimumReferenceFrames);
        }
        ASSERT_TRUE(darkSpectrum.stored() && blankSpectrum.stored());
        messages.clear();
        change.apply();
        run({50, 40, 70});
        EXPECT_FALSE(darkSpectrum.stored());
        EXPECT_FALSE(blankSpectrum.stored());
        EXPECT_TRUE(ratioWave.empty());
        EXPECT_EQ(messages, std::vector<QString>{referencesDroppedText()});
        // Nothing subtracted any more.
        EXPECT_NEAR(value(0, slotBlue), 50.0, 1e-6);
        EXPECT_NEAR(value(0, slotGreen), 40.0, 1e-6);
        EXPECT_NEAR(value(0, slotRed), 70.0, 1e-6);
    }

    // A change while one is being taken ends that capture.
    setStrip(0, 0, 4, 2);
    run(darkLevel);
    messages.clear();
    spectrumCapture.start(SpectrumCapture::Kind::Dark, 1, frameIdentity);
    run(darkLevel, 2);
    setStrip(0, 0, 5, 2);
    run(darkLevel);
    EXPECT_FALSE(spectrumCapture.running());
    EXPECT_FALSE(darkSpectrum.stored());
    EXPECT_EQ(messages, std::vector<QString>{referenceInterruptedText(SpectrumCapture::Kind::Dark)});
}

// A dark and a blank hold counts under the decoding they were taken with:
// another choice for the camera drops both at its first frame, saying so,
// ends one being taken, and starts the frame average afresh. A choice for
// another camera changes nothing, and a blank's clip check reads the codes
// whatever the decoding.
TEST_F(DarkBlankPipeline, OtherCameraValuesDropTheSpectraTakenUnderTheOld)
{
    instrumentName = QStringLiteral("Camera");
    const auto storeBoth = [this] {
        run(darkLevel);
        for (auto kind : {SpectrumCapture::Kind::Dark, SpectrumCapture::Kind::Blank}) {
            spectrumCapture.start(kind, 1, frameIdentity);
            run(kind == SpectrumCapture::Kind::Dark ? darkLevel : Bgr{100, 90, 120}, minimumReferenceFrames);
        }
        ASSERT_TRUE(darkSpectrum.stored() && blankSpectrum.stored());
        messages.clear();
    };
    ASSERT_NO_FATAL_FAILURE(storeBoth());
    cameraDecodings.set(QStringLiteral("Another camera"), CameraDecoding::Srgb);
    run({50, 40, 70});
    EXPECT_TRUE(darkSpectrum.stored() && blankSpectrum.stored());
    EXPECT_TRUE(messages.empty());

    cameraDecodings.set(QStringLiteral("Camera"), CameraDecoding::Srgb);
    run({50, 40, 70});
    EXPECT_FALSE(darkSpectrum.stored());
    EXPECT_FALSE(blankSpectrum.stored());
    EXPECT_TRUE(ratioWave.empty());
    EXPECT_EQ(messages, std::vector<QString>{referencesDroppedForValuesText()});
    EXPECT_NEAR(value(0, slotGreen), decodedValue(CameraDecoding::Srgb, 40), 1e-3);

    // Taken under sRGB they stay under sRGB, and go with a strip that
    // changes along with the values under the strip's message.
    ASSERT_NO_FATAL_FAILURE(storeBoth());
    EXPECT_EQ(darkSpectrum.identity.decoding, CameraDecoding::Srgb);
    EXPECT_NEAR(darkSpectrum.bgr[2], decodedValue(CameraDecoding::Srgb, darkLevel.r), 1e-3);
    run({50, 40, 70});
    EXPECT_TRUE(darkSpectrum.stored() && blankSpectrum.stored());
    cameraDecodings.set(QStringLiteral("Camera"), CameraDecoding::Rec709);
    setStrip(1, 0, 4, 2);
    run({50, 40, 70});
    EXPECT_FALSE(darkSpectrum.stored());
    EXPECT_EQ(messages, std::vector<QString>{referencesDroppedText()});

    // One being taken ends.
    messages.clear();
    run(darkLevel);
    spectrumCapture.start(SpectrumCapture::Kind::Dark, 1, frameIdentity);
    run(darkLevel, 2);
    cameraDecodings.set(QStringLiteral("Camera"), CameraDecoding::Linear);
    run(darkLevel);
    EXPECT_FALSE(spectrumCapture.running());
    EXPECT_FALSE(darkSpectrum.stored());
    EXPECT_EQ(messages, std::vector<QString>{referenceInterruptedText(SpectrumCapture::Kind::Dark)});

    // The average holds no frame of the other values.
    averageFrames = 4;
    run({100, 100, 100}, 3);
    cameraDecodings.set(QStringLiteral("Camera"), CameraDecoding::Srgb);
    run({100, 100, 100});
    EXPECT_NEAR(value(0, slotBlue), decodedValue(CameraDecoding::Srgb, 100), 1e-3);

    // Code 255 clips, though decoded values below full scale lie near it.
    messages.clear();
    spectrumCapture.start(SpectrumCapture::Kind::Blank, 1, frameIdentity);
    run({200, 180, 220}, 1, 2);
    EXPECT_FALSE(blankSpectrum.stored());
    EXPECT_EQ(messages, std::vector<QString>{blankClippedText()});
}

TEST_F(DarkBlankPipeline, AveragingSmoothsTheChannelsButNotTheTotals)
{
    totaliserActive = true;
    averageFrames = 4;
    const auto expectChannels = [](double blue, double green, double red) {
        EXPECT_NEAR(value(0, slotBlue), blue, 1e-9);
        EXPECT_NEAR(value(0, slotGreen), green, 1e-9);
        EXPECT_NEAR(value(0, slotRed), red, 1e-9);
    };
    run({40, 7, 10});
    expectChannels(40, 7, 10);
    run({60, 9, 30});
    expectChannels(50, 8, 20);
    // The totaliser counts this frame's light only: 4 columns × 2 rows.
    EXPECT_EQ(totalBlue, 480);
    EXPECT_EQ(totalGreen, 72);
    EXPECT_EQ(totalRed, 240);
    run({100, 3, 50}, 3);
    expectChannels(90, 4.5, 45);  // the last four: the second frame and three of these
    // A moved strip starts the average again.
    setStrip(1, 0, 4, 2);
    run({40, 7, 10});
    expectChannels(40, 7, 10);
}

}  // namespace

namespace {

// The absorbance's logarithm is the program's own: it must agree with the
// library's over every transmittance a column can have.
TEST(Ratio, AbsorbanceAgreesWithTheLibrarysLogarithm)
{
    double worst = 0.0;
    for (double t = 1e-300; t < 1e300; t *= 1.0137)
        worst = std::max(worst, std::abs(ratioOf(t * 4.0, 4.0, 0.0).absorbance + std::log10(t))
                                    / std::max(1.0, std::abs(std::log10(t))));
    for (double t = 0.0001; t <= 2.0; t += 0.0000371)
        worst = std::max(worst, std::abs(ratioOf(t * 100.0, 100.0, 0.0).absorbance + std::log10(t)));
    EXPECT_LT(worst, 1e-11);
    EXPECT_EQ(ratioOf(100.0, 100.0, 0.0).absorbance, 0.0);
    EXPECT_NEAR(ratioOf(4e-310, 4.0, 0.0).absorbance, 310.0, 1e-9);  // below the normal range
}

}  // namespace
