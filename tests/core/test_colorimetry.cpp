// The light and colour numbers against the CIE's published values: the
// tables as compiled in, chromaticity and correlated colour temperature of
// the standard illuminants, the colour rendering index of the fluorescent
// illuminants F1 .. F12, a narrow LED, and the resampling that every
// spectrum goes through (uneven columns, 5 nm rows, a webcam's range).
#include "core/ciedata.h"
#include "core/colorimetry.h"
#include "core/colourrendering.h"
#include "core/lightnumbers.h"
#include "cieilluminants_testdata.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

using namespace varno;

namespace {

struct Sampled {
    std::vector<double> nm, value;
};

template <typename F>
Sampled sampled(const std::vector<double>& nm, F f)
{
    Sampled s{nm, {}};
    for (double w : nm)
        s.value.push_back(f(w));
    return s;
}

std::vector<double> evenNm(double first, double last, double step)
{
    std::vector<double> nm;
    for (int i = 0; first + i * step <= last + 1e-9; ++i)
        nm.push_back(first + i * step);
    return nm;
}

// A camera's 1920 columns over first .. last nm on a slightly bent scale,
// the steps uneven as a grating's are.
std::vector<double> cameraNm(double first = 395.0, double last = 680.0, int columns = 1920)
{
    std::vector<double> nm;
    for (int c = 0; c < columns; ++c) {
        const double t = static_cast<double>(c) / (columns - 1);
        nm.push_back(first + (last - first) * (t + 0.08 * t * (1.0 - t)));
    }
    return nm;
}

double gaussian(double nm, double centre, double fwhm)
{
    return std::exp(-4.0 * std::log(2.0) * (nm - centre) * (nm - centre) / (fwhm * fwhm));
}

// The white LED of the cross-checks: a blue die under a broad phosphor.
double whiteLed(double nm)
{
    return 1.2 * gaussian(nm, 452, 22) + gaussian(nm, 560, 140) + 0.5 * gaussian(nm, 625, 45);
}

Sampled fluorescent(int index)
{
    Sampled s;
    for (int i = 0; i < testdata::fluorescentSteps; ++i) {
        s.nm.push_back(testdata::fluorescentFirstNm + testdata::fluorescentStepNm * i);
        s.value.push_back(testdata::fluorescentF[static_cast<std::size_t>(index)][static_cast<std::size_t>(i)]);
    }
    return s;
}

Sampled illuminant(const std::array<double, testdata::illuminantSteps>& table)
{
    Sampled s;
    for (int i = 0; i < testdata::illuminantSteps; ++i) {
        s.nm.push_back(testdata::illuminantFirstNm + i);
        s.value.push_back(table[static_cast<std::size_t>(i)]);
    }
    return s;
}

LightNumbers numbersOf(const Sampled& s)
{
    LightNumbersCalculator calc;
    return calc.compute(s.nm, s.value);
}

// ---------------------------------------------------------------- tables --

TEST(CieTables, HoldThePublishedValues)
{
    const auto cmf = [](int nm) { return ciedata::cmf1931[static_cast<std::size_t>(nm - ciedata::cmfFirstNm)]; };
    EXPECT_DOUBLE_EQ(cmf(555)[1], 1.0);
    EXPECT_DOUBLE_EQ(cmf(600)[0], 1.0622);
    EXPECT_DOUBLE_EQ(cmf(600)[1], 0.631);
    EXPECT_DOUBLE_EQ(cmf(450)[2], 1.77211);
    EXPECT_DOUBLE_EQ(cmf(360)[0], 0.0001299);
    EXPECT_DOUBLE_EQ(cmf(830)[1], 4.5181e-07);

    const auto daylight = [](int component, int nm) {
        return ciedata::daylightComponents[static_cast<std::size_t>(component)]
                                          [static_cast<std::size_t>((nm - ciedata::daylightFirstNm) / 5)];
    };
    EXPECT_DOUBLE_EQ(daylight(0, 560), 100.0);
    EXPECT_DOUBLE_EQ(daylight(1, 560), 0.0);
    EXPECT_DOUBLE_EQ(daylight(0, 380), 63.4);
    EXPECT_DOUBLE_EQ(daylight(1, 380), 38.5);
    EXPECT_DOUBLE_EQ(daylight(2, 700), 9.6);

    const auto tcs = [](int sample, int nm) {
        return ciedata::testColourSamples[static_cast<std::size_t>(sample - 1)]
                                         [static_cast<std::size_t>((nm - ciedata::tcsFirstNm) / 5)];
    };
    EXPECT_DOUBLE_EQ(tcs(1, 360), 0.116);
    EXPECT_DOUBLE_EQ(tcs(1, 830), 0.464);
    EXPECT_DOUBLE_EQ(tcs(3, 550), 0.400);
    EXPECT_DOUBLE_EQ(tcs(6, 450), 0.556);
    // TCS15 from JIS Z 8726's 380 .. 780 nm, carried on with its end values.
    EXPECT_DOUBLE_EQ(tcs(15, 360), 0.131);
    EXPECT_DOUBLE_EQ(tcs(15, 380), 0.131);
    EXPECT_DOUBLE_EQ(tcs(15, 385), 0.139);
    EXPECT_DOUBLE_EQ(tcs(15, 600), 0.440);
    EXPECT_DOUBLE_EQ(tcs(15, 780), 0.611);
    EXPECT_DOUBLE_EQ(tcs(15, 830), 0.611);
}

// ------------------------------------------------- standard illuminants --

TEST(LightColour, IlluminantAAsPlanckAt2856KAndAsTheCieTable)
{
    const Sampled planck = sampled(evenNm(360, 830, 1), [](double nm) { return planckRelative(nm, 2856.0); });
    for (const Sampled& s : {planck, illuminant(testdata::illuminantA)}) {
        const LightNumbers n = numbersOf(s);
        // CIE 15: x, y 0.44757, 0.40745 (0.4476, 0.4074).
        EXPECT_NEAR(n.colour.xy.x, 0.44757, 5e-5);
        EXPECT_NEAR(n.colour.xy.y, 0.40745, 5e-5);
        ASSERT_TRUE(n.colour.cct);
        EXPECT_NEAR(*n.colour.cct, 2856.0, 2.0);
        EXPECT_NEAR(n.colour.duv, 0.0, 1e-4);
        ASSERT_TRUE(n.rendering.computed);
        EXPECT_FALSE(n.rendering.daylightReference);
        EXPECT_NEAR(n.rendering.ra, 100.0, 0.05);
        for (double r : n.rendering.r)
            EXPECT_NEAR(r, 100.0, 0.05);
        EXPECT_FALSE(n.colour.uncertain);
    }
}

TEST(LightColour, IlluminantD65)
{
    const LightNumbers n = numbersOf(illuminant(testdata::illuminantD65));
    EXPECT_NEAR(n.colour.xy.x, 0.3127, 5e-5);
    EXPECT_NEAR(n.colour.xy.y, 0.3290, 5e-5);
    // CIE 15: u′ 0.1978, v′ 0.4683; D65 lies above the locus (Duv +0.0032).
    EXPECT_NEAR(n.colour.uv1976.u, 0.1978, 5e-5);
    EXPECT_NEAR(n.colour.uv1976.v, 0.4683, 5e-5);
    ASSERT_TRUE(n.colour.cct);
    EXPECT_NEAR(*n.colour.cct, 6504.0, 10.0);
    EXPECT_NEAR(n.colour.duv, 0.0032, 2e-4);
    // Its reference is the CIE daylight of its own temperature: D65 itself.
    ASSERT_TRUE(n.rendering.computed);
    EXPECT_TRUE(n.rendering.daylightReference);
    EXPECT_NEAR(n.rendering.ra, 100.0, 0.1);
    EXPECT_LT(n.rendering.dc, 1e-4);
}

// CIE 15:2004 Table T.8: chromaticity, correlated colour temperature and
// general colour rendering index of the fluorescent illuminants, computed
// by the CIE from the 5 nm tables of Table T.6 (tests/core/
// cieilluminants_testdata.h). F5 and F6 lie too far from their reference
// for a valid index (CIE 13.3's ΔC > 0.0054).
struct Published {
    const char* name;
    double x, y, cct, ra;
    bool valid;
};

class FluorescentIlluminant : public ::testing::TestWithParam<int> {};

const Published publishedF[12] = {
    {"F1", 0.3131, 0.3371, 6430, 76, true},  {"F2", 0.3721, 0.3751, 4230, 64, true},
    {"F3", 0.4091, 0.3941, 3450, 57, true},  {"F4", 0.4402, 0.4031, 2940, 51, true},
    {"F5", 0.3138, 0.3452, 6350, 72, false}, {"F6", 0.3779, 0.3882, 4150, 59, false},
    {"F7", 0.3129, 0.3292, 6500, 90, true},  {"F8", 0.3458, 0.3586, 5000, 95, true},
    {"F9", 0.3741, 0.3727, 4150, 90, true},  {"F10", 0.3458, 0.3588, 5000, 81, true},
    {"F11", 0.3805, 0.3769, 4000, 83, true}, {"F12", 0.4370, 0.4042, 3000, 83, true},
};

TEST_P(FluorescentIlluminant, GivesThePublishedCctAndRa)
{
    const Published& p = publishedF[GetParam()];
    SCOPED_TRACE(p.name);
    const LightNumbers n = numbersOf(fluorescent(GetParam()));
    EXPECT_NEAR(n.colour.xy.x, p.x, 5e-4);
    EXPECT_NEAR(n.colour.xy.y, p.y, 5e-4);
    ASSERT_TRUE(n.colour.cct);
    EXPECT_NEAR(*n.colour.cct, p.cct, 0.003 * p.cct);
    ASSERT_TRUE(n.rendering.computed);
    EXPECT_NEAR(n.rendering.ra, p.ra, 1.0);
    EXPECT_EQ(n.rendering.valid, p.valid);
    EXPECT_EQ(n.rendering.daylightReference, *n.colour.cct >= 5000.0);
}

INSTANTIATE_TEST_SUITE_P(CieF, FluorescentIlluminant, ::testing::Range(0, 12),
                         [](const ::testing::TestParamInfo<int>& info) { return publishedF[info.param].name; });

TEST(LightColour, ALineAtTheEndOfTheCoveredRangeCounts)
{
    // A spectrum that ends on a strong red line, and the same with a
    // negligible tail beyond it: the samples see the line either way.
    Sampled ending = sampled(evenNm(380, 650, 1), [](double nm) { return planckRelative(nm, 3500.0); });
    ending.value.back() *= 40.0;
    Sampled tailed = ending;
    for (double nm = 651; nm <= 700; ++nm) {
        tailed.nm.push_back(nm);
        tailed.value.push_back(nm < 700 ? 0.0 : 1e-12);
    }
    const LightNumbers a = numbersOf(ending), b = numbersOf(tailed);
    ASSERT_TRUE(a.rendering.computed && b.rendering.computed);
    for (std::size_t i = 0; i < a.rendering.r.size(); ++i)
        EXPECT_NEAR(a.rendering.r[i], b.rendering.r[i], 1e-6) << "R" << i + 1;
}

TEST(LightColour, SpecialIndicesOfF2F7F11)
{
    // CIE 13.3 R9 (strong red) of three lamps: the halophosphate F2 renders
    // red worst, the broadband F7 and the three-band F11 better.
    const double r9[] = {numbersOf(fluorescent(1)).rendering.r[8], numbersOf(fluorescent(6)).rendering.r[8],
                         numbersOf(fluorescent(10)).rendering.r[8]};
    EXPECT_NEAR(r9[0], -83.3, 1.5);
    EXPECT_NEAR(r9[1], 61.0, 1.5);
    EXPECT_NEAR(r9[2], 25.1, 1.5);
}

TEST(LightColour, SkinIndexR15OfTheFluorescentIlluminants)
{
    // R15 (JIS Z 8726's skin colour) of F1 .. F12. The CIE publishes no R15;
    // these come from CIE 13.3's procedure as the CIE tabulates it, summed
    // at the tables' own 5 nm from 380 to 780 nm (no 1 nm grid), with the
    // reference of each lamp's CCT. The program weighs on 1 nm, the lamps'
    // lines spread linearly between their 5 nm rows: that moves the
    // three-band lamps' R15 by up to half a point. The halophosphates
    // render skin worst, the broadband and three-band lamps well.
    const double r15[12] = {59.6, 46.8, 39.3, 34.8, 52.7, 39.2, 87.7, 98.3, 89.8, 96.7, 95.8, 93.5};
    for (int f = 0; f < 12; ++f) {
        const LightNumbers n = numbersOf(fluorescent(f));
        ASSERT_TRUE(n.rendering.computed);
        EXPECT_NEAR(n.rendering.r[14], r15[f], 0.6) << publishedF[f].name;
    }
}

// -------------------------------------------------- coloured and narrow --

TEST(LightColour, NarrowAmberLedHasADominantWavelengthAndNoCct)
{
    const Sampled led = sampled(evenNm(360, 830, 0.5), [](double nm) { return gaussian(nm, 590.0, 15.0); });
    const LightNumbers n = numbersOf(led);
    ASSERT_TRUE(n.colour.dominant.defined);
    EXPECT_FALSE(n.colour.dominant.complementary);
    EXPECT_NEAR(n.colour.dominant.nm, 590.0, 1.0);
    EXPECT_GT(n.colour.dominant.purity, 0.99);
    EXPECT_LE(n.colour.dominant.purity, 1.0);
    // Close to the locus near 1750 K, yet a colour, not a white.
    EXPECT_LT(std::abs(n.colour.duv), cctMaximumDuv);
    EXPECT_FALSE(n.colour.cct);
    EXPECT_FALSE(n.rendering.computed);

    ASSERT_TRUE(n.narrow.found);
    EXPECT_NEAR(n.narrow.peakNm, 590.0, 0.05);
    EXPECT_NEAR(n.narrow.centroidNm, 590.0, 0.05);
    ASSERT_TRUE(n.narrow.fwhmNm);
    EXPECT_NEAR(*n.narrow.fwhmNm, 15.0, 0.1);
}

TEST(LightColour, DominantWavelengthOfTheLocusAndThePurples)
{
    // A line's own wavelength, at full purity, on either side of white.
    for (double nm : {470.0, 520.0, 610.0}) {
        const auto& c = ciedata::cmf1931[static_cast<std::size_t>(nm - ciedata::cmfFirstNm)];
        const DominantWavelength d = dominantWavelengthOf(chromaticityOf({c[0], c[1], c[2]}));
        ASSERT_TRUE(d.defined);
        EXPECT_NEAR(d.nm, nm, 0.01);
        EXPECT_NEAR(d.purity, 1.0, 1e-6);
    }
    // Half-way from white to a line: half the purity.
    const DominantWavelength half = dominantWavelengthOf({(1.0 / 3.0 + 0.0913) / 2, (1.0 / 3.0 + 0.1327) / 2});
    ASSERT_TRUE(half.defined);
    EXPECT_NEAR(half.purity, 0.5, 0.01);
    // Blue and red together: a purple, told by its complementary wavelength
    // (a green), with no correlated colour temperature.
    const Sampled magenta =
        sampled(evenNm(360, 830, 1), [](double nm) { return gaussian(nm, 450, 20) + gaussian(nm, 640, 20); });
    const LightNumbers n = numbersOf(magenta);
    ASSERT_TRUE(n.colour.dominant.defined);
    EXPECT_TRUE(n.colour.dominant.complementary);
    EXPECT_GT(n.colour.dominant.nm, 540.0);
    EXPECT_LT(n.colour.dominant.nm, 570.0);
    EXPECT_LT(n.colour.duv, -cctMaximumDuv);
    EXPECT_FALSE(n.colour.cct);
    // White itself has none.
    EXPECT_FALSE(dominantWavelengthOf({1.0 / 3.0, 1.0 / 3.0}).defined);
}

TEST(LightColour, DuvIsPositiveAboveTheLocusAndNegativeBelow)
{
    const auto withTint = [](double centre, double weight) {
        return numbersOf(sampled(evenNm(360, 830, 1), [=](double nm) {
            return planckRelative(nm, 4000.0) / planckRelative(560.0, 4000.0) + weight * gaussian(nm, centre, 30.0);
        }));
    };
    const LightNumbers green = withTint(530.0, 0.3);
    const LightNumbers violet = withTint(440.0, 0.2);
    EXPECT_GT(green.colour.duv, 0.005);
    EXPECT_LT(violet.colour.duv, -0.003);
    EXPECT_TRUE(green.colour.cct);
    EXPECT_TRUE(violet.colour.cct);
    // The triangular solution close to the locus and the parabolic one
    // further out agree where they meet: no step in the temperature.
    const CctDuv near = cctDuvOf({0.2251, 0.3343 + 0.00199});
    const CctDuv beyond = cctDuvOf({0.2251, 0.3343 + 0.00201});
    EXPECT_NEAR(near.kelvin, beyond.kelvin, 1.0);
}

TEST(LightColour, CctAndDuvOffTheLocus)
{
    // Points on the normal to the locus at 6500 K, up to 0.06 either side:
    // the parabolic solution finds 6500 K to within 0.5 K (the triangular
    // one alone is 2.7 K off at |Duv| 0.05), Duv to 1e-5; the light is
    // given a CCT up to |Duv| 0.05, none beyond.
    const auto uvAt = [](double kelvin) {
        GridSpectrum p;
        planckSpectrum(kelvin, p);
        return ucs1960Of(tristimulusOf(p));
    };
    const Ucs1960 onLocus = uvAt(6500.0), before = uvAt(6499.35), after = uvAt(6500.65);
    const double du = after.u - before.u, dv = after.v - before.v, len = std::hypot(du, dv);
    const CctDuv at = cctDuvOf(onLocus);
    EXPECT_NEAR(at.kelvin, 6500.0, 0.5);
    EXPECT_NEAR(at.duv, 0.0, 1e-6);
    for (double duv : {-0.06, -0.05, -0.02, 0.02, 0.05, 0.06}) {
        const Ucs1960 off{onLocus.u + duv * dv / len, onLocus.v - duv * du / len};
        const CctDuv c = cctDuvOf(off);
        EXPECT_NEAR(c.duv, duv, 1e-5) << duv;
        EXPECT_NEAR(c.kelvin, 6500.0, 0.5) << duv;
    }
}

TEST(LightColour, NoCctBeyondTheDuvLimit)
{
    // A 4000 K radiator tinted ever greener with a line at 530 nm: a CCT
    // while |Duv| ≤ 0.05, none beyond.
    bool sawBoth[2] = {false, false};
    for (double weight : {0.5, 1.0, 2.0, 4.0, 8.0}) {
        const LightNumbers n = numbersOf(sampled(evenNm(360, 830, 1), [=](double nm) {
            return planckRelative(nm, 4000.0) / planckRelative(560.0, 4000.0) + weight * gaussian(nm, 530.0, 30.0);
        }));
        const bool within = std::abs(n.colour.duv) <= cctMaximumDuv;
        sawBoth[within ? 0 : 1] = true;
        EXPECT_EQ(n.colour.cct.has_value(), within) << weight << " Duv " << n.colour.duv;
    }
    EXPECT_TRUE(sawBoth[0] && sawBoth[1]);
}

// ------------------------------------------------------------ resampling --

TEST(Resampling, ASpectrumAndItsLinearResamplingGiveTheSameNumbers)
{
    // A file's rows at 5 nm, and the same rows resampled linearly to 0.5 nm.
    const Sampled f11 = fluorescent(10);
    Sampled fine;
    for (double w = 380.0; w <= 780.0; w += 0.5) {
        const std::size_t i = std::min<std::size_t>(static_cast<std::size_t>((w - 380.0) / 5.0), f11.nm.size() - 2);
        const double t = (w - f11.nm[i]) / 5.0;
        fine.nm.push_back(w);
        fine.value.push_back(f11.value[i] + t * (f11.value[i + 1] - f11.value[i]));
    }
    const LightNumbers a = numbersOf(f11), b = numbersOf(fine);
    EXPECT_NEAR(a.colour.xyz.X, b.colour.xyz.X, 1e-9 * a.colour.xyz.X);
    EXPECT_NEAR(a.colour.xyz.Y, b.colour.xyz.Y, 1e-9 * a.colour.xyz.Y);
    EXPECT_NEAR(a.colour.xyz.Z, b.colour.xyz.Z, 1e-9 * a.colour.xyz.Z);
    EXPECT_NEAR(a.rendering.ra, b.rendering.ra, 1e-9);

    // A camera's uneven columns, and the grid they give taken as a spectrum.
    const Sampled cam = sampled(cameraNm(), whiteLed);
    LightNumbersCalculator calc;
    const LightNumbers c = calc.compute(cam.nm, cam.value);
    Sampled grid;
    for (int g = 0; g < gridSteps; ++g) {
        grid.nm.push_back(gridFirstNm + g);
        grid.value.push_back(calc.grid()[static_cast<std::size_t>(g)]);
    }
    const LightNumbers d = numbersOf(grid);
    EXPECT_NEAR(c.colour.xyz.Y, d.colour.xyz.Y, 1e-9 * c.colour.xyz.Y);
    ASSERT_TRUE(c.colour.cct && d.colour.cct);
    EXPECT_NEAR(*c.colour.cct, *d.colour.cct, 1e-6);
}

TEST(Resampling, EndsOfTheCoveredRange)
{
    // Ends on whole nanometres are covered; the grid beyond is zero.
    SpectrumResampler r(std::vector<double>{500.0, 510.0, 600.0});
    EXPECT_EQ(r.firstCovered(), 500 - gridFirstNm);
    EXPECT_EQ(r.lastCovered(), 600 - gridFirstNm);
    GridSpectrum g;
    r.resample(std::vector<double>{1.0, 3.0, 12.0}, g);
    EXPECT_EQ(g[499 - gridFirstNm], 0.0);
    EXPECT_DOUBLE_EQ(g[500 - gridFirstNm], 1.0);
    EXPECT_DOUBLE_EQ(g[505 - gridFirstNm], 2.0);
    EXPECT_DOUBLE_EQ(g[510 - gridFirstNm], 3.0);
    EXPECT_DOUBLE_EQ(g[560 - gridFirstNm], 8.0);
    EXPECT_DOUBLE_EQ(g[600 - gridFirstNm], 12.0);
    EXPECT_EQ(g[601 - gridFirstNm], 0.0);
    // Ends between whole nanometres: the grid points inside only.
    SpectrumResampler between(std::vector<double>{399.5, 400.5, 700.25});
    EXPECT_EQ(between.firstCovered(), 400 - gridFirstNm);
    EXPECT_EQ(between.lastCovered(), 700 - gridFirstNm);
    between.resample(std::vector<double>{2.0, 4.0, 4.0}, g);
    EXPECT_DOUBLE_EQ(g[400 - gridFirstNm], 3.0);
    EXPECT_EQ(g[399 - gridFirstNm], 0.0);
    EXPECT_EQ(g[701 - gridFirstNm], 0.0);
    // Beyond the grid at both ends: all of it covered.
    SpectrumResampler wide(std::vector<double>{300.0, 1000.0});
    EXPECT_EQ(wide.firstCovered(), 0);
    EXPECT_EQ(wide.lastCovered(), gridSteps - 1);
    EXPECT_DOUBLE_EQ(wide.outsideVisualShare(), 0.0);
}

TEST(Resampling, ScalesThatCoverNothing)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::vector<std::vector<double>> scales = {
        {}, {550.0}, {600.0, 500.0}, {500.0, 500.0, 600.0}, {500.0, nan, 600.0}, {100.0, 200.0}, {900.0, 1e300},
        {-1e300, 350.0}};
    for (const auto& nm : scales) {
        SpectrumResampler r(nm);
        EXPECT_FALSE(r.coversAnything());
        EXPECT_DOUBLE_EQ(r.outsideVisualShare(), 1.0);
        LightNumbersCalculator calc;
        const LightNumbers n = calc.compute(nm, std::vector<double>(nm.size(), 1.0));
        EXPECT_FALSE(n.colour.hasLight);
        EXPECT_FALSE(n.colour.cct);
        EXPECT_TRUE(n.colour.uncertain);
        EXPECT_FALSE(n.rendering.computed);
    }
}

