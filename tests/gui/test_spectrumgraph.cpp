#include "core/sharedstate.h"
#include "core/wavelength.h"
#include "gui/spectrumgraph.h"

#include <QFontMetrics>
#include <QImage>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <iterator>
#include <utility>
#include <vector>

using namespace varno;

namespace varno {
// Readable failure messages for the written texts.
static void PrintTo(const GraphText& t, std::ostream* os)
{
    *os << '"' << t.text.toStdString() << "\" at (" << t.at.x() << ", " << t.at.y() << ")"
        << (t.upwards ? " upwards" : "");
}
}  // namespace varno

namespace {

const QColor white(255, 255, 255);
const QColor black(0, 0, 0);

// A 100-column strip from 400 to 850 nm (4.5 nm per column), drawn with
// every switch off unless a test turns it on, so each element can be seen
// on its own.
class GraphDrawing : public ::testing::Test {
protected:
    void SetUp() override
    {
        resetSharedState();
        stripWidth = 100;
        stripHeight = 5;
        resizeSharedArrays();
        sw.gridLines = false;
        sw.showFiltered = false;
        colourizeSlot = 0;
        layoutFor(sw);
    }
    void TearDown() override { resetSharedState(); }

    // Image and base line as the window's layout makes them.
    void layoutFor(const GraphSwitches& s)
    {
        GraphLayoutInput in;
        in.doubleSize = s.doubleSize;
        in.relative = s.relative;
        in.stripWidth = stripWidth;
        in.verticalZoom = verticalZoom;
        const GraphLayout l = computeGraphLayout(in);
        verticalZoom = l.verticalZoom;
        graphBaseY = l.graphBaseY;
        image = QImage(l.grafWidth, l.grafHeight, QImage::Format_RGB32);
        image.fill(Qt::darkYellow);
    }

    GraphTexts draw() { return redrawGraph(image, canvas, sw); }

    QColor at(int x, int y) const { return image.pixelColor(x, y); }

    void setSlot(int slot, double v)
    {
        for (auto& c : spectrum)
            c[slot] = v;
    }

    // The canvas as the first redraw leaves it, so that every text is
    // written in the same grey 8-point font; the texts are listed.
    void writeTextsInTheLabelFont()
    {
        canvas.font.setPointSize(8);
        canvas.fontColor = labelColour;
        canvas.writtenTexts = &written;
    }

    // The box a written text covers, one pixel wider on every side for the
    // edges of smoothed glyphs.
    QRect boxOf(const GraphText& t) const
    {
        const QFontMetrics fm(canvas.font);
        const int w = fm.horizontalAdvance(t.text);
        const QRect box = t.upwards ? QRect(t.at.x(), t.at.y() - w, fm.height(), w)
                                    : QRect(t.at.x(), t.at.y(), w, fm.height());
        return box.adjusted(-1, -1, 1, 1);
    }

    // The list tells the truth about the picture: every pixel that is not
    // background (nor the one other colour allowed) lies in the box of a
    // written text, and every box within the picture holds some ink.
    void expectInkOnlyWhereTextsWereWritten(const QColor& alsoAllowed = white)
    {
        std::vector<QRect> boxes;
        for (const GraphText& t : written)
            boxes.push_back(boxOf(t));
        const auto ink = [&](int x, int y) { return at(x, y) != white && at(x, y) != alsoAllowed; };
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                if (!ink(x, y))
                    continue;
                const bool inABox =
                    std::any_of(boxes.begin(), boxes.end(), [&](const QRect& b) { return b.contains(x, y); });
                ASSERT_TRUE(inABox) << "ink at " << x << "," << y;
            }
        for (std::size_t i = 0; i < boxes.size(); ++i) {
            const QRect& box = boxes[i];
            if (!image.rect().contains(box))
                continue;
            bool found = false;
            for (int y = box.top(); y <= box.bottom() && !found; ++y)
                for (int x = box.left(); x <= box.right() && !found; ++x)
                    found = ink(x, y);
            EXPECT_TRUE(found) << written[i].text.toStdString();
        }
    }

    GraphSwitches sw;
    GraphCanvas canvas;
    QImage image;
    std::vector<GraphText> written;
};

TEST_F(GraphDrawing, FillsEachColumnInItsWavelengthColourFromBaseLineUpToTheCurve)
{
    colourizeSlot = slotFiltered;
    setSlot(slotFiltered, 100.0);
    draw();
    ASSERT_EQ(graphBaseY, 270);
    for (int i : {0, 10, 40, 99}) {
        const Rgb c = WavelengthToRgb(static_cast<int>(std::nearbyint(ColumnToNm(i, false))));
        const QColor fill(c.r, c.g, c.b);
        const int x = graphLeft + i;
        EXPECT_EQ(at(x, 270), fill) << i;  // the base line itself
        EXPECT_EQ(at(x, 171), fill) << i;
        EXPECT_EQ(at(x, 170), white) << i;  // the curve's own pixel is the end point, left out
    }
}

TEST_F(GraphDrawing, NoFillWithColouriseOff)
{
    colourizeSlot = 0;
    setSlot(slotFiltered, 100.0);
    draw();
    for (int y = 171; y <= 270; ++y)
        ASSERT_EQ(at(graphLeft + 30, y), white) << y;
}

TEST_F(GraphDrawing, FillFollowsTheColouriseSlot)
{
    colourizeSlot = slotMax;
    setSlot(slotMax, 50.0);
    setSlot(slotFiltered, 200.0);
    draw();
    EXPECT_NE(at(graphLeft + 40, 221), white);
    EXPECT_EQ(at(graphLeft + 40, 220), white);
    EXPECT_EQ(at(graphLeft + 40, 150), white);
}

