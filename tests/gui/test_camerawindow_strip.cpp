// The strip settings of the camera window: its controls, their handlers and
// the application of the settings to the shared state.
#include "test_camerawindow_fixture.h"

#include "messagerecorder.h"
#include "userinput.h"

#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>

namespace varno {
namespace {

using testsupport::CameraWindowTest;
using namespace testsupport;

// Drives a started camera window through its up-downs, boxes and edits and checks the shared strip
// variables that result. A change travels in two stages: the control takes the number, then
// ApplyStripSettings, called directly or reached through the message queue, turns it into
// stripLeft, stripTop, stripWidth and stripHeight and resizes the buffers and images. The controls
// keep what the user asked for, while the variables hold what fits the frame, so tests compare
// both. The base SetUp has to run before start(), which opens the windows used here.
class StripSettings : public CameraWindowTest {
protected:
    void SetUp() override
    {
        CameraWindowTest::SetUp();
        start();
    }

    // Sets the four positions without applying them; the tests call ApplyStripSettings afterwards.
    // Top and left count from 1 here and from 0 in the shared variables.
    void setStrip(int top, int left, int width, int height)
    {
        cam->topud->setPosition(top);
        cam->leftud->setPosition(left);
        cam->widthud->setPosition(width);
        cam->heightud->setPosition(height);
    }
};

// Top and left lose one on the way to the variables: 236 becomes row 235 and 219 becomes column
// 218. Width and height are taken as they are.
TEST_F(StripSettings, FirstStartShowsTheDefaultStrip)
{
    EXPECT_EQ(cam->topud->position(), 236);
    EXPECT_EQ(cam->leftud->position(), 219);
    EXPECT_EQ(cam->widthud->position(), 717);
    EXPECT_EQ(cam->heightud->position(), 5);
    EXPECT_EQ(lowNm, 401);
    EXPECT_EQ(highNm, 851);
    // The start-up applied it.
    EXPECT_EQ(stripLeft, 218);
    EXPECT_EQ(stripTop, 235);
    EXPECT_EQ(stripWidth, 717);
    EXPECT_EQ(stripHeight, 5);
    // Buffers hold one element more than the strip measures: 717 columns give 718 values, and 5
    // rows give 6 entries in stripPixels.
    EXPECT_EQ(spectrum.size(), 718u);
    EXPECT_EQ(history[50].size(), 718u);
    EXPECT_EQ(stripPixels.size(), 6u);
    EXPECT_EQ(window->stripImage().size(), QSize(717, 5));
    EXPECT_EQ(window->historyImage().width(), 717);
    EXPECT_EQ(window->stripImage().pixelColor(0, 0), QColor(3, 3, 3));
    EXPECT_EQ(kamLivef->picture().pixelColor(0, 0), QColor(0, 0, 128));
    // The scale is the strip's width over the wavelength span: 717 / (851 - 401) = 1.593, shown
    // with two decimals.
    EXPECT_EQ(cam->pxnmlab->text(), "1.59 px/nm");
}

TEST_F(StripSettings, ControlRanges)
{
    struct Range {
        TUpDown* ud;
        int min, max;
    };
    // The limits leave room for the two wavelength ends to differ: the minimum starts at 2 and the
    // maximum at 3. Left may go down to 0, which becomes column -1 once one is subtracted.
    for (const Range& r : {Range{cam->topud, 2, 2000}, Range{cam->leftud, 0, 2000}, Range{cam->heightud, 1, 100},
                           Range{cam->widthud, 1, 2000}, Range{cam->nmminud, 2, 5000},
                           Range{cam->nmmaxud, 3, 5002}, Range{cam->levcutUD, -1, 255}}) {
        EXPECT_EQ(r.ud->minimum(), r.min);
        EXPECT_EQ(r.ud->maximum(), r.max);
    }
    EXPECT_EQ(cam->toped, cam->topud->edit());
    EXPECT_EQ(cam->righted, cam->widthud->edit());
    EXPECT_EQ(cam->heightud->toolTip(), " Height in pixels (max. 50 for Strip) ");
    EXPECT_EQ(cam->FlipStripCB->text(), "&Flip");
    EXPECT_EQ(cam->AutoLevelSubCB->text(), "&Subtract noise");
    EXPECT_EQ(cam->striptypecb->count(), 3);
    EXPECT_EQ(cam->striptypecb->itemText(2), "Line Down");
}

// A recorder stands in for the main window, so the message sent by ApplyStripSettings can be seen.
TEST_F(StripSettings, ApplicationWaitsForTheMainWindowsLayout)
{
    testsupport::MessageRecorder main(msgMain);
    mainWnd = &main;
    cam->ApplyStripSettings();
    // There is no dispatch() before this check, so code 2 must have been delivered synchronously.
    // A posted message would still be waiting in the queue.
    EXPECT_EQ(main.codes, std::vector<int>{2});  // handled before the return
    // The recorder is a local object; the shared pointer has to go back to the real window before
    // it is destroyed.
    mainWnd = window.get();
}

TEST_F(StripSettings, PositionHandlersReapplyThroughTheQueue)
{
    cam->topud->stepBy(1);
    // The control already stands at 237, but the variable keeps its old value until the queued
    // message is handled.
    EXPECT_EQ(stripTop, 235);
    dispatch();
    EXPECT_EQ(stripTop, 236);
    cam->widthud->stepBy(-10);
    dispatch();
    EXPECT_EQ(stripWidth, 707);
    // The buffer is resized together with the strip: 717 - 10 = 707 columns, so 708 values.
    EXPECT_EQ(spectrum.size(), 708u);
    EXPECT_EQ(window->stripImage().width(), 707);
}

TEST_F(StripSettings, ACalibrationPlotFollowsTheStripsWidth)
{
    // A plot drawn while the strip was narrow (a session restored before
    // the camera came) is drawn again at the strip's new width; none is
    // drawn where there was none.
    ASSERT_NE(calokno, nullptr);
    // Without a plot at the outset, the first width change shows that reapplying the strip does
    // not create one.
    ASSERT_TRUE(calokno->curvpan->plot().isNull());
    cam->widthud->stepBy(-17);
    dispatch();
    EXPECT_TRUE(calokno->curvpan->plot().isNull());
    calokno->generateBTClick();
    // The plot is 44 pixels wider than the strip: 717 - 17 = 700 columns give 744 pixels.
    ASSERT_EQ(calokno->curvpan->plot().width(), 700 + 44);
    cam->widthud->stepBy(-200);
    dispatch();
    EXPECT_EQ(stripWidth, 500);
    EXPECT_EQ(calokno->curvpan->plot().width(), 500 + 44);
}

// Text set straight into the edits sends no Enter, so the numbers are picked up when
// ApplyStripSettings reads the positions. A thousands separator is accepted, and text that is no
// number leaves the old value in force.
TEST_F(StripSettings, TypedNumbersCountWhenThePositionIsRead)
{
    cam->toped->setText(QStringLiteral("300"));
    cam->righted->setText(QStringLiteral("1,000"));
    cam->bottomed->setText(QStringLiteral("many"));
    cam->ApplyStripSettings();
    EXPECT_EQ(stripTop, 299);
    EXPECT_EQ(stripWidth, 1000);
    EXPECT_EQ(stripHeight, 5);
    // The rejected text is replaced by the height still in force, so edit and strip agree again.
    EXPECT_EQ(cam->bottomed->text(), "5");
}

TEST_F(StripSettings, HeightAboveFiftyAndTheLineTypes)
{
    setStrip(100, 100, 400, 80);
    cam->ApplyStripSettings();
    // The control accepts up to 100 rows, but a plain strip is cut to 50. The larger number stays
    // in the control because the line types below use it.
    EXPECT_EQ(stripHeight, 50);
    EXPECT_EQ(window->stripImage().size(), QSize(400, 50));

    cam->striptypecb->setCurrentIndex(1);
    // Qt emits activated for a user's choice and not for setCurrentIndex, so the test emits it to
    // run the handler.
    emit cam->striptypecb->activated(1);
    EXPECT_EQ(stripType, 1);
    dispatch();
    // A line type reads a single row of values, while its preview image is drawn 4 rows high.
    EXPECT_EQ(stripHeight, 1);
    EXPECT_EQ(window->stripImage().size(), QSize(400, 4));
    // The slope comes from the 80 rows as set: runs of 5 columns.
    EXPECT_EQ(lineOffsets[0], std::int64_t{videoWidth} * 3 * (100 + 80 - 1) + 300);
    // With 400 columns over 80 rows the line climbs one row per 5 columns: column 5 lies 5 * 3 =
    // 15 bytes further on and one row of videoWidth * 3 bytes back.
    EXPECT_EQ(lineOffsets[5], lineOffsets[0] + 15 - std::int64_t{videoWidth} * 3);
}

// When a step makes one end reach the other, the other control is moved 2 nm away. Its shared
// variable does not move with it.
TEST_F(StripSettings, WavelengthEndsStayApartWhenStepped)
{
    cam->nmmaxud->setPosition(850);
    highNm = 850;
    cam->nmminud->setPosition(849);
    cam->nmminud->stepBy(1);
    // The step takes the minimum from 849 to 850, equal to the maximum, so the maximum goes to 850
    // + 2.
    EXPECT_EQ(cam->nmmaxud->position(), 852);
    EXPECT_EQ(lowNm, 850);
    EXPECT_EQ(highNm, 850);  // until the maximum itself is used

    cam->nmminud->setPosition(500);
    cam->nmmaxud->setPosition(501);
    cam->nmmaxud->stepBy(-1);
    // The same in the other direction: the maximum steps from 501 to 500 and pushes the minimum to
    // 500 - 2.
    EXPECT_EQ(cam->nmminud->position(), 498);
    EXPECT_EQ(highNm, 500);
}

// Enter limits the number to the control's own range but leaves the other end alone, so the
// minimum may end up above the maximum.
TEST_F(StripSettings, EnterTakesTheTypedWavelengthWithoutComparing)
{
    cam->nmminle->setText(QStringLiteral("900"));
    pressEnter(cam->nmminud);
    EXPECT_EQ(lowNm, 900);
    EXPECT_EQ(cam->nmmaxud->position(), 851);
    cam->nmminle->setText(QStringLiteral("6000"));
    pressEnter(cam->nmminud);
    // 6000 lies above the control's maximum of 5000 and is cut to it.
    EXPECT_EQ(lowNm, 5000);
    cam->nmmaxle->setText(QStringLiteral("100"));
    pressEnter(cam->nmmaxud);
    EXPECT_EQ(highNm, 100);
    dispatch();
    // With the ends reversed the span is negative: 717 / (100 - 5000) = -0.146, shown as -0.15.
    // The label is checked after dispatch() has let the queued work run.
    EXPECT_EQ(cam->pxnmlab->text(), "-0.15 px/nm");
}

// These three settings go straight to their shared variables. Both windows are replaced by
// recorders to show which messages the changes cause.
TEST_F(StripSettings, LevelCutFlipAndNoiseTakeEffectWithoutReapplying)
{
    testsupport::MessageRecorder totaliser(msgTotaliser);
    totaliserWnd = &totaliser;
    testsupport::MessageRecorder main(msgMain);
    mainWnd = &main;

    cam->levcutUD->stepBy(5);
    EXPECT_EQ(levelCut, 5);
    cam->FlipStripCB->setChecked(true);
    EXPECT_TRUE(flipStrip);
    cam->AutoLevelSubCB->setChecked(true);
    EXPECT_TRUE(subtractNoise);
    dispatch();
    // The three changes together send the totaliser one message, code 20, and the main window
    // none, so the strip is not applied again.
    EXPECT_EQ(totaliser.codes, std::vector<int>{20});
    EXPECT_TRUE(main.codes.empty());
    // Both pointers are put back before the local recorders go out of scope.
    mainWnd = window.get();
    totaliserWnd = nullptr;
}

TEST_F(StripSettings, LiveWindowCutsTheStripToItsEdgesButLeavesTheControls)
{
    videoWidth = 1280;
    videoHeight = 720;
    cam->livevideowindmn->trigger();
    // Left 220 is column 219, which leaves 1280 - 219 = 1061 columns for the 1070 asked for. The
    // 50 rows fit.
    setStrip(237, 220, 1070, 50);
    cam->ApplyStripSettings();
    EXPECT_EQ(cam->widthud->position(), 1070);
    EXPECT_EQ(stripWidth, 1280 - 219);
    EXPECT_EQ(stripHeight, 50);
    // Now the height is the one cut: top 700 is row 699, leaving 720 - 699 = 21 of the 40 rows.
    setStrip(700, 100, 500, 40);
    cam->ApplyStripSettings();
    EXPECT_EQ(cam->widthud->position(), 500);
    EXPECT_EQ(cam->heightud->position(), 40);
    EXPECT_EQ(stripWidth, 500);
    EXPECT_EQ(stripHeight, 720 - 699);
}

// Types key by key and presses Enter, so the whole way from the edit to the shared variable is
// covered, including the queue. The text must survive the reapplying.
TEST_F(StripSettings, EnterInAPositionsEditAppliesTheTypedNumber)
{
    struct Case {
        // A pointer to member lets the table name a control before it is looked up in the current
        // window.
        TUpDown* Tkmokno::*ud;
        const char* typed;
        std::int32_t* variable;
        int expected;
    };
    const Case cases[] = {
        {&Tkmokno::topud, "300", &stripTop, 299},
        {&Tkmokno::leftud, "100", &stripLeft, 99},
        {&Tkmokno::widthud, "500", &stripWidth, 500},
        {&Tkmokno::heightud, "20", &stripHeight, 20},
    };
    for (const Case& c : cases) {
        TUpDown* ud = cam->*c.ud;
        ud->edit()->selectAll();
        for (const char* k = c.typed; *k != 0; ++k)
            typeChar(ud, *k);
        pressEnter(ud);
        dispatch();
        EXPECT_EQ(*c.variable, c.expected) << c.typed;
        EXPECT_EQ(ud->edit()->text(), QString::fromLatin1(c.typed));
    }
    // The cases build on each other, so the last two leave a strip of 500 by 20.
    EXPECT_EQ(window->stripImage().size(), QSize(500, 20));
}

TEST_F(StripSettings, WithoutTheLiveWindowTheStripIsCutToTheFrameButTheControlsStay)
{
    videoWidth = 640;
    videoHeight = 480;
    cam->ApplyStripSettings();
    // The strip starts at column 218, which leaves 640 - 218 = 422 of the 717 columns.
    EXPECT_EQ(stripWidth, 640 - 218);
    EXPECT_EQ(cam->widthud->position(), 717);
    EXPECT_EQ(window->stripImage().width(), 422);

    // A larger frame gives the strip its full width back.
    videoWidth = 1280;
    videoHeight = 720;
    cam->ApplyStripSettings();
    // The full width can return without the user's help because the control kept 717 while the
    // strip was cut.
    EXPECT_EQ(stripWidth, 717);
}

TEST_F(StripSettings, ConnectingFitsTheStripToTheCamerasFrames)
{
    const QString times = QString(QChar(0x00D7));
    addCamera(0, "Webcam");
    // The camera is registered first so that listing the devices finds it.
    cam->ListDevices(false);
    selectResolution("24-bit BGR 8-8-8 - 1280" + times + "720");
    cam->ApplyStripSettings();
    // The 1280 columns hold the whole strip: 218 + 717 = 935.
    ASSERT_EQ(stripWidth, 717);
    // Choosing a size applies nothing; the connection does.
    selectResolution("24-bit BGR 8-8-8 - 640" + times + "480");
    EXPECT_EQ(stripWidth, 717);
    connect();
    ASSERT_TRUE(CameraConnected());
    EXPECT_EQ(stripWidth, 640 - 218);
}

TEST_F(StripSettings, WidthMaximumFollowsTheFrameUpToTheArrayBound)
{
    addCamera(0, "Webcam");
    cam->ListDevices(false);
    frameRate = 30;
    connect();
    ASSERT_TRUE(waitFrames(2));
    // Frames 640 wide lower the control's maximum from 2000, and the lower maximum pulls the
    // position of 717 down with it.
    EXPECT_EQ(cam->widthud->maximum(), 640);
    EXPECT_EQ(cam->widthud->position(), 640);
}

// Hands a frame to MFraImg directly, without a connected camera. Four rows are enough, since the
// width is what matters here.
TEST_F(StripSettings, FramesWiderThanTheArraysAllowKeepTheWidthMaximumAtTheirBound)
{
    TVideo4L2Capture wideCamera;
    wideCamera.setWidth(3840);
    wideCamera.setHeight(4);
    // Three bytes per pixel: 3840 * 4 * 3 = 46080 bytes, matching the size set on the capture.
    const std::vector<std::uint8_t> frame(3840 * 4 * 3, 50);
    cam->MFraImg(&wideCamera, frame.data());
    EXPECT_EQ(cam->widthud->maximum(), maxStripWidth);
    cam->widthud->setPosition(3500);
    // 3500 would fit the frame of 3840 columns, so it is the array bound that cuts the position.
    EXPECT_EQ(cam->widthud->position(), maxStripWidth);
    EXPECT_EQ(cam->framesHandled, 1u);
}

// ------------------------------------------------ typing while frames flow --

// A camera delivering frames (1280 × 720 unless said otherwise) as fast as
// the window takes them, and a user typing into the strip fields meanwhile.
class StripWhileStreaming : public CameraWindowTest {
protected:
    // The order matters: the camera must be registered before it is listed, and the frame size
    // chosen before connecting. Waiting for two frames ensures the strip has met real frames
    // before a test begins.
    void SetUp() override
    {
        CameraWindowTest::SetUp();
        start();
        SimulatedCameraOptions options;
        options.paced = false;
        camera = addCamera(0, "Webcam", options);
        cam->ListDevices(false);
        selectResolution("24-bit BGR 8-8-8 - " + QString::number(size.width()) + QString(QChar(0x00D7))
                         + QString::number(size.height()));
        connect();
        ASSERT_TRUE(CameraConnected());
        ASSERT_TRUE(waitFrames(2));
    }

