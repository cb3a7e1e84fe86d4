// The calibration window: its table, the curve it generates and the plot.
#include "core/calibrationcurve.h"
#include "core/sharedstate.h"
#include "core/wavelength.h"
#include "gui/calibrationplot.h"
#include "gui/calibrationwindow.h"
#include "test_calibrationwindow_fixture.h"
#include "gui/formcontrols.h"
#include "userinput.h"

#include <QAction>
#include <QApplication>
#include <QLocale>
#include <QMenuBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTableWidget>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>

// Readable failure messages for texts.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace varno {
namespace {

// The window on the first-start strip: 717 columns from 400 to 850 nm.
class CalibrationWindow : public CalibrationWindowTest {
protected:
    CalibrationWindow() : CalibrationWindowTest(400, 850) {}

    void setRows(const std::vector<CalibrationRow>& rows) { w->setTableRows(rows); }
    std::vector<CalibrationRow> rows() const { return w->tableRows(); }
    int clientHeight() const { return w->height() - w->menuBar()->sizeHint().height(); }
};

CalibrationRow row(const char* pixel, const char* nm) { return {QString::fromUtf8(pixel), QString::fromUtf8(nm)}; }

TEST_F(CalibrationWindow, StartsWithItsFirstTableAndControls)
{
    EXPECT_EQ(w->windowTitle(), " Calibration ");
    EXPECT_EQ(w->width(), 836);
    EXPECT_EQ(clientHeight(), 517);
    EXPECT_EQ(w->generateBT->text(), "Generate");
    EXPECT_EQ(w->generateBT->geometry(), QRect(32, 32, 136, 25));
    EXPECT_EQ(controlHint(w->generateBT), "Click to generate calibration curve from entered pairs");
    EXPECT_EQ(w->nmsg->geometry(), QRect(32, 104, 136, 365));
    EXPECT_TRUE(controlHint(w->nmsg).startsWith("Enter calibration point pairs: Pixel position"));
    EXPECT_EQ(w->curvpan->geometry(), QRect(216, 32, 592, 432));
    EXPECT_EQ(w->nmsg->horizontalHeaderItem(0)->text(), "pixel");
    EXPECT_EQ(w->nmsg->horizontalHeaderItem(1)->text(), "nm");
    EXPECT_EQ(w->nmsg->columnWidth(0), 56);
    EXPECT_EQ(w->nmsg->columnWidth(1), 65);
    EXPECT_EQ(rows(), (std::vector<CalibrationRow>{row("10", "400"), row("24", "424"), row("", "")}));
    EXPECT_FALSE(w->loadcalmn->isVisible());
    EXPECT_FALSE(w->savecalmn->isVisible());
    EXPECT_EQ(w->closemn->text(), "&Close");
    EXPECT_EQ(w->MenuItem3->text(), "Insert row");
    EXPECT_EQ(w->MenuItem2->text(), "Delete row");
    EXPECT_TRUE(w->smoothmn->isCheckable());
    EXPECT_FALSE(w->smoothmn->isChecked());
    EXPECT_EQ(w->PlotCcurvemn->text(), "Plot Calibration Curve");
    EXPECT_TRUE(w->isHidden());
}

// The table the window starts with: the empty row goes, the curve is built and plotted, and
// the window grows round a plot of one pixel per nanometre.
TEST_F(CalibrationWindow, GenerateBuildsPlotsAndResizes)
{
    w->generateBT->click();
    EXPECT_TRUE(shown.empty());
    EXPECT_EQ(rows(), (std::vector<CalibrationRow>{row("10", "400"), row("24", "424")}));
    EXPECT_EQ(calCurve[0], 400.0);
    EXPECT_EQ(calCurve[17], 412.0);
    EXPECT_NEAR(calCurve[716], 850.0, 1e-9);
    EXPECT_EQ(calCurve[719], 850.0);
    EXPECT_EQ(w->calPairCount, 2);
    EXPECT_EQ(w->calPixels[1], 10);
    EXPECT_EQ(w->calPixels[2], 24);
    EXPECT_EQ(w->calMinNm, 400.0);
    EXPECT_EQ(w->calMaxNm, 424.0);
    // H = 450 + 2: the panel is 717 + 44 wide and H + 50 high.
    EXPECT_EQ(w->curvpan->size(), QSize(761, 502));
    EXPECT_EQ(w->curvpan->plot().size(), QSize(761, 502));
    EXPECT_EQ(w->width(), 216 + 761 + 32);
    EXPECT_EQ(clientHeight(), 502 + 64 + 21 + 20);
    EXPECT_EQ(w->nmsg->height(), clientHeight() - 104 - 48);  // anchored to the bottom
    // The lowNm and highNm settings are the curve's ends, not changed by it.
    EXPECT_EQ(lowNm, 400);
    EXPECT_EQ(highNm, 850);
}

TEST_F(CalibrationWindow, CommaInACellIsReadAndRewrittenAsAPoint)
{
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    setRows({row("10", "404,5"), row("24", "424")});
    w->generateBTClick();
    QLocale::setDefault(before);
    EXPECT_TRUE(shown.empty());
    EXPECT_EQ(rows()[0].nm, "404.5");
    EXPECT_EQ(calCurve[10], 404.5);
}

// Every refused table names its row, selects it and leaves the curve in use
// as it was; a pixel past the curve's room clears the curve.
TEST_F(CalibrationWindow, RefusedTables)
{
    struct Case {
        const char* what;
        std::vector<CalibrationRow> table;
        QString message;
        int selectedRow;  // grid row, −1 when none is selected
        bool curveKept;
    };
    const QString aborted = "\n\n Calibration Aborted!";
    const Case cases[] = {
        {"fraction in a pixel", {row("10", "400"), row("12.5", "410")}, "Incorrect data: 12.5 410" + aborted, 1,
         true},
        {"wavelength below one", {row("10", "0,5")}, "Incorrect data: 10 0.5" + aborted, 0, true},
        {"empty table", {row("", "400"), row("24", "")},
         "No calibration pairs: enter a pixel and its wavelength in nm." + aborted, -1, true},
        {"pixels falling", {row("10", "400"), row("30", "450"), row("20", "500")},
         "The pixel in row 3 is not larger than the one above it: 20 500" + aborted, 2, true},
        {"wavelengths falling", {row("10", "500"), row("30", "450")},
         "The wavelength in row 2 is not larger than the one above it: 30 450" + aborted, 1, true},
        {"pixel 3000", {row("10", "400"), row("3000", "900")}, "Too many pixels. Calibration Failed.", -1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        shown.clear();
        calCurve.fill(123.0);
        w->nmsg->setCurrentCell(-1, -1);
        setRows(c.table);
        w->generateBTClick();
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].text, c.message);
        if (c.curveKept) {
            EXPECT_EQ(shown[0].caption, "VARNO");
            EXPECT_EQ(shown[0].icon, QMessageBox::Critical);
        } else {
            EXPECT_EQ(shown[0].caption, QApplication::applicationName());
        }
        EXPECT_EQ(w->nmsg->currentRow(), c.selectedRow);
        for (double v : calCurve)
            ASSERT_EQ(v, c.curveKept ? 123.0 : 0.0);
    }
}

