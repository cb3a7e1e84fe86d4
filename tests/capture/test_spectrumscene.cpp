#include "capture/spectrumscene.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace varno {
namespace {

struct Frame {
    int width;
    int height;
    std::vector<std::uint8_t> bytes;
    int at(int x, int y, int c) const { return bytes[(static_cast<std::size_t>(y) * width + x) * 3 + c]; }
};

Frame render(int width, int height, const SceneSettings& settings = {}, std::uint32_t sequence = 0,
             std::uint64_t seed = 1)
{
    SpectrumScene scene(seed);
    scene.setSize(width, height);
    scene.setSettings(settings);
    Frame f{width, height, std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height * 3)};
    std::uint64_t generation = 0;
    scene.renderBgr(f.bytes.data(), sequence, generation);
    return f;
}

// The strip the program starts with: 1-based Top 236, Left 219, Width 717,
// Height 5, 401 to 851 nm. Returns the per-column maximum of the row means.
std::vector<double> defaultStripMax(const Frame& f)
{
    std::vector<double> columns(717);
    for (int k = 0; k < 717; ++k) {
        double best = 0;
        for (int c = 0; c < 3; ++c) {
            double sum = 0;
            for (int y = 235; y <= 239; ++y)
                sum += f.at(218 + k, y, c);
            best = std::max(best, sum / 5.0);
        }
        columns[static_cast<std::size_t>(k)] = best;
    }
    return columns;
}

TEST(SpectrumScene, EveryLampLineShowsAtItsTrueWavelengthInTheDefaultStrip)
{
    const Frame f = render(1280, 720);
    const std::vector<double> strip = defaultStripMax(f);
    for (const LampLine& line : SpectrumScene::lampLines()) {
        SCOPED_TRACE(line.nm);
        const int expected = static_cast<int>(std::nearbyint((line.nm - 401.0) * 717.0 / 450.0));
        // The brightest column next to the line's position.
        int peak = expected;
        for (int k = expected - 1; k <= expected + 1; ++k)
            if (strip[static_cast<std::size_t>(k)] > strip[static_cast<std::size_t>(peak)])
                peak = k;
        // Within one column (0.63 nm): a line centred between two columns
        // may peak in either.
        const double nm = 401.0 + peak * (851.0 - 401.0) / 717.0;
        EXPECT_LT(std::abs(nm - line.nm), 450.0 / 717.0);
        // A clear peak above its surroundings.
        const double floor = *std::min_element(strip.begin() + std::max(0, peak - 8), strip.begin() + peak + 9);
        EXPECT_GT(strip[static_cast<std::size_t>(peak)] - floor, 15.0);
    }
}

TEST(SpectrumScene, ABentScaleKeepsItsEndsAndMovesTheLines)
{
    struct Case {
        double bend;
        double nm;
        double column;  // of the first-start strip, 0 at frame column 218
    };
    // With u = k / 717: L = 401 + 450 (u + bend u (u − 1)); in the middle
    // (u = 0.5) a bend of 0.3 lowers the wavelength by 450 · 0.075 nm.
    const Case cases[] = {
        {0.0, 626.0, 358.5},  {0.3, 592.25, 358.5}, {-0.3, 659.75, 358.5},
        {0.3, 401.0, 0.0},    {0.3, 851.0, 717.0},  {0.6, 401.0 + 450 * (0.25 + 0.6 * 0.25 * -0.75), 179.25},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(SpectrumScene::wavelengthOfColumn(218.0 + c.column, 1280, c.bend), c.nm, 1e-9) << c.bend;
        EXPECT_NEAR(SpectrumScene::columnOfWavelength(c.nm, 1280, c.bend), 218.0 + c.column, 1e-9) << c.bend;
        // Another frame width scales the columns alike.
        EXPECT_NEAR(SpectrumScene::columnOfWavelength(c.nm, 640, c.bend), (218.0 + c.column) / 2, 1e-9) << c.bend;
    }

    // The picture puts each line where the bent scale says.
    SpectrumScene scene(1);
    scene.setSize(1280, 720);
    scene.setDispersionBend(0.3);
    for (double nm : {435.8, 546.1, 611.6}) {
        const double at = SpectrumScene::columnOfWavelength(nm, 1280, 0.3);
        const int x = static_cast<int>(std::nearbyint(at));
        double brightest = 0.0;
        int top = -1;
        for (int k = x - 6; k <= x + 6; ++k) {
            const double v = scene.cleanValue(k, 237, 0) + scene.cleanValue(k, 237, 1) + scene.cleanValue(k, 237, 2);
            if (v > brightest) {
                brightest = v;
                top = k;
            }
        }
        EXPECT_LE(std::abs(top - at), 0.5) << nm;
    }
}