    void liveWindowOn()
    {
        cam->livevideowindmn->trigger();
        liveRefreshDue = 0;  // refreshed from the next frame on, not a second later
    }

    // The text typed over the edit's selected text, with frames arriving
    // between the keys.
    void type(TUpDown* ud, const QString& text, int framesBetweenKeys = 1)
    {
        ud->edit()->selectAll();
        for (const QChar c : text) {
            typeChar(ud, c.toLatin1());
            // A failed assertion leaves this helper but not the calling test, which goes on with
            // its own checks. With framesBetweenKeys at 0 the keys follow each other without
            // asking for new frames.
            ASSERT_TRUE(waitFrames(framesBetweenKeys));
        }
    }

    bool menusFolded() const
    {
        // Qt gives this name to the menu bar's extension button, which appears when the entries no
        // longer fit the width.
        const auto* more = window->HlavneMenu->findChild<QWidget*>(QStringLiteral("qt_menubar_ext_button"));
        return more != nullptr && more->isVisible();
    }

    // The limits come from the camera's own frame size, so the strip is measured against the
    // frames delivered and not against the program's variables. The text in what tells failures in
    // a loop apart.
    void expectStripInsideTheFrame(const QString& what)
    {
        const QSize frame = camera->currentSize();
        EXPECT_LE(stripLeft + stripWidth, frame.width()) << what.toStdString();
        EXPECT_LE(stripTop + stripHeight, frame.height()) << what.toStdString();
        EXPECT_GE(stripLeft, -1) << what.toStdString();  // Left 0 starts one column early
        EXPECT_GE(stripTop, 0) << what.toStdString();
        EXPECT_GE(stripWidth, 1) << what.toStdString();
        EXPECT_LE(stripWidth, maxStripWidth) << what.toStdString();
        EXPECT_GE(stripHeight, 1) << what.toStdString();
        EXPECT_LE(stripHeight, maxStripHeight) << what.toStdString();
        // A window narrower than the menu bar's wish would fold the menus away.
        EXPECT_GE(window->width(), window->HlavneMenu->sizeHint().width()) << what.toStdString();
    }

