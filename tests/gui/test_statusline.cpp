// The status lines of the main and camera windows: a message the user must
// know stands 8 s against the hints of the controls under the pointer and
// the graph's read-outs; a text wider than the bar ends in "…" with the
// whole text as the tool tip; the graph frame's hint on the cursor only
// while there is a cursor. Time is the program's tick, set by each test.
#include "core/darkblank.h"
#include "core/sharedstate.h"
#include "core/viewcommands.h"
#include "core/windowmessages.h"
#include "gui/statusline.h"
#include "mainwindowwithspectrum.h"
#include "test_camerawindow_fixture.h"
#include "userinput.h"

#include <QAction>
#include <QGroupBox>
#include <QMainWindow>
#include <QStatusTipEvent>

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>

namespace varno {
namespace {

using testsupport::CameraWindowTest;

// The tick the hold is timed by, moved by the test alone.
class FixedTick {
public:
    FixedTick() { setTickSource([this] { return now; }); }
    ~FixedTick() { setTickSource({}); }
    std::uint32_t now = 5000;
};

// A control's hint arriving as the pointer enters it (empty: it left).
void hintArrives(QWidget* window, const QString& tip)
{
    QStatusTipEvent e(tip);
    QCoreApplication::sendEvent(window, &e);
}

TEST(StatusLine, ImportantMessageStandsAgainstHintsForEightSeconds)
{
    FixedTick tick;
    QMainWindow window;
    auto* line = new StatusLine(&window);
    ASSERT_EQ(window.statusBar(), line);

    hintArrives(&window, QStringLiteral("a hint"));
    EXPECT_EQ(line->text(), "a hint");  // nothing held: hints show as ever
    line->showText(QStringLiteral(" Saved? No: disk full "), StatusWeight::important);
    for (const QString& tip : {QStringLiteral("another hint"), QString()}) {
        tick.now += 3999;
        hintArrives(&window, tip);
        EXPECT_EQ(line->text(), " Saved? No: disk full ") << tick.now;
        line->showText(QStringLiteral("read-out"), StatusWeight::passing);
        EXPECT_EQ(line->text(), " Saved? No: disk full ") << tick.now;
    }
    tick.now += 2;  // 8 s since the message
    hintArrives(&window, QStringLiteral("a hint again"));
    EXPECT_EQ(line->text(), "a hint again");

    // The user's next command is answered at once, hold or not.
    line->showText(QStringLiteral(" Refused "), StatusWeight::important);
    line->showText(QStringLiteral(" Vertical Zoom: 2"), StatusWeight::ordinary);
    EXPECT_EQ(line->text(), " Vertical Zoom: 2");
    hintArrives(&window, QStringLiteral("a hint"));
    EXPECT_EQ(line->text(), "a hint");
}

TEST(StatusLine, LongTextEndsInAnEllipsisWithTheWholeTextAsToolTip)
{
    QMainWindow window;
    auto* line = new StatusLine(&window);
    window.resize(200, 100);
    window.show();
    ASSERT_LE(line->width(), 200);
    const QString longText = QStringLiteral(" Dark and blank spectra dropped: the strip, the resolution or the camera "
                                            "changed, and this text is far wider than two hundred pixels ");
    line->showText(longText, StatusWeight::important);
    EXPECT_EQ(line->toolTip(), longText);

    line->showText(QStringLiteral(" ok"), StatusWeight::ordinary);
    EXPECT_EQ(line->toolTip(), QString());
    // Several lines show as one; the tool tip keeps them.
    line->showText(QStringLiteral("a\nb"), StatusWeight::ordinary);
    EXPECT_EQ(line->toolTip(), "a\nb");

    // A text that fits when the bar grows loses its tool tip.
    line->showText(longText, StatusWeight::ordinary);
    window.resize(4000, 100);
    ASSERT_GE(line->width(), 3900);
    EXPECT_EQ(line->toolTip(), QString());
}

// What the main window must keep readable.
class MainStatus : public testsupport::MainWindowWithSpectrum {
protected:
    FixedTick tick;
};

TEST_F(MainStatus, RefusalsAndFailedSavesStandAgainstHintsAndReadOuts)
{
    struct Case {
        const char* what;
        QAction* Thlokno::*item;
        QString chosenFile;
        QString expected;
    };
    const QString missing = path(QStringLiteral("no such folder/"));
    const Case cases[] = {
        {"dark without a camera", &Thlokno::storedarkmn, {}, QStringLiteral(" Dark spectrum: connect the camera first ")},
        {"CSV not saved", &Thlokno::savecsvmn, missing + "a.csv",
         QStringLiteral(" Error in file operation Rewrite: %1 (No such file or directory) ").arg(ENOENT) + missing + "a.csv"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        tick.now += 10000;
        chosen = c.chosenFile;
        (window.get()->*c.item)->trigger();
        EXPECT_EQ(window->statusText(), c.expected);
        tick.now += statusHoldMs - 1;
        hintArrives(window.get(), QStringLiteral(" Freeze current display "));
        window->GrafIMMouseLeave();
        window->RedrawGraph(false);
        EXPECT_EQ(window->statusText(), c.expected);
        tick.now += 1;
        hintArrives(window.get(), QStringLiteral(" Freeze current display "));
        EXPECT_EQ(window->statusText(), " Freeze current display ");
    }
}

TEST_F(MainStatus, CursorHintOnlyWhileThereIsACursor)
{
    const QString hint = QStringLiteral(" click outside chart to disable cursor ");
    EXPECT_EQ(window->measspgb->statusTip(), QString());
    EXPECT_EQ(window->measspgb->toolTip(), QString());
    window->GrafIMClick(QPoint(200, 100));
    window->RedrawGraph(false);
    ASSERT_GT(cursorX, noCursor);
    EXPECT_EQ(window->measspgb->statusTip(), hint);
    EXPECT_EQ(window->measspgb->toolTip(), hint);

    // The pointer over the frame shows the hint; the click that takes the
    // cursor away takes the hint with it.
    hintArrives(window.get(), hint);
    window->measspgbClick();
    EXPECT_EQ(window->measspgb->statusTip(), QString());
    EXPECT_EQ(window->statusText(), QString());
}

// What the camera window and the frames tell through the main window.
class CameraStatus : public CameraWindowTest {};

TEST_F(CameraStatus, RefusedControlAndDroppedSpectraStandAgainstHints)
{
    addCamera(0, "Webcam");
    start();
    connect();
    ASSERT_TRUE(CameraConnected());
    {
        FixedTick tick;
        cam->EposureAutoCB->setCurrentIndex(0);  // the camera refuses automatic
        emit cam->EposureAutoCB->activated(0);
        EXPECT_EQ(cam->statusText(), "Error: Exposure Automatic was Not Set!");
        hintArrives(cam, QStringLiteral(" a hint "));
        EXPECT_EQ(cam->statusText(), "Error: Exposure Automatic was Not Set!");
        tick.now += statusHoldMs;
        hintArrives(cam, QStringLiteral(" a hint "));
        EXPECT_EQ(cam->statusText(), " a hint ");
    }

    // A dark taken on another strip goes with the next frame, and says so.
    ASSERT_TRUE(waitFrames(1));
    darkSpectrum.identity = frameIdentity;
    darkSpectrum.identity.width += 1;
    darkSpectrum.bgr.assign(3 * static_cast<std::size_t>(darkSpectrum.identity.width), 1.0);
    darkSpectrum.frames = 10;
    ASSERT_TRUE(waitFrames(2));
    EXPECT_FALSE(darkSpectrum.stored());
    EXPECT_EQ(window->statusText(), referencesDroppedText());
    hintArrives(window.get(), QStringLiteral(" a hint "));
    window->GrafIMMouseLeave();
    EXPECT_EQ(window->statusText(), referencesDroppedText());
}

}  // namespace
}  // namespace varno