TEST(SpectrumScene, LinesHaveTheColoursAnRgbSensorSees)
{
    const Frame f = render(1280, 720);
    auto pixelAt = [&](double nm) {
        const int x = static_cast<int>(std::nearbyint(SpectrumScene::columnOfWavelength(nm, 1280)));
        return std::array<int, 3>{f.at(x, 237, 0), f.at(x, 237, 1), f.at(x, 237, 2)};
    };
    const auto blue = pixelAt(435.8);
    EXPECT_GT(blue[0], 2 * blue[1]);
    EXPECT_GT(blue[0], 2 * blue[2]);
    const auto green = pixelAt(546.1);
    EXPECT_GT(green[1], 2 * green[0]);
    EXPECT_GT(green[1], 2 * green[2]);
    const auto red = pixelAt(611.6);
    EXPECT_GT(red[2], 2 * red[1]);
    EXPECT_GT(red[2], 2 * red[0]);
    const auto yellow = pixelAt(577.0);  // red and green together
    EXPECT_GT(yellow[1], 2 * yellow[0]);
    EXPECT_GT(yellow[2], 2 * yellow[0]);
    // At the default settings nothing clips.
    EXPECT_LT(*std::max_element(f.bytes.begin(), f.bytes.end()), 250);
}

TEST(SpectrumScene, BackgroundIsDarkAndBandCoversTheStripRows)
{
    const Frame f = render(1280, 720);
    const int x = static_cast<int>(std::nearbyint(SpectrumScene::columnOfWavelength(546.1, 1280)));
    for (int y : {0, 100, 200, 275, 400, 719})
        EXPECT_LE(f.at(x, y, 1), SpectrumScene::darkLevel + 1) << y;
    for (int y = 215; y <= 260; ++y)
        EXPECT_GT(f.at(x, y, 1), 150) << y;
}

TEST(SpectrumScene, OtherSizesScaleThePicture)
{
    for (auto [w, h] : {std::pair{640, 480}, std::pair{1920, 1080}}) {
        SCOPED_TRACE(w);
        const Frame f = render(w, h);
        const int y = static_cast<int>(237.5 * h / 720);
        for (const LampLine& line : SpectrumScene::lampLines()) {
            if (line.nm == 577.0 || line.nm == 579.1 || line.nm == 542.4)
                continue;  // too close to a neighbour to stand alone at 640 wide
            const double expected = (218.0 + (line.nm - 401.0) * 717.0 / 450.0) * w / 1280.0;
            int peak = static_cast<int>(std::nearbyint(expected));
            auto level = [&](int x) { return std::max({f.at(x, y, 0), f.at(x, y, 1), f.at(x, y, 2)}); };
            for (int x = peak - 3; x <= peak + 3; ++x)
                if (level(x) > level(peak))
                    peak = x;
            EXPECT_LE(std::abs(peak - expected), 0.5 + 1e-9) << line.nm;
        }
    }
}

TEST(SpectrumScene, IntensityFollowsExposureGainAndBrightness)
{
    const int x = static_cast<int>(std::nearbyint(SpectrumScene::columnOfWavelength(435.8, 1280)));
    auto blueAt = [&](const SceneSettings& s) {
        SpectrumScene scene(1);
        scene.setSize(1280, 720);
        scene.setSettings(s);
        return scene.cleanValue(x, 237, 0);
    };

    SceneSettings manual;
    manual.autoExposure = false;
    const double base = blueAt(manual) - SpectrumScene::darkLevel;

    SceneSettings longer = manual;
    longer.exposure = 500;
    EXPECT_NEAR(blueAt(longer) - SpectrumScene::darkLevel, 2 * base, 1e-6);

    SceneSettings autoMode = longer;
    autoMode.autoExposure = true;  // the camera picks its own exposure
    EXPECT_NEAR(blueAt(autoMode) - SpectrumScene::darkLevel, base, 1e-6);

    SceneSettings gained = manual;
    gained.gain = 128;
    EXPECT_NEAR(blueAt(gained) - SpectrumScene::darkLevel, 2 * base, 1e-6);

    SceneSettings brighter = manual;
    brighter.brightness = 168;
    EXPECT_NEAR(blueAt(brighter) - blueAt(manual), 10.0, 1e-6);
}

