#include "core/framepipeline.h"
#include "core/sharedstate.h"
#include "core/windowmessages.h"
#include "messagerecorder.h"

#include <QCoreApplication>
#include <QImage>
#include <QLocale>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <random>
#include <clocale>
#include <cstdint>
#include <utility>
#include <vector>

using namespace varno;

namespace {

// A camera frame: rows of blue, green, red bytes with no padding, held in a
// buffer of exactly that size so that any read past it is caught.
struct Frame {
    Frame(int w, int h, std::uint8_t value = 0)
        : width(w), height(h), bytes(static_cast<std::size_t>(w) * h * 3, value)
    {
    }
    void set(int x, int y, std::uint8_t b, std::uint8_t g, std::uint8_t r)
    {
        std::uint8_t* p = &bytes[(static_cast<std::size_t>(y) * width + x) * 3];
        p[0] = b;
        p[1] = g;
        p[2] = r;
    }
    void fillRow(int y, std::uint8_t b, std::uint8_t g, std::uint8_t r)
    {
        for (int x = 0; x < width; ++x)
            set(x, y, b, g, r);
    }
    std::int64_t offsetOf(int x, int y) const { return (static_cast<std::int64_t>(y) * width + x) * 3; }
    const std::uint8_t* data() const { return bytes.data(); }

    int width, height;
    std::vector<std::uint8_t> bytes;
};

struct Bgr {
    int b, g, r;
    friend bool operator==(const Bgr&, const Bgr&) = default;
};

std::ostream& operator<<(std::ostream& os, const Bgr& p)
{
    return os << "(b" << p.b << " g" << p.g << " r" << p.r << ")";
}

Bgr pixelAt(const QImage& image, int x, int y)
{
    const std::uint8_t* p = image.constScanLine(y) + 4 * x;
    return {p[0], p[1], p[2]};
}

int fourthByteAt(const QImage& image, int x, int y) { return image.constScanLine(y)[4 * x + 3]; }

QImage picture(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(QColor(3, 3, 3));
    return image;
}

// Black strip pixels leave the 1e-16 start value divided by the row count,
// which is as good as 0.
void expectValues(const std::vector<double>& got, const std::vector<double>& expected)
{
    ASSERT_EQ(got.size(), expected.size());
    for (std::size_t k = 0; k < got.size(); ++k)
        EXPECT_NEAR(got[k], expected[k], 1e-9) << "column " << k;
}

class FramePipeline : public ::testing::Test {
protected:
    void SetUp() override
    {
        resetSharedState();
        liveRefreshInterval = 0;
        setTickSource([this] { return now; });
        mainWnd = &mainRecorder;
        totaliserWnd = &totaliserRecorder;
    }
    void TearDown() override
    {
        QCoreApplication::processEvents();
        setTickSource({});
        resetSharedState();
    }

    static void setStrip(int left, int top, int width, int height, int type = 0)
    {
        stripLeft = left;
        stripTop = top;
        stripWidth = width;
        stripHeight = height;
        stripType = type;
        resizeSharedArrays();
    }

    // One frame, a tenth of a second after the previous one.
    void run(const Frame& frame)
    {
        now += 100;
        processFrame(frame.data(), frame.width, frame.height, io);
    }

    std::vector<int> mainCodes()
    {
        QCoreApplication::processEvents();
        return mainRecorder.codes;
    }
    std::vector<int> totaliserCodes()
    {
        QCoreApplication::processEvents();
        return totaliserRecorder.codes;
    }

    static std::vector<double> slotValues(int slot)
    {
        std::vector<double> v;
        for (int k = 0; k < stripWidth; ++k)
            v.push_back(spectrum[static_cast<std::size_t>(k)][static_cast<std::size_t>(slot)]);
        return v;
    }