TEST_F(GraphDrawing, GridRowsSitAtTheZoomedPositions)
{
    struct Case {
        double zoom;
        bool white;
        QColor colour;
    };
    for (const Case& c : {Case{1.0, true, QColor(192, 192, 192)}, Case{1.5, true, QColor(192, 192, 192)},
                          Case{0.7, false, QColor(96, 96, 96)}}) {
        verticalZoom = c.zoom;
        sw.gridLines = true;
        sw.whiteGraph = c.white;
        layoutFor(sw);
        draw();
        for (int k = 0; k <= 10; ++k) {
            const int y = static_cast<int>(std::nearbyint(graphBaseY - k * 25.6 * verticalZoom));
            EXPECT_EQ(at(graphLeft, y), c.colour) << c.zoom << " k " << k;
            EXPECT_EQ(at(image.width() - 1, y), c.colour) << c.zoom << " k " << k;
            EXPECT_EQ(at(graphLeft - 1, y), white) << "grid starts at graphLeft";
        }
        EXPECT_EQ(at(graphLeft + 5, graphBaseY - 5), white) << c.zoom;
    }
}

TEST_F(GraphDrawing, RelativeGridHasTwentyOneRowsAroundTheZeroLine)
{
    sw.relative = true;
    sw.gridLines = true;
    verticalZoom = 1.0;
    layoutFor(sw);
    ASSERT_EQ(graphBaseY, 270);
    ASSERT_EQ(image.height(), 560);
    draw();
    for (int k = 0; k <= 20; ++k) {
        const int y = static_cast<int>(std::nearbyint(270 + 256.0 - k * 25.6));
        EXPECT_EQ(at(graphLeft + 3, y), QColor(192, 192, 192)) << k;
    }
}

TEST_F(GraphDrawing, SaturationMarksOnlyAbove254)
{
    struct Case {
        double max;
        bool whiteGraph;
        QColor background;
        std::optional<QColor> mark;
    };
    const Case cases[] = {
        {254.0, true, white, std::nullopt},
        {254.5, true, white, black},
        {254.0, false, black, std::nullopt},
        {254.5, false, black, white},
    };
    for (const Case& c : cases) {
        sw.whiteGraph = c.whiteGraph;
        graphBackground = c.background;
        setSlot(slotMax, 0.0);
        spectrum[30][slotMax] = c.max;
        draw();
        const QColor expected = c.mark.value_or(c.background);
        EXPECT_EQ(at(graphLeft + 30, 10), expected) << c.max;
        EXPECT_EQ(at(graphLeft + 30, 11), expected) << c.max;
        EXPECT_EQ(at(graphLeft + 30, 12), c.background) << c.max;
        EXPECT_EQ(at(graphLeft + 31, 10), c.background) << c.max;
    }
}

TEST_F(GraphDrawing, DoubleSizeMarksBothPixelsOfASaturatedColumn)
{
    sw.doubleSize = true;
    layoutFor(sw);
    spectrum[30][slotMax] = 255.0;
    draw();
    EXPECT_EQ(at(graphLeft + 60, 10), black);
    EXPECT_EQ(at(graphLeft + 61, 11), black);
    EXPECT_EQ(at(graphLeft + 62, 10), white);
}

TEST_F(GraphDrawing, CursorDrawsAVerticalAndAHorizontalLine)
{
    const QColor teal(0, 128, 128);
    setSlot(slotFiltered, 100.0);
    cursorX = graphLeft + 10;
    draw();
    EXPECT_EQ(at(cursorX, image.height() - 1), teal);
    EXPECT_EQ(at(cursorX, 1), teal);
    EXPECT_EQ(at(cursorX, 0), white);  // drawn up to row 0, which is left out
    EXPECT_EQ(at(0, 170), teal);
    EXPECT_EQ(at(image.width() - 1, 170), teal);
    EXPECT_EQ(at(5, 171), white);
}

TEST_F(GraphDrawing, CursorIsPulledIntoThePicture)
{
    struct Case {
        int set, expected;
    };
    for (const Case& c : {Case{1000, 140}, Case{140, 140}, Case{5, 40}, Case{0, 40}, Case{-1, -1},
                          Case{-2, -2}, Case{75, 75}}) {
        cursorX = c.set;
        draw();
        EXPECT_EQ(cursorX, c.expected) << c.set;
    }
    // Pulled to the width, the cursor reads the spare column.
    cursorX = 1000;
    spectrum[100][slotFiltered] = 25.5;
    draw();
    EXPECT_EQ(cursorText, " Cursor at: 850.0 nm   Level: 10.00 %,  Column: 100");
}

struct StatusCase {
    const char* name;
    bool relative, doubleSize;
    int cursor, mouse;  // graph x, or -1
    std::optional<std::string> status;
    std::string cursorText;
};

void PrintTo(const StatusCase& c, std::ostream* os) { *os << c.name; }

class GraphStatus : public GraphDrawing, public ::testing::WithParamInterface<StatusCase> {};

TEST_P(GraphStatus, ReadOutTexts)
{
    const StatusCase& c = GetParam();
    sw.relative = c.relative;
    sw.doubleSize = c.doubleSize;
    layoutFor(sw);
    spectrum[10][slotFiltered] = 127.5;  // 50 %
    spectrum[20][slotFiltered] = 51.0;   // 20 %
    relativeBase[10][slotFiltered] = 25.5;
    cursorX = c.cursor;
    graphMouseX = c.mouse;
    const GraphTexts t = draw();
    if (c.status)
        EXPECT_EQ(t.status.value_or("<unchanged>").toStdString(), *c.status);
    else
        EXPECT_FALSE(t.status.has_value()) << t.status->toStdString();
    EXPECT_EQ(cursorText.toStdString(), c.cursorText);
}

