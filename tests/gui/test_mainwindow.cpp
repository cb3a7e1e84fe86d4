/*
 * Drives the main window through its menu items, keys, mouse and internal messages, then reads
 * back shared state, captions, widget geometry and single pixels. The fixture builds a fresh
 * window over an empty machine for its tests, with a 100-column strip on a 400 to 850 nm scale,
 * and wipes the shared state before and after. Spectra are either written straight into the shared
 * arrays or fed in as synthetic lamp frames; a redraw then carries them to the graph, the history
 * and the waterfall. Messages that are sent act at once, while posted ones need the event queue
 * flushed, so several cases flush it before they measure the layout. The camera window is replaced
 * by a message recorder where only the codes sent to it matter.
 */
#include "core/sharedstate.h"
#include "core/wavelength.h"
#include "core/windowmessages.h"
#include "fixturemachine.h"
#include "gui/calibrationwindow.h"
#include "gui/camerawindow.h"
#include "gui/livevideowindow.h"
#include "gui/mainwindow.h"
#include "gui/totaliserwindow.h"
#include "messagerecorder.h"
#include "syntheticspectrum.h"
#include "userinput.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QFrame>
#include <QGroupBox>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPushButton>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QWheelEvent>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using namespace varno;
using namespace varno::testsupport;

namespace {

// Tick source for waits: every reading is 10 ms later than the one before,
// so a wait ends after a bounded number of rounds whatever the machine does.
void useSteppingClock()
{
    // The counter lives on the heap because the tick source outlasts this function. Copies of the
    // callable share it, so time never steps back between them.
    auto now = std::make_shared<std::uint32_t>(1000);
    // Steps before it returns, so the first reading is 1010 and the next 1020.
    setTickSource([now] { return *now += 10; });
}

// Base for the cases that need a window which has finished starting up. Start-up itself is checked
// separately, because here it is over before the test body runs.
class MainWindow : public ::testing::Test {
protected:
    // The order matters: clean globals, then the clock, then the window, and the strip last.
    // Creating the other windows and starting the camera window each take a pass of the event
    // loop, and the second one sets a strip of its own that would overwrite a strip chosen
    // earlier.
    void SetUp() override
    {
        resetSharedState();
        // An empty machine: no temperature sensor, no CPU statistics, no cameras.
        ASSERT_TRUE(machine.isValid());
        useSteppingClock();
        window = std::make_unique<Thlokno>();
        window->show();
        QCoreApplication::processEvents();  // code 3 and the other windows
        QCoreApplication::processEvents();  // the camera window's start-up, which sets its strip
        // With the 100-column strip below, 450 nm are spread over 100 columns, or 4.5 nm each:
        // column 20 lies at 400 + 20 * 4.5 = 490 nm.
        lowNm = 400;  // the scale the cases are written for
        highNm = 850;
        testsupport::setUpStrip(*window, 100);
        // Delivers what setting up the strip may have left in the queue, so a test does not start
        // with a layout still pending.
        QCoreApplication::processEvents();
    }

    // The window goes first, while the stepping clock is still in place. The shared state is reset
    // last, so that whatever the window's destruction and the remaining events write into it does
    // not reach the next test.
    void TearDown() override
    {
        window.reset();
        QCoreApplication::processEvents();
        setTickSource({});
        resetSharedState();
    }

    // Draws a spectrum whose every column and slot carries the tag, then
    // redraws live, which pushes it into the history.
    void pushTagged(double tag)
    {
        // Gives the same value to the whole spectrum, so a test can tell from any single column
        // and slot which push a history line came from.
        for (auto& c : spectrum)
            c.fill(tag);
        sendMessage(window.get(), MainRequest::RedrawGraph);
    }

    // Keys are sent to this button because it takes the focus in the real window. They must find
    // their way from there to the window's key handling.
    QObject* keys() const { return window->Histla; }  // the focused control