    std::uint32_t now = 100000;
    FramePipelineIO io;
    testsupport::MessageRecorder mainRecorder{msgMain};
    testsupport::MessageRecorder totaliserRecorder{msgTotaliser};
};

// ---------------------------------------------------------------- values

TEST_F(FramePipeline, UniformGreyFrame)
{
    setStrip(5, 3, 20, 10);
    const Frame grey(40, 20, 128);
    run(grey);
    for (int k = 0; k < 20; ++k) {
        const auto& c = spectrum[static_cast<std::size_t>(k)];
        EXPECT_DOUBLE_EQ(c[slotBlue], 128.0) << k;
        EXPECT_DOUBLE_EQ(c[slotGreen], 128.0) << k;
        EXPECT_DOUBLE_EQ(c[slotRed], 128.0) << k;
        EXPECT_DOUBLE_EQ(c[slotMean], 127.999999872) << k;
        EXPECT_DOUBLE_EQ(c[slotMax], 128.0) << k;
        EXPECT_DOUBLE_EQ(c[slotFiltered], 25.5999999872) << k;
        EXPECT_EQ(c[slotPeak], 0.0) << k;
    }
    EXPECT_EQ(stripPixelCount, 200);
    // The spare element is never written.
    EXPECT_EQ(spectrum[20], TSpectrumColumn{});

    for (int i = 0; i < 300; ++i)
        run(grey);
    const double mean = spectrum[7][slotMean];
    EXPECT_NEAR(spectrum[7][slotFiltered], (spectrum[7][slotMax] + mean) / 2, 1e-9);
    EXPECT_EQ(mainCodes(), std::vector<int>(301, 1));
}

TEST_F(FramePipeline, FilterWeights)
{
    struct Case {
        bool aggressive;
        double a, b;
    };
    for (const Case& c : {Case{false, 0.8, 0.1}, Case{true, 0.95, 0.025}}) {
        SCOPED_TRACE(c.aggressive);
        setStrip(0, 0, 3, 2);
        aggressiveFilter = c.aggressive;
        spectrum[0][slotFiltered] = 0.0;
        spectrum[1][slotFiltered] = 100.0;
        run(Frame(3, 4, 128));
        EXPECT_NEAR(spectrum[1][slotFiltered], 100.0 * c.a + 128.0 * c.b + 127.999999872 * c.b, 1e-9);
        EXPECT_NEAR(spectrum[0][slotFiltered], 128.0 * c.b + 127.999999872 * c.b, 1e-9);
    }
}

TEST_F(FramePipeline, MeanOverRowsAndMaximumOfChannels)
{
    setStrip(0, 1, 2, 2);
    Frame f(2, 4);
    f.set(0, 1, 10, 200, 30);
    f.set(0, 2, 30, 100, 50);  // column 0: blue 20, green 150, red 40
    f.set(1, 1, 90, 20, 0);
    f.set(1, 2, 70, 0, 255);  // column 1: blue 80, green 10, red 127.5
    f.fillRow(0, 255, 255, 255);  // rows outside the strip do not count
    f.fillRow(3, 255, 255, 255);
    run(f);
    EXPECT_DOUBLE_EQ(spectrum[0][slotBlue], 20.0);
    EXPECT_DOUBLE_EQ(spectrum[0][slotGreen], 150.0);
    EXPECT_DOUBLE_EQ(spectrum[0][slotRed], 40.0);
    EXPECT_DOUBLE_EQ(spectrum[0][slotMean], 210.0 * 0.333333333);
    EXPECT_DOUBLE_EQ(spectrum[0][slotMax], 150.0);
    EXPECT_DOUBLE_EQ(spectrum[1][slotMax], 127.5);
    EXPECT_DOUBLE_EQ(spectrum[1][slotMean], 217.5 * 0.333333333);
}

TEST_F(FramePipeline, LevelCut)
{
    struct Case {
        int cut;
        double blue, green, red;  // channel means 30, 40, 20 before the cut
    };
    for (const Case& c : {Case{30, 30.0, 40.0, 1.0}, Case{41, 1.0, 1.0, 1.0}, Case{0, 30.0, 40.0, 20.0},
                          Case{-1, 30.0, 40.0, 20.0}}) {
        SCOPED_TRACE(c.cut);
        setStrip(0, 0, 1, 1);
        levelCut = c.cut;
        Frame f(1, 1);
        f.set(0, 0, 30, 40, 20);
        run(f);
        EXPECT_DOUBLE_EQ(spectrum[0][slotBlue], c.blue);
        EXPECT_DOUBLE_EQ(spectrum[0][slotGreen], c.green);
        EXPECT_DOUBLE_EQ(spectrum[0][slotRed], c.red);
        EXPECT_DOUBLE_EQ(spectrum[0][slotMax], std::max({c.blue, c.green, c.red}));
    }
}

TEST_F(FramePipeline, NoiseFloorFromThirdRowFromTheBottom)
{
    // The strip sits at the top; the noise row is row H − 3 whatever the
    // strip's position.
    setStrip(0, 0, 2, 1);
    subtractNoise = true;
    Frame f(4, 6);
    f.set(0, 0, 50, 50, 50);
    f.set(1, 0, 5, 50, 50);
    f.set(0, 3, 10, 20, 40);
    f.set(1, 3, 10, 20, 0);
    f.set(2, 3, 10, 0, 0);
    f.set(3, 3, 10, 0, 0);      // noise: blue 10, green 10, red 10
    f.fillRow(4, 99, 99, 99);   // the rows below it are not looked at
    f.fillRow(5, 99, 99, 99);
    run(f);
    EXPECT_DOUBLE_EQ(noiseBlue, 10.0);
    EXPECT_DOUBLE_EQ(noiseGreen, 10.0);
    EXPECT_DOUBLE_EQ(noiseRed, 10.0);
    EXPECT_DOUBLE_EQ(spectrum[0][slotBlue], 40.0);
    EXPECT_DOUBLE_EQ(spectrum[0][slotRed], 40.0);
    // A channel darker than the floor stops at 0.0.
    EXPECT_EQ(spectrum[1][slotBlue], 0.0);
    EXPECT_DOUBLE_EQ(spectrum[1][slotGreen], 40.0);
}

TEST_F(FramePipeline, NoiseFloorWithoutSubtractionIsNeitherMeasuredNorApplied)
{
    setStrip(0, 0, 1, 1);
    noiseBlue = noiseGreen = noiseRed = 7.0;
    Frame f(1, 4, 100);
    run(f);
    EXPECT_EQ(noiseBlue, 7.0);
    EXPECT_DOUBLE_EQ(spectrum[0][slotBlue], 100.0);
}

TEST_F(FramePipeline, FlipMirrorsTheSpectrumAndUsesOnlyTheCurrentFrame)
{
    setStrip(0, 0, 6, 2);
    flipStrip = true;
    Frame halves(6, 2);
    for (int y = 0; y < 2; ++y)
        for (int x = 3; x < 6; ++x)
            halves.set(x, y, 200, 200, 200);
    halves.set(0, 0, 1, 2, 3);
    run(Frame(6, 2, 255));  // an earlier frame must leave nothing behind
    run(halves);
    expectValues(slotValues(slotGreen), {200, 200, 200, 0, 0, 1});
    // The working copy holds the strip turned by half a turn.
    EXPECT_EQ(stripPixels[1][5], (TStripPixel{1, 2, 3}));
}

// ---------------------------------------------------------------- dark

// A stored dark is taken from each channel at that channel's own level.
// Blue, green and red differ in every pixel of both frames and from column
// to column, so that a channel's dark taken from another channel or column
// shows.
TEST_F(FramePipeline, DarkIsTakenFromEachChannelAtItsOwnLevel)
{
    setStrip(1, 0, 3, 2);
    // Strip columns 0 .. 2 are frame columns 1 .. 3; row 2 lies outside.
    Frame dark(5, 3), sample(5, 3, 255);
    for (int x = 0; x < 5; ++x)
        for (int y = 0; y < 2; ++y) {
            dark.set(x, y, static_cast<std::uint8_t>(3 + x), static_cast<std::uint8_t>(10 + 2 * x),
                     static_cast<std::uint8_t>(20 + 4 * x));
            sample.set(x, y, static_cast<std::uint8_t>(90 + 5 * x), static_cast<std::uint8_t>(40 + x),
                       static_cast<std::uint8_t>(150 - 7 * x));
        }
    run(dark);  // the strip the dark belongs to
    spectrumCapture.start(SpectrumCapture::Kind::Dark, 1, frameIdentity);
    for (int i = 0; i < minimumReferenceFrames; ++i)
        run(dark);
    ASSERT_TRUE(darkSpectrum.stored());
    EXPECT_EQ(darkSpectrum.bgr, (std::vector<double>{4, 12, 24, 5, 14, 28, 6, 16, 32}));

    run(sample);
    struct Column {
        double blue, green, red, max;
    };
    const Column expected[] = {
        {95 - 4, 41 - 12, 143 - 24, 119},  // red the largest
        {100 - 5, 42 - 14, 136 - 28, 108},
        {105 - 6, 43 - 16, 129 - 32, 99},  // blue the largest
    };
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        const auto& c = spectrum[static_cast<std::size_t>(k)];
        const Column& e = expected[k];
        EXPECT_DOUBLE_EQ(c[slotBlue], e.blue);
        EXPECT_DOUBLE_EQ(c[slotGreen], e.green);
        EXPECT_DOUBLE_EQ(c[slotRed], e.red);
        EXPECT_DOUBLE_EQ(c[slotMean], (e.blue + e.green + e.red) * 0.333333333);
        EXPECT_DOUBLE_EQ(c[slotMax], e.max);
    }
}

// ---------------------------------------------------------------- smoothing

// A bright column, everything else black: the strip's raw filtered wave is
// [0 .. 40 .. 0] once the preset 50 has been scaled by 0.8.
void presetSpike(int width, int column)
{
    for (int k = 0; k <= width; ++k)
        spectrum[static_cast<std::size_t>(k)][slotFiltered] = k == column ? 50.0 : 0.0;
}

TEST_F(FramePipeline, HorizontalFilterSmoothsInPlace)
{
    struct Case {
        int width, spike;
        std::vector<double> expected;
    };
    const Case cases[] = {
        // Column 3 already sees the smoothed column 2 (8, not 0).
        {6, 3, {0, 0, 8, 9.6, 0, 0}},
        {5, 3, {0, 0, 8, 40, 0}},
        // Too narrow to smooth.
        {4, 2, {0, 0, 40, 0}},
        // The two outer columns on each side keep their values.
        {7, 0, {40, 0, 8, 1.6, 1.92, 0, 0}},
        {7, 6, {0, 0, 0, 0, 8, 0, 40}},
    };
    io.horizontalFilter = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "width " << c.width << " spike " << c.spike);
        setStrip(0, 0, c.width, 1);
        presetSpike(c.width, c.spike);
        run(Frame(c.width, 1));
        expectValues(slotValues(slotFiltered), c.expected);
    }
}

// The smoothing done step by step, for inputs too long to work out by hand.
void smoothReference(std::vector<double>& s)
{
    const int n = static_cast<int>(s.size());
    if (n < 5)
        return;
    for (int l = 2; l <= n - 3; ++l)
        s[l] = 0.2 * s[l + 2] + 0.2 * s[l + 1] + 0.2 * s[l - 2] + 0.2 * s[l - 1] + 0.2 * s[l];
}