TEST_F(CalibrationWindow, InsertAndDeleteRowAtTheCurrentRow)
{
    w->nmsg->setCurrentCell(1, 0);
    w->MenuItem3->trigger();
    EXPECT_EQ(rows(), (std::vector<CalibrationRow>{row("10", "400"), row("0", "0"), row("24", "424"), row("", "")}));
    w->nmsg->setCurrentCell(0, 1);
    w->MenuItem2->trigger();
    EXPECT_EQ(rows(), (std::vector<CalibrationRow>{row("0", "0"), row("24", "424"), row("", "")}));
    // With no row at all, a row can still be inserted to start a table.
    w->nmsg->setRowCount(0);
    w->MenuItem2->trigger();
    w->MenuItem3->trigger();
    EXPECT_EQ(rows(), (std::vector<CalibrationRow>{row("0", "0")}));
    EXPECT_TRUE(shown.empty());
}

// Rows inserted from the menu and rows the grid adds when the user moves
// down from the last row are held to 49 pairs below the header.
TEST_F(CalibrationWindow, FiftyRowsAtMostHowEverTheyAreAdded)
{
    w->nmsg->setRowCount(48);
    w->nmsg->setFocus();
    w->nmsg->setCurrentCell(47, 0);
    testsupport::sendKey(w->nmsg, Qt::Key_Down);
    EXPECT_EQ(w->nmsg->rowCount(), 49);
    EXPECT_EQ(w->nmsg->currentRow(), 48);
    EXPECT_TRUE(shown.empty());

    testsupport::sendKey(w->nmsg, Qt::Key_Down);
    EXPECT_EQ(w->nmsg->rowCount(), 49);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, "Too many rows!");

    w->nmsg->setCurrentCell(3, 0);
    w->MenuItem3->trigger();
    EXPECT_EQ(w->nmsg->rowCount(), 49);
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[1].text, "Too many rows!");
    EXPECT_EQ(rows()[3], row("0", "0"));  // the new row stays, the last one goes
}