TEST(SpectrumScene, StrongSignalClipsAt255)
{
    SceneSettings s;
    s.autoExposure = false;
    s.exposure = 2047;
    const Frame f = render(1280, 720, s);
    const int x = static_cast<int>(std::nearbyint(SpectrumScene::columnOfWavelength(546.1, 1280)));
    EXPECT_EQ(f.at(x, 237, 1), 255);
}

TEST(SpectrumScene, HorizontalFlipMirrorsTheColumns)
{
    SceneSettings flipped;
    flipped.hflip = true;
    SpectrumScene a(1), b(1);
    a.setSize(640, 480);
    b.setSize(640, 480);
    b.setSettings(flipped);
    for (int x : {0, 100, 224, 320, 639})
        EXPECT_DOUBLE_EQ(a.cleanValue(x, 158, 1), b.cleanValue(639 - x, 158, 1));
}

TEST(SpectrumScene, NoiseIsSmallAndReproducible)
{
    const Frame a = render(640, 480, {}, 5, 42);
    const Frame b = render(640, 480, {}, 5, 42);
    const Frame c = render(640, 480, {}, 6, 42);
    EXPECT_EQ(a.bytes, b.bytes);
    EXPECT_NE(a.bytes, c.bytes);
    SpectrumScene clean(42);
    clean.setSize(640, 480);
    int maxDiff = 0;
    for (int y = 130; y < 190; ++y)
        for (int x = 0; x < 640; ++x)
            for (int ch = 0; ch < 3; ++ch) {
                const double v = std::clamp(clean.cleanValue(x, y, ch), 0.0, 255.0);
                maxDiff = std::max(maxDiff, static_cast<int>(std::abs(a.at(x, y, ch) - v) + 0.5));
            }
    EXPECT_GT(maxDiff, 0);
    EXPECT_LE(maxDiff, 6);
}

TEST(SpectrumScene, ReusedBufferGetsTheSameFrameAsAFreshOne)
{
    SpectrumScene scene(3);
    scene.setSize(320, 240);
    std::vector<std::uint8_t> reused(320 * 240 * 3), fresh(320 * 240 * 3);
    std::uint64_t reusedGeneration = 0;
    scene.renderBgr(reused.data(), 1, reusedGeneration);
    SceneSettings s;
    s.brightness = 200;
    scene.setSettings(s);
    scene.renderBgr(reused.data(), 2, reusedGeneration);
    scene.renderBgr(reused.data(), 3, reusedGeneration);
    std::uint64_t freshGeneration = 0;
    scene.renderBgr(fresh.data(), 3, freshGeneration);
    EXPECT_EQ(reused, fresh);
}

// The gamma encoding: each finished value, noise and grain included, sent
// as 255 (v / 255)^(100 / g); a reused buffer gets no encoding piled on
// encoding, and back at 100 the frames are the linear ones again.
TEST(SpectrumScene, GammaEncodesTheFinishedValues)
{
    const auto encoded = [](int v, int g) {
        return static_cast<int>(std::clamp(std::nearbyint(255.0 * std::pow(v / 255.0, 100.0 / g)), 0.0, 255.0));
    };
    for (const double grain : {0.0, 4.0}) {
        SCOPED_TRACE(grain);
        SpectrumScene linear(5), coded(5);
        for (SpectrumScene* scene : {&linear, &coded}) {
            scene->setSize(320, 240);
            scene->setGrain(grain);
        }
        SceneSettings s;
        s.gamma = 220;
        coded.setSettings(s);
        std::vector<std::uint8_t> plain(320 * 240 * 3), reused(plain.size());
        std::uint64_t plainGeneration = 0, reusedGeneration = 0;
        for (std::uint32_t sequence : {1u, 2u}) {
            linear.renderBgr(plain.data(), sequence, plainGeneration);
            coded.renderBgr(reused.data(), sequence, reusedGeneration);
            int mismatches = 0;
            for (std::size_t i = 0; i < plain.size(); ++i)
                mismatches += reused[i] != encoded(plain[i], 220);
            EXPECT_EQ(mismatches, 0) << "frame " << sequence;
        }
        s.gamma = 100;
        coded.setSettings(s);
        linear.renderBgr(plain.data(), 3, plainGeneration);
        coded.renderBgr(reused.data(), 3, reusedGeneration);
        EXPECT_EQ(reused, plain);
    }
    struct Case {
        int v, g, sent;
    };
    const Case cases[] = {{0, 220, 0}, {255, 220, 255}, {128, 220, 186}, {64, 100, 64}, {128, 50, 64}, {200, 500, 243}};
    for (const Case& c : cases)
        EXPECT_EQ(SpectrumScene::gammaEncoded(c.v, c.g), c.sent) << c.v << " at " << c.g;
}