Frame rampFrame(int width)
{
    Frame f(width, 1);
    for (int x = 0; x < width; ++x)
        f.set(x, 0, static_cast<std::uint8_t>((x * 37) % 256), static_cast<std::uint8_t>((x * x) % 200),
              static_cast<std::uint8_t>(x % 3 == 0 ? 250 : 5));
    return f;
}

TEST_F(FramePipeline, HorizontalFilterWorkedByHand)
{
    // Grey strip pixels of value v and nothing from earlier frames: the raw
    // filtered wave is b·v + b·(3v × 0.333333333), as good as 2b·v, that is
    // v / 5 with the normal filter (b = 0.1) and v / 20 with the aggressive
    // one (b = 0.025). Columns 2 .. W − 3 then take the mean of five, the
    // two on the left already smoothed; the two at either end keep their
    // raw values.
    struct Case {
        bool aggressive;
        std::vector<std::uint8_t> grey;
        std::vector<double> expected;
        // After a second, equal frame; the filter remembers the smoothed wave.
        std::vector<double> expectedNext;
    };
    const Case cases[] = {
        // raw [20 0 40 20 0 20 40]
        //   col 2: (20 + 0 + 40 + 20 + 0) / 5       = 16
        //   col 3: (0 + 16 + 20 + 0 + 20) / 5       = 11.2
        //   col 4: (16 + 11.2 + 0 + 20 + 40) / 5    = 17.44
        // next raw 0.8 × that + v / 5 = [36 0 52.8 28.96 13.952 36 72]
        //   col 2: (36 + 0 + 52.8 + 28.96 + 13.952) / 5         = 26.3424
        //   col 3: (0 + 26.3424 + 28.96 + 13.952 + 36) / 5     = 21.05088
        //   col 4: (26.3424 + 21.05088 + 13.952 + 36 + 72) / 5 = 33.869056
        {false,
         {100, 0, 200, 100, 0, 100, 200},
         {20, 0, 16, 11.2, 17.44, 20, 40},
         {36, 0, 26.3424, 21.05088, 33.869056, 36, 72}},
        // raw [2 4 0 10 0 6 3 1]
        //   col 2: (2 + 4 + 0 + 10 + 0) / 5         = 3.2
        //   col 3: (4 + 3.2 + 10 + 0 + 6) / 5       = 4.64
        //   col 4: (3.2 + 4.64 + 0 + 6 + 3) / 5     = 3.368
        //   col 5: (4.64 + 3.368 + 6 + 3 + 1) / 5   = 3.6016
        {true, {40, 80, 0, 200, 0, 120, 60, 20}, {2, 4, 3.2, 4.64, 3.368, 3.6016, 3, 1}, {}},
    };
    io.horizontalFilter = true;
    const auto expectFiltered = [](const std::vector<double>& expected) {
        const std::vector<double> got = slotValues(slotFiltered);
        ASSERT_EQ(got.size(), expected.size());
        for (std::size_t k = 0; k < got.size(); ++k)
            EXPECT_NEAR(got[k], expected[k], 1e-6) << "column " << k;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.aggressive ? "aggressive" : "normal");
        aggressiveFilter = c.aggressive;
        const int width = static_cast<int>(c.grey.size());
        setStrip(0, 0, width, 1);
        for (auto& column : spectrum)
            column[slotFiltered] = 0.0;
        Frame f(width, 1);
        for (int x = 0; x < width; ++x)
            f.set(x, 0, c.grey[x], c.grey[x], c.grey[x]);
        run(f);
        expectFiltered(c.expected);
        if (c.expectedNext.empty())
            continue;
        run(f);
        expectFiltered(c.expectedNext);
    }
}

TEST_F(FramePipeline, PeakWaveBlendsThenSmoothsFiveTimes)
{
    setStrip(0, 0, 6, 1);
    presetSpike(6, 3);
    spectrum[5][slotPeak] = 20.0;
    io.peakDetect = true;
    run(Frame(6, 1));
    // Blend: [0 0 0 20 0 10]; then five in-place passes over columns 2 and 3.
    const std::vector<double> expected{0, 0, 0.72082944, 2.697520128, 0, 10};
    expectValues(slotValues(slotPeak), expected);
    // The filtered wave itself is not smoothed by the peak detection.
    EXPECT_NEAR(spectrum[3][slotFiltered], 40.0, 1e-9);
}

TEST_F(FramePipeline, PeakWaveOnIrregularInputAndWithoutDetection)
{
    const int width = 9;
    setStrip(0, 0, width, 1);
    for (int k = 0; k < width; ++k)
        spectrum[static_cast<std::size_t>(k)][slotPeak] = 3.0 * k;
    run(rampFrame(width));
    // Switched off: slot 6 keeps its old values.
    for (int k = 0; k < width; ++k)
        EXPECT_EQ(spectrum[static_cast<std::size_t>(k)][slotPeak], 3.0 * k);

    io.peakDetect = true;
    run(rampFrame(width));
    std::vector<double> expected;
    for (int k = 0; k < width; ++k)
        expected.push_back(3.0 * k * 0.5 + spectrum[static_cast<std::size_t>(k)][slotFiltered] * 0.5);
    for (int pass = 0; pass < 5; ++pass)
        smoothReference(expected);
    const std::vector<double> got = slotValues(slotPeak);
    for (int k = 0; k < width; ++k)
        EXPECT_DOUBLE_EQ(got[static_cast<std::size_t>(k)], expected[static_cast<std::size_t>(k)]) << k;
}

TEST_F(FramePipeline, PeakWaveOfNarrowStripIsOnlyBlended)
{
    setStrip(0, 0, 4, 1);
    presetSpike(4, 2);
    for (int k = 0; k < 4; ++k)
        spectrum[static_cast<std::size_t>(k)][slotPeak] = 10.0;
    io.peakDetect = true;
    run(Frame(4, 1));
    const std::vector<double> expected{5, 5, 25, 5};
    expectValues(slotValues(slotPeak), expected);
}

// ---------------------------------------------------------------- totals, freeze, messages

TEST_F(FramePipeline, TotalsOnlyWhileTheTotaliserIsActive)
{
    struct Case {
        bool active;
        std::int32_t blue, green, red;
        std::vector<int> codes;
    };
    for (const Case& c : {Case{false, 0, 0, 0, {}}, Case{true, 6 * 10, 6 * 20, 6 * 30, {1}}}) {
        SCOPED_TRACE(c.active);
        totaliserRecorder.codes.clear();
        setStrip(1, 1, 3, 2);
        totaliserActive = c.active;
        Frame f(5, 5, 200);
        for (int y = 1; y <= 2; ++y)
            for (int x = 1; x <= 3; ++x)
                f.set(x, y, 10, 20, 30);
        run(f);
        EXPECT_EQ(totalBlue, c.blue);
        EXPECT_EQ(totalGreen, c.green);
        EXPECT_EQ(totalRed, c.red);
        EXPECT_EQ(totalAll, c.blue + c.green + c.red);
        EXPECT_EQ(stripPixelCount, 6);
        EXPECT_EQ(totaliserCodes(), c.codes);
    }
}

TEST_F(FramePipeline, TotalsAreForTheLastFrameOnly)
{
    setStrip(0, 0, 2, 1);
    totaliserActive = true;
    run(Frame(2, 1, 100));
    run(Frame(2, 1, 1));
    EXPECT_EQ(totalAll, 6);
}