    // Declared before the window, so the simulated machine exists before the window is built and
    // is still there when the window is destroyed.
    testsupport::FixtureMachine machine;
    std::unique_ptr<Thlokno> window;
};

// ----------------------------------------------------------- start-up --

TEST(MainWindowStartUp, StatusBulletsCountTheWindowsAsTheyAreCreated)
{
    // This case does without the fixture, since it has to listen to the status bar before the
    // window is first shown.
    resetSharedState();
    // An empty machine: the camera window's start-up lists no devices.
    testsupport::FixtureMachine machine;
    ASSERT_TRUE(machine.isValid());
    {
        // The inner scope ends the window's life before the checks on the cleared global pointers
        // further down.
        Thlokno w;
        EXPECT_EQ(hlokno, &w);
        EXPECT_EQ(mainWnd.data(), &w);
        EXPECT_TRUE(w.startingUp);
        EXPECT_LT(w.temperatureSensor, 0);
        QStringList seen;
        // Connected before show(), as the first bullet message would otherwise be missed. The list
        // is compared as a whole, so an extra, missing or reordered message fails too.
        QObject::connect(w.StstBar, &QStatusBar::messageChanged,
                         [&](const QString& m) { seen << m; });
        w.show();
        EXPECT_EQ(kmokno, nullptr);  // created from the event loop, after the show
        QCoreApplication::processEvents();
        EXPECT_FALSE(w.startingUp);
        // The saved-configurations listing reports its folder (none here)
        // before the windows are created.
        EXPECT_EQ(seen, (QStringList{" Start •", " Found: 0", " Calibration ••", " Camera •••", " Live ••••",
                                     " Totaliser •••••"}));
        // These stop the test on failure, because the pointers are dereferenced for the window
        // titles below.
        ASSERT_NE(calokno, nullptr);
        ASSERT_NE(kmokno, nullptr);
        ASSERT_NE(kamLivef, nullptr);
        ASSERT_NE(ttotalokno, nullptr);
        EXPECT_EQ(cameraWnd.data(), kmokno);
        EXPECT_EQ(totaliserWnd.data(), ttotalokno);
        EXPECT_EQ(kmokno->windowTitle(), " Camera settings ");
        EXPECT_EQ(calokno->windowTitle(), " Calibration ");
        EXPECT_EQ(kamLivef->windowTitle(), "Camera Live");
        EXPECT_EQ(ttotalokno->windowTitle(), "Totaliser");
        for (QWidget* other : std::initializer_list<QWidget*>{calokno, kmokno, kamLivef, ttotalokno})
            EXPECT_TRUE(other->isHidden());
        EXPECT_EQ(w.vertzlevelmn->text(), "Zoom : 1 / 1");

        // A second show creates nothing more.
        Tkmokno* first = kmokno;
        // Hiding and showing delivers a second show event. The unchanged pointer proves that the
        // creation step is tied to the first one.
        w.hide();
        w.show();
        QCoreApplication::processEvents();
        EXPECT_EQ(kmokno, first);
    }
    // Destroying the main window must also clear the global pointers, or code that tests them for
    // null would go on to use a dead window.
    EXPECT_EQ(hlokno, nullptr);
    EXPECT_EQ(mainWnd.data(), nullptr);
    EXPECT_EQ(kmokno, nullptr);
    resetSharedState();
}

// Pins the state that later cases build on, such as the missing cursor (-1), the graph's left edge
// at 40 and the white background.
TEST_F(MainWindow, StartValuesOfTheGraphAndTheMenus)
{
    EXPECT_EQ(window->windowTitle(), "VARNO");
    EXPECT_EQ(cursorX, -1);
    EXPECT_EQ(cursorSlot, slotFiltered);
    EXPECT_EQ(graphLeft, 40);
    EXPECT_EQ(graphBackground, QColor(255, 255, 255));
    EXPECT_TRUE(window->whitegrafmn->isChecked());
    // Of the colouring and background items, which share one radio group, the white background
    // holds the tick at the start. The colouring item is therefore unticked even though its slot
    // is active, as the C key case shows.
    EXPECT_FALSE(window->colourfiltwmn->isChecked());
    EXPECT_TRUE(window->MenuItem9->isChecked());
    EXPECT_TRUE(window->ShowMousePosMN->isChecked());
    EXPECT_TRUE(window->showfilteredmn->isChecked());
    EXPECT_TRUE(window->graphlinesmn->isChecked());
    EXPECT_TRUE(window->previewstripmn->isChecked());
    EXPECT_FALSE(window->connectcammn->isEnabled());
    EXPECT_FALSE(window->camnamemn->isEnabled());
    EXPECT_FALSE(window->vertzlevelmn->isEnabled());
    EXPECT_EQ(window->helpmn->title(), "&Help");
    EXPECT_EQ(window->HlavneMenu->cornerWidget(Qt::TopRightCorner), window->helpBar);
    EXPECT_EQ(window->Histla->text(), "&Live");
    EXPECT_TRUE(window->histbevel->isHidden());
    // The title is in the singular until the first freeze; after unfreezing it reads "Spectra -
    // live" instead.
    EXPECT_EQ(window->measspgb->title(), " Me&asured Spectrum ");
    // The button can take the focus and the graph cannot, so clicking in the graph does not draw
    // the keyboard away from the button.
    EXPECT_EQ(window->Histla->focusPolicy(), Qt::StrongFocus);
    EXPECT_EQ(window->GrafIM->focusPolicy(), Qt::NoFocus);
}

TEST_F(MainWindow, KeyHintsAreAppendedToTheirOwnItems)
{
    // A tab in a menu text makes Qt show what follows in the shortcut column, so the hint is part
    // of text() and has to be compared along with the caption.
    const std::pair<QAction*, const char*> expected[] = {
        {window->freezemn, "Freeze!\t[Space]"},
        {window->showredmn, "Show Red\t[R]"},
        {window->showgreenmn, "Show Green\t[G]"},
        {window->showbluemn, "Show Blue\t[B]"},
        {window->showreferencemn, "Show Reference wave\t[E]"},
        {window->colourfiltwmn, "Colourize Filtered wave\t[C]"},
        {window->DoubleMN, "Double size of Spectrum\t[D]"},
        {window->showmaxmn, "Show Maximum of RGB wave\t[X]"},
        {window->showmeanmn, "Show Mean wave\t[M]"},
        {window->showfilteredmn, "Show Filtered wave\t[F]"},
        {window->horfiltermn, "Horizontal filter on Mean wave\t[H]"},
        {window->whitegrafmn, "Graph White Background\t[W]"},
        {window->blackgraphmn, "Graph Black Background\t[K]"},
        {window->graphlinesmn, "Show Vertical Intensity Lines\t[I]"},
        {window->peakdetectmn, "Detect and show Peaks\t[P]"},
        {window->agressivefiltermn, "Aggressive Filter\t[A]"},
        {window->vzoominmn, "Zoom In (+ 0.1)\t[+]"},
        {window->vzoomoutmn, "Zoom Out (- 0.1)\t[-]"},
    };
    for (const auto& [item, text] : expected)
        EXPECT_EQ(item->text(), QString::fromUtf8(text));
    // The C key selects this item as well, but the hint stands on the filtered-wave item alone.
    // The trailing space belongs to the caption.
    EXPECT_EQ(window->MenuItem32->text(), "Do not Colourize ");
}

TEST_F(MainWindow, SavedConfigurationsSubmenuListsTheKnownFiles)
{
    // The files are made in the order lab, a and expected in the order a, lab, so the menu has to
    // sort them. They are empty, which shows that listing does not depend on their content.
    QTemporaryDir folder;
    for (const char* name : {"lab.cfg", "a.cfg"}) {
        QFile f(folder.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    configDir = folder.path();
    sendMessage(window.get(), MainRequest::RebuildSavedConfigMenu);
    const QList<QAction*> entries = window->MenuItem24->actions();
    ASSERT_EQ(entries.size(), 2);
    EXPECT_EQ(entries[0]->text(), " a.cfg");
    EXPECT_EQ(entries[1]->text(), " lab.cfg");
}

// ----------------------------------------------------------- messages --

TEST_F(MainWindow, UnknownMessageCodesChangeNothing)
{
    // Puts something other than the start picture into the graph and the waterfall, so that an
    // unwanted redraw or shift has something to disturb.
    pushTagged(5);
    const QImage graph = window->graphImage().copy();
    const QImage fall = window->historyImage().copy();
    // Includes codes from the gaps between known ones and a negative one. Code 11 has a meaning
    // for the camera window, yet none here.
    for (int code : {0, 4, 11, 21, 23, -1})
        sendMessage(window.get(), msgMain, code);
    EXPECT_EQ(window->graphImage(), graph);
    EXPECT_EQ(window->historyImage(), fall);
}

TEST_F(MainWindow, CodeTwentyTwoLaysOutAgainAfterTheWait)
{
    // The shared arrays must be resized right after the width changes, before anything walks the
    // columns with the new width.
    stripWidth = 200;
    resizeSharedArrays();
    sendMessage(window.get(), MainRequest::LayoutAfterPause);
    // The graph is as wide as the strip plus the 40 pixels left of column 0: 100 + 40 before the
    // posted layout is delivered, 200 + 40 after it.
    EXPECT_EQ(window->GrafIM->width(), 140);  // not yet: code 2 was posted
    QCoreApplication::sendPostedEvents(window.get());
    EXPECT_EQ(window->GrafIM->width(), 240);
}

// ------------------------------------------------------------- layout --

TEST_F(MainWindow, LayoutForZoomOneAndForDoubleSize)
{
    EXPECT_EQ(graphBaseY, 270);
    EXPECT_EQ(window->GrafIM->size(), QSize(140, 300));
    EXPECT_EQ(window->graphImage().size(), QSize(140, 300));
    EXPECT_EQ(window->measspgb->size(), QSize(170, 340));
    EXPECT_EQ(window->fallgb->width(), 170);
    EXPECT_EQ(window->livegb->size(), QSize(170, 2 * 8 + 5 + 24));
    EXPECT_EQ(window->fallIMG->width(), 100);

    // A zoom other than 1 is set first to show that double size drops it. The width doubles in the
    // strip part alone: 2 * 100 + 40 = 240.
    verticalZoom = 2.0;
    typeChar(keys(), 'd');
    QCoreApplication::sendPostedEvents(window.get());
    EXPECT_TRUE(window->DoubleMN->isChecked());
    EXPECT_EQ(graphBaseY, 560);
    EXPECT_EQ(verticalZoom, 1.0);
    EXPECT_EQ(window->graphImage().size(), QSize(240, 590));
    EXPECT_EQ(window->measspgb->size(), QSize(270, 628));
}

TEST_F(MainWindow, HidingTheStripPreviewShortensTheWindow)
{
    const int withPreview = window->height();
    // A colour that is not black, so the black pixel found later proves that hiding the preview
    // also clears its picture.
    window->stripImage().fill(QColor(200, 10, 10));
    window->previewstripmn->trigger();
    QCoreApplication::sendPostedEvents(window.get());
    EXPECT_TRUE(window->livegb->isHidden());
    EXPECT_EQ(window->stripImage().pixelColor(3, 2), QColor(0, 0, 0));
    // A hidden widget keeps its size, so the height can still be read: the group is 2 * 8 + 5 + 24
    // = 45 pixels high, and with the gap of 10 the window loses 55.
    EXPECT_EQ(withPreview - window->height(), window->livegb->height() + 10);
    window->previewstripmn->trigger();
    QCoreApplication::sendPostedEvents(window.get());
    EXPECT_FALSE(window->livegb->isHidden());
    EXPECT_EQ(window->height(), withPreview);
}

// -------------------------------------------------------------- zoom --

TEST_F(MainWindow, DigitKeysSetFixedZooms)
{
    struct Case {
        char key;
        double zoom;
        const char* text;
    };
    // The window starts at zoom 1, so 1 comes last; tried first, it could pass without the key
    // doing anything.
    for (const Case& c : {Case{'2', 2.0, "2"}, Case{'0', 0.5, "0.5"}, Case{'3', 3.0, "3"},
                          Case{'1', 1.0, "1"}}) {
        typeChar(keys(), c.key);
        EXPECT_EQ(verticalZoom, c.zoom) << c.key;
        EXPECT_EQ(window->statusText(), QStringLiteral(" Vertical Zoom: ") + c.text);
        // Rounds half to even, which matters for 0.5: 255 * 0.5 + 45 = 172.5 gives 172. Zoom 3
        // gives 810.
        EXPECT_EQ(window->vertzlevelmn->text(), QStringLiteral("Zoom : ") + c.text + " / 1");
        // Laid out at once.
        EXPECT_EQ(window->GrafIM->height(), static_cast<int>(std::nearbyint(255 * c.zoom + 45)));
    }
}

TEST_F(MainWindow, TenZoomInStepsShowTwo)
{
    for (int i = 0; i < 10; ++i)
        window->vzoominmn->trigger();
    // Repeated steps of 0.1 may gather a rounding error in binary, hence the tolerance. The
    // captions must still show a plain 2 and not a long fraction.
    EXPECT_NEAR(verticalZoom, 2.0, 1e-12);
    EXPECT_EQ(window->statusText(), " Vertical Zoom: 2");
    EXPECT_EQ(window->vertzlevelmn->text(), "Zoom : 2 / 1");
}

// Covers the characters a keyboard may deliver for the two zoom directions: plus from the keypad
// or with Shift, the equals sign, minus and underscore. The zoom runs 1, 1.1, 1.2, 1.1, 1, 1.1, 1.
TEST_F(MainWindow, ZoomKeysStepByATenth)
{
    sendKey(keys(), Qt::Key_Plus, "+", Qt::KeypadModifier);
    sendKey(keys(), Qt::Key_Equal, "=");
    EXPECT_EQ(window->statusText(), " Vertical Zoom: 1.2");
    sendKey(keys(), Qt::Key_Minus, "-");
    EXPECT_EQ(window->statusText(), " Vertical Zoom: 1.1");
    // Shifted, the "-" key still zooms out, as the "=" key still zooms in.
    sendKey(keys(), Qt::Key_Underscore, "_", Qt::ShiftModifier);
    EXPECT_EQ(window->statusText(), " Vertical Zoom: 1");
    sendKey(keys(), Qt::Key_Plus, "+", Qt::ShiftModifier);
    EXPECT_EQ(window->statusText(), " Vertical Zoom: 1.1");
    sendKey(keys(), Qt::Key_Minus, "-", Qt::KeypadModifier);
    EXPECT_EQ(window->statusText(), " Vertical Zoom: 1");
}

TEST_F(MainWindow, ZoomOutStopsAtItsFloor)
{
    // From 0.5, ten steps of 0.1 would end at -0.5. The floor is reached after four, and the other
    // six must change nothing.
    typeChar(keys(), '0');
    for (int i = 0; i < 10; ++i)
        window->vzoomoutmn->trigger();
    EXPECT_DOUBLE_EQ(verticalZoom, minimumVerticalZoom);
    EXPECT_EQ(window->statusText(), " Vertical Zoom: 0.1");
    // A QImage without a positive height is null, so the floor also keeps the graph paintable: 255
    // * 0.1 + 45 still leaves about 70 rows.
    EXPECT_GT(window->GrafIM->height(), 0);
    EXPECT_FALSE(window->graphImage().isNull());
    // One step up shows 0.2 at once, so the steps refused at the floor were not stored up.
    window->vzoominmn->trigger();
    EXPECT_EQ(window->statusText(), " Vertical Zoom: 0.2");
}

TEST_F(MainWindow, HoldingPlusStopsAtTheZoomCeiling)
{
    // Going from 1 to 10 takes 90 steps, so the last 60 press against the ceiling.
    for (int i = 0; i < 150; ++i)
        sendKey(keys(), Qt::Key_Plus, "+");
    EXPECT_EQ(verticalZoom, 10.0);
    EXPECT_EQ(window->statusText(), " Vertical Zoom: 10");
    EXPECT_EQ(window->vertzlevelmn->text(), "Zoom : 10 / 1");
    const int tallest = window->height();
    EXPECT_EQ(window->GrafIM->height(), 255 * 10 + 45);
    window->vzoominmn->trigger();
    EXPECT_EQ(verticalZoom, 10.0);
    EXPECT_EQ(window->height(), tallest);
    // A single step down must show at once, as a hidden value above 10 would still read 10 here.
    sendKey(keys(), Qt::Key_Minus, "-");
    EXPECT_EQ(window->statusText(), " Vertical Zoom: 9.9");

    // A zoom loaded from a file above the ceiling is held at it as soon as
    // the graph is laid out, and the keys step from there.
    verticalZoom = 1000.0;
    // The layout message writes the limited zoom back to the shared variable; it does more than
    // draw with a limited copy.
    sendMessage(window.get(), MainRequest::LayoutGraph);
    EXPECT_EQ(verticalZoom, 10.0);
    EXPECT_EQ(window->height(), tallest);
    verticalZoom = 1000.0;
    // No layout comes in between this time, so the step is taken from 1000 and the result, 999.9,
    // is then held at 10. That is why the text reads 10 and not 9.9.
    sendKey(keys(), Qt::Key_Minus, "-");
    EXPECT_EQ(window->statusText(), " Vertical Zoom: 10");
}

// -------------------------------------------------------------- keys --

TEST_F(MainWindow, LetterKeysToggleTheirItemsInBothCases)
{
    // Pointers to members let the table name the items without a window; each is resolved against
    // the current window in the loop.
    struct Case {
        char key;
        QAction* Thlokno::*item;
    };
    const Case cases[] = {
        {'b', &Thlokno::showbluemn},     {'e', &Thlokno::showreferencemn},
        {'f', &Thlokno::showfilteredmn}, {'g', &Thlokno::showgreenmn},
        {'h', &Thlokno::horfiltermn},    {'i', &Thlokno::graphlinesmn},
        {'m', &Thlokno::showmeanmn},     {'p', &Thlokno::peakdetectmn},
        {'r', &Thlokno::showredmn},      {'x', &Thlokno::showmaxmn},
    };
    // The lower-case letter flips the item and the upper-case one flips it back. Each pass leaves
    // the window as it found it, so it does not matter which items start ticked.
    for (const Case& c : cases) {
        QAction* item = (*window).*(c.item);
        const bool before = item->isChecked();
        typeChar(keys(), c.key);
        EXPECT_NE(item->isChecked(), before) << c.key;
        typeChar(keys(), static_cast<char>(std::toupper(c.key)));
        EXPECT_EQ(item->isChecked(), before) << c.key;
    }
}

TEST_F(MainWindow, QTogglesThePeakWaveInBothCases)
{
    EXPECT_FALSE(showPeakWave);
    typeChar(keys(), 'q');
    EXPECT_TRUE(showPeakWave);
    typeChar(keys(), 'Q');
    EXPECT_FALSE(showPeakWave);
}

TEST_F(MainWindow, AKeyRunsTheAggressiveFilterHandler)
{
    // Both the tick and the shared flag are checked, since a key that merely set the tick would
    // leave the filter itself unchanged.
    typeChar(keys(), 'a');
    EXPECT_TRUE(window->agressivefiltermn->isChecked());
    EXPECT_TRUE(aggressiveFilter);
    typeChar(keys(), 'A');
    EXPECT_FALSE(aggressiveFilter);
}

// The key has to go by colourizeSlot and not by the ticks. At the start the white background holds
// the group's tick although colouring is on, and the first press must still switch it off.
TEST_F(MainWindow, CKeySwitchesColouringOffAndBackToTheFilteredWave)
{
    typeChar(keys(), 'c');
    EXPECT_EQ(colourizeSlot, 0);
    EXPECT_TRUE(window->MenuItem32->isChecked());
    typeChar(keys(), 'c');
    EXPECT_EQ(colourizeSlot, slotFiltered);
    EXPECT_TRUE(window->colourfiltwmn->isChecked());
    EXPECT_EQ(graphBackground, QColor(255, 255, 255));  // the radio group moved, the background stays
}

TEST_F(MainWindow, KAndWKeysSetTheBackground)
{
    // Black comes first because white is the start value; the second key then has a real change to
    // make.
    typeChar(keys(), 'k');
    EXPECT_EQ(graphBackground, QColor(0, 0, 0));
    EXPECT_TRUE(window->blackgraphmn->isChecked());
    typeChar(keys(), 'w');
    EXPECT_EQ(graphBackground, QColor(255, 255, 255));
    EXPECT_TRUE(window->whitegrafmn->isChecked());
}

TEST_F(MainWindow, KeysReachTheWindowWhenNothingHasFocus)
{
    // Sent to the window itself and not to the button, so the key handling must not depend on
    // passing through the focused control.
    typeChar(window.get(), 'q');
    EXPECT_TRUE(showPeakWave);
}

// With no cursor the position is -1, and the extra step to the right would bring it to 0 if the
// arrows were not ignored. With a cursor at 60, one left and two right end at 61.
TEST_F(MainWindow, ArrowsMoveOnlyAnExistingCursor)
{
    sendKey(keys(), Qt::Key_Left);
    sendKey(keys(), Qt::Key_Right);
    sendKey(keys(), Qt::Key_Right);
    EXPECT_EQ(cursorX, -1);
    cursorX = 60;
    sendKey(keys(), Qt::Key_Left);
    EXPECT_EQ(cursorX, 59);
    sendKey(keys(), Qt::Key_Right);
    sendKey(keys(), Qt::Key_Right);
    EXPECT_EQ(cursorX, 61);
}

TEST_F(MainWindow, SpaceOnTheToggleButtonFreezes)
{
    // A Qt button reacts to Space by itself. If the window's key handling toggled as well, the two
    // would cancel out and the display would be live again.
    sendKey(keys(), Qt::Key_Space, " ");
    EXPECT_TRUE(window->frozen());
    EXPECT_TRUE(window->Histla->isChecked());
}

// ----------------------------------------------------- analysis modes --

TEST_F(MainWindow, ReferenceWaveIsRoundedHalfToEven)
{
    // The halves tell the rounding rules apart: rounding half up would turn 100.5 into 101, while
    // half to even gives 100, and 102 for 101.5.
    spectrum[0][slotMax] = 100.5;
    spectrum[1][slotMax] = 101.5;
    spectrum[2][slotMax] = 7.4;
    window->MenuItem8->trigger();
    EXPECT_EQ(referenceWave[0], 100.0);
    EXPECT_EQ(referenceWave[1], 102.0);
    EXPECT_EQ(referenceWave[2], 7.0);
    // Taking a reference also switches its display on.
    EXPECT_TRUE(window->showreferencemn->isChecked());
}

TEST_F(MainWindow, ReferenceCommandsReadTheirSlots)
{
    struct Case {
        QAction* Thlokno::*item;
        int slot;
    };
    for (const Case& c : {Case{&Thlokno::MenuItem12, slotFiltered}, Case{&Thlokno::MenuItem8, slotMax},
                          Case{&Thlokno::MenuItem10, slotMean}}) {
        // The refill wipes the 42 of the previous pass. A command that reads the wrong slot then
        // finds 1 instead of 42.
        for (auto& col : spectrum)
            col.fill(1.0);
        spectrum[5][c.slot] = 42.0;
        ((*window).*(c.item))->trigger();
        EXPECT_EQ(referenceWave[5], 42.0) << c.slot;
    }
}

TEST_F(MainWindow, ReferenceInRelativeModeComesFromTheStoredBase)
{
    // The live spectrum and the stored base get different values in the same place, so the result
    // shows which of them was read.
    spectrum[3][slotMax] = 10.0;
    relativeBase[3][slotMax] = 77.0;
    window->relativemn->trigger();
    window->MenuItem8->trigger();
    EXPECT_EQ(referenceWave[3], 77.0);
}

TEST_F(MainWindow, RelativeBaseCommands)
{
    // Each cell gets a value of its own, for example 53 for column 5 and slot 3, so a copy that is
    // shifted by a column or mixes up slots does not compare equal.
    for (int i = 0; i <= stripWidth; ++i)
        for (int s = 0; s < 7; ++s)
            spectrum[i][s] = i * 10 + s;
    // The base has to hold something before clearing it can prove anything.
    relativeBase[50].fill(9.0);
    window->MenuItem22->trigger();
    for (const auto& col : relativeBase)
        for (double v : col)
            ASSERT_EQ(v, 0.0);
    window->currtorelative->trigger();
    EXPECT_EQ(relativeBase, spectrum);
}

TEST_F(MainWindow, RelativeModeExcludesDoubleSize)
{
    window->DoubleMN->trigger();
    ASSERT_TRUE(window->DoubleMN->isChecked());
    // Entering relative mode unticks and disables double size. The posted layout is flushed
    // further down, before the height is measured.
    window->relativemn->trigger();
    EXPECT_FALSE(window->DoubleMN->isChecked());
    EXPECT_FALSE(window->DoubleMN->isEnabled());
    typeChar(keys(), 'd');  // the key cannot switch it on behind the menu's back
    EXPECT_FALSE(window->DoubleMN->isChecked());
    QCoreApplication::sendPostedEvents(window.get());
    EXPECT_EQ(window->graphImage().height(), 560);  // the relative layout

    // Leaving relative mode makes double size available again but does not bring back the earlier
    // choice.
    window->relativemn->trigger();
    EXPECT_TRUE(window->DoubleMN->isEnabled());
    EXPECT_FALSE(window->DoubleMN->isChecked());
}

// Ticking a colouring item takes the tick from the background items and the other way round, yet
// each handler changes its own setting alone. The ticks therefore do not tell the full state;
// colourizeSlot and graphBackground do.
TEST_F(MainWindow, ColouriseAndBackgroundShareOneRadioGroupButNotTheirSettings)
{
    window->MenuItem30->trigger();
    EXPECT_EQ(colourizeSlot, slotMean);
    EXPECT_FALSE(window->whitegrafmn->isChecked());
    EXPECT_EQ(graphBackground, QColor(255, 255, 255));
    window->blackgraphmn->trigger();
    EXPECT_FALSE(window->MenuItem30->isChecked());
    EXPECT_EQ(colourizeSlot, slotMean);
    EXPECT_EQ(graphBackground, QColor(0, 0, 0));
    window->MenuItem29->trigger();
    EXPECT_EQ(colourizeSlot, slotMax);
    window->MenuItem32->trigger();
    EXPECT_EQ(colourizeSlot, 0);
    window->defaultgracmn->trigger();
    EXPECT_EQ(graphBackground, QApplication::palette().color(QPalette::Button));
    window->colourfiltwmn->trigger();
    EXPECT_EQ(colourizeSlot, slotFiltered);
}

TEST_F(MainWindow, CursorItemsChooseTheSlot)
{
    // Starts with the maximum because the filtered slot is the default; choosing that one last
    // shows that the way back works.
    window->MenuItem16->trigger();
    EXPECT_EQ(cursorSlot, slotMax);
    EXPECT_FALSE(window->MenuItem9->isChecked());
    window->MenuItem17->trigger();
    EXPECT_EQ(cursorSlot, slotMean);
    window->MenuItem9->trigger();
    EXPECT_EQ(cursorSlot, slotFiltered);
}

// ------------------------------------------------------ mouse on graph --

TEST_F(MainWindow, ClickPlacesOrRemovesTheCursor)
{
    // Column 0 lies at x = 40, the first position that takes a cursor. One pixel further left, or
    // on the frame around the graph, a click removes it.
    click(window->GrafIM, QPoint(60, 100));
    EXPECT_EQ(cursorX, 60);
    click(window->GrafIM, QPoint(39, 100));
    EXPECT_EQ(cursorX, -1);
    click(window->GrafIM, QPoint(40, 100));
    EXPECT_EQ(cursorX, 40);
    click(window->measspgb, QPoint(2, 2));
    EXPECT_EQ(cursorX, -1);
}

TEST_F(MainWindow, WheelMovesTheCursorByOnePixel)
{
    // The wheel adds or subtracts 1 without a limit, so the position goes -1, -2, -1, 0. Negative
    // values mean no cursor, and 0 is corrected at the next redraw, not by the wheel.
    wheel(window->GrafIM, -1);
    EXPECT_EQ(cursorX, -2);  // still no cursor
    wheel(window->GrafIM, 1);
    wheel(window->GrafIM, 1);
    EXPECT_EQ(cursorX, 0);
    sendMessage(window.get(), MainRequest::RedrawGraph);
    EXPECT_EQ(cursorX, graphLeft);  // a cursor at 0 is pulled to column 0
}

TEST_F(MainWindow, MouseOverTheScaleShowsTheIntensityHint)
{
    // x = 20 is left of the graph's first column at 40, so it counts as the scale; x = 70 is over
    // the graph and clears the tool tip.
    moveMouse(window->GrafIM, QPoint(20, 50));
    EXPECT_EQ(graphMouseX, 20);
    EXPECT_EQ(graphMouseY, 50);
    EXPECT_EQ(window->statusText(), " Intensity 0..255 (0..100%)");
    EXPECT_EQ(window->GrafIM->toolTip(), " Intensity 0..255 (0..100%)");
    moveMouse(window->GrafIM, QPoint(70, 50));
    EXPECT_EQ(window->GrafIM->toolTip(), "");

    window->relativemn->trigger();
    moveMouse(window->GrafIM, QPoint(20, 50));
    EXPECT_EQ(window->statusText(), " Intensity -100..100%)");

    // Leaving the graph must forget the mouse position, or the next redraw would go on showing a
    // read-out for a mouse that has gone.
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(window->GrafIM, &leave);
    EXPECT_EQ(graphMouseX, -1);
    EXPECT_EQ(window->statusText(), "");
}

TEST_F(MainWindow, MousePositionIsNotRecordedWhileItsItemIsOff)
{
    // Switching the item off resets the position at once, and later movements are ignored.
    window->ShowMousePosMN->trigger();
    EXPECT_EQ(graphMouseX, -1);
    EXPECT_EQ(graphMouseY, -1);
    moveMouse(window->GrafIM, QPoint(70, 50));
    EXPECT_EQ(graphMouseX, -1);
}

TEST_F(MainWindow, MouseReadOutAppearsWithTheNextRedraw)
{
    testsupport::fillLampSpectrum();
    // Moving the mouse just records the position; the text is made by the redraw. x = 60 is column
    // 60 - 40 = 20, and at 4.5 nm a column that is 490.0 nm.
    moveMouse(window->GrafIM, QPoint(60, 50));
    sendMessage(window.get(), MainRequest::RedrawGraph);
    EXPECT_TRUE(window->statusText().startsWith("Mouse at Column: 20   490.0 nm  "))
        << window->statusText().toStdString();
}

// ------------------------------------------------ history and freeze --

TEST_F(MainWindow, FreezingShowsLineZero)
{
    pushTagged(1);
    pushTagged(2);
    pushTagged(3);
    for (auto& c : spectrum)
        c.fill(99.0);  // a newer spectrum that was never drawn
    window->freezemn->trigger();
    EXPECT_TRUE(window->freezemn->isChecked());
    EXPECT_TRUE(window->Histla->isChecked());
    EXPECT_EQ(historyLine, 0);
    EXPECT_EQ(spectrum[7][slotRed], 3.0);
    // The button counts lines from 1 while historyLine counts from 0.
    EXPECT_EQ(window->Histla->text(), "1");
    EXPECT_EQ(window->measspgb->title(), " Me&asured Spectra - Frozen! ");
    EXPECT_FALSE(window->histbevel->isHidden());
    EXPECT_EQ(window->histbevel->y(), window->fallIMG->y() - 1);
    EXPECT_EQ(window->histbevel->width(), window->fallIMG->width() + 6);

    window->freezemn->trigger();
    EXPECT_FALSE(window->frozen());
    EXPECT_FALSE(window->Histla->isChecked());
    EXPECT_EQ(window->Histla->text(), "&Live");
    EXPECT_EQ(window->measspgb->title(), " Me&asured Spectra - live ");
    EXPECT_TRUE(window->histbevel->isHidden());
    // Going live leaves the spectrum as it is; the overwritten 99 does not come back, and the next
    // frame brings new values.
    EXPECT_EQ(spectrum[7][slotRed], 3.0);

    // Freezing again without a new frame shows the same spectrum.
    window->freezemn->trigger();
    EXPECT_EQ(spectrum[7][slotRed], 3.0);
}

TEST_F(MainWindow, MouseOverTheWindowShowsTheCursorReadOutWhileFrozen)
{
    testsupport::fillLampSpectrum();
    // The redraw with a cursor in place fills cursorText, which the frozen window later shows
    // again.
    cursorX = graphLeft + 10;
    sendMessage(window.get(), MainRequest::RedrawGraph);
    ASSERT_FALSE(cursorText.isEmpty());
    // A marker text, so it is plain to see whether the mouse movement replaced the status line.
    window->setStatusText(QStringLiteral("other"));
    moveMouse(window->centralWidget(), QPoint(3, 3));
    EXPECT_EQ(window->statusText(), "other");  // live: nothing
    window->freezemn->trigger();
    window->setStatusText(QStringLiteral("other"));
    moveMouse(window->centralWidget(), QPoint(3, 3));
    EXPECT_EQ(window->statusText(), cursorText);
}

TEST_F(MainWindow, ToggleButtonClickFreezesAndUnfreezes)
{
    // The click must move the tick and the frozen state together, in both directions.
    click(window->Histla, QPoint(5, 5));
    EXPECT_TRUE(window->frozen());
    EXPECT_TRUE(window->Histla->isChecked());
    click(window->Histla, QPoint(5, 5));
    EXPECT_FALSE(window->frozen());
    EXPECT_FALSE(window->Histla->isChecked());
}

TEST_F(MainWindow, HistorySelectionStaysWithinTheSelectableLines)
{
    // While live the keys still keep the line in range.
    for (int i = 0; i < 60; ++i)
        sendKey(keys(), Qt::Key_Down);
    EXPECT_EQ(historyLine, 49);
    EXPECT_EQ(window->Histla->text(), "&Live");

    // With 55 pushes, line n holds the tag 54 - n. The last selectable line, 49, must therefore
    // load 5 into the spectrum, although older tags were pushed.
    for (int n = 0; n < 55; ++n)
        pushTagged(n);
    window->freezemn->trigger();
    for (int i = 0; i < 60; ++i)
        sendKey(keys(), Qt::Key_Down);
    EXPECT_EQ(historyLine, 49);
    EXPECT_EQ(window->Histla->text(), "50");
    EXPECT_EQ(spectrum[0][slotBlue], 54.0 - 49);
    EXPECT_EQ(window->histbevel->y(), window->fallIMG->y() + 48);
    for (int i = 0; i < 60; ++i)
        sendKey(keys(), Qt::Key_Up);
    EXPECT_EQ(historyLine, 0);
    EXPECT_EQ(window->Histla->text(), "1");

    // Rolling down goes to older lines and up to newer ones, one line per notch. The marker lies
    // over the waterfall, so it has to pass the wheel on as well.
    for (int i = 0; i < 50; ++i)
        wheel(window->fallIMG, -1);
    EXPECT_EQ(historyLine, 49);
    wheel(window->histbevel, 1);
    EXPECT_EQ(historyLine, 48);
    for (int i = 0; i < 70; ++i)
        wheel(window->fallIMG, 1);
    EXPECT_EQ(historyLine, 0);
}

TEST_F(MainWindow, ClickOnTheWaterfallSelectsThatRow)
{
    // Tags 0 to 50 put 50 - n in line n, so a click in row 30 must load the tag 20.
    for (int n = 0; n < 51; ++n)
        pushTagged(n);
    window->freezemn->trigger();
    click(window->fallIMG, QPoint(10, 30));
    EXPECT_EQ(historyLine, 30);
    EXPECT_EQ(window->Histla->text(), "31");
    EXPECT_EQ(spectrum[3][slotGreen], 50.0 - 30);
    EXPECT_EQ(window->histbevel->y(), window->fallIMG->y() + 29);
}

TEST_F(MainWindow, FrozenWaterfallDoesNotMove)
{
    pushTagged(10);
    pushTagged(20);
    window->freezemn->trigger();
    const QImage fall = window->historyImage().copy();
    // These redraws change the shared spectrum but must not reach the history, whose newest line
    // stays at 20.
    for (int i = 0; i < 5; ++i)
        pushTagged(30 + i);
    EXPECT_EQ(window->historyImage(), fall);
    EXPECT_EQ(history[0][0][slotBlue], 20.0);
}

TEST_F(MainWindow, LiveRedrawsFeedTheWaterfall)
{
    pushTagged(10);
    pushTagged(20);
    // The newest spectrum fills rows 0 and 1, and the one before it follows in row 2. With the
    // same value in every slot the pixels come out grey.
    EXPECT_EQ(window->historyImage().pixelColor(5, 0), QColor(20, 20, 20));
    EXPECT_EQ(window->historyImage().pixelColor(5, 1), QColor(20, 20, 20));
    EXPECT_EQ(window->historyImage().pixelColor(5, 2), QColor(10, 10, 10));
}

// ---------------------------------------------------------------- close --

TEST_F(MainWindow, ClosingWithoutACameraAsksNothingAndReleasesTheCapture)
{
    bool asked = false;
    // Replaces the question and would answer no. If the window did ask, the close would be refused
    // as well as recorded.
    window->askTerminate = [&] {
        asked = true;
        return false;
    };
    testsupport::MessageRecorder camera(msgCamera);
    cameraWnd = &camera;
    EXPECT_TRUE(window->close());
    EXPECT_FALSE(asked);
    // Read without flushing the queue, so code 11 must have reached the camera window before
    // close() returned.
    EXPECT_EQ(camera.codes, std::vector<int>{11});
}

TEST_F(MainWindow, CloseItemEndsWithoutQuestionAndWithoutReleasingTheCapture)
{
    bool asked = false;
    window->askTerminate = [&] {
        asked = true;
        return false;
    };
    testsupport::MessageRecorder camera(msgCamera);
    cameraWnd = &camera;
    // The item ends the application's event loop, so it is chosen inside
    // one. Ending no loop would leave the application's quit pending, and
    // every later local loop (a question box's) would end at once.
    QTimer::singleShot(0, window->closemn, &QAction::trigger);
    // A guard against a hang: if the item fails to end the loop, this does so after ten seconds
    // with code 1, and the comparison with 0 fails.
    QTimer neverEnded;
    neverEnded.setSingleShot(true);
    QObject::connect(&neverEnded, &QTimer::timeout, [] { QCoreApplication::exit(1); });
    neverEnded.start(10000);
    EXPECT_EQ(QCoreApplication::exec(), 0);
    // Delivers anything posted to the recorder, since an empty list could otherwise just mean that
    // a message was still waiting.
    QCoreApplication::sendPostedEvents(&camera);
    EXPECT_FALSE(asked);
    EXPECT_TRUE(camera.codes.empty());
}

TEST_F(MainWindow, CameraMenuItemsPostToTheCameraWindow)
{
    testsupport::MessageRecorder camera(msgCamera);
    cameraWnd = &camera;
    // On the empty machine this item is disabled, and Qt ignores trigger() on a disabled action.
    window->connectcammn->setEnabled(true);
    window->connectcammn->trigger();
    window->showcameralivemn->trigger();
    // The items post their codes, so these arrive with the flush, in the order of the clicks: 10
    // to connect and 13 for the live window.
    QCoreApplication::sendPostedEvents(&camera);
    EXPECT_EQ(camera.codes, (std::vector<int>{10, 13}));
}

TEST_F(MainWindow, TotaliserStaysAtTheRightEdge)
{
    window->move(100, 50);
    // A change of width alone must move the other window too, which stays 10 pixels beyond the
    // right edge and level with the top.
    window->resize(window->width() + 20, window->height());
    EXPECT_EQ(ttotalokno->pos(), QPoint(window->x() + window->width() + 10, window->y()));
}

// ------------------------------------------------------------ CPU read-out --

TEST(CpuReadOut, HelpCaption)
{
    // Numbers have one decimal and are padded to five characters, so the menu title keeps its
    // width as the load changes. Longer ones such as -301.0 are not cut, and the temperature is
    // left out when the flag is false.
    EXPECT_EQ(cpuHelpCaption(3.0, false, 0.0), "  3.0%  &Help");
    EXPECT_EQ(cpuHelpCaption(100.0, false, 0.0), "100.0%  &Help");
    EXPECT_EQ(cpuHelpCaption(12.34, true, 45.0), " 12.3%  45.0°C  &Help");
    EXPECT_EQ(cpuHelpCaption(-99.0, true, -301.0), "-99.0% -301.0°C  &Help");
}

TEST_F(MainWindow, CpuItemRunsTheTimerAndResetsTheCaption)
{
    window->showcpumn->trigger();
    EXPECT_TRUE(window->Timer1->isActive());
    EXPECT_EQ(window->Timer1->interval(), 1000);
    // Called directly to avoid a real second of waiting. Without statistics the load reads -99.0
    // instead of keeping an old value.
    window->Timer1Timer();  // no /proc/stat in the empty machine
    EXPECT_EQ(window->helpmn->title(), "-99.0%  &Help");
    window->showcpumn->trigger();
    EXPECT_FALSE(window->Timer1->isActive());
    EXPECT_EQ(window->helpmn->title(), "&Help");
}

// ---------------------------------------------------- synthetic camera --

TEST_F(MainWindow, FramesFromTheSyntheticLampReachTheGraphAndTheWaterfall)
{
    // 300 columns over 450 nm make 1.5 nm a column, the step used for the expected position below.
    testsupport::setUpStrip(*window, 300, 5, 10, 20);
    window->peakdetectmn->setChecked(true);
    window->graphlinesmn->setChecked(false);
    const auto frame = testsupport::lampFrame(400, 60);
    for (int i = 0; i < 30; ++i)
        testsupport::feedFrame(*window, frame, 400, 60);
    // The mercury green line at 546 nm lies at column (546 − 400) / 1.5 ≈ 97.
    int brightest = 0;
    // Finds the column with the strongest green; of equal ones the first wins.
    for (int i = 0; i < stripWidth; ++i)
        if (spectrum[i][slotGreen] > spectrum[brightest][slotGreen])
            brightest = i;
    EXPECT_NEAR(brightest, 97, 2);
    // The newest history line must be the very spectrum that is on show.
    EXPECT_EQ(history[0], spectrum);
    EXPECT_GT(window->historyImage().pixelColor(brightest, 0).green(), 100);
    EXPECT_GT(window->stripImage().pixelColor(brightest, 2).green(), 100);
    // Filled in the line's own colour just above the base line.
    const Rgb c = WavelengthToRgb(static_cast<int>(std::nearbyint(ColumnToNm(brightest, false))));
    EXPECT_EQ(window->graphImage().pixelColor(graphLeft + brightest, graphBaseY - 2),
              QColor(c.r, c.g, c.b));
}

// A picture of the window with a live synthetic spectrum, written where
// VARNO_SCREENSHOT points.
TEST_F(MainWindow, Screenshot)
{
    // Skipped in ordinary runs, since it writes a file and is meant for looking at.
    const QString path = qEnvironmentVariable("VARNO_SCREENSHOT");
    if (path.isEmpty())
        GTEST_SKIP() << "set VARNO_SCREENSHOT to a PNG path";
    testsupport::setUpStrip(*window, 1070, 5, 100, 300);
    window->peakdetectmn->setChecked(true);
    window->showmaxmn->setChecked(true);
    window->showmeanmn->setChecked(true);
    for (int i = 0; i < 60; ++i) {
        // Lets the brightness swing between 0.5 and 1, which shows up as bands in the waterfall.
        const double gain = 0.75 + 0.25 * std::sin(i * 0.2);
        testsupport::feedFrame(*window, testsupport::lampFrame(1280, 720, gain, 0.0), 1280, 720);
    }
    cursorX = graphLeft + 489;
    moveMouse(window->GrafIM, QPoint(graphLeft + 300, 100));
    // One more frame is needed because the cursor and the mouse read-out are drawn by the redraw
    // that follows, not when their positions are set.
    testsupport::feedFrame(*window, testsupport::lampFrame(1280, 720, 0.9, 0.0), 1280, 720);
    QCoreApplication::processEvents();
    ASSERT_TRUE(window->grab().save(path, "PNG"));
}

}  // namespace

namespace {

// ------------------------------------------- transmittance and absorbance --

StoredSpectrum flatStored(int columns, double level)
{
    // Makes a stored spectrum of one level, three values per column. It takes over the current
    // frameIdentity, so set that up before calling this if the two are to match.
    StoredSpectrum s;
    s.identity = frameIdentity;
    s.frames = 10;
    s.bgr.assign(3 * static_cast<std::size_t>(columns), level);
    return s;
}

TEST_F(MainWindow, RatioModesNeedABlankAndExcludeTheRelativeMode)
{
    // No blank: intensity only, the two others disabled with a hint.
    EXPECT_TRUE(window->showintensitymn->isChecked());
    for (QAction* a : {window->showtransmittancemn, window->showabsorbancemn}) {
        EXPECT_FALSE(a->isEnabled());
        EXPECT_TRUE(a->toolTip().contains(QStringLiteral("blank"))) << a->toolTip().toStdString();
    }
    EXPECT_EQ(window->showintensitymn->shortcut(), QKeySequence(QStringLiteral("Ctrl+1")));
    EXPECT_EQ(window->showtransmittancemn->shortcut(), QKeySequence(QStringLiteral("Ctrl+2")));
    EXPECT_EQ(window->showabsorbancemn->shortcut(), QKeySequence(QStringLiteral("Ctrl+3")));

    // Writing the blank directly tells the menu nothing; the redraw on the next line is what
    // enables the two ratio items.
    blankSpectrum = flatStored(stripWidth, 100.0);
    window->RedrawGraph();
    ASSERT_TRUE(window->showabsorbancemn->isEnabled());
    EXPECT_FALSE(window->showabsorbancemn->toolTip().contains(QStringLiteral("blank")));

    // Relative mode on, then transmittance: relative gives way; double
    // size stays off and disabled.
    window->relativemn->trigger();
    ASSERT_TRUE(window->relativemn->isChecked());
    // Choosing a ratio mode ends relative mode, but double size stays disabled because the ratio
    // modes exclude it too.
    window->showtransmittancemn->trigger();
    EXPECT_FALSE(window->relativemn->isChecked());
    EXPECT_EQ(window->graphSwitches().mode, GraphMode::Transmittance);
    EXPECT_FALSE(window->DoubleMN->isEnabled());
    // And back: relative mode takes the intensity display.
    window->relativemn->trigger();
    EXPECT_TRUE(window->showintensitymn->isChecked());
    EXPECT_EQ(window->graphSwitches().mode, GraphMode::Intensity);
    // The second trigger leaves relative mode while intensity is shown, which is when double size
    // becomes available again.
    window->relativemn->trigger();
    EXPECT_TRUE(window->DoubleMN->isEnabled());

    // Dropping the blank goes back to the intensities.
    window->showabsorbancemn->trigger();
    // Without a blank there is nothing to divide by, so clearing it must also leave the absorbance
    // display and disable its item.
    window->cleardarkblankmn->trigger();
    EXPECT_FALSE(blankSpectrum.stored());
    EXPECT_EQ(window->graphSwitches().mode, GraphMode::Intensity);
    EXPECT_FALSE(window->showabsorbancemn->isEnabled());
    EXPECT_TRUE(window->DoubleMN->isEnabled());
}

TEST_F(MainWindow, AverageFramesChoicesAndTheStoreItems)
{
    QStringList captions;
    for (QAction* a : window->averageFrameItems)
        captions << a->text();
    EXPECT_EQ(captions, (QStringList{"1", "2", "4", "8", "16", "32"}));
    EXPECT_TRUE(window->averageFrameItems[0]->isChecked());
    // The entries double from 1, so index 4 stands for 16 frames.
    window->averageFrameItems[4]->trigger();
    EXPECT_EQ(averageFrames, 16);
    EXPECT_TRUE(window->averageFrameItems[4]->isChecked());
    EXPECT_FALSE(window->averageFrameItems[0]->isChecked());

    // Without frames there is nothing to store from.
    window->storedarkmn->trigger();
    EXPECT_FALSE(spectrumCapture.running());
    EXPECT_TRUE(window->statusText().contains(QStringLiteral("connect"))) << window->statusText().toStdString();
    // With frames the next ones are taken, as many as the averaging and at
    // least ten.
    frameIdentity.width = stripWidth;
    window->storeblankmn->trigger();
    EXPECT_TRUE(spectrumCapture.running());
    EXPECT_EQ(spectrumCapture.kind(), SpectrumCapture::Kind::Blank);
    // The larger of the averaging and the minimum of ten counts: 16 here, while an averaging of 4
    // would still take 10.
    EXPECT_EQ(spectrumCapture.framesWanted(), 16);
    // Clearing also ends a capture in progress, which would otherwise store a new blank right
    // after the old one was dropped.
    window->cleardarkblankmn->trigger();
    EXPECT_FALSE(spectrumCapture.running());
}

}  // namespace