TEST_F(CalibrationWindow, CloseHidesTheWindow)
{
    calokno = w.get();
    w->show();
    ASSERT_TRUE(w->isVisible());
    w->closemn->trigger();
    EXPECT_TRUE(w->isHidden());
    EXPECT_EQ(calokno, w.get());
    w.reset();
    EXPECT_EQ(calokno, nullptr);
}

TEST_F(CalibrationWindow, PointerReadOutShowsPixelAndWavelengthWithTwoDecimals)
{
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    w->generateBTClick();
    struct Case {
        int x;
        QString text;
    };
    for (const Case& c : {Case{43, " pixel 0  :  400.00 nm"}, Case{60, " pixel 17  :  412.00 nm"},
                          Case{42, " pixel 17  :  412.00 nm"},  // left of column 0: the text stays
                          Case{43 + 370, " pixel 370  :  637.00 nm"}}) {
        testsupport::moveMouse(w->curvpan, QPoint(c.x, 20));
        EXPECT_EQ(w->calstb->currentMessage(), c.text) << c.x;
    }
    QLocale::setDefault(before);
    EXPECT_EQ(calibrationReadout(calCurve, 3003 + 43), QString());
    EXPECT_EQ(calibrationReadout(calCurve, 3002 + 43), " pixel 3002  :  0.00 nm");
}

// A panel narrower than its plot (on a small screen) shows the plot scaled
// down; the read-out names the plot column under the pointer, not the
// panel's.
TEST_F(CalibrationWindow, PointerReadOutOnAScaledPlotNamesTheColumnUnderThePointer)
{
    w->generateBTClick();
    ASSERT_EQ(w->curvpan->plot().width(), 761);
    // The panel at half the plot's width (380 of 761): shown column x covers
    // plot columns 761 x / 380 up to 761 (x + 1) / 380, and the read-out
    // takes the one in its middle, 43 to the left of the curve's column 0.
    w->curvpan->resize(380, 251);
    struct Case {
        int x;
        QString text;
    };
    for (const Case& c : {Case{21, " pixel 0  :  400.00 nm"}, Case{206, " pixel 370  :  637.00 nm"},
                          Case{379, " pixel 716  :  850.00 nm"}}) {
        testsupport::moveMouse(w->curvpan, QPoint(c.x, 20));
        EXPECT_EQ(w->calstb->currentMessage(), c.text) << c.x;
    }
    // Drawn at the panel's size, the image as it was.
    EXPECT_EQ(w->curvpan->plot().size(), QSize(761, 502));
    const QImage seen = w->curvpan->grab().toImage();
    ASSERT_EQ(seen.size(), QSize(380, 251));
    // The curve starts at the plot's bottom left (row 452 of 502): scaled,
    // it is seen in the panel's lowest quarter, which one for one would
    // show only the plot's upper half.
    int curve = 0;
    for (int y = 251 * 3 / 4; y < 251; ++y)
        for (int x = 0; x < 60; ++x) {
            const QColor c = seen.pixelColor(x, y);
            curve += c.blue() > c.red() + 40 && c.blue() > c.green() + 40;
        }
    EXPECT_GT(curve, 0);
}

// A plot drawn for an earlier strip is shown at its own size when the window
// opens on another strip, not stretched to the new strip's plot.
TEST_F(CalibrationWindow, OpeningOnAnotherStripShowsThePlotAtItsOwnSize)
{
    w->generateBTClick();
    stripWidth = 100;
    w->show();
    EXPECT_EQ(w->curvpan->plot().size(), QSize(761, 502));
    EXPECT_EQ(w->curvpan->size(), QSize(761, 502));
    w->hide();
}