// Column 10 lies at 445 nm with 50 % (40 % above the relative base); column
// 20 at 490 nm with 20 %.
INSTANTIATE_TEST_SUITE_P(
    AllVariants, GraphStatus,
    ::testing::Values(
        StatusCase{"NormalCursor", false, false, 50, -1,
                   " Cursor at: 445.0 nm   Level: 50.00 %,  Column: 10",
                   " Cursor at: 445.0 nm   Level: 50.00 %,  Column: 10"},
        StatusCase{"NormalMouseAndCursor", false, false, 50, 60,
                   "Mouse at Column: 20   490.0 nm  20.00 %,  Cursor at: 445.0 nm  Level: 50.00 %,"
                   "  Column: 10",
                   " Cursor at: 445.0 nm   Level: 50.00 %,  Column: 10"},
        StatusCase{"NormalMouse", false, false, -1, 60, "Mouse at Column: 20   490.0 nm  20.00 %", ""},
        StatusCase{"NormalMouseLeftOfGraph", false, false, -1, 39, std::nullopt, ""},
        StatusCase{"NoMouseNoCursor", false, false, -1, -1, std::nullopt, ""},
        StatusCase{"DoubleCursor", false, true, 60, -1, " Cursor at: 445.0 nm  Level: 50.00 %",
                   " Cursor at: 445.0 nm  Level: 50.00 %"},
        StatusCase{"DoubleMouseAndCursor", false, true, 60, 80,
                   "Mouse at Column:20  490.0 nm    Cursor at: 445.0 nm  Level: 50.00 %",
                   " Cursor at: 445.0 nm  Level: 50.00 %"},
        StatusCase{"DoubleHalfColumnRoundsToEven", false, true, 61, -1,
                   " Cursor at: 445.0 nm  Level: 50.00 %", " Cursor at: 445.0 nm  Level: 50.00 %"},
        StatusCase{"DoubleMouse", false, true, -1, 80, "Mouse at Column: 20   490.0 nm  20.00 %", ""},
        StatusCase{"RelativeCursor", true, false, 50, -1,
                   " Cursor at: 445.0 nm  Level: 50.00 %,  40.00 %",
                   " Cursor at: 445.0 nm  Level: 50.00 %,  40.00 %"},
        StatusCase{"RelativeMouseAndCursor", true, false, 50, 60,
                   "Mouse at Column: 20   490.0 nm  20.00 %,  Cursor at: 445.0 nm  Level: 50.00 %,"
                   " 40.00 %",
                   " Cursor at: 445.0 nm  Level: 50.00 %,  40.00 %"},
        StatusCase{"RelativeMouse", true, false, -1, 60, "Mouse at Column: 20   490.0 nm  20.00 %",
                   ""}),
    [](const ::testing::TestParamInfo<StatusCase>& i) { return std::string(i.param.name); });

TEST_F(GraphDrawing, StripPreviewHintCountsThePixels)
{
    stripPixelCount = 5350;
    EXPECT_EQ(draw().stripHint, " Total pixels : 5350");
}

TEST_F(GraphDrawing, MaximumCurveIsDrawnOnePixelHigher)
{
    sw.showMax = true;
    setSlot(slotMax, 100.0);
    draw();
    EXPECT_EQ(at(graphLeft + 50, 169), QColor(128, 128, 0));
    EXPECT_EQ(at(graphLeft + 50, 170), white);
}

TEST_F(GraphDrawing, CurvesInTheirColours)
{
    struct Case {
        bool GraphSwitches::*flag;
        int slot;
        QColor colour;
    };
    const Case cases[] = {
        {&GraphSwitches::showBlue, slotBlue, QColor(0, 0, 255)},
        {&GraphSwitches::showGreen, slotGreen, QColor(0, 128, 0)},
        {&GraphSwitches::showRed, slotRed, QColor(255, 0, 0)},
        {&GraphSwitches::showFiltered, slotFiltered, QColor(128, 0, 128)},
        {&GraphSwitches::showMean, slotMean, QColor(160, 160, 160)},
    };
    for (const Case& c : cases) {
        GraphSwitches s = sw;
        s.*(c.flag) = true;
        sw = s;
        for (auto& col : spectrum)
            col.fill(0.0);
        setSlot(c.slot, 80.0);
        draw();
        EXPECT_EQ(at(graphLeft + 50, 190), c.colour) << c.slot;
        sw.*(c.flag) = false;
    }
}

TEST_F(GraphDrawing, RelativeModeWithBaseEqualToSpectrumLiesOnTheZeroLine)
{
    sw.relative = true;
    sw.showFiltered = true;
    sw.showMax = true;
    colourizeSlot = slotFiltered;
    layoutFor(sw);
    for (int i = 0; i <= stripWidth; ++i) {
        spectrum[i][slotFiltered] = 40.0 + i;
        spectrum[i][slotMax] = 90.0 + i;
    }
    relativeBase = spectrum;
    cursorX = graphLeft + 10;
    draw();
    for (int i : {1, 30, 99}) {
        EXPECT_EQ(at(graphLeft + i, graphBaseY), QColor(128, 0, 128)) << i;
        EXPECT_EQ(at(graphLeft + i, graphBaseY - 1), QColor(128, 128, 0)) << i;  // max, one higher
        EXPECT_EQ(at(graphLeft + i, graphBaseY - 2), white) << i;                // and no fill
    }
    // Level 50 / 255 of the absolute value and nothing relative.
    EXPECT_EQ(cursorText, " Cursor at: 445.0 nm  Level: 19.61 %,  0.00 %");
}

TEST_F(GraphDrawing, RelativeModeDrawsTheReferenceWaveWithItsAbsoluteValues)
{
    sw.relative = true;
    sw.showReference = true;
    layoutFor(sw);
    for (int i = 0; i <= stripWidth; ++i) {
        referenceWave[i] = 100.0;
        relativeBase[i][slotFiltered] = 60.0;
    }
    draw();
    EXPECT_EQ(at(graphLeft + 40, graphBaseY - 100), QColor(128, 0, 0));
}