TEST(Resampling, ValuesThatAreNotNumbers)
{
    // A file's broken row or an overflowing sum: no light, no temperature,
    // no index, nothing beyond the spectrum's own bounds.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    for (double bad : {nan, inf, -inf}) {
        Sampled s = sampled(evenNm(380, 780, 5), [](double nm) { return planckRelative(nm, 3000.0); });
        s.value[40] = bad;
        const LightNumbers n = numbersOf(s);
        EXPECT_FALSE(n.colour.hasLight) << bad;
        EXPECT_FALSE(n.colour.cct) << bad;
        EXPECT_FALSE(n.rendering.computed) << bad;
        if (n.narrow.found) {
            EXPECT_GE(n.narrow.peakNm, gridFirstNm);
            EXPECT_LE(n.narrow.peakNm, gridLastNm);
        }
    }
}

TEST(Resampling, ShareOfTheEyesWeightOutsideTheRange)
{
    // 500 .. 600 nm hold about 71 % of the ȳ integral: the rest is outside
    // and the numbers are uncertain.
    const Sampled part = sampled(evenNm(500, 600, 1), [](double) { return 1.0; });
    double inside = 0.0, all = 0.0;
    for (int nm = gridFirstNm; nm <= gridLastNm; ++nm) {
        const double y = ciedata::cmf1931[static_cast<std::size_t>(nm - gridFirstNm)][1];
        all += y;
        if (nm >= 500 && nm <= 600)
            inside += y;
    }
    const LightNumbers n = numbersOf(part);
    EXPECT_NEAR(n.colour.outsideShare, 1.0 - inside / all, 1e-12);
    EXPECT_TRUE(n.colour.uncertain);
    // Up to 680 nm from 490 nm leaves out 4.5 %, from 500 nm more than 5 %.
    const LightNumbers from490 = numbersOf(sampled(evenNm(490, 680, 1), [](double) { return 1.0; }));
    EXPECT_NEAR(from490.colour.outsideShare, 0.045, 0.002);
    EXPECT_FALSE(from490.colour.uncertain);
    EXPECT_TRUE(numbersOf(sampled(evenNm(500, 680, 1), [](double) { return 1.0; })).colour.uncertain);
}