TEST_F(FramePipeline, FrozenDisplayKeepsSpectrumButMovesPreviewAndRate)
{
    setStrip(0, 0, 3, 1);
    totaliserActive = true;
    run(Frame(3, 1, 50));
    const xdata before = spectrum;
    const std::int32_t totalBefore = totalAll;
    QCoreApplication::processEvents();
    mainRecorder.codes.clear();
    totaliserRecorder.codes.clear();

    QImage preview = picture(3, 1);
    io.frozen = true;
    io.previewStrip = true;
    io.stripPreview = &preview;
    QString info;
    io.setVideoInfo = [&](const QString& s) { info = s; };
    now += 200;
    processFrame(Frame(3, 1, 90).data(), 3, 1, io);

    EXPECT_EQ(spectrum, before);
    EXPECT_EQ(totalAll, totalBefore);
    EXPECT_TRUE(mainCodes().empty());
    EXPECT_TRUE(totaliserCodes().empty());
    EXPECT_EQ(pixelAt(preview, 2, 0), (Bgr{90, 90, 90}));
    EXPECT_DOUBLE_EQ(framesPerSecond, 5.0);
    EXPECT_TRUE(info.contains(QStringLiteral("5.0 fps"))) << info.toStdString();
}

// ---------------------------------------------------------------- frame rate and captions

TEST_F(FramePipeline, FrameRate)
{
    struct Case {
        std::uint32_t previous, now;
        double fps;  // the rate shown before is 12.5
    };
    const Case cases[] = {
        {1000, 1100, 10.0},
        {1000, 1040, 25.0},
        {1000, 1001, 1000.0},
        // Same millisecond: no rate can be measured; the last one stays.
        {1000, 1000, 12.5},
        // The clock wrapped: the signed difference is negative.
        {0xFFFFFFF0u, 0x10u, 12.5},
    };
    setStrip(0, 0, 1, 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.now);
        framesPerSecond = 12.5;
        lastFrameTick = c.previous;
        now = c.now;
        processFrame(Frame(1, 1).data(), 1, 1, io);
        EXPECT_DOUBLE_EQ(framesPerSecond, c.fps);
        EXPECT_EQ(lastFrameTick, c.now);
    }
}

TEST_F(FramePipeline, VideoInformationAndWidthMaximum)
{
    setStrip(0, 0, 1070, 50);
    QString info;
    int maximum = -1;
    io.setVideoInfo = [&](const QString& s) { info = s; };
    io.setWidthMaximum = [&](int w) { maximum = w; };
    lastFrameTick = now;
    now += 40;

    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    const Frame f(1280, 720);
    processFrame(f.data(), 1280, 720, io);
    std::setlocale(LC_NUMERIC, "C");
    QLocale::setDefault(saved);

    EXPECT_EQ(info, QString::fromUtf8("Video size: 1280\u00D7720 px   25.0 fps   Strip size: 1070\u00D750 px"));
    EXPECT_EQ(maximum, 1280);
}

TEST(SkippedFrames, CountFollowsTheVideoInformation)
{
    EXPECT_EQ(skippedFramesText(1), QStringLiteral("   1 damaged frame skipped"));
    EXPECT_EQ(skippedFramesText(6), QStringLiteral("   6 damaged frames skipped"));
    EXPECT_EQ(skippedFramesText(12345678901ull), QStringLiteral("   12345678901 damaged frames skipped"));
}

// ---------------------------------------------------------------- live picture

TEST_F(FramePipeline, LivePictureRefresh)
{
    struct Case {
        const char* name;
        int pictureWidth, pictureHeight;
        bool live;
        std::uint32_t due;
        bool copied;
    };
    const std::uint32_t at = 5000;
    const Case cases[] = {
        {"same size, due", 4, 2, true, at - 1, true},
        {"live video off", 4, 2, false, 0, false},
        {"other pixel count", 4, 3, true, 0, false},
        {"same count, other shape", 2, 4, true, 0, true},
        {"due this millisecond", 4, 2, true, at, false},
        {"due compared unsigned", 4, 2, true, 0xFFFFFF00u, false},
    };
    Frame f(4, 2);
    for (int i = 0; i < 8; ++i)
        f.set(i % 4, i / 4, static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(10 + i),
              static_cast<std::uint8_t>(20 + i));
    setStrip(0, 0, 4, 1);
    liveRefreshInterval = 250;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QImage live = picture(c.pictureWidth, c.pictureHeight);
        int markers = 0;
        io.liveVideo = c.live;
        io.livePicture = &live;
        io.drawStripMarkers = [&] { ++markers; };
        liveRefreshDue = c.due;
        now = at;
        processFrame(f.data(), 4, 2, io);
        EXPECT_EQ(markers, c.copied ? 1 : 0);
        EXPECT_EQ(liveRefreshDue, c.copied ? at + 250 : c.due);
        for (int i = 0; i < c.pictureWidth * c.pictureHeight; ++i) {
            const int x = i % c.pictureWidth, y = i / c.pictureWidth;
            const Bgr expected = c.copied ? Bgr{i, 10 + i, 20 + i} : Bgr{3, 3, 3};
            EXPECT_EQ(pixelAt(live, x, y), expected) << i;
            EXPECT_EQ(fourthByteAt(live, x, y), 0xFF) << i;
        }
    }
}

// A live picture the size of the frame divided by a whole n (a window
// showing it reduced) gets each n × n block's mean, as the capture thread
// makes it ahead; in each picture format the handler writes.
TEST_F(FramePipeline, LivePictureShownReducedGetsBlockMeans)
{
    Frame f(7, 5);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 7; ++x)
            f.set(x, y, static_cast<std::uint8_t>(10 * x + y), static_cast<std::uint8_t>(100 + x * y),
                  static_cast<std::uint8_t>(250 - 3 * x - 5 * y));
    setStrip(0, 0, 7, 1);
    io.liveVideo = true;
    liveRefreshInterval = 0;
    for (const QImage::Format format : {QImage::Format_RGB32, QImage::Format_ARGB32, QImage::Format_BGR888}) {
        for (const int n : {2, 3}) {
            SCOPED_TRACE(n);
            QImage live(7 / n, 5 / n, format);
            live.fill(QColor(3, 3, 3, 7));
            io.livePicture = &live;
            liveRefreshDue = 0;
            now += 10;
            processFrame(f.data(), 7, 5, io);
            for (int y = 0; y < live.height(); ++y)
                for (int x = 0; x < live.width(); ++x) {
                    int sum[3] = {0, 0, 0};
                    for (int dy = 0; dy < n; ++dy)
                        for (int dx = 0; dx < n; ++dx)
                            for (int k = 0; k < 3; ++k)
                                sum[k] += f.data()[(static_cast<std::size_t>(y * n + dy) * 7 + x * n + dx) * 3 + k];
                    const int c = n * n;
                    const int bytes = format == QImage::Format_BGR888 ? 3 : 4;
                    const std::uint8_t* p = live.constScanLine(y) + bytes * x;
                    EXPECT_EQ((Bgr{p[0], p[1], p[2]}), (Bgr{(sum[0] + c / 2) / c, (sum[1] + c / 2) / c, (sum[2] + c / 2) / c}))
                        << format << " " << x << "," << y;
                    if (format == QImage::Format_ARGB32)
                        EXPECT_EQ(fourthByteAt(live, x, y), 7);
                }
        }
    }
}