TEST_F(GraphDrawing, IntensityLabelsTakeTheFontOfThePreviousRedraw)
{
    // The labels left of x = 35 are written before the grey font is set.
    const auto darkestLabelPixel = [&] {
        int darkest = 255;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < 35; ++x)
                darkest = std::min(darkest, qGray(image.pixel(x, y)));
        return darkest;
    };
    canvas.fontColor = QColor(0, 0, 0);
    graphBaseY = 270;
    draw();
    EXPECT_LT(darkestLabelPixel(), 100);  // the canvas started with black text
    EXPECT_EQ(canvas.fontColor, QColor(128, 128, 128));
    EXPECT_EQ(canvas.font.pointSize(), 8);
    draw();
    EXPECT_GE(darkestLabelPixel(), 128);  // grey from the second redraw on
}

// The background, grid and scales are kept from one redraw to the next and
// only the rest is drawn over them; the pictures, texts and canvas must be
// exactly those of drawing everything afresh, through every kind of change
// between frames, including fills that run into the scales' texts.
TEST_F(GraphDrawing, KeptLayerGivesThePicturesOfDrawingAfresh)
{
    std::mt19937 random(15);
    std::uniform_real_distribution<double> value(0.0, 300.0);
    const auto newFrame = [&] {
        for (int i = 0; i <= stripWidth; ++i)
            for (int slot = 0; slot <= slotPeak; ++slot)
                spectrum[i][slot] = value(random);
    };
    const auto firstDifference = [](const QImage& a, const QImage& b) -> std::string {
        if (a.size() != b.size() || a.format() != b.format())
            return "size or format";
        for (int y = 0; y < a.height(); ++y)
            for (int x = 0; x < a.width(); ++x)
                if (a.pixel(x, y) != b.pixel(x, y))
                    return std::to_string(x) + "," + std::to_string(y);
        return {};
    };

    GraphCanvas plain;
    plain.keepLayer = false;
    // The first redraw writes the intensity labels in a font of its own.
    QFont large = canvas.font;
    large.setPointSize(14);
    canvas.font = plain.font = large;
    std::vector<GraphText> keptTexts, plainTexts;
    canvas.writtenTexts = &keptTexts;
    plain.writtenTexts = &plainTexts;
    sw.gridLines = sw.peakDetect = true;
    sw.showMean = sw.showReference = sw.showBlue = sw.showGreen = sw.showRed = true;
    sw.showMax = sw.showFiltered = true;
    colourizeSlot = slotFiltered;
    cursorX = graphLeft + 30;
    showPeakWave = true;
    layoutFor(sw);

    struct Step {
        const char* name;
        std::function<void()> change;
    };
    const Step steps[] = {
        {"first redraws", [] {}},
        {"black background", [&] {
             graphBackground = black;
             sw.whiteGraph = false;
         }},
        {"grid off", [&] { sw.gridLines = false; }},
        {"grid on, zoomed in", [&] {
             sw.gridLines = true;
             verticalZoom = 1.7;
             layoutFor(sw);
         }},
        {"other wavelength range", [&] {
             lowNm = 350;
             highNm = 1000;
         }},
        {"calibration curve", [&] {
             sw.useCalibrationCurve = true;
             for (std::size_t i = 0; i < calCurve.size(); ++i)
                 calCurve[i] = 380.0 + 3.3 * static_cast<double>(i);
         }},
        {"fill from the maximum", [&] { colourizeSlot = slotMax; }},
        {"no fill", [&] { colourizeSlot = 0; }},
        {"double size", [&] {
             colourizeSlot = slotFiltered;
             sw.doubleSize = true;
             layoutFor(sw);
         }},
        {"relative", [&] {
             sw.doubleSize = false;
             sw.relative = true;
             verticalZoom = 1.0;
             layoutFor(sw);
         }},
        {"relative, fill down into the wavelength labels", [&] {
             for (auto& c : relativeBase)
                 c.fill(600.0);
         }},
        {"wider strip, cursor off", [&] {
             stripWidth = 160;
             resizeSharedArrays();
             for (auto& c : relativeBase)
                 c.fill(0.0);
             cursorX = -1;
             layoutFor(sw);
         }},
        {"default background, grey grid", [&] { graphBackground = QColor(239, 239, 239); }},
        {"picture in another format", [&] { image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied); }},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.change();
        for (int frame = 0; frame < 2; ++frame) {
            SCOPED_TRACE(frame);
            newFrame();
            QImage plainImage = image.copy();
            keptTexts.clear();
            plainTexts.clear();
            const int cursor = cursorX;
            const GraphTexts kept = redrawGraph(image, canvas, sw);
            cursorX = cursor;
            const GraphTexts fresh = redrawGraph(plainImage, plain, sw);
            ASSERT_EQ(firstDifference(image, plainImage), "");
            EXPECT_EQ(keptTexts, plainTexts);
            EXPECT_EQ(kept.status, fresh.status);
            EXPECT_EQ(canvas.font, plain.font);
            EXPECT_EQ(canvas.fontColor, plain.fontColor);
        }
    }
}

struct LeftText {
    const char* text;
    int x, y;
};

struct ScaleCase {
    const char* name;
    int columns, lowNm, highNm;
    double zoom;
    bool doubleSize, relative;
    int base;  // the base line the layout gives
    // Intensity labels, each ending at x = 35, with their y.
    std::vector<std::pair<const char*, int>> intensity;
    // Then the axis names and the wavelength labels, left edge given.
    std::vector<LeftText> rest;
};

void PrintTo(const ScaleCase& c, std::ostream* os) { *os << c.name; }

class GraphScales : public GraphDrawing, public ::testing::WithParamInterface<ScaleCase> {};