// The light as a camera's columns see it: the grid's values at their
// wavelengths.
Sampled seenBy(const std::vector<double>& cam, const Sampled& light)
{
    SpectrumResampler onGrid(light.nm);
    GridSpectrum g;
    onGrid.resample(light.value, g);
    Sampled seen{cam, {}};
    for (double nm : cam) {
        const int i = std::min(static_cast<int>(nm) - gridFirstNm, gridSteps - 2);
        const double t = nm - (gridFirstNm + i);
        const auto at = [&](int k) { return g[static_cast<std::size_t>(k)]; };
        seen.value.push_back(at(i) + t * (at(i + 1) - at(i)));
    }
    return seen;
}

TEST(Resampling, AWebcamsRangeChangesTheNumbersLittle)
{
    // A webcam sees about 395 .. 680 nm. On LED and fluorescent white
    // lights the CCT moves by under 0.5 % and Ra by under 0.5. Daylight and
    // incandescent light hold much of their X beyond 680 nm: there the red
    // end matters (at 680 nm D65 moves by 0.6 % and 0.9, a Planckian
    // radiator of 4000 K by 0.9 % and 1.2), and a camera reaching 700 nm
    // keeps them within the same bounds.
    struct Light {
        const char* name;
        Sampled whole;
        double redEnd;
    };
    const std::vector<double> all = evenNm(360, 830, 1);
    const std::vector<Light> lights = {
        {"F2", fluorescent(1), 680.0},
        {"F7", fluorescent(6), 680.0},
        {"F11", fluorescent(10), 680.0},
        {"white LED", sampled(all, whiteLed), 680.0},
        {"D65", illuminant(testdata::illuminantD65), 700.0},
        {"Planck 4000 K", sampled(all, [](double nm) { return planckRelative(nm, 4000.0); }), 700.0},
    };
    for (const Light& l : lights) {
        SCOPED_TRACE(l.name);
        const LightNumbers whole = numbersOf(l.whole);
        const LightNumbers part = numbersOf(seenBy(cameraNm(395.0, l.redEnd), l.whole));
        ASSERT_TRUE(whole.colour.cct && part.colour.cct);
        EXPECT_NEAR(*part.colour.cct, *whole.colour.cct, 0.005 * *whole.colour.cct);
        EXPECT_NEAR(part.rendering.ra, whole.rendering.ra, 0.5);
        EXPECT_GT(part.colour.outsideShare, 0.0);
        EXPECT_FALSE(part.colour.uncertain);
    }
}

