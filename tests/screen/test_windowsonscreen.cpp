// Every window of the program on one fixed screen (800 × 480, 1024 × 600 or
// 1600 × 1200, see screen_main.cpp), with the window system's frame drawn
// around it: each window opened from its menu, after the main window's
// layout changes and after a lamp calibration lies wholly inside the screen's
// available area, its menu bar on the screen, and every control within the
// part its scroll area can reach.
#include "test_camerawindow_fixture.h"

#include "core/stripgeometry.h"
#include "gui/calibrationplot.h"
#include "gui/calibrationwindow.h"
#include "gui/lamplinesdialog.h"
#include "gui/linearitycheckwindow.h"
#include "gui/screenplacement.h"
#include "gui/totaliserwindow.h"

#include <QGroupBox>
#include <QMainWindow>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStatusBar>
#include <QTableWidget>

#include <set>
#include <string>
#include <utility>

namespace varno {
namespace {

std::string text(const QRect& r)
{
    return std::to_string(r.x()) + "," + std::to_string(r.y()) + " " + std::to_string(r.width()) + "x"
           + std::to_string(r.height());
}

QRect screenArea() { return QGuiApplication::primaryScreen()->availableGeometry(); }

// The window, its menu bar and, through its scroll area, every control.
void expectWhollyReachable(QWidget* window, const std::string& what)
{
    ASSERT_NE(window, nullptr) << what;
    ASSERT_TRUE(window->isVisible()) << what;
    const QRect area = screenArea();
    EXPECT_TRUE(area.contains(window->frameGeometry()))
        << what << ": frame " << text(window->frameGeometry()) << " on " << text(area);
    auto* main = qobject_cast<QMainWindow*>(window);
    if (main == nullptr)
        return;
    QMenuBar* menus = main->menuBar();
    EXPECT_TRUE(menus->isVisible()) << what;
    const QRect menuRect(menus->mapToGlobal(QPoint(0, 0)), menus->size());
    EXPECT_TRUE(area.contains(menuRect)) << what << ": menu bar " << text(menuRect);
    auto* scroll = qobject_cast<QScrollArea*>(main->centralWidget());
    ASSERT_NE(scroll, nullptr) << what;
    QWidget* client = scroll->widget();
    for (QWidget* c : client->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (!c->isHidden()) {
            EXPECT_TRUE(client->rect().contains(c->geometry()))
                << what << ": " << c->metaObject()->className() << " at " << text(c->geometry());
        }
    }
    // The scroll bars reach the client's far edges.
    EXPECT_GE(scroll->horizontalScrollBar()->maximum() + scroll->viewport()->width(), client->width()) << what;
    EXPECT_GE(scroll->verticalScrollBar()->maximum() + scroll->viewport()->height(), client->height()) << what;
}

// The graph shows its pixels one for one, at its designed width or as
// wide as the screen leaves it; the waterfall and the strip preview start
// under the graph's first column.
void expectGraphAtItsOwnScale(Thlokno& w, const std::string& what)
{
    EXPECT_EQ(w.GrafIM->size(), w.GrafIM->picture().size()) << what;
    const int doubled = w.DoubleMN->isChecked() ? 2 : 1;
    const int designed = doubled * stripWidth + graphLeft;
    EXPECT_LE(w.GrafIM->width(), designed) << what;
    if (w.GrafIM->width() < designed)
        EXPECT_LE(w.clientArea()->width() + scrollBarExtent(),
                  screenArea().width() - windowFrameMargins(&w).left() - windowFrameMargins(&w).right())
            << what << ": a graph cut to the screen fits it";
    QWidget* client = w.clientArea();
    const int graphColumn0 = w.GrafIM->mapTo(client, QPoint(graphLeft, 0)).x();
    EXPECT_EQ(w.fallIMG->mapTo(client, QPoint(0, 0)).x(), graphColumn0) << what;
    EXPECT_EQ(w.stripIMG->mapTo(client, QPoint(0, 0)).x(), graphColumn0) << what;
}

// The calibration plot seen whole without scrolling: at one image pixel per
// screen pixel where the screen has room for it, else scaled down to the
// room; the pointer's read-out names the plot column under it either way.
void expectWholePlotInView(Tcalokno* w, const std::string& what)
{
    ASSERT_NE(w, nullptr) << what;
    ASSERT_FALSE(w->curvpan->plot().isNull()) << what;
    auto* scroll = qobject_cast<QScrollArea*>(w->centralWidget());
    ASSERT_NE(scroll, nullptr) << what;
    const QRect panel(w->curvpan->mapTo(scroll->viewport(), QPoint(0, 0)), w->curvpan->size());
    EXPECT_TRUE(scroll->viewport()->rect().contains(panel))
        << what << ": plot at " << text(panel) << " in a view of " << text(scroll->viewport()->rect());
    EXPECT_EQ(scroll->horizontalScrollBar()->maximum(), 0) << what;
    EXPECT_EQ(scroll->verticalScrollBar()->maximum(), 0) << what;
    const QSize plot = w->curvpan->plot().size();
    const QSize shown = w->curvpan->size();
    EXPECT_LE(shown.width(), plot.width()) << what;
    EXPECT_LE(shown.height(), plot.height()) << what;
    const QRect area = screenArea();
    const QMargins m = windowFrameMargins(w);
    if (plot.width() + plotPanelLeft + plotPanelTop + m.left() + m.right() <= area.width()
        && plot.height() + 2 * plotPanelTop + w->calstb->height() + 20 + m.top() + m.bottom() + w->menuBar()->height()
               <= area.height()) {
        EXPECT_EQ(shown, plot) << what << ": a plot with room is not scaled";
    }
    EXPECT_EQ(w->generateBT->pos(), QPoint(32, 32)) << what;
    EXPECT_EQ(w->nmsg->pos(), QPoint(32, 104)) << what;

    // The shown column x covers plot columns x * plot / shown up to
    // (x + 1) * plot / shown; the read-out names one of them (the curve's
    // column 0 is plot column 43).
    for (const int x : {shown.width() / 3, shown.width() - 3}) {
        w->calstb->clearMessage();
        w->curvpanMouseMove(QPoint(x, shown.height() / 2));
        const QString message = w->calstb->currentMessage();
        ASSERT_TRUE(message.startsWith(QStringLiteral(" pixel "))) << what << " at " << x;
        const int column = message.section(QLatin1Char(' '), 2, 2).toInt() + 43;
        EXPECT_GE(column, x * plot.width() / shown.width()) << what << " at " << x;
        EXPECT_LT(column, (x + 1) * plot.width() / shown.width() + 1) << what << " at " << x;
    }
}

class WindowsOnScreen : public testsupport::CameraWindowTest {
protected:
    void startStreaming()
    {
        ASSERT_NO_FATAL_FAILURE(streamVirtualCameraAt720p());
        ASSERT_TRUE(waitFrames(5));
    }
};

TEST_F(WindowsOnScreen, EveryWindowOpenedFromItsMenuLiesInside)
{
    ASSERT_NO_FATAL_FAILURE(startStreaming());
    expectWhollyReachable(window.get(), "main window");
    struct Opening {
        const char* name;
        std::function<void()> open;
        std::function<QWidget*()> shown;
    };
    const Opening openings[] = {
        {"camera settings", [&] { window->MenuItem4->trigger(); }, [] { return static_cast<QWidget*>(kmokno); }},
        {"calibration", [&] { window->MenuItem2->trigger(); }, [] { return static_cast<QWidget*>(calokno); }},
        {"live video", [&] { window->showcameralivemn->trigger(); }, [] { return static_cast<QWidget*>(kamLivef); }},
        {"totaliser", [&] { window->showtotal->trigger(); }, [] { return static_cast<QWidget*>(ttotalokno); }},
        {"linearity check", [&] { cam->checklinearitymn->trigger(); },
         [] { return static_cast<QWidget*>(kmokno->linearityCheck); }},
    };
    for (const Opening& o : openings) {
        o.open();
        dispatch();
        expectWhollyReachable(o.shown(), o.name);
    }
    // All at once too: each opened over the main window, none pushed out.
    for (const Opening& o : openings)
        expectWhollyReachable(o.shown(), std::string(o.name) + " with the others open");

    TLampLinesDialog lamp(calokno);
    lamp.show();
    dispatch();
    expectWhollyReachable(&lamp, "lamp dialog");
}

TEST_F(WindowsOnScreen, CameraWindowWithTheDeviceInformationStaysInside)
{
    ASSERT_NO_FATAL_FAILURE(startStreaming());
    window->MenuItem4->trigger();
    dispatch();
    cam->getdeviceinfomn->trigger();
    dispatch();
    ASSERT_TRUE(cam->DevInfoGB->isVisible());
    expectWhollyReachable(cam, "camera settings with device information");
}

TEST_F(WindowsOnScreen, MainWindowAfterLayoutChanges)
{
    ASSERT_NO_FATAL_FAILURE(startStreaming());
    struct Change {
        const char* name;
        std::function<void()> make;
    };
    const Change changes[] = {
        {"as started", [] {}},
        {"double size", [&] { window->DoubleMN->trigger(); }},
        {"double size off", [&] { window->DoubleMN->trigger(); }},
        {"zoom 3", [&] { window->FormKeyPress(QLatin1Char('3')); }},
        {"zoomed in to 10", [&] {
             for (int i = 0; i < 80; ++i)
                 window->vzoominmn->trigger();
         }},
        {"relative mode", [&] { window->relativemn->trigger(); }},
        {"zoom 0.5", [&] { window->FormKeyPress(QLatin1Char('0')); }},
        {"relative mode off", [&] { window->relativemn->trigger(); }},
        {"strip preview off", [&] { window->previewstripmn->trigger(); }},
        {"strip preview on", [&] { window->previewstripmn->trigger(); }},
    };
    for (const Change& c : changes) {
        c.make();
        dispatch();
        waitWithMessages(250);  // the layout repeated after its pause
        dispatch();
        expectWhollyReachable(window.get(), c.name);
        expectGraphAtItsOwnScale(*window, c.name);
        // The whole graph across the window: no scrolling sideways to its
        // longest wavelengths.
        auto* scroll = qobject_cast<QScrollArea*>(window->centralWidget());
        ASSERT_NE(scroll, nullptr);
        const QPoint right = window->GrafIM->mapTo(scroll->viewport(), QPoint(window->GrafIM->width(), 0));
        EXPECT_LE(right.x(), scroll->viewport()->width()) << c.name;
        EXPECT_EQ(scroll->horizontalScrollBar()->maximum(), 0) << c.name;
    }
}

TEST_F(WindowsOnScreen, ShrinkingTheMainWindowScrollsTheGraphInsteadOfSqueezingIt)
{
    ASSERT_NO_FATAL_FAILURE(startStreaming());
    const QSize graph = window->GrafIM->size();
    for (const QSize size : {QSize(300, 200), QSize(520, 300), QSize(200, 400)}) {
        window->resize(size);
        dispatch();
        ASSERT_TRUE(waitFrames(2));
        const std::string what = "window " + std::to_string(size.width()) + "x" + std::to_string(size.height());
        EXPECT_EQ(window->GrafIM->size(), graph) << what;
        expectGraphAtItsOwnScale(*window, what);
        auto* scroll = qobject_cast<QScrollArea*>(window->centralWidget());
        ASSERT_NE(scroll, nullptr);
        EXPECT_GT(scroll->horizontalScrollBar()->maximum(), 0) << what;
        EXPECT_GT(scroll->verticalScrollBar()->maximum(), 0) << what;
    }
}

TEST_F(WindowsOnScreen, CalibrationWindowStaysInsideWhenItsPlotGrows)
{
    ASSERT_NO_FATAL_FAILURE(startStreaming());
    window->MenuItem2->trigger();
    dispatch();
    expectWhollyReachable(calokno, "calibration as opened");

    // A lamp calibration from a range 20 nm low.
    lowNm = 381;
    highNm = 809;
    calokno->execDialog = [](QDialog&) { return int(QDialog::Accepted); };
    calokno->lampmn->trigger();
    dispatch();
    ASSERT_TRUE(errors.empty()) << errors[0].text.toStdString();
    expectWhollyReachable(calokno, "calibration after the lamp calibration");
    expectWholePlotInView(calokno, "calibration after the lamp calibration");

    // A wide strip and a wide wavelength span make the largest plot.
    stripWidth = 2990;
    lowNm = 200;
    highNm = 1100;
    calokno->setTableRows({{QStringLiteral("10"), QStringLiteral("210")},
                           {QStringLiteral("2900"), QStringLiteral("1090")}});
    calokno->generateBT->click();
    dispatch();
    ASSERT_TRUE(errors.empty()) << errors[0].text.toStdString();
    expectWhollyReachable(calokno, "calibration with the largest plot");
    expectWholePlotInView(calokno, "calibration with the largest plot");
}

TEST_F(WindowsOnScreen, LiveWindowShowsTheWholePictureReducedAndReadsCameraPixels)
{
    ASSERT_NO_FATAL_FAILURE(startStreaming());
    window->showcameralivemn->trigger();
    dispatch();
    ASSERT_TRUE(kamLivef->isVisible());
    expectWhollyReachable(kamLivef, "live video");
    const int n = kamLivef->reduction();
    EXPECT_EQ(kamLivef->MVidImg->size(), QSize(1280 / n, 720 / n));
    // The picture is made at the size shown, not scaled on every paint.
    EXPECT_EQ(kamLivef->picture().size(), QSize(1280 / n, 720 / n));
    // Reduced only as far as the screen needs: one step less would not fit.
    if (n > 1) {
        const QRect area = screenArea();
        const QMargins m = windowFrameMargins(kamLivef);
        const QSize larger(1280 / (n - 1) + 2 * TkamLivef::pictureLeft + m.left() + m.right(),
                           720 / (n - 1) + TkamLivef::pictureTop + TkamLivef::pictureLeft + m.top() + m.bottom());
        EXPECT_TRUE(larger.width() > area.width() || larger.height() > area.height()) << n;
    }

    // The read-out names the camera pixel under the mouse.
    kamLivef->MVidImgMouseMove(QPoint(100, 50));
    EXPECT_EQ(liveMouseX, 100 * n);
    EXPECT_EQ(liveMouseY, 50 * n);

    // The strip's outline marks each picture pixel whose block it passes
    // through, and no other.
    QImage& picture = kamLivef->picture();
    picture.fill(Qt::black);
    const StripPositions strip{300, 101, 600, 7};
    kamLivef->drawStripMarkers(0, strip);
    std::set<std::pair<int, int>> marked;
    for (const QPoint& q : stripMarkerPixels(0, strip))
        marked.insert({q.x() / n, q.y() / n});
    int grey = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            if (picture.pixel(x, y) != qRgb(0, 0, 0)) {
                ++grey;
                EXPECT_TRUE(marked.count({x, y})) << x << "," << y;
            }
    EXPECT_EQ(grey, static_cast<int>(marked.size()));
}

// ------------------------------------------------------------- the rules --

TEST(ScreenRules, FramesAreMovedAndCutToTheArea)
{
    struct Case {
        const char* name;
        QRect wanted, area, placed;
    };
    const QRect screen(0, 0, 800, 480);
    const Case cases[] = {
        {"inside stays", QRect(10, 20, 300, 200), screen, QRect(10, 20, 300, 200)},
        {"above the top", QRect(100, -101, 656, 400), screen, QRect(100, 0, 656, 400)},
        {"left and above", QRect(-247, -104, 400, 300), screen, QRect(0, 0, 400, 300)},
        {"beyond the right edge", QRect(700, 10, 141, 260), screen, QRect(659, 10, 141, 260)},
        {"below the bottom", QRect(10, 400, 300, 200), screen, QRect(10, 280, 300, 200)},
        {"taller than the area", QRect(50, -50, 400, 900), screen, QRect(50, 0, 400, 480)},
        {"larger both ways", QRect(-10, -10, 2000, 1000), screen, QRect(0, 0, 800, 480)},
        {"exactly the area", screen, screen, screen},
        {"area with a panel on top", QRect(0, 0, 300, 300), QRect(0, 30, 1024, 570), QRect(0, 30, 300, 300)},
        {"area of a second screen", QRect(1500, 50, 400, 300), QRect(1600, 0, 800, 480),
         QRect(1600, 50, 400, 300)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(frameInside(c.wanted, c.area), c.placed) << c.name;
}

TEST(ScreenRules, WindowSizeLeavesRoomForTheFrame)
{
    struct Case {
        const char* name;
        QSize wanted;
        QMargins frame;
        QSize got;
    };
    const QRect screen(0, 0, 800, 480);
    const Case cases[] = {
        {"fits", QSize(300, 200), QMargins(4, 24, 4, 4), QSize(300, 200)},
        {"too tall with its title bar", QSize(656, 680), QMargins(4, 24, 4, 4), QSize(656, 452)},
        {"too wide", QSize(1140, 300), QMargins(4, 24, 4, 4), QSize(792, 300)},
        {"no frame", QSize(1000, 1000), QMargins(), QSize(800, 480)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(sizeInside(c.wanted, c.frame, screen), c.got) << c.name;
}

TEST(ScreenRules, ScrollingWindowGrowsByAScrollBarAcrossTheCutSide)
{
    // A cut height brings a vertical scroll bar, which takes width; a cut
    // width a horizontal one, which takes height.
    struct Case {
        const char* name;
        QSize wanted;
        QMargins frame;
        QSize got;
    };
    const QRect screen(0, 0, 800, 480);
    const int bar = 16;
    const Case cases[] = {
        {"fits", QSize(300, 200), QMargins(4, 24, 4, 4), QSize(300, 200)},
        {"too tall: wider by the bar", QSize(656, 680), QMargins(4, 24, 4, 4), QSize(672, 452)},
        {"too wide: taller by the bar", QSize(1140, 300), QMargins(), QSize(800, 316)},
        {"too tall, and then too wide with the bar", QSize(790, 600), QMargins(), QSize(800, 480)},
        {"too wide, and then too tall with the bar", QSize(1000, 470), QMargins(), QSize(800, 480)},
        {"larger both ways", QSize(2000, 1000), QMargins(4, 24, 4, 4), QSize(792, 452)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(scrollingSizeInside(c.wanted, c.frame, screen, bar), c.got) << c.name;
}

TEST(ScreenRules, PictureReducedByTheSmallestWholeFactorThatFits)
{
    struct Case {
        QSize picture, room;
        int reduction;
    };
    const Case cases[] = {
        {QSize(1280, 720), QSize(1540, 1090), 1},
        {QSize(1280, 720), QSize(1280, 720), 1},
        {QSize(1280, 720), QSize(1279, 720), 2},
        {QSize(1280, 720), QSize(740, 370), 2},
        {QSize(1920, 1080), QSize(740, 370), 3},
        {QSize(1920, 1080), QSize(740, 359), 4},
        {QSize(640, 480), QSize(0, 0), 640},
    };
    for (const Case& c : cases)
        EXPECT_EQ(pictureReduction(c.picture, c.room), c.reduction)
            << c.picture.width() << "x" << c.picture.height() << " in " << c.room.width() << "x"
            << c.room.height();
}

}  // namespace
}  // namespace varno
