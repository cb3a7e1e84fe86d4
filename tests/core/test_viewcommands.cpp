#include "core/sharedstate.h"
#include "core/viewcommands.h"

#include <QLocale>
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <optional>

using namespace varno;

namespace {

// ------------------------------------------------------------ vertical zoom --

TEST(VerticalZoom, StepsHoldAtTheFloorWithoutRaisingASmallerZoom)
{
    struct Case {
        double from, in, out;
    };
    const Case cases[] = {
        {1.0, 1.1, 0.9},
        {0.2, 0.3, 0.1},
        {0.15, 0.25, minimumVerticalZoom},  // one step would pass the floor
        {minimumVerticalZoom, 0.2, minimumVerticalZoom},
        {0.05, 0.15, 0.05},  // below the floor, as a file may load it
        {3.0, 3.1, 2.9},
    };
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(zoomedIn(c.from), c.in) << c.from;
        EXPECT_DOUBLE_EQ(zoomedOut(c.from), c.out) << c.from;
    }
}

TEST(VerticalZoom, StepsAndOutsideValuesHoldAtTheCeiling)
{
    struct Case {
        double from, in, clamped;
    };
    const Case cases[] = {
        {9.95, maximumVerticalZoom, 9.95},
        {maximumVerticalZoom, maximumVerticalZoom, maximumVerticalZoom},
        {1000.0, maximumVerticalZoom, maximumVerticalZoom},  // as a file may load it
        {HUGE_VAL, maximumVerticalZoom, maximumVerticalZoom},
        {0.05, 0.15, 0.05},  // below the floor stays, as the steps keep it
    };
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(zoomedIn(c.from), c.in) << c.from;
        EXPECT_DOUBLE_EQ(clampVerticalZoom(c.from), c.clamped) << c.from;
    }
    EXPECT_EQ(clampVerticalZoom(std::nan("")), 1.0);

    double zoom = 1.0;
    for (int i = 0; i < 200; ++i)
        zoom = zoomedIn(zoom);
    EXPECT_EQ(zoom, maximumVerticalZoom);
    EXPECT_EQ(zoomText(zoom), "10");
}

TEST(VerticalZoom, RepeatedStepsOutEndExactlyOnTheFloor)
{
    double zoom = 0.5;
    for (int i = 0; i < 10; ++i)
        zoom = zoomedOut(zoom);
    EXPECT_EQ(zoom, minimumVerticalZoom);
    EXPECT_EQ(zoomText(zoom), "0.1");
}

TEST(VerticalZoom, DigitKeysAloneSetFixedZooms)
{
    struct Case {
        char key;
        std::optional<double> zoom;
    };
    const Case cases[] = {
        {'0', 0.5},          {'1', 1.0},          {'2', 2.0},          {'3', 3.0},
        {'4', std::nullopt}, {'9', std::nullopt}, {'a', std::nullopt}, {')', std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(fixedZoomForKey(QChar(c.key)), c.zoom) << c.key;
}

TEST(VerticalZoom, TextsAreShortestDecimalsWithAPointWhateverTheLocale)
{
    double tenStepsIn = 1.0;
    for (int i = 0; i < 10; ++i)
        tenStepsIn = zoomedIn(tenStepsIn);

    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    const QString texts[] = {zoomText(1.0), zoomText(0.5), zoomText(tenStepsIn),
                             zoomLevelCaption(1.2), zoomStatusText(0.1 + 0.2)};
    std::setlocale(LC_NUMERIC, "C");
    QLocale::setDefault(saved);

    const char* expected[] = {"1", "0.5", "2", "Zoom : 1.2 / 1", " Vertical Zoom: 0.3"};
    for (std::size_t i = 0; i < std::size(expected); ++i)
        EXPECT_EQ(texts[i], QString::fromLatin1(expected[i]));
}

// ------------------------------------------------------------ history lines --

TEST(HistoryLines, StepsStayWithinTheSelectableLines)
{
    struct Case {
        int line, step, result;
    };
    const Case cases[] = {
        {0, -1, firstHistoryLine}, {0, 1, 1},   {10, -3, 7},
        {48, 1, lastHistoryLine},  {49, 1, 49}, {49, -1, 48},
        {-20, 0, firstHistoryLine}, {50, 0, lastHistoryLine},  // a click below the waterfall
    };
    for (const Case& c : cases)
        EXPECT_EQ(steppedHistoryLine(c.line, c.step), c.result) << c.line << " " << c.step;
    // Line 50 exists in the ring but is never shown.
    EXPECT_EQ(clampHistoryLine(historyLineCount - 1), lastHistoryLine);
}

// -------------------------------------------------------------- graph cursor --

TEST(GraphCursor, AClickOverTheScaleTakesTheCursorAway)
{
    struct Case {
        int x, graphLeft, cursor;
    };
    const Case cases[] = {
        {39, 40, noCursor}, {40, 40, 40}, {0, 40, noCursor}, {700, 40, 700}, {0, 0, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(cursorAtClick(c.x, c.graphLeft), c.cursor) << c.x << " " << c.graphLeft;
}

// ------------------------------------------------------------ reference wave --

class ReferenceWave : public ::testing::Test {
protected:
    void SetUp() override
    {
        resetSharedState();
        stripWidth = 4;
        resizeSharedArrays();
        std::fill(referenceWave.begin(), referenceWave.end(), -7.0);
    }
    void TearDown() override { resetSharedState(); }
};

TEST_F(ReferenceWave, TakesTheSlotRoundedHalfToEvenOverTheStripOnly)
{
    xdata source(5);
    const double values[] = {0.5, 1.5, 2.5, -0.5, 9.0};
    for (std::size_t i = 0; i < source.size(); ++i) {
        source[i].fill(100.0);
        source[i][slotMax] = values[i];
    }
    takeReferenceWave(source, slotMax);
    EXPECT_EQ(referenceWave, (std::vector<double>{0.0, 2.0, 2.0, -0.0, -7.0}));
}

TEST_F(ReferenceWave, AShorterSourceLeavesTheRestAlone)
{
    xdata source(2);
    source[0][slotFiltered] = 3.2;
    source[1][slotFiltered] = 4.7;
    takeReferenceWave(source, slotFiltered);
    EXPECT_EQ(referenceWave, (std::vector<double>{3.0, 5.0, -7.0, -7.0, -7.0}));
}

// ------------------------------------------------------------ CPU read-out --

TEST(CpuHelpCaption, FieldsKeepTheirWidthAndPointWhateverTheLocale)
{
    struct Case {
        double load;
        bool haveSensor;
        double temperature;
        const char* caption;
    };
    const Case cases[] = {
        {0.0, false, 0.0, "  0.0%  &Help"},
        {7.24, false, 80.0, "  7.2%  &Help"},  // the temperature is not shown without a sensor
        {55.54, true, 5.0, " 55.5%   5.0°C  &Help"},
        {100.0, true, 105.5, "100.0% 105.5°C  &Help"},
    };
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    for (const Case& c : cases)
        EXPECT_EQ(cpuHelpCaption(c.load, c.haveSensor, c.temperature), QString::fromUtf8(c.caption))
            << c.load;
    std::setlocale(LC_NUMERIC, "C");
    QLocale::setDefault(saved);
}

}  // namespace