TEST(LightNumbersCalculator, WeightsFollowANewScale)
{
    // The same values on another scale: the kept weights must not be used.
    const Sampled a = sampled(cameraNm(395, 680), whiteLed);
    const Sampled b{cameraNm(420, 705), a.value};
    LightNumbersCalculator calc;
    calc.compute(a.nm, a.value);
    const double yA = calc.compute(a.nm, a.value).colour.xyz.Y;
    const LightNumbers onB = calc.compute(b.nm, b.value);
    const LightNumbers fresh = numbersOf(b);
    EXPECT_NE(onB.colour.xyz.Y, yA);
    EXPECT_DOUBLE_EQ(onB.colour.xyz.Y, fresh.colour.xyz.Y);
    EXPECT_DOUBLE_EQ(onB.colour.outsideShare, fresh.colour.outsideShare);
}

TEST(DaylightReference, ReproducesD65AndFollowsItsTemperature)
{
    // CIE 15: the daylight of 6504 K is D65 (to the table's rounding).
    GridSpectrum d;
    daylightSpectrum(6504.0, d);
    for (int nm : {380, 460, 560, 640, 780}) {
        const double table = testdata::illuminantD65[static_cast<std::size_t>(nm - testdata::illuminantFirstNm)];
        EXPECT_NEAR(d[static_cast<std::size_t>(nm - gridFirstNm)], table, 0.02 * table) << nm;
    }
    // Above 7000 K the other cubic: D75's chromaticity (CIE 15: 0.2990, 0.3149).
    daylightSpectrum(7504.0, d);
    const Chromaticity xy = chromaticityOf(tristimulusOf(d));
    EXPECT_NEAR(xy.x, 0.2990, 3e-4);
    EXPECT_NEAR(xy.y, 0.3149, 3e-4);
}

}  // namespace