TEST_F(FramePipeline, LivePictureWithoutThrottleRefreshesEveryLaterMillisecond)
{
    setStrip(0, 0, 1, 1);
    QImage live = picture(1, 1);
    int markers = 0;
    io.liveVideo = true;
    io.livePicture = &live;
    io.drawStripMarkers = [&] { ++markers; };
    const Frame f(1, 1, 42);
    for (std::uint32_t t : {10u, 10u, 11u, 30u}) {
        now = t;
        processFrame(f.data(), 1, 1, io);
    }
    EXPECT_EQ(markers, 3);
    EXPECT_EQ(liveRefreshDue, 30u);
    io.livePicture = nullptr;  // no live window yet
    now = 40;
    processFrame(f.data(), 1, 1, io);
    EXPECT_EQ(markers, 3);
}

// ---------------------------------------------------------------- line types and preview

TEST_F(FramePipeline, LineTypesSampleTheOffsetsAndPreviewFourRows)
{
    for (int type : {1, 2}) {
        SCOPED_TRACE(type);
        setStrip(0, 0, 3, 1, type);
        Frame f(4, 4);
        f.set(0, 3, 10, 11, 12);
        f.set(1, 2, 20, 21, 22);
        f.set(3, 0, 30, 31, 32);
        lineOffsets[0] = f.offsetOf(0, 3);
        lineOffsets[1] = f.offsetOf(1, 2);
        lineOffsets[2] = f.offsetOf(3, 0);
        lineOffsets[3] = f.offsetOf(1, 1);  // beyond the strip: never used

        QImage preview = picture(3, 4);
        io.previewStrip = true;
        io.stripPreview = &preview;
        run(f);
        EXPECT_EQ(slotValues(slotRed), (std::vector<double>{12, 22, 32}));
        EXPECT_EQ(slotValues(slotBlue), (std::vector<double>{10, 20, 30}));
        for (int y = 0; y < 4; ++y) {
            EXPECT_EQ(pixelAt(preview, 0, y), (Bgr{10, 11, 12})) << y;
            EXPECT_EQ(pixelAt(preview, 1, y), (Bgr{20, 21, 22})) << y;
            EXPECT_EQ(pixelAt(preview, 2, y), (Bgr{30, 31, 32})) << y;
            EXPECT_EQ(fourthByteAt(preview, 2, y), 0xFF);
        }
    }
}

TEST_F(FramePipeline, StripPreviewCopiesTheFrameUnmirrored)
{
    setStrip(1, 2, 2, 2);
    flipStrip = true;
    Frame f(4, 5);
    f.set(1, 2, 1, 1, 1);
    f.set(2, 2, 2, 2, 2);
    f.set(1, 3, 3, 3, 3);
    f.set(2, 3, 4, 4, 4);
    QImage preview = picture(2, 2);
    io.stripPreview = &preview;

    run(f);  // preview switched off
    EXPECT_EQ(pixelAt(preview, 0, 0), (Bgr{3, 3, 3}));

    io.previewStrip = true;
    run(f);
    EXPECT_EQ(pixelAt(preview, 0, 0), (Bgr{1, 1, 1}));
    EXPECT_EQ(pixelAt(preview, 1, 0), (Bgr{2, 2, 2}));
    EXPECT_EQ(pixelAt(preview, 0, 1), (Bgr{3, 3, 3}));
    EXPECT_EQ(pixelAt(preview, 1, 1), (Bgr{4, 4, 4}));
    // The spectrum, unlike the preview, is mirrored.
    EXPECT_DOUBLE_EQ(spectrum[0][slotBlue], 3.0);
    EXPECT_DOUBLE_EQ(spectrum[1][slotBlue], 2.0);
}

// ---------------------------------------------------------------- settings that do not fit the frame

TEST_F(FramePipeline, StripOutsideTheFrameReadsBlack)
{
    struct Case {
        const char* name;
        int left, top, width, height;
        std::vector<double> blue;  // column means
    };
    // Frame 4 × 3 whose pixel (x, y) has blue 10·(y+1) + x.
    const Case cases[] = {
        {"inside", 1, 1, 3, 2, {26, 27, 28}},
        {"past the right edge", 2, 0, 4, 1, {12, 13, 0, 0}},
        {"past the bottom", 0, 2, 2, 3, {10, 31.0 / 3}},
        {"left of and above the frame", -1, -1, 3, 2, {0, 5, 5.5}},
        {"wholly outside", 10, 10, 2, 2, {0, 0}},
        {"far outside", -2000000000, 2000000000, 2, 2, {0, 0}},
    };
    Frame f(4, 3);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x)
            f.set(x, y, static_cast<std::uint8_t>(10 * (y + 1) + x), 0, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setStrip(c.left, c.top, c.width, c.height);
        QImage preview = picture(c.width, c.height);
        io.previewStrip = true;
        io.stripPreview = &preview;
        run(f);
        expectValues(slotValues(slotBlue), c.blue);
        // The preview shows the part inside the frame and black around it.
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x) {
                const std::int64_t fx = static_cast<std::int64_t>(c.left) + x;
                const std::int64_t fy = static_cast<std::int64_t>(c.top) + y;
                const bool inside = fx >= 0 && fx < 4 && fy >= 0 && fy < 3;
                EXPECT_EQ(pixelAt(preview, x, y).b, inside ? 10 * (fy + 1) + fx : 0) << x << "," << y;
            }
    }
}

TEST_F(FramePipeline, LineOffsetsOutsideTheFrameReadBlack)
{
    Frame f(3, 2);
    f.fillRow(0, 50, 60, 70);
    f.fillRow(1, 50, 60, 70);
    const std::int64_t last = f.offsetOf(2, 1);
    setStrip(0, 0, 5, 1, 1);
    lineOffsets[0] = -3;
    lineOffsets[1] = 0;
    lineOffsets[2] = last;      // the last whole pixel
    lineOffsets[3] = last + 1;  // would run one byte past the frame
    lineOffsets[4] = std::int64_t{1} << 62;
    QImage preview = picture(5, 4);
    io.previewStrip = true;
    io.stripPreview = &preview;
    run(f);
    expectValues(slotValues(slotRed), {0, 70, 70, 0, 0});
    EXPECT_EQ(pixelAt(preview, 3, 3), (Bgr{0, 0, 0}));
    EXPECT_EQ(pixelAt(preview, 2, 3), (Bgr{50, 60, 70}));
}

TEST_F(FramePipeline, LineWiderThanTheOffsetsTable)
{
    const int width = lineOffsetCount + 7;
    Frame f(width, 1, 9);
    setStrip(0, 0, width, 1, 2);
    for (int k = 0; k < lineOffsetCount; ++k)
        lineOffsets[static_cast<std::size_t>(k)] = f.offsetOf(k, 0);
    run(f);
    EXPECT_DOUBLE_EQ(spectrum[lineOffsetCount - 1][slotGreen], 9.0);
    EXPECT_EQ(spectrum[lineOffsetCount][slotGreen], 1e-16);
    EXPECT_EQ(spectrum[width - 1][slotGreen], 1e-16);
}

TEST_F(FramePipeline, NoiseSubtractionOnFramesLowerThanThreeRows)
{
    for (int height : {1, 2}) {
        SCOPED_TRACE(height);
        setStrip(0, 0, 2, 1);
        subtractNoise = true;
        noiseBlue = noiseGreen = noiseRed = 33.0;
        run(Frame(2, height, 80));
        EXPECT_EQ(noiseBlue, 0.0);
        EXPECT_EQ(noiseGreen, 0.0);
        EXPECT_EQ(noiseRed, 0.0);
        EXPECT_DOUBLE_EQ(spectrum[1][slotGreen], 80.0);
    }
}