TEST_P(GraphScales, LabelsSayTheRightValuesInTheRightPlaces)
{
    const ScaleCase& c = GetParam();
    stripWidth = c.columns;
    lowNm = c.lowNm;
    highNm = c.highNm;
    verticalZoom = c.zoom;
    resizeSharedArrays();
    sw.doubleSize = c.doubleSize;
    sw.relative = c.relative;
    layoutFor(sw);
    ASSERT_EQ(graphBaseY, c.base);
    writeTextsInTheLabelFont();
    draw();

    const QFontMetrics fm(canvas.font);
    // Grid lines closer than a line of the font get every second (fifth,
    // tenth) label only; the table lists the labels of every line.
    const double pitch = c.doubleSize ? 50.0 : 25.6 * c.zoom;
    int every = 1;
    for (int step : {10, 5, 2, 1})
        if (step * pitch >= fm.height() + 2)
            every = step;
    std::vector<GraphText> expected;
    for (std::size_t k = 0; k < c.intensity.size(); ++k)
        if (k % static_cast<std::size_t>(every) == 0) {
            const auto& [text, y] = c.intensity[k];
            expected.push_back({text, QPoint(35 - fm.horizontalAdvance(text), y), false});
        }
    for (const LeftText& t : c.rest)
        expected.push_back({t.text, QPoint(t.x, t.y), false});
    EXPECT_EQ(written, expected);
    expectInkOnlyWhereTextsWereWritten();
}

// Normal intensity rows at zoom 1: 264 − 25.6 k, e.g. 238.4 → 238, 212.8 → 213.
const std::vector<std::pair<const char*, int>> normalRowsAtZoom1{
    {"0", 264}, {"10", 238}, {"20", 213}, {"30", 187}, {"40", 162}, {"50", 136},
    {"60", 110}, {"70", 85}, {"80", 59}, {"90", 34}, {"100", 8}};

INSTANTIATE_TEST_SUITE_P(
    AllVariants, GraphScales,
    ::testing::Values(
        // 4.5 nm per column; 100 / 40 = 2.5 labels rounds to 2, so the last
        // label is column 80 (760 nm) and there is none for column 120.
        ScaleCase{"Normal", 100, 400, 850, 1.0, false, false, 270, normalRowsAtZoom1,
                  {{"nm", 5, 280}, {"%", 10, 260}, {"400", 29, 280}, {"580", 69, 280}, {"760", 109, 280}}},
        // Base 1.5 × 255 + 15 = 397.5 → 398; rows 392 − 38.4 k, e.g. 353.6 → 354.
        // 140 / 40 = 3.5 labels rounds to 4: the last one, column 160 at
        // 400 + 160 × 450 / 140 = 914.29 nm, would start at x = 189 in a
        // picture 180 wide and is left out rather than cut.
        // Columns 40, 80, 120: 528.57, 657.14, 785.71 nm.
        ScaleCase{"NormalZoomedWithALabelBeyondTheStrip", 140, 400, 850, 1.5, false, false, 398,
                  {{"0", 392}, {"10", 354}, {"20", 315}, {"30", 277}, {"40", 238}, {"50", 200},
                   {"60", 162}, {"70", 123}, {"80", 85}, {"90", 46}, {"100", 8}},
                  {{"nm", 5, 408}, {"%", 10, 388}, {"400", 29, 408}, {"529", 69, 408},
                   {"657", 109, 408}, {"786", 149, 408}}},
        // 305 / 80 = 3.8125 nm per column: column 40 lies at 552.5 nm, shown
        // as 552. The label of column 80 (705 nm) would start at x = 109 of
        // a picture 120 wide: left out.
        ScaleCase{"NormalWithAHalfNanometre", 80, 400, 705, 1.0, false, false, 270, normalRowsAtZoom1,
                  {{"nm", 5, 280}, {"%", 10, 260}, {"400", 29, 280}, {"552", 69, 280}}},
        // Rows 554 − 50 k; 2 × 100 / 40 = 5 labels, one every 20 columns
        // (90 nm) but still 40 pixels apart; the sixth (850 nm) would start
        // at x = 229 of a picture 240 wide: left out.
        ScaleCase{"DoubleSize", 100, 400, 850, 1.0, true, false, 560,
                  {{"0", 554}, {"10", 504}, {"20", 454}, {"30", 404}, {"40", 354}, {"50", 304},
                   {"60", 254}, {"70", 204}, {"80", 154}, {"90", 104}, {"100", 54}},
                  {{"nm", 5, 570}, {"400", 29, 570}, {"490", 69, 570}, {"580", 109, 570},
                   {"670", 149, 570}, {"760", 189, 570}}},
        // Base 0.5 × 255 + 15 = 142.5 → 142; rows 142 + 128 − 12.8 k − 6, e.g.
        // 251.2 → 251, 225.6 → 226 (12.8 apart: closer than a line of most
        // fonts, so only every second is written). The scale line sits at
        // 142 + 15 + 127.5 = 284.5 → 284.
        ScaleCase{"RelativeHalfZoom", 100, 400, 850, 0.5, false, true, 142,
                  {{"-100%", 264}, {"-90%", 251}, {"-80%", 238}, {"-70%", 226}, {"-60%", 213},
                   {"-50%", 200}, {"-40%", 187}, {"-30%", 174}, {"-20%", 162}, {"-10%", 149},
                   {"0%", 136}, {"10%", 123}, {"20%", 110}, {"30%", 98}, {"40%", 85},
                   {"50%", 72}, {"60%", 59}, {"70%", 46}, {"80%", 34}, {"90%", 21}, {"100%", 8}},
                  {{"nm", 5, 284}, {"400", 29, 284}, {"580", 69, 284}, {"760", 109, 284}}}),
    [](const ::testing::TestParamInfo<ScaleCase>& i) { return std::string(i.param.name); });

// The calibration curve ends with the strip (zeros after it): no wavelength
// label is written for a column past the strip's last one.
TEST_F(GraphDrawing, WavelengthLabelsOnlyForColumnsOfTheStrip)
{
    writeTextsInTheLabelFont();
    sw.useCalibrationCurve = true;
    for (bool doubled : {false, true})
        for (int width : {100, 717, 720, 721, 1070}) {
            stripWidth = width;
            resizeSharedArrays();
            calCurve.fill(0.0);
            for (int c = 0; c <= width + 2; ++c)
                calCurve[static_cast<std::size_t>(c)] = 400.0 + 450.0 * std::min(c, width - 1) / (width - 1);
            sw.doubleSize = doubled;
            layoutFor(sw);
            written.clear();
            draw();
            const int axisRow = graphBaseY + 10;
            int labels = 0;
            for (const GraphText& t : written)
                if (t.at.y() == axisRow && t.text != QStringLiteral("nm")) {
                    ++labels;
                    const int nm = t.text.toInt();
                    EXPECT_TRUE(nm >= 400 && nm <= 850)
                        << (doubled ? "double " : "") << width << ": label " << t.text.toStdString();
                    const int column = (t.at.x() - graphLeft + 11) / (doubled ? 2 : 1);
                    EXPECT_LT(column, width) << width << ": label " << t.text.toStdString();
                }
            EXPECT_GE(labels, 2) << width;
        }
}