// A webcam's grain: fresh in every frame, of the spread asked for, on
// every row; a reused buffer gets no grain piled on grain; and the frame
// without grain is the scene as before.
TEST(SpectrumScene, GrainIsFreshOnEveryRowAndOfItsSpread)
{
    SpectrumScene scene(4);
    scene.setSize(320, 240);
    SceneSettings bright;
    bright.brightness = 255;  // a background of about 38, clear of 0 by six spreads
    scene.setSettings(bright);
    std::vector<std::uint8_t> plain(320 * 240 * 3), grainy(plain.size()), reused(plain.size()), next(plain.size());
    std::uint64_t g = 0;
    scene.renderBgr(plain.data(), 9, g);
    scene.setGrain(6.0);
    g = 0;
    scene.renderBgr(grainy.data(), 9, g);
    std::uint64_t reusedGeneration = 0;
    for (std::uint32_t sequence : {7u, 8u, 9u})
        scene.renderBgr(reused.data(), sequence, reusedGeneration);
    EXPECT_EQ(reused, grainy);
    g = 0;
    scene.renderBgr(next.data(), 10, g);
    EXPECT_NE(next, grainy);

    // Spread and mean over the pixels that neither clip nor could have.
    double sum = 0, squares = 0;
    int count = 0;
    std::vector<int> rowsTouched(240, 0);
    for (std::size_t i = 0; i < plain.size(); ++i) {
        const int d = grainy[i] - plain[i];
        if (d != 0)
            ++rowsTouched[i / (320 * 3)];
        if (plain[i] < 37 || plain[i] > 218)
            continue;
        sum += d;
        squares += d * d;
        ++count;
    }
    ASSERT_GT(count, 1000);
    const double mean = sum / count;
    EXPECT_NEAR(mean, 0.0, 0.5);
    EXPECT_NEAR(std::sqrt(squares / count - mean * mean), 6.0, 0.6);
    EXPECT_EQ(std::count(rowsTouched.begin(), rowsTouched.end(), 0), 0);

    scene.setGrain(0.0);
    g = 0;
    scene.renderBgr(next.data(), 9, g);
    EXPECT_EQ(next, plain);
}

}  // namespace
}  // namespace varno

