// The peak table of the shown curve: centres finer than a column on an
// uneven wavelength scale, widths, areas and heights, clipped tops, peaks
// at the ends and small bumps left out.
#include "core/spectralpeaks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace varno;

namespace {

constexpr double gaussianArea = 1.0644670194312262;  // ∫ exp(−4 ln2 x²) dx = √(π / 4 ln2)

struct Line {
    double centre, fwhm, height;
};

struct Curve {
    std::vector<double> nm, value;
};

// A camera's columns over 395 .. 680 nm on a bent scale (0.13 .. 0.16 nm a
// column), lines as Gaussians, plus a level.
Curve curveOf(const std::vector<Line>& lines, double level = 0.0, int columns = 1920)
{
    Curve c;
    for (int i = 0; i < columns; ++i) {
        const double t = static_cast<double>(i) / (columns - 1);
        const double nm = 395.0 + 285.0 * (t + 0.08 * t * (1.0 - t));
        double v = level;
        for (const Line& l : lines)
            v += l.height * std::exp(-4.0 * std::log(2.0) * (nm - l.centre) * (nm - l.centre) / (l.fwhm * l.fwhm));
        c.nm.push_back(nm);
        c.value.push_back(v);
    }
    return c;
}

TEST(PeakTable, CentresWidthsAreasAndHeightsOfSeparateLines)
{
    // Mercury and europium lines of a fluorescent lamp, the centres off the
    // columns.
    const std::vector<Line> lines = {{435.833, 2.5, 120.0}, {546.074, 3.0, 200.0}, {611.6, 6.0, 90.0}};
    const Curve c = curveOf(lines);
    const std::vector<PeakRow> rows = peakTableOf(c.value, c.nm);
    ASSERT_EQ(rows.size(), lines.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
        SCOPED_TRACE(lines[i].centre);
        EXPECT_NEAR(rows[i].centreNm, lines[i].centre, 0.01);
        ASSERT_TRUE(rows[i].fwhmNm);
        EXPECT_NEAR(*rows[i].fwhmNm, lines[i].fwhm, 0.01 * lines[i].fwhm);
        EXPECT_NEAR(rows[i].height, lines[i].height, 0.005 * lines[i].height);
        EXPECT_NEAR(rows[i].area, gaussianArea * lines[i].height * lines[i].fwhm, 0.01 * lines[i].height * lines[i].fwhm);
    }
}

TEST(PeakTable, ClippedTopIsCentredOnItsLevelRun)
{
    Curve c = curveOf({{546.074, 4.0, 400.0}});
    for (double& v : c.value)
        v = std::min(v, 255.0);
    const std::vector<PeakRow> rows = peakTableOf(c.value, c.nm);
    ASSERT_EQ(rows.size(), 1u);
    // The middle of the run, which a symmetric line puts within half a
    // column of its centre.
    EXPECT_NEAR(rows[0].centreNm, 546.074, 0.1);
    EXPECT_DOUBLE_EQ(rows[0].height, 255.0);
}

TEST(PeakTable, EndsSmallBumpsAndNeighbours)
{
    // A line at the first column and one beyond the last are left out; a
    // bump of 2 % of the highest line is below the table's 5 %.
    const Curve c = curveOf({{395.0, 4.0, 100.0}, {500.0, 3.0, 100.0}, {560.0, 3.0, 2.0}, {690.0, 10.0, 100.0}});
    const std::vector<PeakRow> rows = peakTableOf(c.value, c.nm);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_NEAR(rows[0].centreNm, 500.0, 0.01);
    EXPECT_EQ(peakTableOf(c.value, c.nm, 0.01).size(), 2u);

    // Two lines close enough that the dip between them stays above half
    // their height: both found, neither with a width, and each area ends at
    // the dip.
    const Curve pair = curveOf({{577.0, 2.5, 100.0}, {580.0, 2.5, 100.0}});
    const std::vector<PeakRow> two = peakTableOf(pair.value, pair.nm);
    ASSERT_EQ(two.size(), 2u);
    EXPECT_FALSE(two[0].fwhmNm);
    EXPECT_FALSE(two[1].fwhmNm);
    EXPECT_NEAR(two[0].area + two[1].area, 2.0 * gaussianArea * 100.0 * 2.5, 0.01 * 500.0);
    // The split falls on the dip's column, up to half a column off the
    // middle, where the curve stands three quarters high.
    EXPECT_NEAR(two[0].area, two[1].area, 2.0 * 75.0 * 0.16);
}

TEST(PeakTable, NoiseOnAFlankDoesNotCutThePeakShort)
{
    // A broad band with a ripple of 1 % on its flanks: one peak, its area
    // the whole band's.
    Curve c = curveOf({{560.0, 60.0, 100.0}});
    for (std::size_t i = 0; i < c.value.size(); ++i)
        c.value[i] += (i % 7 == 0) ? 1.0 : 0.0;
    const std::vector<PeakRow> rows = peakTableOf(c.value, c.nm);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_NEAR(rows[0].centreNm, 560.0, 0.5);
    ASSERT_TRUE(rows[0].fwhmNm);
    EXPECT_NEAR(*rows[0].fwhmNm, 60.0, 1.0);
    EXPECT_GT(rows[0].area, 0.95 * gaussianArea * 100.0 * 60.0);
}

TEST(PeakTable, NothingToFind)
{
    const std::vector<double> nm = {400.0, 401.0, 402.0, 403.0};
    EXPECT_TRUE(peakTableOf(std::vector<double>{0.0, 0.0, 0.0, 0.0}, nm).empty());
    EXPECT_TRUE(peakTableOf(std::vector<double>{-1.0, -0.5, -1.0, -2.0}, nm).empty());
    EXPECT_TRUE(peakTableOf(std::vector<double>{1.0, 2.0}, std::vector<double>{400.0, 401.0}).empty());
    // A lone top in the middle of four columns: its parabola centre.
    const std::vector<PeakRow> one = peakTableOf(std::vector<double>{0.0, 4.0, 2.0, 0.0}, nm);
    ASSERT_EQ(one.size(), 1u);
    EXPECT_NEAR(one[0].centreNm, 401.0 + 0.5 * (0.0 - 2.0) / (0.0 - 8.0 + 2.0), 1e-12);
}

TEST(PeakTop, FlatAndPointedTopsAsTheGraphMarksThem)
{
    const auto topOf = [](std::vector<double> w, int m) {
        return peakTopOf([&](int i) { return w[static_cast<std::size_t>(i)]; }, m, static_cast<int>(w.size()));
    };
    // Pointed: the parabola, at most half a column off.
    PeakTop t = topOf({1, 3, 5, 4, 1}, 2);
    EXPECT_TRUE(t.top);
    EXPECT_EQ(t.column, 2);
    EXPECT_NEAR(t.centre, 2.0 + 0.5 * (3.0 - 4.0) / (3.0 - 10.0 + 4.0), 1e-12);
    EXPECT_DOUBLE_EQ(topOf({0, 0, 10, 0, 0}, 2).centre, 2.0);
    EXPECT_DOUBLE_EQ(topOf({0, 10, 10, 0, 0}, 1).centre, 1.5);
    // A flat top of four columns: its middle; the mark on the even column
    // of the two middle ones (halves to even).
    t = topOf({0, 1, 7, 7, 7, 7, 1, 0}, 3);
    EXPECT_DOUBLE_EQ(t.centre, 3.5);
    EXPECT_EQ(t.column, 4);
    t = topOf({0, 7, 7, 7, 7, 1, 0}, 2);
    EXPECT_DOUBLE_EQ(t.centre, 2.5);
    EXPECT_EQ(t.column, 2);
    // A level stretch that does not fall off on both sides is no top.
    EXPECT_FALSE(topOf({7, 7, 7, 1, 0}, 1).top);
    EXPECT_FALSE(topOf({0, 1, 7, 7, 7}, 3).top);
    EXPECT_FALSE(topOf({0, 7, 7, 9, 0}, 1).top);
}

}  // namespace
