// The graph's view arithmetic: the plot's horizontal scale, the stretch a
// drag zooms to, the range opened spectra span, and a y range fitted to the
// data with its grid.
#include "core/graphview.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace varno {
namespace {

TEST(HorizontalScale, MapsPixelsToPositionsAndBack)
{
    // One pixel per column, two per column (double size), and 1070
    // columns pressed into 680 pixels.
    struct Case {
        AxisRange range;
        int width;
        double x, position;
    };
    const Case cases[] = {
        {{0, 100}, 100, 37, 37},   {{0, 100}, 200, 37, 18.5},
        {{0, 1070}, 680, 340, 535}, {{400, 850}, 450, 0, 400},
        {{400, 850}, 450, 450, 850}, {{250, 350}, 500, 100, 270},
    };
    for (const Case& c : cases) {
        const HorizontalScale s{c.range, c.width};
        EXPECT_DOUBLE_EQ(s.positionAt(c.x), c.position) << c.x;
        EXPECT_DOUBLE_EQ(s.xOf(c.position), c.x) << c.position;
    }
    EXPECT_TRUE((HorizontalScale{{0, 1070}, 680}.compressed()));
    EXPECT_FALSE((HorizontalScale{{0, 100}, 100}.compressed()));
}

TEST(ZoomRangeOfDrag, TheDraggedStretchInEitherDirection)
{
    const HorizontalScale s{{0, 1000}, 500};  // two columns per pixel
    const AxisRange all{0, 1000};
    EXPECT_EQ(zoomRangeOfDrag(s, 100, 300, 4, 2, all), (AxisRange{200, 600}));
    EXPECT_EQ(zoomRangeOfDrag(s, 300, 100, 4, 2, all), (AxisRange{200, 600}));
    // Held to the plot.
    EXPECT_EQ(zoomRangeOfDrag(s, -50, 100, 4, 2, all), (AxisRange{0, 200}));
    EXPECT_EQ(zoomRangeOfDrag(s, 400, 900, 4, 2, all), (AxisRange{800, 1000}));
    // A click, or a tremor of the hand, is no drag.
    EXPECT_FALSE(zoomRangeOfDrag(s, 100, 100, 4, 2, all));
    EXPECT_FALSE(zoomRangeOfDrag(s, 100, 103, 4, 2, all));
    EXPECT_TRUE(zoomRangeOfDrag(s, 100, 104, 4, 2, all));
}

TEST(ZoomRangeOfDrag, ANarrowStretchWidenedAboutItsMiddleInsideTheLimit)
{
    const HorizontalScale s{{0, 100}, 1000};  // ten pixels per column
    const AxisRange all{0, 100};
    EXPECT_EQ(zoomRangeOfDrag(s, 500, 510, 4, 8, all), (AxisRange{46.5, 54.5}));
    // At the edge it is moved in, keeping its span.
    EXPECT_EQ(zoomRangeOfDrag(s, 0, 10, 4, 8, all), (AxisRange{0, 8}));
    EXPECT_EQ(zoomRangeOfDrag(s, 990, 1000, 4, 8, all), (AxisRange{92, 100}));
    // Never wider than the limit.
    EXPECT_EQ(zoomRangeOfDrag(s, 0, 1000, 4, 500, all), all);
}

TEST(RangeSpanning, TheUnionOfTheValidRanges)
{
    EXPECT_FALSE(rangeSpanning({}));
    EXPECT_FALSE(rangeSpanning({{500, 500}, {600, 550}}));
    EXPECT_EQ(rangeSpanning({{400, 700}}), (AxisRange{400, 700}));
    EXPECT_EQ(rangeSpanning({{400, 700}, {350, 500}, {650, 900}, {800, 800}}), (AxisRange{350, 900}));
}

TEST(FittedRange, TheDataWithAMarginAtEachEnd)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_FALSE(fittedRange({}, 0.05, 0.01));
    EXPECT_FALSE(fittedRange({nan, inf}, 0.05, 0.01));
    const std::optional<AxisRange> a = fittedRange({0.02, 0.8, nan, 0.4, -inf}, 0.05, 0.01);
    ASSERT_TRUE(a);
    EXPECT_NEAR(a->low, 0.02 - 0.039, 1e-12);
    EXPECT_NEAR(a->high, 0.8 + 0.039, 1e-12);
    // A flat curve gets the least span about its value, then the margin.
    const std::optional<AxisRange> flat = fittedRange({50.0, 50.0}, 0.1, 2.0);
    ASSERT_TRUE(flat);
    EXPECT_NEAR(flat->low, 48.8, 1e-12);
    EXPECT_NEAR(flat->high, 51.2, 1e-12);
}

TEST(GridStep, NiceStepsWithAtMostTheLinesAsked)
{
    struct Case {
        AxisRange range;
        int lines;
        double step;
        int decimals;
    };
    const Case cases[] = {
        {{0, 110}, 12, 10, 0},      {{-0.1, 3.0}, 7, 0.5, 1},   {{-0.04, 0.84}, 10, 0.1, 1},
        {{12.3, 14.1}, 10, 0.2, 1}, {{0.0, 0.05}, 6, 0.01, 2},  {{-0.1, 3.0}, 14, 0.25, 2},
        {{0, 1000}, 5, 250, 0},
    };
    for (const Case& c : cases) {
        const double step = gridStep(c.range, c.lines);
        EXPECT_DOUBLE_EQ(step, c.step) << c.range.low << ".." << c.range.high;
        EXPECT_EQ(decimalsOfStep(step), c.decimals) << step;
        const std::vector<double> values = gridValues(c.range, step);
        EXPECT_LE(static_cast<int>(values.size()), c.lines);
        EXPECT_GE(values.size(), 2u);
        for (double v : values) {
            EXPECT_GE(v, c.range.low - 1e-9);
            EXPECT_LE(v, c.range.high + 1e-9);
        }
    }
    // The ends of a range on the grid keep their lines.
    const std::vector<double> a = gridValues({-0.1, 3.0}, 0.5);
    ASSERT_EQ(a.size(), 7u);
    EXPECT_DOUBLE_EQ(a.front(), 0.0);
    EXPECT_DOUBLE_EQ(a.back(), 3.0);
}

}  // namespace
}  // namespace varno