TEST_F(FramePipeline, PreviewImageOfAnotherSizeIsWrittenOnlyWithinItself)
{
    setStrip(0, 0, 4, 3);
    const Frame f(6, 6, 77);
    for (auto [w, h] : {std::pair{2, 1}, std::pair{8, 5}}) {
        QImage preview = picture(w, h);
        io.previewStrip = true;
        io.stripPreview = &preview;
        run(f);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                EXPECT_EQ(pixelAt(preview, x, y).g, x < 4 && y < 3 ? 77 : 3) << x << "," << y;
    }
}

TEST_F(FramePipeline, StripNotYetAppliedLeavesTheSpectrumAlone)
{
    // The settings say 8 × 2 but the arrays still hold a 3 × 1 strip.
    setStrip(0, 0, 3, 1);
    run(Frame(8, 2, 40));
    mainCodes();
    mainRecorder.codes.clear();
    const xdata before = spectrum;
    stripWidth = 8;
    stripHeight = 2;
    QImage preview = picture(8, 2);
    io.previewStrip = true;
    io.stripPreview = &preview;
    run(Frame(8, 2, 90));
    EXPECT_EQ(spectrum, before);
    EXPECT_TRUE(mainCodes().empty());
    EXPECT_EQ(pixelAt(preview, 7, 1).r, 90);

    // Once applied, the same frame is processed.
    resizeSharedArrays();
    run(Frame(8, 2, 90));
    EXPECT_DOUBLE_EQ(spectrum[7][slotRed], 90.0);
    EXPECT_EQ(mainCodes(), std::vector<int>{1});
}

TEST_F(FramePipeline, EmptyOrMissingFrame)
{
    setStrip(0, 0, 2, 1);
    QImage preview = picture(2, 1);
    io.previewStrip = true;
    io.stripPreview = &preview;
    now += 100;
    processFrame(nullptr, 640, 480, io);
    EXPECT_EQ(pixelAt(preview, 1, 0), (Bgr{0, 0, 0}));
    EXPECT_EQ(spectrum[1][slotMax], 1e-16);
    const Frame f(0, 0);
    now += 100;
    processFrame(f.data(), 0, 0, io);
    EXPECT_EQ(spectrum[1][slotMax], 1e-16);
}

// ------------------------------------------------- against a plain reference

// The strip's sums worked out the plain way, pixel by pixel in doubles
// starting at 1e-16, with every pixel looked up and bounds-checked on its
// own, and the smoothing passes run one after another over the whole strip:
// whatever shortcut the pipeline takes must give the very same bits.
struct PlainStrip {
    std::vector<std::vector<Bgr>> stored;  // as stripPixels holds it
    std::vector<std::array<double, 3>> columns;
    std::int32_t totals[3] = {0, 0, 0};
    double noise[3] = {0, 0, 0};
};

Bgr plainSource(const Frame& f, int j, int k)
{
    if (stripType == 1 || stripType == 2) {
        if (k >= lineOffsetCount)
            return {0, 0, 0};
        const std::int64_t o = lineOffsets[static_cast<std::size_t>(k)];
        if (o < 0 || o > static_cast<std::int64_t>(f.bytes.size()) - 3)
            return {0, 0, 0};
        return {f.bytes[static_cast<std::size_t>(o)], f.bytes[static_cast<std::size_t>(o) + 1],
                f.bytes[static_cast<std::size_t>(o) + 2]};
    }
    const std::int64_t x = static_cast<std::int64_t>(stripLeft) + k;
    const std::int64_t y = static_cast<std::int64_t>(stripTop) + j;
    if (x < 0 || x >= f.width || y < 0 || y >= f.height)
        return {0, 0, 0};
    const std::uint8_t* p = &f.bytes[static_cast<std::size_t>((y * f.width + x) * 3)];
    return {p[0], p[1], p[2]};
}

PlainStrip plainStrip(const Frame& f)
{
    PlainStrip out;
    const int w = stripWidth, h = stripHeight;
    out.stored.assign(static_cast<std::size_t>(h), std::vector<Bgr>(static_cast<std::size_t>(w)));
    for (int j = 0; j < h; ++j)
        for (int k = 0; k < w; ++k) {
            const int row = flipStrip ? h - 1 - j : j;
            const int column = flipStrip ? w - 1 - k : k;
            out.stored[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)] = plainSource(f, j, k);
        }
    out.columns.assign(static_cast<std::size_t>(w), {1e-16, 1e-16, 1e-16});
    std::uint32_t totals[3] = {0, 0, 0};
    for (int j = 0; j < h; ++j)
        for (int k = 0; k < w; ++k) {
            const Bgr p = out.stored[static_cast<std::size_t>(j)][static_cast<std::size_t>(k)];
            auto& c = out.columns[static_cast<std::size_t>(k)];
            c[0] += p.b;
            c[1] += p.g;
            c[2] += p.r;
            totals[0] += static_cast<std::uint32_t>(p.b);
            totals[1] += static_cast<std::uint32_t>(p.g);
            totals[2] += static_cast<std::uint32_t>(p.r);
        }
    for (int i = 0; i < 3; ++i)
        out.totals[i] = static_cast<std::int32_t>(totals[i]);
    if (f.height >= 3) {
        for (int x = 0; x < f.width; ++x) {
            const std::uint8_t* p = &f.bytes[(static_cast<std::size_t>(f.height - 3) * f.width + x) * 3];
            out.noise[0] += p[0];
            out.noise[1] += p[1];
            out.noise[2] += p[2];
        }
        for (double& n : out.noise)
            n /= f.width;
    }
    return out;
}