// The plot's shown size and the pointer's way back through it, widget-free.
TEST(CalibrationPlotScale, ShownSizeIsThePlotsOwnOrCutToTheRoomOnEachAxis)
{
    struct Case {
        QSize plot, room, shown;
    };
    const Case cases[] = {
        {QSize(1324, 482), QSize(1600, 1100), QSize(1324, 482)},  // fits: one pixel per pixel
        {QSize(1324, 482), QSize(1324, 482), QSize(1324, 482)},
        {QSize(1324, 482), QSize(534, 1100), QSize(534, 482)},    // too wide only
        {QSize(1324, 482), QSize(1600, 300), QSize(1324, 300)},   // too high only
        {QSize(3034, 952), QSize(534, 300), QSize(534, 300)},
        {QSize(3034, 952), QSize(-20, 0), QSize(1, 1)},           // no room still shows something
    };
    for (const Case& c : cases)
        EXPECT_EQ(shownPlotSize(c.plot, c.room), c.shown)
            << c.plot.width() << "x" << c.plot.height() << " in " << c.room.width() << "x" << c.room.height();
}

TEST(CalibrationPlotScale, ShownColumnMapsToThePlotColumnInItsMiddle)
{
    struct Case {
        int x, shown, image, column;
    };
    const Case cases[] = {
        {0, 761, 761, 0},    {500, 761, 761, 500},  {-3, 761, 761, -3},  // one for one
        {0, 380, 761, 1},    {200, 380, 761, 401},  {379, 380, 761, 759},
        {0, 534, 3034, 2},   {533, 534, 3034, 3031},
        {10, 0, 761, 10},    // no panel width: nothing to scale by
    };
    for (const Case& c : cases)
        EXPECT_EQ(plotImageX(c.x, c.shown, c.image), c.column) << c.x << " of " << c.shown << " on " << c.image;
}