    // SetUp reads this to pick the resolution, so a derived fixture has to change it in its
    // constructor.
    QSize size{1280, 720};
    std::shared_ptr<SimulatedCamera> camera;
};

// The numbers include some outside the fields' ranges, such as 1500 for a frame of 1280 columns.
// Unfinished or excessive text must stay as typed until it is entered.
TEST_F(StripWhileStreaming, FramesNeverRewriteWhatTheUserTypes)
{
    struct Case {
        TUpDown* Tkmokno::*ud;
        const char* typed;
    };
    const Case cases[] = {
        {&Tkmokno::topud, "150"},    {&Tkmokno::topud, "-32768"}, {&Tkmokno::leftud, "5"},
        {&Tkmokno::widthud, "1500"}, {&Tkmokno::heightud, "1"},   {&Tkmokno::leftud, "99999"},
    };
    for (const bool live : {true, false}) {
        if (live)
            liveWindowOn();
        else
            cam->livevideowindmn->trigger();
        // The menu entry is a toggle, so its state is checked before the cases run: the first pass
        // switches it on, the second off.
        ASSERT_EQ(cam->livevideowindmn->isChecked(), live);
        for (const Case& c : cases) {
            TUpDown* ud = cam->*c.ud;
            type(ud, QString::fromLatin1(c.typed));
            EXPECT_EQ(ud->edit()->text(), QString::fromLatin1(c.typed)) << (live ? "live " : "") << c.typed;
            ud->setPosition(ud->value());  // the user takes it back
        }
    }
}

TEST_F(StripWhileStreaming, LeftBeyondTheFrameCutsTheStripButNotTheUsersWidth)
{
    liveWindowOn();
    ASSERT_TRUE(waitFrames(2));
    type(cam->leftud, QStringLiteral("32767"), 0);
    // The typed 32767 is limited to the maximum of 1280 before the step down makes it 1279.
    sendKey(cam->leftud, Qt::Key_Down);
    dispatch();
    ASSERT_TRUE(waitFrames(2));
    EXPECT_EQ(cam->leftud->position(), 1279);  // Left reaches the last column at most
    EXPECT_EQ(cam->righted->text(), "717");
    EXPECT_EQ(stripLeft, 1278);
    // Column 1278 leaves 1280 - 1278 = 2 columns, while the width edit above still shows 717.
    EXPECT_EQ(stripWidth, 2);
    expectStripInsideTheFrame(QStringLiteral("left 1279"));
    EXPECT_FALSE(menusFolded());

    type(cam->leftud, QStringLiteral("219"), 0);
    pressEnter(cam->leftud);
    dispatch();
    EXPECT_EQ(stripLeft, 218);
    // Moving Left back brings the full width back, as the user's 717 was kept.
    EXPECT_EQ(stripWidth, 717);
    EXPECT_EQ(window->stripImage().width(), 717);
    EXPECT_EQ(cam->pxnmlab->text(), "1.59 px/nm");
}

TEST_F(StripWhileStreaming, TopAndLeftRangesFollowTheFrameAndWaitForTheUsersEditing)
{
    EXPECT_EQ(cam->leftud->maximum(), 1280);
    EXPECT_EQ(cam->topud->maximum(), 720);
    EXPECT_EQ(cam->widthud->maximum(), 1280);

    // Typing in Left while the frames shrink to 640 × 480: the new range
    // waits until the number is entered.
    cam->show();
    // A range is held back only while its field is being edited, so Left needs real focus, and
    // that takes a visible, active window.
    QApplication::setActiveWindow(cam);
    cam->leftud->setFocus();
    ASSERT_TRUE(cam->leftud->hasFocus());
    type(cam->leftud, QStringLiteral("1000"), 0);
    const int i = cam->ResolCB->findText("24-bit BGR 8-8-8 - 640" + QString(QChar(0x00D7)) + "480");
    ASSERT_GE(i, 0);
    cam->ResolCB->setCurrentIndex(i);
    emit cam->ResolCB->activated(i);
    ASSERT_TRUE(waitFor([&] { return camera->currentSize() == QSize(640, 480); }));
    ASSERT_TRUE(waitFrames(3));
    EXPECT_EQ(cam->lefted->text(), "1000");
    // The fields without focus take the new frame's limits at once.
    EXPECT_EQ(cam->topud->maximum(), 480);
    EXPECT_EQ(cam->widthud->maximum(), 640);

    pressEnter(cam->leftud);
    dispatch();
    EXPECT_EQ(cam->leftud->maximum(), 640);
    // Enter ends the editing: the waiting range arrives and cuts 1000 to 640. Column 639 then
    // leaves a strip one column wide.
    EXPECT_EQ(cam->lefted->text(), "640");
    EXPECT_EQ(stripLeft, 639);
    EXPECT_EQ(stripWidth, 1);
}

// Every number a user may type, in every field of the strip and the scale,
// with and without the live window: the strip stays inside the frame and
// the main window keeps its menus. Smaller frames keep it quick.
class StripSoak : public StripWhileStreaming {
protected:
    // The size is set here because the base SetUp, which runs after construction, already uses it
    // to connect.
    StripSoak() { size = QSize(640, 480); }
};

// Seven fields, six numbers and two window states make 84 rounds, checked after Enter and again
// after a step. Fields are not reset in between, so Width is tried with Left still at its last
// entry.
TEST_F(StripSoak, AnyNumberInAnyFieldKeepsTheStripInsideTheFrame)
{
    const char* values[] = {"-32768", "-1", "0", "1", "9999", "32767"};
    const std::pair<TUpDown* Tkmokno::*, const char*> fields[] = {
        {&Tkmokno::topud, "Top"},          {&Tkmokno::leftud, "Left"},   {&Tkmokno::widthud, "Width"},
        {&Tkmokno::heightud, "Height"},    {&Tkmokno::levcutUD, "Cut"},  {&Tkmokno::nmminud, "Min nm"},
        {&Tkmokno::nmmaxud, "Max nm"}};
    // The live window starts switched off, and its menu entry toggles, so the pass without it has
    // to come first.
    for (const bool live : {false, true}) {
        if (live)
            liveWindowOn();
        for (const auto& [field, name] : fields) {
            TUpDown* ud = cam->*field;
            for (const char* value : values) {
                const QString what = QStringLiteral("%1 in %2%3")
                                         .arg(QLatin1String(value), QLatin1String(name),
                                              live ? QStringLiteral(" live") : QString());
                type(ud, QString::fromLatin1(value), 0);
                // Entered, then stepped: both ways a number is taken.
                pressEnter(ud);
                dispatch();
                ASSERT_TRUE(waitFrames(1));
                expectStripInsideTheFrame(what);
                sendKey(ud, Qt::Key_Up);
                dispatch();
                ASSERT_TRUE(waitFrames(1));
                expectStripInsideTheFrame(what + QStringLiteral(" stepped"));
                EXPECT_FALSE(menusFolded()) << what.toStdString();
            }
        }
    }
}

}  // namespace
}  // namespace varno