TEST_F(FramePipeline, SpectrumMatchesAPlainReferenceBitForBit)
{
    struct Case {
        const char* name;
        int frameWidth, frameHeight;
        int left, top, width, height;
        int type;
        bool flip, noise;
    };
    const Case cases[] = {
        {"inside", 61, 40, 5, 6, 43, 11, 0, false, false},
        {"inside, mirrored", 61, 40, 5, 6, 43, 11, 0, true, false},
        {"the whole frame", 61, 40, 0, 0, 61, 40, 0, false, true},
        {"touching the right and bottom edges", 61, 40, 30, 29, 31, 11, 0, false, false},
        {"past the left edge, mirrored", 61, 40, -7, 3, 30, 8, 0, true, true},
        {"past the right and bottom edges", 61, 40, 50, 30, 30, 15, 0, false, false},
        {"above the top", 61, 40, 10, -5, 20, 9, 0, true, false},
        {"wider than the frame on both sides", 61, 40, -3, 2, 70, 4, 0, false, false},
        {"wholly outside", 61, 40, 70, 50, 10, 4, 0, false, true},
        {"one pixel in the last corner", 61, 40, 60, 39, 1, 1, 0, false, false},
        {"one row", 17, 3, 2, 1, 14, 1, 0, true, true},
        {"line up, some offsets outside", 61, 40, 0, 0, 57, 1, 1, false, false},
        {"line down, mirrored", 61, 40, 0, 0, 57, 1, 2, true, true},
        {"tall strip of bright pixels", 9, 2000, 1, 0, 7, 2000, 0, false, false},
        {"five columns, the fewest that are smoothed", 20, 8, 3, 2, 5, 3, 0, false, false},
        {"six columns", 20, 8, 3, 2, 6, 3, 0, true, false},
        {"four columns, too few to smooth", 20, 8, 3, 2, 4, 3, 0, false, false},
    };
    std::mt19937 random(20261215);
    std::uniform_int_distribution<int> byte(0, 255);
    io.horizontalFilter = true;
    io.peakDetect = true;
    // The 5-tap smoothing in place, column after column, as often as asked.
    const auto smooth = [](std::vector<double>& s, int passes) {
        const int n = static_cast<int>(s.size());
        for (int pass = 0; pass < passes && n >= 5; ++pass)
            for (int l = 2; l <= n - 3; ++l)
                s[l] = 0.2 * s[l + 2] + 0.2 * s[l + 1] + 0.2 * s[l - 2] + 0.2 * s[l - 1] + 0.2 * s[l];
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setStrip(c.left, c.top, c.width, c.height, c.type);
        flipStrip = c.flip;
        subtractNoise = c.noise;
        totaliserActive = true;
        Frame f(c.frameWidth, c.frameHeight);
        std::uniform_int_distribution<std::int64_t> offset(-6, static_cast<std::int64_t>(f.bytes.size()) + 3);
        for (int k = 0; k < c.width; ++k)
            lineOffsets[static_cast<std::size_t>(k)] = offset(random);
        // Several frames: nothing of one may stay in the sums of the next.
        // The preview alternates between 32-bit pixels and the frame's own.
        for (int frame = 0; frame < 3; ++frame) {
            SCOPED_TRACE(frame);
            QImage preview = picture(c.width, c.type == 0 ? c.height : 4);
            if (frame == 1)
                preview = preview.convertToFormat(QImage::Format_BGR888);
            io.previewStrip = true;
            io.stripPreview = &preview;
            for (auto& b : f.bytes)
                b = static_cast<std::uint8_t>(c.frameHeight > 100 ? 200 + byte(random) % 56 : byte(random));
            const xdata before = spectrum;
            run(f);
            const PlainStrip plain = plainStrip(f);
            const double scale = 1.0 / c.height;
            for (int k = 0; k < c.width; ++k) {
                for (int ch = 0; ch < 3; ++ch) {
                    double v = plain.columns[static_cast<std::size_t>(k)][static_cast<std::size_t>(ch)] * scale;
                    if (c.noise)
                        v = std::max(v - plain.noise[ch], 0.0);
                    ASSERT_EQ(spectrum[static_cast<std::size_t>(k)][static_cast<std::size_t>(ch)], v)
                        << "column " << k << " channel " << ch;
                }
            }
            // The filtered wave smoothed once, the peak wave blended from it
            // and smoothed five times, each pass over the whole strip before
            // the next.
            std::vector<double> filtered, peak;
            for (int k = 0; k < c.width; ++k) {
                const auto& now = spectrum[static_cast<std::size_t>(k)];
                filtered.push_back(before[static_cast<std::size_t>(k)][slotFiltered] * 0.8 + now[slotMax] * 0.1
                                   + now[slotMean] * 0.1);
            }
            smooth(filtered, 1);
            for (int k = 0; k < c.width; ++k)
                peak.push_back(before[static_cast<std::size_t>(k)][slotPeak] * 0.5
                               + filtered[static_cast<std::size_t>(k)] * 0.5);
            smooth(peak, 5);
            for (int k = 0; k < c.width; ++k) {
                ASSERT_EQ(spectrum[static_cast<std::size_t>(k)][slotFiltered], filtered[static_cast<std::size_t>(k)])
                    << "column " << k;
                ASSERT_EQ(spectrum[static_cast<std::size_t>(k)][slotPeak], peak[static_cast<std::size_t>(k)])
                    << "column " << k;
            }
            for (int j = 0; j < c.height; ++j)
                for (int k = 0; k < c.width; ++k) {
                    const TStripPixel& got = stripPixels[static_cast<std::size_t>(j)][static_cast<std::size_t>(k)];
                    ASSERT_EQ((Bgr{got[0], got[1], got[2]}),
                              plain.stored[static_cast<std::size_t>(j)][static_cast<std::size_t>(k)])
                        << "row " << j << " column " << k;
                }
            EXPECT_EQ(totalBlue, plain.totals[0]);
            EXPECT_EQ(totalGreen, plain.totals[1]);
            EXPECT_EQ(totalRed, plain.totals[2]);
            EXPECT_EQ(stripPixelCount, c.width * c.height);
            if (c.noise) {
                EXPECT_EQ(noiseBlue, plain.noise[0]);
                EXPECT_EQ(noiseGreen, plain.noise[1]);
                EXPECT_EQ(noiseRed, plain.noise[2]);
            }
            // The preview: the frame as it lies, never mirrored.
            for (int j = 0; j < preview.height(); ++j)
                for (int k = 0; k < c.width; ++k) {
                    const Bgr p = plainSource(f, j, k);
                    ASSERT_EQ(preview.pixel(k, j), qRgb(p.r, p.g, p.b)) << "preview " << k << "," << j;
                    if (preview.depth() == 32) {
                        ASSERT_EQ(fourthByteAt(preview, k, j), 0xFF);
                    }
                }
        }
    }
}

// The live picture either holds the frame's own 24-bit pixels or gets them
// as opaque 32-bit pixels, sixteen at a time where a row has that many.
// Either way pixel i of the frame is pixel i of the picture, whatever the
// picture's shape and row padding.
TEST_F(FramePipeline, LivePictureInEitherFormat)
{
    struct Case {
        const char* name;
        QImage::Format format;
        int width, height;  // of the picture; the frame is 40 × 6
    };
    const Case cases[] = {
        {"24-bit, rows without padding", QImage::Format_BGR888, 40, 6},
        {"24-bit, padded rows", QImage::Format_BGR888, 6, 40},
        {"24-bit, other shape, padded rows", QImage::Format_BGR888, 15, 16},
        {"32-bit, two runs of sixteen and a rest per row", QImage::Format_RGB32, 40, 6},
        {"32-bit, one long row", QImage::Format_RGB32, 240, 1},
        {"32-bit, rows shorter than sixteen", QImage::Format_RGB32, 3, 80},
        {"32-bit, exactly sixteen", QImage::Format_RGB32, 16, 15},
    };
    Frame f(40, 6);
    std::mt19937 random(7);
    for (auto& b : f.bytes)
        b = static_cast<std::uint8_t>(random());
    setStrip(0, 0, 2, 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QImage live(c.width, c.height, c.format);
        live.fill(QColor(0, 128, 0));
        io.liveVideo = true;
        io.livePicture = &live;
        liveRefreshDue = 0;
        run(f);
        for (int i = 0; i < 240; ++i) {
            const std::uint8_t* p = &f.bytes[static_cast<std::size_t>(i) * 3];
            ASSERT_EQ(live.pixel(i % c.width, i / c.width), qRgb(p[2], p[1], p[0])) << i;
            if (c.format == QImage::Format_RGB32) {
                ASSERT_EQ(fourthByteAt(live, i % c.width, i / c.width), 0xFF) << i;
            }
        }
    }
}