// Whatever the zoom, size, variant and wavelength range, the scales' texts
// lie wholly inside the picture and none touches another; both ends of the
// intensity scale, "nm" and (in the normal variant) "%" are always written.
TEST_F(GraphDrawing, ScaleTextsStayWholeAndApart)
{
    struct Variant {
        const char* name;
        bool doubleSize, relative;
        std::vector<QString> mustHave;
    };
    const Variant variants[] = {
        {"normal", false, false, {"0", "100", "nm", "%"}},
        {"double size", true, false, {"0", "100", "nm"}},
        {"relative", false, true, {"-100%", "0%", "100%", "nm"}},
    };
    const double zooms[] = {0.1, 0.2, 0.3, 0.5, 0.7, 1.0, 1.7, 3.0, 5.5, 10.0};
    const int widths[] = {61, 80, 100, 717, 1070};
    const std::pair<int, int> ranges[] = {{400, 850}, {300, 1100}, {900, 1000}};
    writeTextsInTheLabelFont();
    const QFontMetrics fm(canvas.font);
    for (const Variant& v : variants)
        for (double zoom : zooms)
            for (int width : widths)
                for (const auto& [low, high] : ranges) {
                    stripWidth = width;
                    lowNm = low;
                    highNm = high;
                    verticalZoom = zoom;
                    resizeSharedArrays();
                    sw.doubleSize = v.doubleSize;
                    sw.relative = v.relative;
                    layoutFor(sw);
                    written.clear();
                    draw();
                    const std::string what = std::string(v.name) + " zoom " + std::to_string(zoom) + " width "
                                             + std::to_string(width) + " " + std::to_string(low) + ".."
                                             + std::to_string(high);
                    std::vector<QRect> boxes;
                    for (const GraphText& t : written) {
                        const QRect box(t.at, QSize(fm.horizontalAdvance(t.text), fm.height()));
                        EXPECT_TRUE(image.rect().contains(box))
                            << what << ": \"" << t.text.toStdString() << "\" at " << t.at.x() << "," << t.at.y();
                        for (std::size_t i = 0; i < boxes.size(); ++i)
                            EXPECT_FALSE(box.intersects(boxes[i]))
                                << what << ": \"" << t.text.toStdString() << "\" touches \""
                                << written[i].text.toStdString() << "\"";
                        boxes.push_back(box);
                    }
                    for (const QString& text : v.mustHave)
                        EXPECT_TRUE(std::any_of(written.begin(), written.end(),
                                                [&](const GraphText& t) { return t.text == text; }))
                            << what << ": no \"" << text.toStdString() << "\"";
                    if (HasFailure())
                        return;
                }
}

TEST(PeakDetection, NeighboursAndMeasure)
{
    struct Case {
        const char* name;
        std::array<double, 5> p;  // p(l-2) .. p(l+2)
        bool peak;
    };
    const Case cases[] = {
        {"clear peak", {1, 2, 10, 2, 1}, true},
        {"equal left neighbour", {1, 10, 10, 2, 1}, false},
        {"equal far neighbour", {10, 2, 10, 2, 1}, false},
        {"measure exactly 5", {2, 2, 3, 2, 2}, false},  // 9 − 2² = 5
        {"measure just above 5", {2, 2, 3, 2, 1.99}, true},
        {"lower than a neighbour", {1, 2, 10, 11, 1}, false},
    };
    for (const Case& c : cases) {
        xdata d(5);
        for (int i = 0; i < 5; ++i)
            d[i][slotPeak] = c.p[i];
        EXPECT_EQ(isPeak(d, 2), c.peak) << c.name;
    }
    xdata d(5);
    for (int i = 0; i < 5; ++i)
        d[i][slotPeak] = std::array<double, 5>{2, 2, 3, 2, 2}[i];
    EXPECT_EQ(peakMeasure(d, 2), 5.0);
}

TEST_F(GraphDrawing, PeakMarkRunsFromTheColouredCurveUpToRowTen)
{
    const QColor mark(208, 208, 208);
    sw.peakDetect = true;
    setSlot(slotFiltered, 30.0);
    spectrum[50][slotPeak] = 100.0;  // a lone peak at column 50
    for (int slot : {slotFiltered, 0}) {
        colourizeSlot = slot;
        draw();
        const int y0 = slot > 0 ? graphBaseY - 30 : graphBaseY;
        EXPECT_EQ(at(graphLeft + 50, y0), mark) << slot;
        EXPECT_EQ(at(graphLeft + 50, 120), mark) << slot;
        EXPECT_NE(at(graphLeft + 50, y0 + 1), mark) << slot;
        EXPECT_NE(at(graphLeft + 49, 120), mark) << slot;
    }
}

