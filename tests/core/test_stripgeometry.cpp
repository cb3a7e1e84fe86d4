#include "core/sharedstate.h"
#include "core/stripgeometry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <utility>

namespace varno {
namespace {

std::pair<std::int64_t, std::int64_t> rowColumn(std::int64_t row, std::int64_t column) { return {row, column}; }

class StripGeometry : public ::testing::Test {
protected:
    void SetUp() override { resetSharedState(); }
    void TearDown() override { resetSharedState(); }

    // Frame row and column of the pixel a line samples at column k.
    static std::pair<std::int64_t, std::int64_t> sampled(int k, int rowPixels)
    {
        const std::int64_t offset = lineOffsets[static_cast<std::size_t>(k)];
        return {offset / (3 * rowPixels), offset % (3 * rowPixels) / 3};
    }
};

TEST(LineRunLength, RoundsHalvesToEven)
{
    EXPECT_EQ(lineRunLength(100, 10), 10);
    EXPECT_EQ(lineRunLength(100, 8), 12);   // 12.5
    EXPECT_EQ(lineRunLength(110, 20), 6);   // 5.5
    EXPECT_EQ(lineRunLength(100, 80), 1);
    EXPECT_EQ(lineRunLength(10, 50), 0);
}

// A configuration's positions as the up-downs take them: 16 bits, their
// own range, then the range a frame narrows them to.
TEST(StripPositionsForFrame, AsTheUpDownsTakeThem)
{
    struct Case {
        const char* what;
        StripPositions stored;
        int frameWidth, frameHeight;
        StripPositions expected;
    };
    const Case cases[] = {
        {"inside everything", {236, 219, 717, 5}, 1280, 720, {236, 219, 717, 5}},
        {"below the minima", {0, -5, 0, 0}, 1280, 720, {2, 0, 1, 1}},
        {"top and left to the frame's last row and column", {900, 1500, 717, 5}, 1280, 720, {720, 1280, 717, 5}},
        {"width to the frame's columns", {236, 219, 1500, 5}, 1280, 720, {236, 219, 1280, 5}},
        {"the up-down's own 2000 before the frame's 2592", {236, 219, 2500, 5}, 2592, 1944, {236, 219, 2000, 5}},
        {"height to 100 whatever the frame", {236, 219, 717, 400}, 1280, 720, {236, 219, 717, 100}},
        {"16 bits first: 65536 + 300 is 300", {65536 + 300, 219, 717, 5}, 1280, 720, {300, 219, 717, 5}},
        {"a frame lower than the minimum keeps it", {236, 219, 717, 5}, 640, 1, {2, 219, 640, 5}},
    };
    for (const Case& c : cases) {
        const StripPositions p = stripPositionsForFrame(c.stored, c.frameWidth, c.frameHeight);
        EXPECT_EQ(p.top, c.expected.top) << c.what;
        EXPECT_EQ(p.left, c.expected.left) << c.what;
        EXPECT_EQ(p.width, c.expected.width) << c.what;
        EXPECT_EQ(p.height, c.expected.height) << c.what;
    }
}

TEST_F(StripGeometry, LineDownDescendsOneRowEveryRun)
{
    videoWidth = 640;
    stripType = 2;
    applyStripGeometry({200, 50, 100, 10}, 0, 0);
    EXPECT_EQ(stripWidth, 100);
    EXPECT_EQ(stripHeight, 1);
    EXPECT_EQ(lineOffsets[0], 640 * 3 * 200 + 150);
    for (int k = 0; k < 100; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(sampled(k, 640), rowColumn(200 + k / 10, 50 + k));
    }
}

TEST_F(StripGeometry, LineUpClimbsFromTheBottomRow)
{
    videoWidth = 640;
    stripType = 1;
    applyStripGeometry({200, 50, 100, 10}, 0, 0);
    for (int k = 0; k < 100; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(sampled(k, 640), rowColumn(209 - k / 10, 50 + k));
    }
}

TEST_F(StripGeometry, SteepLinesMoveOneRowPerColumn)
{
    videoWidth = 320;
    stripType = 2;
    applyStripGeometry({10, 5, 20, 50}, 0, 0);  // 20 / 50 rounds to 0
    for (int k = 0; k < 20; ++k)
        EXPECT_EQ(sampled(k, 320).first, 10 + k) << k;
}

TEST_F(StripGeometry, PositionsBecomeZeroBasedAndAtLeastOne)
{
    applyStripGeometry({237, 220, 0, -3}, 0, 0);
    EXPECT_EQ(stripTop, 236);
    EXPECT_EQ(stripLeft, 219);
    EXPECT_EQ(stripWidth, 1);
    EXPECT_EQ(stripHeight, 1);
}

TEST_F(StripGeometry, HeightLimitsPerType)
{
    applyStripGeometry({100, 100, 400, 80}, 0, 0);
    EXPECT_EQ(stripHeight, 50);

    // The line keeps the slope of the height as set.
    stripType = 1;
    videoWidth = 1280;
    applyStripGeometry({100, 100, 400, 80}, 0, 0);
    EXPECT_EQ(stripHeight, 1);
    EXPECT_EQ(sampled(0, 1280).first, 100 + 80 - 1);
    EXPECT_EQ(sampled(5, 1280).first, 100 + 80 - 1 - 1);  // runs of round(400 / 80) = 5 columns
}

TEST_F(StripGeometry, NeverWiderThanTheSharedArraysAllow)
{
    applyStripGeometry({10, 10, 32767, 5}, 0, 0);
    EXPECT_EQ(stripWidth, maxStripWidth);
    stripType = 2;
    videoWidth = 4000;
    applyStripGeometry({10, 10, 32767, 5}, 0, 0);
    EXPECT_EQ(stripWidth, maxStripWidth);
}

struct FitCase {
    const char* name;
    int type;
    StripPositions p;
    int frameWidth, frameHeight;
    int width, height;  // expected stripWidth, stripHeight
    bool inside = true;  // whether the strip can lie inside at all
};

void PrintTo(const FitCase& c, std::ostream* os) { *os << c.name; }

class StripFit : public StripGeometry, public ::testing::WithParamInterface<FitCase> {};

TEST_P(StripFit, StaysInsideTheFrame)
{
    const FitCase& c = GetParam();
    stripType = c.type;
    videoWidth = c.frameWidth;
    videoHeight = c.frameHeight;
    applyStripGeometry(c.p, c.frameWidth, c.frameHeight);
    EXPECT_EQ(stripWidth, c.width);
    EXPECT_EQ(stripHeight, c.height);
    if (!c.inside)
        return;
    EXPECT_LE(stripLeft + stripWidth, c.frameWidth);
    EXPECT_LE(stripTop + stripHeight, c.frameHeight);
    if (c.type != 0 && c.width > 1) {
        for (int k = 0; k < stripWidth; ++k) {
            const auto [row, column] = sampled(k, c.frameWidth);
            EXPECT_GE(lineOffsets[static_cast<std::size_t>(k)], 0) << k;
            EXPECT_LT(row, c.frameHeight) << k;
            EXPECT_LT(column, c.frameWidth) << k;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StripFit,
    ::testing::Values(
        FitCase{"InsideUntouched", 0, {236, 219, 717, 5}, 1280, 720, 717, 5},
        FitCase{"CutAtTheRightEdge", 0, {236, 219, 717, 5}, 640, 480, 640 - 218, 5},
        FitCase{"EndsExactlyAtTheEdge", 0, {10, 1, 640, 5}, 640, 480, 640, 5},
        FitCase{"CutAtTheBottom", 0, {470, 1, 100, 50}, 640, 480, 100, 11},
        FitCase{"LeftZeroStartsOneColumnEarly", 0, {10, 0, 700, 5}, 640, 480, 641, 5},
        FitCase{"StartsOutsideKeepsOnePixel", 0, {600, 700, 100, 5}, 640, 480, 1, 1, false},
        FitCase{"StartsFarOutsideMovesOntoTheLastPixel", 0, {32767, 32767, 717, 5}, 1280, 720, 1, 1},
        FitCase{"LineStartingOutsideMovesOntoTheLastColumn", 2, {100, 32767, 717, 5}, 1280, 720, 1, 1},
        FitCase{"LineDownCutWhereItLeavesTheBottom", 2, {475, 10, 100, 10}, 640, 480, 50, 1},
        FitCase{"LineUpCutWhereItLeavesTheTop", 1, {0, 10, 100, 10}, 640, 480, 100, 1},
        FitCase{"LineUpCutAtTheTopRow", 1, {-5, 10, 100, 10}, 640, 480, 50, 1},
        FitCase{"LineCutAtTheRightEdge", 2, {10, 600, 100, 10}, 640, 480, 40, 1},
        FitCase{"NoFrameNoFit", 0, {236, 219, 2000, 5}, 0, 0, 2000, 5, false}),
    [](const ::testing::TestParamInfo<FitCase>& info) { return info.param.name; });

TEST(StripMarkers, RectangleOutlineWithExclusiveEdges)
{
    const std::vector<QPoint> pixels = stripMarkerPixels(0, {237, 220, 1070, 50});
    const std::set<std::pair<int, int>> set = [&] {
        std::set<std::pair<int, int>> s;
        for (const QPoint& p : pixels)
            s.insert({p.x(), p.y()});
        return s;
    }();
    EXPECT_EQ(set.size(), pixels.size());  // each pixel once
    for (auto [x, y] : std::initializer_list<std::pair<int, int>>{{219, 236}, {1290, 236}, {219, 287}, {1290, 287}, {700, 236}, {700, 287}, {219, 260}, {1290, 260}})
        EXPECT_TRUE(set.count({x, y})) << x << "," << y;
    for (auto [x, y] : std::initializer_list<std::pair<int, int>>{{1291, 288}, {1291, 260}, {700, 288}, {220, 260}, {218, 260}, {700, 260}})
        EXPECT_FALSE(set.count({x, y})) << x << "," << y;
    EXPECT_EQ(pixels.size(), 2u * 1072 + 2u * 50);
}

TEST(StripMarkers, LinesForTheLineTypes)
{
    // Line Down from (L, T − 1) to (L + W, T + Hh − 1) and two rows lower.
    const std::vector<QPoint> down = stripMarkerPixels(2, {100, 10, 40, 4});
    ASSERT_EQ(down.size(), 80u);
    EXPECT_EQ(down.front(), QPoint(10, 99));
    EXPECT_EQ(down[39].x(), 49);  // the end point (50, 103) is not drawn
    EXPECT_EQ(down[40], QPoint(10, 101));
    EXPECT_EQ(down.back().x(), 49);

    const std::vector<QPoint> up = stripMarkerPixels(1, {100, 10, 40, 4});
    ASSERT_EQ(up.size(), 80u);
    EXPECT_EQ(up.front(), QPoint(10, 103));
    EXPECT_EQ(up[40], QPoint(10, 105));
    EXPECT_TRUE(stripMarkerPixels(-1, {100, 10, 40, 4}).empty());
}

TEST(LinePixels, EndPointExcluded)
{
    EXPECT_EQ(linePixels(QPoint(0, 0), QPoint(3, 0)), (std::vector<QPoint>{{0, 0}, {1, 0}, {2, 0}}));
    EXPECT_EQ(linePixels(QPoint(2, 2), QPoint(2, 0)), (std::vector<QPoint>{{2, 2}, {2, 1}}));
    EXPECT_TRUE(linePixels(QPoint(5, 5), QPoint(5, 5)).empty());
    const std::vector<QPoint> slope = linePixels(QPoint(0, 0), QPoint(10, 2));
    ASSERT_EQ(slope.size(), 10u);
    for (std::size_t i = 1; i < slope.size(); ++i) {
        EXPECT_EQ(slope[i].x(), slope[i - 1].x() + 1);
        EXPECT_LE(slope[i].y() - slope[i - 1].y(), 1);
    }
}

}  // namespace
}  // namespace varno