// A live picture made ahead (on the capture thread) is swapped in instead of
// the pipeline's own copy, the markers still go over it, and the next one is
// asked for only when the next frame, one interval on, will refresh a
// 32-bit picture of the frame's pixel count.
TEST_F(FramePipeline, LivePictureMadeAheadIsTakenAndAskedForOnlyWhenDue)
{
    struct Case {
        const char* name;
        bool liveVideo;
        QImage::Format format;
        QSize picture;        // the frame is 40 × 6, a frame every 100 ms
        int dueIn;            // liveRefreshDue - now, before the frame
        bool madeAhead;       // a picture of this frame is there to take
        bool refreshed;       // this frame refreshes the picture
        bool askedForNext;
    };
    const QSize same(40, 6);
    const Case cases[] = {
        {"due, made ahead", true, QImage::Format_RGB32, same, -1, true, true, true},
        {"due, none made: the pipeline's own copy", true, QImage::Format_RGB32, same, -1, false, true, true},
        {"other shape, same pixel count", true, QImage::Format_RGB32, QSize(6, 40), -1, true, true, true},
        {"first second after switching on", true, QImage::Format_RGB32, same, 1000, false, false, false},
        {"due with the next frame", true, QImage::Format_RGB32, same, 50, false, false, true},
        {"due two frames on", true, QImage::Format_RGB32, same, 150, false, false, false},
        {"live window off", false, QImage::Format_RGB32, same, -1, true, false, false},
        {"24-bit picture", true, QImage::Format_BGR888, same, -1, false, true, false},
        {"other pixel count", true, QImage::Format_RGB32, QSize(40, 7), -1, true, false, false},
    };
    Frame f(40, 6);
    std::mt19937 random(11);
    for (auto& b : f.bytes)
        b = static_cast<std::uint8_t>(random());
    setStrip(0, 0, 2, 1);
    const QColor green(0, 128, 0), blue(0, 0, 255);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QImage live(c.picture, c.format);
        live.fill(green);
        io.liveVideo = c.liveVideo;
        io.livePicture = &live;
        int markers = 0, takes = 0;
        QSize asked(-5, -5);
        io.drawStripMarkers = [&] { ++markers; };
        io.takeLivePicture = [&](QImage& picture) {
            ++takes;
            if (!c.madeAhead)
                return false;
            QImage ahead(picture.size(), picture.format());
            ahead.fill(blue);
            picture.swap(ahead);
            return true;
        };
        io.requestLivePicture = [&](QSize size) { asked = size; };
        liveRefreshDue = 0;
        run(f);  // the frame interval is known from here on
        live.fill(green);
        markers = takes = 0;
        liveRefreshDue = now + static_cast<std::uint32_t>(100 + c.dueIn);
        run(f);
        EXPECT_EQ(markers, c.refreshed ? 1 : 0);
        EXPECT_EQ(takes, c.refreshed ? 1 : 0);
        if (!c.refreshed)
            EXPECT_EQ(live.pixelColor(0, 0), green);
        else if (c.madeAhead)
            EXPECT_EQ(live.pixelColor(0, 0), blue);
        else
            EXPECT_EQ(live.pixel(1, 0), qRgb(f.bytes[5], f.bytes[4], f.bytes[3]));
        EXPECT_EQ(asked, c.askedForNext ? c.picture : QSize());
    }
    io.takeLivePicture = {};
    io.requestLivePicture = {};
}

// ------------------------------------------------------- camera values

// Under a decoding each channel value is decoded on its own before the
// column sums (the mean of encoded values is not the encoded mean): the
// channels, the totals and the noise floor are the plain sums of the
// decoded values, to the pipeline's unit of 1/decodedUnit count, on both
// the 32-bit and (for a strip too tall for them) the 64-bit sums, while the
// strip keeps the codes as they came. A choice for another camera leaves
// this one's values as they are.
TEST_F(FramePipeline, DecodedValuesAreSummedPixelByPixel)
{
    struct Case {
        const char* name;
        int frameWidth, frameHeight;
        int left, top, width, height;
        int type;
        bool flip, noise;
    };
    const Case cases[] = {
        {"inside, with the noise floor", 61, 40, 5, 6, 43, 11, 0, false, true},
        {"mirrored, past the left edge", 61, 40, -7, 3, 30, 8, 0, true, false},
        {"line up", 61, 40, 0, 0, 57, 1, 1, false, true},
        {"too tall for 32-bit decoded sums", 9, 5000, 1, 0, 7, 5000, 0, false, false},
    };
    std::mt19937 random(20260321);
    std::uniform_int_distribution<int> byte(0, 255);
    instrumentName = QStringLiteral("This camera");
    totaliserActive = true;
    for (const Case& c : cases) {
        for (CameraDecoding d : {CameraDecoding::Srgb, CameraDecoding::Rec709}) {
            SCOPED_TRACE(std::string(c.name) + ", " + cameraDecodingCaption(d).toStdString());
            cameraDecodings.set(QStringLiteral("This camera"), d);
            cameraDecodings.set(QStringLiteral("Other camera"), CameraDecoding::Linear);
            setStrip(c.left, c.top, c.width, c.height, c.type);
            flipStrip = c.flip;
            subtractNoise = c.noise;
            Frame f(c.frameWidth, c.frameHeight);
            for (int k = 0; k < c.width; ++k)
                lineOffsets[static_cast<std::size_t>(k)] = (static_cast<std::int64_t>(k % 40) * f.width + k % 61) * 3;
            for (auto& b : f.bytes)
                b = static_cast<std::uint8_t>(byte(random));
            run(f);
            const PlainStrip plain = plainStrip(f);
            double floor[3] = {0, 0, 0};
            if (c.noise) {
                const std::uint8_t* p = &f.bytes[static_cast<std::size_t>(f.height - 3) * f.width * 3];
                for (int x = 0; x < f.width; ++x, p += 3)
                    for (int ch = 0; ch < 3; ++ch)
                        floor[ch] += decodedValue(d, p[ch]) / f.width;
                EXPECT_NEAR(noiseBlue, floor[0], 0.5 / decodedUnit);
                EXPECT_NEAR(noiseGreen, floor[1], 0.5 / decodedUnit);
                EXPECT_NEAR(noiseRed, floor[2], 0.5 / decodedUnit);
            }
            double totals[3] = {0, 0, 0};
            for (int k = 0; k < c.width; ++k) {
                double sums[3] = {0, 0, 0};
                for (int j = 0; j < c.height; ++j) {
                    const Bgr p = plain.stored[static_cast<std::size_t>(j)][static_cast<std::size_t>(k)];
                    sums[0] += decodedValue(d, p.b);
                    sums[1] += decodedValue(d, p.g);
                    sums[2] += decodedValue(d, p.r);
                }
                for (int ch = 0; ch < 3; ++ch) {
                    totals[ch] += sums[ch];
                    ASSERT_NEAR(spectrum[static_cast<std::size_t>(k)][static_cast<std::size_t>(ch)],
                                std::max(sums[ch] / c.height - floor[ch], 0.0), 1.0 / decodedUnit)
                        << "column " << k << " channel " << ch;
                }
            }
            const int area = c.width * c.height;
            EXPECT_NEAR(totalBlue, totals[0], 0.5 + area * 0.5 / decodedUnit);
            EXPECT_NEAR(totalGreen, totals[1], 0.5 + area * 0.5 / decodedUnit);
            EXPECT_NEAR(totalRed, totals[2], 0.5 + area * 0.5 / decodedUnit);
            for (int j = 0; j < c.height; ++j)
                for (int k = 0; k < c.width; ++k) {
                    const TStripPixel& got = stripPixels[static_cast<std::size_t>(j)][static_cast<std::size_t>(k)];
                    ASSERT_EQ((Bgr{got[0], got[1], got[2]}),
                              plain.stored[static_cast<std::size_t>(j)][static_cast<std::size_t>(k)]);
                }

            // The same frame from a camera whose choice is Linear.
            instrumentName = QStringLiteral("Other camera");
            run(f);
            const double scale = 1.0 / c.height;
            for (int k = 0; k < c.width; ++k)
                for (int ch = 0; ch < 3; ++ch) {
                    double v = plain.columns[static_cast<std::size_t>(k)][static_cast<std::size_t>(ch)] * scale;
                    if (c.noise)
                        v = std::max(v - plain.noise[ch], 0.0);
                    ASSERT_EQ(spectrum[static_cast<std::size_t>(k)][static_cast<std::size_t>(ch)], v);
                }
            EXPECT_EQ(totalBlue, plain.totals[0]);
            instrumentName = QStringLiteral("This camera");
        }
    }
}

}  // namespace