TEST_F(GraphDrawing, PeakLabelsRunUpwardsCentredOnTheirColumns)
{
    sw.peakDetect = true;
    for (int l : {2, 50, 97})
        spectrum[l][slotPeak] = 100.0;
    writeTextsInTheLabelFont();
    draw();

    // 400 nm + 4.5 nm per column: columns 2, 50 and 97 lie at 409, 625 and
    // 836.5 nm. Each label is pulled left by half the height of "000" so
    // that it stands centred on its mark, and ends 5 pixels below the top.
    const QFontMetrics fm(canvas.font);
    const int half = fm.size(0, QStringLiteral("000")).height() / 2;
    struct Peak {
        int column;
        const char* text;
    };
    std::vector<GraphText> expected;
    for (const Peak& p : {Peak{2, " 409.0"}, Peak{50, " 625.0"}, Peak{97, " 836.5"}})
        expected.push_back({p.text, QPoint(graphLeft + p.column - half, fm.horizontalAdvance(p.text) + 5), true});
    std::vector<GraphText> upwards;
    std::copy_if(written.begin(), written.end(), std::back_inserter(upwards),
                 [](const GraphText& t) { return t.upwards; });
    EXPECT_EQ(upwards, expected);
    expectInkOnlyWhereTextsWereWritten(peakMarkColour);
}

// The peak wave, smoothed from left to right, tops out a column or two left
// of the line; the mark stands on the top of the wave the graph shows and
// the label reads that top's centre finer than a column.
TEST_F(GraphDrawing, PeakMarksStandOnTheShownWavesTopAndReadItsCentre)
{
    struct Case {
        const char* what;
        std::vector<std::pair<int, double>> shown;  // column and value of the shown wave
        int peakWaveTop;
        int markColumn;
        double labelNm;  // 400 nm + 4.5 nm per column
        int colourize;
    };
    const Case cases[] = {
        {"pointed, right of its column", {{49, 60}, {50, 100}, {51, 80}}, 48, 50, 400 + 4.5 * (50 + 1.0 / 6), 5},
        {"pointed, left of its column", {{49, 80}, {50, 100}, {51, 60}}, 49, 50, 400 + 4.5 * (50 - 1.0 / 6), 5},
        {"flat top of three", {{59, 70}, {60, 120}, {61, 120}, {62, 120}, {63, 70}}, 58, 61, 400 + 4.5 * 61, 5},
        {"not coloured: the filtered wave", {{29, 40}, {30, 90}, {31, 40}}, 28, 30, 400 + 4.5 * 30, 0},
        {"a wide flat top", {{20, 50}, {21, 50}, {22, 50}, {23, 50}, {24, 50}, {25, 50}, {26, 50}}, 21, 23,
         400 + 4.5 * 23, 5},
    };
    sw.peakDetect = true;
    writeTextsInTheLabelFont();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (auto& col : spectrum)
            col[slotPeak] = col[slotFiltered] = 0.0;
        for (const auto& [column, v] : c.shown)
            spectrum[static_cast<std::size_t>(column)][slotFiltered] = v;
        spectrum[static_cast<std::size_t>(c.peakWaveTop)][slotPeak] = 100.0;
        colourizeSlot = c.colourize;
        written.clear();
        draw();
        EXPECT_EQ(at(graphLeft + c.markColumn, 120), peakMarkColour);
        EXPECT_NE(at(graphLeft + c.peakWaveTop, 120), peakMarkColour);
        std::vector<GraphText> upwards;
        std::copy_if(written.begin(), written.end(), std::back_inserter(upwards),
                     [](const GraphText& t) { return t.upwards; });
        ASSERT_EQ(upwards.size(), 1u);
        EXPECT_EQ(upwards[0].text, QString::asprintf(" %.1f", c.labelNm));
    }
}

TEST_F(GraphDrawing, NoPeakMarksInDoubleSizeOrWhenDetectionIsOff)
{
    spectrum[50][slotPeak] = 100.0;
    for (bool doubleSize : {false, true}) {
        sw.peakDetect = doubleSize;
        sw.doubleSize = doubleSize;
        layoutFor(sw);
        draw();
        for (int y = 0; y < image.height(); ++y)
            for (int x = graphLeft; x < image.width(); ++x)
                ASSERT_NE(at(x, y), QColor(208, 208, 208)) << doubleSize << " " << x << "," << y;
    }
}

TEST_F(GraphDrawing, PeakWaveFollowsTheMeasureOneColumnLeft)
{
    sw.peakDetect = true;
    showPeakWave = true;
    setSlot(slotPeak, 4.0);
    draw();
    // A flat wave has measure 0: the curve runs along the base line.
    EXPECT_EQ(at(graphLeft + 20, graphBaseY), QColor(128, 0, 0));
    spectrum[50][slotPeak] = 8.0;  // measure 64 − 16 = 48 at column 50, drawn at x − 1
    draw();
    EXPECT_EQ(at(graphLeft + 49, graphBaseY - 48), QColor(128, 0, 0));
}

TEST_F(GraphDrawing, NarrowStripHasNoPeaksAndNoPeakWavePoints)
{
    stripWidth = 4;
    resizeSharedArrays();
    layoutFor(sw);
    sw.peakDetect = true;
    showPeakWave = true;
    for (auto& c : spectrum)
        c[slotPeak] = 0.0;
    spectrum[2][slotPeak] = 200.0;
    draw();
    // Only the peak wave's start point may be drawn, at graphLeft.
    for (int y = 0; y < image.height(); ++y)
        for (int x = graphLeft + 1; x < image.width(); ++x) {
            const QColor c = at(x, y);
            ASSERT_NE(c, QColor(208, 208, 208)) << x << "," << y;
            ASSERT_NE(c, QColor(128, 0, 0)) << x << "," << y;
        }
}

TEST_F(GraphDrawing, NothingToReadBeforeTheArraysAreSized)
{
    spectrum.clear();
    relativeBase.clear();
    referenceWave.clear();
    cursorX = 60;
    graphMouseX = 70;
    sw.peakDetect = true;
    const GraphTexts t = draw();
    EXPECT_FALSE(t.status.has_value());
    EXPECT_EQ(at(graphLeft + 10, graphBaseY - 1), white);
}