namespace varno {
namespace {

Frame renderLamp(SceneLamp lamp, int width = 1280, int height = 720, std::uint32_t sequence = 0)
{
    SpectrumScene scene(1);
    scene.setSize(width, height);
    scene.setLamp(lamp);
    Frame f{width, height, std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height * 3)};
    std::uint64_t generation = 0;
    scene.renderBgr(f.bytes.data(), sequence, generation);
    return f;
}

// The lamps for the absorbance measurement: a smooth continuum below
// clipping, the same through the dye, and no light at all, on the rows and
// columns of the fluorescent lamp.
TEST(SpectrumSceneLamps, HalogenSampleAndDarkOnTheSameInstrument)
{
    for (const int width : {1280, 1920}) {
        SCOPED_TRACE(width);
        const int height = width * 9 / 16;
        const Frame halogen = renderLamp(SceneLamp::Halogen, width, height);
        const Frame sample = renderLamp(SceneLamp::HalogenAndSample, width, height);
        const Frame off = renderLamp(SceneLamp::Off, width, height);

        // Brightest pixel: bright, yet below clipping with room for noise.
        const int brightest = *std::max_element(halogen.bytes.begin(), halogen.bytes.end());
        EXPECT_GT(brightest, 180);
        EXPECT_LT(brightest, 240);
        EXPECT_LE(*std::max_element(off.bytes.begin(), off.bytes.end()), SpectrumScene::darkLevel + 6);

        // The light lies on the fluorescent lamp's band rows: the middle of
        // the band lit, well above and below it dark.
        const int mid = (SpectrumScene::bandTop + SpectrumScene::bandBottom) / 2 * height / 720;
        const int x600 = static_cast<int>(std::nearbyint(SpectrumScene::columnOfWavelength(600.0, width)));
        EXPECT_GT(halogen.at(x600, mid, 2), 150);
        EXPECT_LT(halogen.at(x600, 100 * height / 720, 2), 15);

        // Through the sample each channel is the lamp's times 10^-A (its dark
        // level apart), within the rounding and the noise.
        for (const double nm : {450.0, 500.0, 525.0, 560.0, 620.0}) {
            SCOPED_TRACE(nm);
            const int x = static_cast<int>(std::nearbyint(SpectrumScene::columnOfWavelength(nm, width)));
            const double a = SpectrumScene::sampleAbsorbance(SpectrumScene::wavelengthOfColumn(x, width));
            double lamp = 0.0, through = 0.0;
            for (int c = 0; c < 3; ++c)
                for (int y = mid - 2; y <= mid + 2; ++y) {
                    lamp += halogen.at(x, y, c) - SpectrumScene::darkLevel;
                    through += sample.at(x, y, c) - SpectrumScene::darkLevel;
                }
            EXPECT_GT(lamp, 15 * 15.0);  // a filament is dim in the blue
            EXPECT_NEAR(through / lamp, std::pow(10.0, -a), 0.03);
        }
    }
    EXPECT_DOUBLE_EQ(SpectrumScene::sampleAbsorbance(525.0), 0.8);
    EXPECT_NEAR(SpectrumScene::sampleAbsorbance(560.0), 0.4, 1e-12);  // half the height 35 nm off
}

// The white LED's spectral power: the blue LED at 452 nm (22 nm wide at
// half its height), the broad phosphor at 560 nm (140 nm) and the red one
// at 625 nm (45 nm), 1.2 : 1 : 0.5.
TEST(SpectrumSceneLamps, WhiteLedPowerHasItsThreeBands)
{
    const struct {
        double nm;
        double power;
    } cases[] = {{400.0, 0.026747}, {441.0, 0.734904}, {452.0, 1.392055}, {463.0, 0.864217}, {500.0, 0.600948},
                 {560.0, 1.001537}, {625.0, 1.050096}, {647.5, 0.588564}, {700.0, 0.062726}};
    for (const auto& c : cases)
        EXPECT_NEAR(SpectrumScene::whiteLedPower(c.nm), c.power, 1e-6) << c.nm;
}

// What a response taken from the halogen lamp at 2,900 K makes of the LED:
// the LED's counts over the halogen's, times the filament's Planck curve,
// are the LED's spectral power, since both lamps pass the same sensor
// response. Both lie on the same rows, bright and below clipping.
// (whiteLedPower itself is checked against its numbers above.)
TEST(SpectrumSceneLamps, WhiteLedThroughTheHalogensResponseGivesItsPower)
{
    const Frame led = renderLamp(SceneLamp::WhiteLed);
    const Frame halogen = renderLamp(SceneLamp::Halogen);
    const int brightest = *std::max_element(led.bytes.begin(), led.bytes.end());
    EXPECT_GT(brightest, 180);
    EXPECT_LT(brightest, 240);
    const int mid = (SpectrumScene::bandTop + SpectrumScene::bandBottom) / 2;
    const int x560 = static_cast<int>(std::nearbyint(SpectrumScene::columnOfWavelength(560.0, 1280)));
    EXPECT_LT(led.at(x560, 100, 1), 15);  // dark well above the band
    EXPECT_GT(led.at(x560, mid, 1), 100);

    // Counts of the three channels over the band's flat rows, dark level off.
    const auto light = [](const Frame& f, int x) {
        double sum = 0.0;
        for (int y = SpectrumScene::bandTop + 5; y <= SpectrumScene::bandBottom - 5; ++y)
            for (int c = 0; c < 3; ++c)
                sum += f.at(x, y, c) - SpectrumScene::darkLevel;
        return sum;
    };
    const auto planck = [](double nm) {
        const double l = nm * 1e-9;
        return 1.0 / (l * l * l * l * l * (std::exp(1.4388e-2 / (l * SpectrumScene::filamentKelvin)) - 1.0));
    };
    std::vector<double> nms, recovered;
    for (int x = 0; x < 1280; ++x) {
        const double nm = SpectrumScene::wavelengthOfColumn(x, 1280);
        if (nm < 420.0 || nm > 660.0)
            continue;
        nms.push_back(nm);
        recovered.push_back(light(led, x) / light(halogen, x) * planck(nm));
    }
    const double top = *std::max_element(recovered.begin(), recovered.end());
    double power = 0.0;
    for (double nm = 420.0; nm <= 660.0; nm += 0.1)
        power = std::max(power, SpectrumScene::whiteLedPower(nm));
    double worst = 0.0;
    for (std::size_t i = 0; i < nms.size(); ++i)
        worst = std::max(worst, std::abs(recovered[i] / top - SpectrumScene::whiteLedPower(nms[i]) / power));
    // Within 3 % of the top: a blue LED 1 nm off its place is already 5 % off
    // on its flanks.
    EXPECT_LT(worst, 0.03);
}

}  // namespace
}  // namespace varno