// The plot shows the curve in use: after a refused Generate (the old curve,
// or the cleared one), after a configuration load, never an older one.
TEST_F(CalibrationWindow, ThePlotFollowsTheCurve)
{
    const auto plotted = [&] {
        std::vector<int> pixels(w->calPixels.begin(), w->calPixels.begin() + w->calPairCount + 1);
        const std::vector<double> none(pixels.size(), NAN);
        return drawCalibrationPlot(calCurve, stripWidth, pixels, nullptr, &none);
    };
    setRows({row("10", "400"), row("24", "424")});
    w->generateBTClick();
    const QImage first = w->curvpan->plot();
    ASSERT_EQ(first, plotted());

    struct Case {
        const char* what;
        std::vector<CalibrationRow> table;
        bool curveCleared;
    };
    const Case cases[] = {
        {"incorrect data", {row("10", "400"), row("x", "410")}, false},
        {"pixel 3000", {row("10", "400"), row("3000", "900")}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        setRows({row("10", "400"), row("24", "424")});
        w->generateBTClick();
        setRows(c.table);
        w->generateBTClick();
        EXPECT_EQ(w->curvpan->plot(), plotted());
        EXPECT_EQ(w->curvpan->plot() == first, !c.curveCleared);
    }

    // A load fills table and curve; the plot draws that curve with its circles
    // at the table's pairs.
    setRows({row("100", "436"), row("400", "546")});
    for (int i = 0; i <= 720; ++i)
        calCurve[static_cast<std::size_t>(i)] = 380.0 + i * 0.3 + 0.0002 * i * i;
    w->curveLoaded();
    EXPECT_EQ(w->calPairCount, 2);
    EXPECT_EQ(w->calPixels[1], 100);
    EXPECT_EQ(w->calPixels[2], 400);
    EXPECT_EQ(w->curvpan->plot(), plotted());
    // A load without a stored curve shows the panel's caption again.
    calCurve.fill(0.0);
    w->curveLoaded();
    EXPECT_TRUE(w->curvpan->plot().isNull());
}

TEST_F(CalibrationWindow, ATinyPlotLeavesThePairTableInViewAndEditable)
{
    stripWidth = 20;
    resizeSharedArrays();
    lowNm = 500;
    highNm = 505;
    setRows({row("0", "500"), row("10", "502.5"), row("19", "505")});
    w->generateBTClick();
    ASSERT_TRUE(shown.empty());
    EXPECT_GE(w->width(), 836);
    EXPECT_GE(clientHeight(), 517);
    EXPECT_GE(w->nmsg->height(), 365);
    // Its rows show and take what is typed.
    w->show();
    EXPECT_LT(w->nmsg->rowViewportPosition(2) + w->nmsg->rowHeight(2), w->nmsg->viewport()->height());
    w->nmsg->setCurrentCell(1, 1);
    w->nmsg->editItem(w->nmsg->item(1, 1));
    EXPECT_NE(w->nmsg->indexWidget(w->nmsg->currentIndex()), nullptr);
}

TEST_F(CalibrationWindow, APairAtPixelZeroIsMet)
{
    setRows({row("0", "404.5"), row("100", "450")});
    w->generateBTClick();
    ASSERT_TRUE(shown.empty());
    EXPECT_EQ(calCurve[0], 404.5);
    EXPECT_EQ(calCurve[50], 427.25);
    EXPECT_EQ(w->calPixels[1], 0);
}

TEST_F(CalibrationWindow, PlotSurvivesARepaint)
{
    w->generateBTClick();
    const QImage before = w->curvpan->grab().toImage();
    w->curvpan->repaint();
    EXPECT_EQ(w->curvpan->grab().toImage(), before);
    // Navy where the curve passes column 370 (H = 452).
    const int y = static_cast<int>(std::nearbyint(452 - (calCurve[370] - 400.0)));
    EXPECT_EQ(before.pixelColor(370 + 41, y), plotCurveColour);
}

// -------------------------------------------------------------------- plot --

class CalibrationPlot : public ::testing::Test {
protected:
    void SetUp() override
    {
        CalibrationInput in;
        in.rows = {row("10", "400"), row("24", "424")};
        in.stripWidth = 717;
        curve = generateCalibrationCurve(in).curve;
    }
    CalibrationCurve curve{};
    std::vector<GraphText> written;
};

TEST_F(CalibrationPlot, ScalesAndCurveWhereTheyBelong)
{
    const QImage image = drawCalibrationPlot(curve, 717, {0, 10, 24}, &written);
    const int h = 452;
    ASSERT_EQ(image.size(), QSize(761, 502));
    ASSERT_EQ(written.size(), 40u);
    // Pixel labels along the bottom, every 5 % of the width, halves to even.
    EXPECT_EQ(written[0], (GraphText{"pixel", QPoint(41, h + 20)}));
    EXPECT_EQ(written[1], (GraphText{"36", QPoint(77, h + 20)}));    // 35.85
    EXPECT_EQ(written[10], (GraphText{"358", QPoint(400, h + 20)}));  // 358.5 → 358, 399.5 → 400
    EXPECT_EQ(written[19], (GraphText{"681", QPoint(722, h + 20)}));
    // Wavelengths down the left, one every 5 % of the height from the top,
    // each at the row of its wavelength: 400 nm at row h, one nm a row.
    EXPECT_EQ(written[20], (GraphText{"nm", QPoint(10, h)}));
    EXPECT_EQ(written[21], (GraphText{"829", QPoint(10, 23)}));   // row 22.6 → 23, 400 + 452 − 23
    EXPECT_EQ(written[39], (GraphText{"423", QPoint(10, 429)}));  // row 429.4 → 429

    // The curve in navy: from (40, H) through each column, one pixel per nm.
    EXPECT_EQ(image.pixelColor(40, h), plotCurveColour);
    EXPECT_EQ(image.pixelColor(41 + 5, h), plotCurveColour);
    EXPECT_EQ(image.pixelColor(41 + 17, h - 12), plotCurveColour);
    EXPECT_EQ(image.pixelColor(41 + 715, static_cast<int>(std::nearbyint(h - (curve[715] - 400.0)))),
              plotCurveColour);
    // Olive and green text somewhere in their labels.
    const auto hasColour = [&](QRect r, const QColor& c) {
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                if (image.pixelColor(x, y) == c)
                    return true;
        return false;
    };
    // Text is smoothed onto the transparent panel: its ink has the pen's
    // colour at any coverage, and a font of thin strokes (a serif one, where
    // the machine's default is such) may cover no pixel wholly.
    const auto hasInk = [&](QRect r, const QColor& c) {
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x) {
                const QColor p = image.pixelColor(x, y);
                if (p.alpha() >= 64 && std::abs(p.red() - c.red()) <= 8 && std::abs(p.green() - c.green()) <= 8
                    && std::abs(p.blue() - c.blue()) <= 8)
                    return true;
            }
        return false;
    };
    EXPECT_TRUE(hasInk(QRect(41, h + 20, 30, 14), plotPixelColour));
    EXPECT_TRUE(hasInk(QRect(10, h, 20, 14), plotNmColour));
    // The pair circles: a blue ring round a white middle.
    EXPECT_EQ(image.pixelColor(24 + 40, h - 24 + 1), QColor(Qt::white));
    EXPECT_TRUE(hasColour(QRect(24 + 38, h - 25, 5, 5), plotPairColour));
    EXPECT_TRUE(hasColour(QRect(10 + 38, h - 1, 5, 5), plotPairColour));
    // Away from everything the panel shows through.
    EXPECT_EQ(image.pixelColor(600, 50).alpha(), 0);
}