TEST(GraphLayout, SizesOfTheThreeVariants)
{
    struct Case {
        const char* name;
        bool doubleSize, relative;
        double zoom;
        int base, width, height, measspgbHeight;
        double zoomAfter;
    };
    const Case cases[] = {
        {"normal 1.0", false, false, 1.0, 270, 1110, 300, 340, 1.0},
        {"normal 2.0", false, false, 2.0, 525, 1110, 555, 595, 2.0},
        {"normal 0.5", false, false, 0.5, 142, 1110, 172, 212, 0.5},  // 142.5 and 172.5 to even
        {"relative 1.0", false, true, 1.0, 270, 1110, 560, 600, 1.0},
        {"double", true, false, 2.0, 560, 2180, 590, 628, 1.0},
    };
    for (const Case& c : cases) {
        GraphLayoutInput in;
        in.doubleSize = c.doubleSize;
        in.relative = c.relative;
        in.verticalZoom = c.zoom;
        in.stripWidth = 1070;
        in.stripImgHeight = 5;
        in.statusBarHeight = 19;
        const GraphLayout l = computeGraphLayout(in);
        EXPECT_EQ(l.graphBaseY, c.base) << c.name;
        EXPECT_EQ(l.grafWidth, c.width) << c.name;
        EXPECT_EQ(l.grafHeight, c.height) << c.name;
        EXPECT_EQ(l.measspgbHeight, c.measspgbHeight) << c.name;
        EXPECT_EQ(l.verticalZoom, c.zoomAfter) << c.name;
        EXPECT_EQ(l.measspgbWidth, c.width + 30) << c.name;
        EXPECT_EQ(l.windowWidth, c.width + 78) << c.name;
        EXPECT_EQ(l.livegbHeight, 45) << c.name;
        // Window: status bar, the three frames and their gaps, plus one.
        EXPECT_EQ(l.windowHeight, 19 + c.measspgbHeight + 88 + 45 + 101) << c.name;
        // The tops are taken before the final extra pixel.
        EXPECT_EQ(l.livegbTop, l.windowHeight - 1 - 19 - 45 - 50) << c.name;
        EXPECT_EQ(l.fallgbTop, l.windowHeight - 1 - 19 - 88 - 45 - 70) << c.name;
    }
}

TEST(GraphLayout, WithoutStripPreview)
{
    GraphLayoutInput in;
    in.livegbVisible = false;
    in.stripWidth = 100;
    in.statusBarHeight = 20;
    const GraphLayout l = computeGraphLayout(in);
    EXPECT_EQ(l.windowHeight, 20 + 340 + 88 + 90 + 1);
    EXPECT_EQ(l.fallgbTop, l.windowHeight - 1 - 20 - 88 - 50);
    EXPECT_EQ(l.livegbTop, -1);  // left where it is
}

}  // namespace

namespace {

// The ratio modes: their own scales, one curve with a gap where a column is
// undefined, the curve held to the axis, and the read-outs in %T or A.
TEST_F(GraphDrawing, TransmittanceAndAbsorbanceScalesGapsAndReadOuts)
{
    blankSpectrum.bgr.assign(3 * static_cast<std::size_t>(stripWidth), 100.0);
    blankSpectrum.frames = 10;
    ratioWave.assign(static_cast<std::size_t>(stripWidth), RatioColumn{0.5, -std::log10(0.5), true, true});
    ratioWave[50] = RatioColumn{};                      // undefined: blank at the dark
    ratioWave[70] = RatioColumn{-0.2, 0.0, true, false};  // below the dark: no absorbance
    ratioWave[80] = RatioColumn{1e-9, 9.0, true, true};  // beyond the axis
    writeTextsInTheLabelFont();

    const auto curveInColumn = [&](int col) {
        for (int y = 0; y < image.height(); ++y)
            if (at(graphLeft + col, y) == filteredColour)
                return y;
        return -1;
    };
    const auto lowestInColumn = [&](int col) {
        for (int y = image.height() - 1; y >= 0; --y)
            if (at(graphLeft + col, y) == filteredColour)
                return y;
        return -1;
    };
    const auto labels = [&] {
        QStringList l;
        for (const GraphText& t : written)
            l << t.text;
        return l;
    };

    sw.mode = GraphMode::Transmittance;
    draw();
    EXPECT_TRUE(labels().contains(QStringLiteral("110")));
    EXPECT_TRUE(labels().contains(QStringLiteral("%T")));
    EXPECT_EQ(curveInColumn(20), ratioY(GraphMode::Transmittance, 0.5));
    EXPECT_EQ(ratioY(GraphMode::Transmittance, 0.5), graphBaseY - static_cast<int>(std::nearbyint(50 * 256.0 / 110.0)));
    EXPECT_EQ(curveInColumn(50), -1) << "an undefined column is a gap";
    EXPECT_EQ(lowestInColumn(70), graphBaseY) << "held to the axis";

    written.clear();
    sw.mode = GraphMode::Absorbance;
    image.fill(Qt::darkYellow);
    draw();
    EXPECT_TRUE(labels().contains(QStringLiteral("3.0")));
    EXPECT_TRUE(labels().contains(QStringLiteral("0.5")));
    EXPECT_TRUE(labels().contains(QStringLiteral("A")));
    EXPECT_EQ(curveInColumn(50), -1);
    EXPECT_EQ(curveInColumn(70), -1) << "no absorbance: a gap";
    EXPECT_EQ(curveInColumn(80), ratioY(GraphMode::Absorbance, 3.0)) << "held to the axis";

    // The cursor reads the absorbance, or says it has none.
    cursorX = graphLeft + 20;
    const GraphTexts texts = draw();
    ASSERT_TRUE(texts.status.has_value());
    EXPECT_EQ(*texts.status, QString::asprintf(" Cursor at: %.1f nm   A: 0.301,  Column: 20",
                                               ColumnToNm(20, false)));
    cursorX = graphLeft + 50;
    EXPECT_TRUE(draw().status->contains(QStringLiteral("undefined")));

    // Without a blank the ratio modes draw the intensities.
    blankSpectrum = StoredSpectrum{};
    written.clear();
    draw();
    EXPECT_TRUE(labels().contains(QStringLiteral("100")));
    EXPECT_FALSE(labels().contains(QStringLiteral("3.0")));
}

}  // namespace