// A bent curve (a webcam's quadratic scale, starting between whole nm):
// each wavelength label stands at the row where the curve reaches it.
TEST_F(CalibrationPlot, LabelsOfABentCurveStandWhereTheCurveHasThem)
{
    struct Case {
        const char* what;
        double start, slope, bend;
    };
    for (const Case& c : {Case{"bowed up", 296.6, 0.655, 0.000356}, Case{"bowed down", 400.3, 0.9, -0.0004},
                          Case{"straight", 380.0, 0.6, 0.0}}) {
        SCOPED_TRACE(c.what);
        CalibrationCurve bent{};
        for (int i = 0; i <= 720; ++i)
            bent[static_cast<std::size_t>(i)] = c.start + c.slope * i + c.bend * i * i;
        written.clear();
        drawCalibrationPlot(bent, 717, {0}, &written);
        const int h = calibrationPlotGeometry(bent, 717, 0).h;
        int labels = 0;
        for (const GraphText& t : written) {
            if (t.at.x() != 10 || t.text == QStringLiteral("nm"))
                continue;
            ++labels;
            // The column where the curve reaches the label's wavelength, and
            // the row the plot draws the curve at there.
            const double nm = t.text.toDouble();
            int column = 0;
            while (column < 716 && bent[static_cast<std::size_t>(column + 1)] < nm)
                ++column;
            const double t0 = (nm - bent[static_cast<std::size_t>(column)])
                              / (bent[static_cast<std::size_t>(column + 1)] - bent[static_cast<std::size_t>(column)]);
            ASSERT_TRUE(t0 >= 0.0 && t0 <= 1.0) << t.text.toStdString();
            const double row = h - (nm - bent[0]);
            EXPECT_LE(std::abs(t.at.y() - row), 1.0) << t.text.toStdString();
        }
        EXPECT_EQ(labels, 19);
    }
}

// Curves the table could never give (a hand-edited configuration, an empty
// curve) still draw within sane sizes.
TEST_F(CalibrationPlot, WildCurvesDrawWithinBounds)
{
    struct Case {
        const char* what;
        double start, end, middle;
        int width;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    for (const Case& c : {Case{"empty", 0.0, 0.0, 0.0, 717}, Case{"falling", 900.0, 300.0, 600.0, 717},
                          Case{"huge", 0.0, 1e300, -1e300, 3000}, Case{"not a number", nan, inf, nan, 10},
                          Case{"width out of range", 400.0, 850.0, 500.0, 100000},
                          Case{"no width", 400.0, 850.0, 500.0, -3}}) {
        SCOPED_TRACE(c.what);
        CalibrationCurve wild{};
        wild.fill(c.middle);
        wild[0] = c.start;
        const int width = std::clamp(c.width, 1, 3000);
        wild[static_cast<std::size_t>(width)] = c.end;
        const CalibrationPlotGeometry g = calibrationPlotGeometry(wild, c.width, 21);
        EXPECT_GE(g.h, 2);
        EXPECT_LE(g.h, 2000);
        const QImage image = drawCalibrationPlot(wild, c.width, {0, 5, -7, 5000, 3002});
        EXPECT_EQ(image.size(), QSize(g.panelWidth, g.panelHeight));
        EXPECT_EQ(g.panelWidth, width + 44);
    }
}

}  // namespace
}  // namespace varno
