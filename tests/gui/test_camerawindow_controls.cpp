// The camera controls of the camera window: reading them from the camera,
// writing user changes, the default resets and the saved values.
#include "test_camerawindow_fixture.h"
#include "userinput.h"

#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QWheelEvent>

#include <linux/videodev2.h>

namespace varno {
namespace {

using testsupport::CameraWindowTest;
using namespace testsupport;

// Sets the entry first and then emits activated by hand, because Qt emits that signal only for a
// user's choice and not for setCurrentIndex. A handler that reads the box's current index
// therefore already sees the new entry.
void pick(QComboBox* box, int index)
{
    box->setCurrentIndex(index);
    emit box->activated(index);
}

// Keeps a handle on the simulated camera, so a test can compare three things separately: what the
// camera holds, what the widgets show and what the saved variable contains.
class CameraControls : public CameraWindowTest {
protected:
    // The options go in before the connection because the controls are read while connecting; a
    // test that wants a later failure changes them on the live camera instead. A fatal assertion
    // in here ends only this helper, and the calling test goes on.
    void connectCamera(SimulatedCameraOptions options = {})
    {
        camera = addCamera(0, "Webcam", options);
        start();
        connect();
        ASSERT_TRUE(CameraConnected());
    }

    // Asks the camera itself and not the window. The pointer must have been set by connectCamera
    // or by the test, since it starts out null.
    std::int32_t value(std::uint32_t id) const { return camera->controlValue(id); }

    std::shared_ptr<SimulatedCamera> camera;
};

TEST_F(CameraControls, ReadingFillsTheWidgetsWithRangesDefaultsAndValues)
{
    connectCamera();
    EXPECT_EQ(tagOf(cam->HueUD), V4L2_CID_HUE);
    EXPECT_EQ(cam->HueUD->minimum(), -180);
    EXPECT_EQ(cam->HueUD->maximum(), 180);
    EXPECT_EQ(cam->HueUD->position(), 0);
    EXPECT_EQ(cam->HueUD->toolTip(), "0");
    EXPECT_EQ(cam->HueLE->toolTip(), "-180 ... 180");
    // The edit's tag carries the control's default, 0 for hue and 100 for gamma, the same numbers
    // a double click restores in the table of pairs below.
    EXPECT_EQ(tagOf(cam->HueLE), 0);
    EXPECT_EQ(cam->GammaLE->toolTip(), "72 ... 500");
    EXPECT_EQ(tagOf(cam->GammaLE), 100);
    EXPECT_EQ(cam->ExposureUD->position(), 250);

    // Automatic white balance is on: its box is checked by its own handler,
    // which saves the value and locks the temperature.
    EXPECT_TRUE(cam->AutoWhiteCB->isChecked());
    // Reading alone has set this variable: checking the box changed its state, so its handler ran
    // just as for a user's click.
    EXPECT_EQ(camWhiteAuto, 1);
    EXPECT_FALSE(cam->WhiteTempUD->isEnabled());
    EXPECT_FALSE(cam->WhiteTempLE->isEnabled());
    EXPECT_EQ(cam->WhiteTempLE->toolTip(), "2800 ... 6500");
    EXPECT_FALSE(cam->AutoGainCB->isChecked());
    EXPECT_TRUE(cam->GainUD->isEnabled());
    EXPECT_EQ(camGainAuto, controlNotSet);  // unchanged box, no handler

    // The list index equals the V4L2 menu value, so 3 is aperture priority. This is why other
    // tests can pass V4L2_EXPOSURE constants to pick as indexes.
    EXPECT_EQ(cam->EposureAutoCB->currentIndex(), 3);
    EXPECT_EQ(cam->EposureAutoCB->toolTip(), "3");
    EXPECT_EQ(tagOf(cam->ExposureAutoLB), 3);
    EXPECT_EQ(cam->PlFeCB->currentIndex(), 1);
    EXPECT_EQ(tagOf(cam->PlFeCB), V4L2_CID_POWER_LINE_FREQUENCY);
    EXPECT_TRUE(cam->PlFeLB->isEnabled());
    // Brightness is read last.
    EXPECT_EQ(cam->statusText(), "Brightness: 9963776");
    EXPECT_TRUE(errors.empty());
}

TEST_F(CameraControls, ControlReportedDisabledKeepsItsWidgetsDisabled)
{
    SimulatedCameraOptions o;
    o.disabledControl = V4L2_CID_CONTRAST;
    connectCamera(o);
    EXPECT_FALSE(cam->ContrastUD->isEnabled());
    EXPECT_FALSE(cam->ContrastLE->isEnabled());
    EXPECT_TRUE(cam->SaturationUD->isEnabled());
    // A control the camera reports as disabled is a normal answer, so no error may be shown for
    // it.
    EXPECT_TRUE(errors.empty());
}

TEST_F(CameraControls, ControlThatCannotBeReadIsReportedAndTheOthersAreRead)
{
    SimulatedCameraOptions o;
    o.failGetControl = V4L2_CID_SATURATION;
    connectCamera(o);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].caption, "VARNO Error");
    // The number at the end is the control id in decimal: 9963778 is 0x00980902, saturation.
    EXPECT_EQ(errors[0].text, "Error: Can't get controls: " + nodePath(0) + "  9963778");
    EXPECT_TRUE(cam->HueUD->isEnabled());
    EXPECT_TRUE(cam->ContrastUD->isEnabled());
}

TEST_F(CameraControls, TypedNumberIsClampedToTheRangeBeforeItIsWritten)
{
    connectCamera();
    cam->BrightnessLE->setText(QStringLiteral("9999"));
    pressEnter(cam->BrightnessUD);
    // The camera, the saved variable and the position must all agree on the clamped number: 9999
    // typed becomes 255, the top of the range, in each of them.
    EXPECT_EQ(value(V4L2_CID_BRIGHTNESS), 255);
    EXPECT_EQ(camBrightness, 255);
    EXPECT_EQ(cam->BrightnessUD->position(), 255);
    EXPECT_EQ(cam->statusText(), "Set to:255");
}

TEST_F(CameraControls, ArrowPressWritesAndSavesAndDoubleClickRestoresTheDefault)
{
    connectCamera();
    cam->ContrastUD->stepBy(3);
    // The step starts from the camera's default of 32, so three steps up give 35.
    EXPECT_EQ(value(V4L2_CID_CONTRAST), 35);
    EXPECT_EQ(camContrast, 35);
    doubleClick(cam->ContrastLE);
    EXPECT_EQ(cam->ContrastUD->position(), 32);
    EXPECT_EQ(value(V4L2_CID_CONTRAST), 32);
    // The variable ends as not set and not as 32, so a later sending of saved values skips this
    // control.
    EXPECT_EQ(camContrast, controlNotSet);
}

// Each up-down writes its own control and saves into its own variable; the
// double click restores that control's default and forgets the value.
TEST_F(CameraControls, EveryPairWritesAndSavesItsOwnControl)
{
    connectCamera();
    // The two automatic modes must be left before the loop, or the rows for temperature and
    // exposure would meet locked widgets and a camera that refuses the write.
    cam->AutoWhiteCB->setChecked(false);  // frees the temperature
    pick(cam->EposureAutoCB, V4L2_EXPOSURE_MANUAL);  // and the exposure
    // One row for each control. The widgets are pointers to members, resolved against cam in the
    // loop, while saved points straight at the shared variable.
    struct Pair {
        TUpDown* Tkmokno::*ud;
        QLineEdit* Tkmokno::*edit;
        std::uint32_t id;
        std::int32_t* saved;
        // Must lie inside the control's range and differ from the default, otherwise the check
        // after typing or the one after the double click could pass without a write.
        int typed;
        int cameraDefault;
    };
    const Pair pairs[] = {
        {&Tkmokno::BrightnessUD, &Tkmokno::BrightnessLE, V4L2_CID_BRIGHTNESS, &camBrightness, 100, 128},
        {&Tkmokno::ContrastUD, &Tkmokno::ContrastLE, V4L2_CID_CONTRAST, &camContrast, 40, 32},
        {&Tkmokno::SaturationUD, &Tkmokno::SaturationLE, V4L2_CID_SATURATION, &camSaturation, 50, 32},
        {&Tkmokno::HueUD, &Tkmokno::HueLE, V4L2_CID_HUE, &camHue, -20, 0},
        {&Tkmokno::GammaUD, &Tkmokno::GammaLE, V4L2_CID_GAMMA, &camGamma, 150, 100},
        {&Tkmokno::GainUD, &Tkmokno::GainLE, V4L2_CID_GAIN, &camGain, 90, 64},
        {&Tkmokno::WhiteTempUD, &Tkmokno::WhiteTempLE, V4L2_CID_WHITE_BALANCE_TEMPERATURE, &camWhiteTemperature,
         5000, 4600},
        {&Tkmokno::SharpnessUD, &Tkmokno::SharpnessLE, V4L2_CID_SHARPNESS, &camSharpness, 60, 128},
        {&Tkmokno::backlightUD, &Tkmokno::BackLightLE, V4L2_CID_BACKLIGHT_COMPENSATION, &camBacklight, 2, 1},
        {&Tkmokno::ExposureUD, &Tkmokno::ExposureLE, V4L2_CID_EXPOSURE_ABSOLUTE, &camExposure, 300, 250},
    };
    for (const Pair& p : pairs) {
        // Names the failing row by its control id in hexadecimal, for example 980900 for
        // brightness.
        SCOPED_TRACE(QString::number(p.id, 16).toStdString());
        (cam->*p.edit)->setText(QString::number(p.typed));
        pressEnter(cam->*p.ud);
        EXPECT_EQ(value(p.id), p.typed);
        EXPECT_EQ(*p.saved, p.typed);
        doubleClick(cam->*p.edit);
        // Checked in the same round as the typed value, so a row wired to another control's
        // widget, id or variable shows up at once.
        EXPECT_EQ(value(p.id), p.cameraDefault);
        EXPECT_EQ(*p.saved, controlNotSet);
    }
    EXPECT_TRUE(errors.empty());
}

TEST_F(CameraControls, RefusedWriteGoesToTheErrorReportAndKeepsTheSavedValue)
{
    SimulatedCameraOptions o;
    o.failSetControl = V4L2_CID_GAMMA;
    connectCamera(o);
    // Set only after connecting, because connecting sends the saved values and the refused gamma
    // would then add an error of its own. The 120 also differs from the 101 tried next, so an
    // overwritten variable would be noticed.
    camGamma = 120;
    cam->GammaUD->stepBy(1);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].caption, QCoreApplication::applicationName());
    // The id is printed as eight hexadecimal digits, 00980910 for gamma, and the value is the
    // default 100 plus one step.
    EXPECT_EQ(errors[0].text, "Could not set feature 00980910 to value 101");
    EXPECT_EQ(camGamma, 120);
}

TEST_F(CameraControls, ExposureShowsItsPositionOrTheRefusal)
{
    connectCamera();
    // In the camera's default mode, aperture priority, a manual exposure would be refused.
    pick(cam->EposureAutoCB, V4L2_EXPOSURE_MANUAL);
    cam->ExposureLE->setText(QStringLiteral("300"));
    pressEnter(cam->ExposureUD);
    EXPECT_EQ(value(V4L2_CID_EXPOSURE_ABSOLUTE), 300);
    EXPECT_EQ(camExposure, 300);
    EXPECT_EQ(cam->statusText(), "300");
    doubleClick(cam->ExposureLE);
    EXPECT_EQ(value(V4L2_CID_EXPOSURE_ABSOLUTE), 250);
    EXPECT_EQ(camExposure, controlNotSet);

    // The options are copied, changed and put back on the connected camera, so the earlier writes
    // succeed and only those from here on are refused.
    SimulatedCameraOptions o = camera->options();
    o.failSetControl = V4L2_CID_EXPOSURE_ABSOLUTE;
    camera->setOptions(o);
    cam->ExposureUD->stepBy(10);
    EXPECT_EQ(cam->statusText(), "Error: Exposure was Not Set!");
    // Unlike gamma, exposure is saved even when the camera refuses it: 250 plus 10 is kept as 260,
    // and the refusal appears in the status text without an error report.
    EXPECT_EQ(camExposure, 260);
    EXPECT_TRUE(errors.empty());
}

TEST_F(CameraControls, ListsTryTheirEntryAndSaveItEvenWhenRefused)
{
    connectCamera();
    pick(cam->EposureAutoCB, 0);  // the camera offers only manual and aperture priority
    EXPECT_EQ(cam->statusText(), "Error: Exposure Automatic was Not Set!");
    // The refused entry is saved all the same, so the variable says 0 while the camera stays in
    // its former mode.
    EXPECT_EQ(camExposureAuto, 0);
    pick(cam->EposureAutoCB, 1);
    EXPECT_EQ(cam->statusText(), "1");
    EXPECT_EQ(value(V4L2_CID_EXPOSURE_AUTO), 1);
    EXPECT_EQ(camExposureAuto, 1);
    pick(cam->PlFeCB, 2);
    EXPECT_EQ(value(V4L2_CID_POWER_LINE_FREQUENCY), 2);
    EXPECT_EQ(camPowerLineFrequency, 2);
    EXPECT_TRUE(errors.empty());
}

TEST_F(CameraControls, LabelDoubleClickRestoresTheModeAndRereads)
{
    connectCamera();
    // Both picks differ from the camera's defaults, 3 and 1, so the resets below have something to
    // change.
    pick(cam->EposureAutoCB, 1);
    pick(cam->PlFeCB, 0);
    doubleClick(cam->ExposureAutoLB);
    doubleClick(cam->PlFeLB);
    EXPECT_EQ(camExposureAuto, controlNotSet);
    EXPECT_EQ(camPowerLineFrequency, controlNotSet);
    // The camera has its default mode back before any message is run; the lists follow only after
    // the posted reading.
    EXPECT_EQ(value(V4L2_CID_EXPOSURE_AUTO), 3);
    dispatch();  // code 14 reads the controls again
    EXPECT_EQ(cam->EposureAutoCB->currentIndex(), 3);
    EXPECT_EQ(cam->PlFeCB->currentIndex(), 1);
}

TEST_F(CameraControls, AutomaticBoxesWriteAndLockTheirManualPartners)
{
    connectCamera();
    cam->AutoGainCB->setChecked(true);
    EXPECT_EQ(value(V4L2_CID_AUTOGAIN), 1);
    EXPECT_FALSE(cam->GainUD->isEnabled());
    EXPECT_EQ(camGainAuto, 1);
    cam->AutoWhiteCB->setChecked(false);
    EXPECT_EQ(value(V4L2_CID_AUTO_WHITE_BALANCE), 0);
    EXPECT_TRUE(cam->WhiteTempUD->isEnabled());
    EXPECT_TRUE(cam->WhiteTempLE->isEnabled());
    EXPECT_EQ(camWhiteAuto, 0);

    SimulatedCameraOptions o = camera->options();
    o.failSetControl = V4L2_CID_EXPOSURE_AUTO_PRIORITY;
    camera->setOptions(o);
    cam->AutoExpPriCB->setChecked(true);
    EXPECT_EQ(cam->statusText(), "Error: Exposure Priority was Not Set!");
    // The box's state is saved although the write was refused, as with the exposure lists.
    EXPECT_EQ(camExposurePriority, 1);
    cam->FlipHorixontalCB->setChecked(true);
    EXPECT_EQ(value(V4L2_CID_HFLIP), 1);
    EXPECT_EQ(camHorizontalFlip, 1);
}

TEST_F(CameraControls, SavedValuesAreSentWhenSetAndTheirWidgetIsEnabled)
{
    connectCamera();
    dispatch();
    // 128 less 28 gives 100. The step also saves 100, which is why the variable is cleared again
    // below before the values are sent.
    cam->BrightnessUD->stepBy(-28);  // the camera now stands at 100
    ASSERT_EQ(value(V4L2_CID_BRIGHTNESS), 100);
    cam->AutoGainCB->setChecked(true);  // locks the gain up-down

    camBrightness = controlNotSet;
    camContrast = 40;
    camHue = -999999;  // set: the camera clamps it to its minimum
    // Inside the range, so only the locked up-down can keep it from the camera.
    camGain = 200;
    camWhiteAuto = 0;
    camWhiteTemperature = 5000;
    sendMessage(cam, CameraRequest::ApplySavedControls);
    EXPECT_EQ(window->statusText(), " Set Controls ... 0 Webcam");
    // Stays at 100 because an unset variable means the control is left alone, not that its default
    // is written.
    EXPECT_EQ(value(V4L2_CID_BRIGHTNESS), 100);
    EXPECT_EQ(value(V4L2_CID_CONTRAST), 40);
    EXPECT_EQ(value(V4L2_CID_HUE), -180);
    // Still the default: the gain up-down is disabled, so the saved 200 is not sent.
    EXPECT_EQ(value(V4L2_CID_GAIN), 64);
    EXPECT_EQ(value(V4L2_CID_AUTO_WHITE_BALANCE), 0);
    // Writing automatic white balance 0 unlocks the temperature up-down (its
    // edit keeps its state), so the temperature follows.
    EXPECT_TRUE(cam->WhiteTempUD->isEnabled());
    EXPECT_FALSE(cam->WhiteTempLE->isEnabled());
    EXPECT_EQ(value(V4L2_CID_WHITE_BALANCE_TEMPERATURE), 5000);
    // The widgets show what was read before.
    EXPECT_EQ(cam->ContrastUD->position(), 32);
    EXPECT_TRUE(errors.empty());
}

TEST_F(CameraControls, GainStaysLockedWhenTheCameraIsInAutomaticGainAtReading)
{
    connectCamera();
    cam->AutoGainCB->setChecked(true);
    connect();  // disconnect
    connect();  // the box is still checked, the camera in automatic gain
    ASSERT_TRUE(CameraConnected());
    EXPECT_FALSE(cam->GainUD->isEnabled());
    // Automatic gain is switched off by this saved value, yet the up-down stays locked, so the 99
    // is held back. White balance differs: writing its 0 unlocks the temperature in the same pass.
    camGainAuto = 0;
    camGain = 99;
    sendMessage(cam, CameraRequest::ApplySavedControls);
    EXPECT_EQ(value(V4L2_CID_AUTOGAIN), 0);
    EXPECT_EQ(value(V4L2_CID_GAIN), 64);
}

// A refusal for any reason but an automatic mode is reported; the values
// after it are still written, and nothing acts as if it had been taken.
TEST_F(CameraControls, RefusedSavedValueIsReportedAndTheOthersAreStillWritten)
{
    connectCamera();
    ASSERT_FALSE(cam->WhiteTempUD->isEnabled());  // the camera's white balance is automatic
    SimulatedCameraOptions o = camera->options();
    o.failSetControl = V4L2_CID_AUTO_WHITE_BALANCE;
    camera->setOptions(o);
    // Brightness, white balance and sharpness are independent of each other, so one refusal must
    // leave the other two written.
    camBrightness = 10;
    camWhiteAuto = 0;
    camWhiteTemperature = 5000;
    camSharpness = 20;
    sendMessage(cam, CameraRequest::ApplySavedControls);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].caption, QCoreApplication::applicationName());
    // 0098090C is automatic white balance, the one write the camera was told to refuse.
    EXPECT_EQ(errors[0].text, "Could not set feature 0098090C to value 0");
    EXPECT_EQ(value(V4L2_CID_BRIGHTNESS), 10);
    EXPECT_EQ(value(V4L2_CID_AUTO_WHITE_BALANCE), 1);
    EXPECT_FALSE(cam->WhiteTempUD->isEnabled());
    // The refused 0 must not unlock the temperature, so the saved 5000 is not sent and the default
    // 4600 remains.
    EXPECT_EQ(value(V4L2_CID_WHITE_BALANCE_TEMPERATURE), 4600);
    EXPECT_EQ(value(V4L2_CID_SHARPNESS), 20);
}

// A webcam in aperture priority refuses a manual exposure; the values saved
// after it must still arrive, without a word to the user.
TEST_F(CameraControls, SavedValuesReachACameraInAperturePriority)
{
    camera = addCamera(0, "Webcam");
    start();
    // The values are saved between start and connect, so the connection itself sends them;
    // connectCamera would leave no room for this.
    camExposure = 300;
    camGain = 100;
    camBrightness = 90;
    connect();
    ASSERT_TRUE(CameraConnected());
    EXPECT_EQ(value(V4L2_CID_EXPOSURE_AUTO), V4L2_EXPOSURE_APERTURE_PRIORITY);
    EXPECT_EQ(value(V4L2_CID_EXPOSURE_ABSOLUTE), 250);
    EXPECT_EQ(value(V4L2_CID_GAIN), 100);
    EXPECT_EQ(value(V4L2_CID_BRIGHTNESS), 90);
    // The refused exposure stays saved, which lets the second connection below deliver it once the
    // mode allows.
    EXPECT_EQ(camExposure, 300);
    EXPECT_TRUE(errors.empty());

    // A saved manual mode, written first, frees the exposure in the same pass.
    camExposureAuto = V4L2_EXPOSURE_MANUAL;
    // The same request toggles, so the first call disconnects and the second connects again and
    // sends the saved values.
    connect();
    connect();
    ASSERT_TRUE(CameraConnected());
    EXPECT_EQ(value(V4L2_CID_EXPOSURE_AUTO), V4L2_EXPOSURE_MANUAL);
    EXPECT_EQ(value(V4L2_CID_EXPOSURE_ABSOLUTE), 300);
    EXPECT_TRUE(errors.empty());
}

// The camera marks the exposure inactive while an automatic mode governs it:
// its widgets are shown disabled and follow every change of the mode, the
// user's, a reset's and the saved one's.
TEST_F(CameraControls, ExposureInactiveUnderAnAutomaticModeIsShownDisabled)
{
    // Checks that the up-down and its edit agree before returning the state of one, so each use
    // below covers both widgets.
    const auto exposureEnabled = [&] {
        EXPECT_EQ(cam->ExposureUD->isEnabled(), cam->ExposureLE->isEnabled());
        return cam->ExposureUD->isEnabled();
    };
    connectCamera();
    dispatch();
    ASSERT_EQ(value(V4L2_CID_EXPOSURE_AUTO), V4L2_EXPOSURE_APERTURE_PRIORITY);
    EXPECT_FALSE(exposureEnabled());
    EXPECT_EQ(cam->ExposureUD->position(), 250);  // read all the same
    EXPECT_TRUE(cam->GammaUD->isEnabled());

    // A picked mode shows its effect at once, while the reset by double click below needs
    // dispatch, because its new reading is posted.
    pick(cam->EposureAutoCB, V4L2_EXPOSURE_MANUAL);
    EXPECT_TRUE(exposureEnabled());
    pick(cam->EposureAutoCB, V4L2_EXPOSURE_APERTURE_PRIORITY);
    EXPECT_FALSE(exposureEnabled());
    pick(cam->EposureAutoCB, V4L2_EXPOSURE_MANUAL);
    doubleClick(cam->ExposureAutoLB);  // back to the camera's default mode
    dispatch();
    EXPECT_FALSE(exposureEnabled());

    // A saved manual mode frees it, and the window shows so.
    camExposureAuto = V4L2_EXPOSURE_MANUAL;
    camExposure = 400;
    sendMessage(cam, CameraRequest::ApplySavedControls);
    // 400 can arrive only because the saved manual mode is written before it in the same pass.
    EXPECT_EQ(value(V4L2_CID_EXPOSURE_ABSOLUTE), 400);
    EXPECT_TRUE(exposureEnabled());
    EXPECT_TRUE(errors.empty());

    // Disconnected, nothing is offered; a camera without the control leaves
    // its saved value unsent.
    connect();
    EXPECT_FALSE(exposureEnabled());
    sendMessage(cam, CameraRequest::ApplySavedControls);
    EXPECT_TRUE(errors.empty());
}

// The wheel over a list or up-down changes a camera value only when the
// control has the focus; otherwise it is left to the window, which scrolls.
TEST_F(CameraControls, WheelChangesAControlOnlyWithTheFocus)
{
    connectCamera();
    pick(cam->EposureAutoCB, V4L2_EXPOSURE_MANUAL);
    cam->show();
    // A widget has the focus only while its window is active, so without this the hasFocus
    // assertion below would fail.
    QApplication::setActiveWindow(cam);
    struct Case {
        const char* what;
        QWidget* control;
        std::uint32_t id;
    };
    const Case cases[] = {
        {"up-down", cam->BrightnessUD, V4L2_CID_BRIGHTNESS},
        {"list", cam->PlFeCB, V4L2_CID_POWER_LINE_FREQUENCY},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Parks the focus on a third widget, so each case starts with the control unfocused, even
        // after the previous one took it.
        cam->DevCB->setFocus();
        const std::int32_t before = value(c.id);
        // An angle of -120 is one notch of a common wheel, turned towards the user.
        QWheelEvent away(QPointF(5, 5), c.control->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, -120),
                         Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(c.control, &away);
        EXPECT_FALSE(away.isAccepted());  // left to the parents
        EXPECT_EQ(value(c.id), before);
        // The wheel must not bring the focus with it, or the next notch would change the value.
        EXPECT_FALSE(c.control->hasFocus());

        c.control->setFocus();
        ASSERT_TRUE(c.control->hasFocus());
        QWheelEvent taken(QPointF(5, 5), c.control->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, -120),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(c.control, &taken);
        EXPECT_NE(value(c.id), before);
    }
    for (QWidget* w : cam->findChildren<QWidget*>()) {
        if (qobject_cast<QComboBox*>(w) || qobject_cast<QAbstractSpinBox*>(w)) {
            // Qt gives lists and spin boxes WheelFocus by default, which lets the wheel take the
            // focus. StrongFocus leaves only clicking and tabbing, and the loop also covers boxes
            // the cases above do not try.
            EXPECT_EQ(w->focusPolicy(), Qt::StrongFocus) << w->objectName().toStdString();
        }
    }
}

// Newer UVC cameras offer automatic (3), for which the list has no entry.
TEST_F(CameraControls, PowerLineFrequencyWithoutAnEntryShowsNone)
{
    camera = addCamera(0, "Webcam");
    {
        // A separate capture object puts the camera into automatic before the program starts, so
        // the window meets the value 3 at its first reading. Its scope ends before the window
        // opens the same node.
        TVideo4L2Capture setter;
        setter.setDevice(nodePath(0));
        setter.OpenDevice();
        setter.SetFeature(V4L2_CID_POWER_LINE_FREQUENCY, V4L2_CID_POWER_LINE_FREQUENCY_AUTO);
    }
    start();
    connect();
    ASSERT_TRUE(CameraConnected());
    EXPECT_TRUE(cam->PlFeCB->isEnabled());
    EXPECT_EQ(cam->PlFeCB->currentIndex(), -1);
    EXPECT_TRUE(cam->PlFeCB->currentText().isEmpty());
    // Showing no entry must not write anything back: the camera keeps its automatic setting until
    // the user picks one.
    EXPECT_EQ(value(V4L2_CID_POWER_LINE_FREQUENCY), V4L2_CID_POWER_LINE_FREQUENCY_AUTO);
    EXPECT_TRUE(errors.empty());

    pick(cam->PlFeCB, 2);
    EXPECT_EQ(value(V4L2_CID_POWER_LINE_FREQUENCY), 2);
    EXPECT_EQ(camPowerLineFrequency, 2);
    EXPECT_EQ(cam->PlFeCB->currentText(), "60 Hz");
}

TEST_F(CameraControls, ConnectionWritesTheSavedValuesAfterReading)
{
    camera = addCamera(0, "Webcam");
    start();
    camSharpness = 10;
    camBacklight = controlNotSet;
    // Called directly because the fixture's connect also runs the posted messages, which would
    // hide the state between reading and writing.
    cam->connectmnClick();
    ASSERT_TRUE(CameraConnected());
    EXPECT_EQ(value(V4L2_CID_SHARPNESS), 128);  // code 15 is still queued
    dispatch();
    EXPECT_EQ(value(V4L2_CID_SHARPNESS), 10);
    // Its variable is not set, so the camera's default of 1 survives the pass that changed the
    // sharpness.
    EXPECT_EQ(value(V4L2_CID_BACKLIGHT_COMPENSATION), 1);
}

TEST_F(CameraControls, NothingIsWrittenWithoutACamera)
{
    addCamera(0, "Webcam");
    start();
    camBrightness = 50;
    sendMessage(cam, CameraRequest::ApplySavedControls);
    sendMessage(cam, CameraRequest::ReadControls);
    // Calls the handler directly, since the disabled up-down would not bring a user here.
    cam->BrightnessUDClick();
    EXPECT_FALSE(cam->BrightnessUD->isEnabled());
    // Looks the camera up by its path because this test never fills the fixture's camera pointer,
    // which value would dereference.
    EXPECT_EQ(SimulatedCameraRegistry::find(nodePath(0))->controlValue(V4L2_CID_BRIGHTNESS), 128);
    EXPECT_TRUE(errors.empty());
}

// --------------------------------------------------------- the up-down --

TEST(UpDown, PositionsAreSixteenBitUnlessWide)
{
    TUpDown narrow;
    narrow.setLimits(-100000, 100000);
    EXPECT_EQ(narrow.minimum(), -32768);
    EXPECT_EQ(narrow.maximum(), 32767);
    narrow.edit()->setText(QStringLiteral("50000"));
    EXPECT_EQ(narrow.position(), 32767);

    TUpDown wide;
    // Comes before the limits, which on a narrow up-down are cut to -32768 and 32767.
    wide.setWide(true);
    wide.setLimits(-100000, 100000);
    EXPECT_EQ(wide.maximum(), 100000);
    wide.setPosition(70000);
    EXPECT_EQ(wide.position(), 70000);
    EXPECT_EQ(wide.edit()->text(), "70000");
}

TEST(UpDown, TypedTextCountsOnlyAsAWholeNumber)
{
    TUpDown ud;
    ud.setLimits(0, 255);
    ud.setPosition(10);
    for (const char* text : {"abc", "", "12.5", "1e3"}) {
        // Text that is no whole number is dropped as a whole: 12.5 does not become 12 and 1e3 does
        // not become 1000, and the edit shows the last good number again.
        ud.edit()->setText(QString::fromLatin1(text));
        EXPECT_EQ(ud.position(), 10) << text;
        EXPECT_EQ(ud.edit()->text(), "10") << text;
    }
    ud.edit()->setText(QStringLiteral(" 1,2 "));
    // Blanks and the comma are skipped as grouping, so the text reads as 12.
    EXPECT_EQ(ud.position(), 12);
    ud.edit()->setText(QStringLiteral("-7"));
    // -7 is a whole number, so it is accepted and clamped to the minimum; a rejected text would
    // have left 12.
    EXPECT_EQ(ud.position(), 0);
}

TEST(UpDown, ArrowPressTakesTheTypedNumberFirst)
{
    TUpDown ud;
    ud.setLimits(0, 100);
    int clicks = 0;
    QObject::connect(&ud, &TUpDown::clicked, [&] { ++clicks; });
    ud.edit()->setText(QStringLiteral("40"));
    ud.stepBy(1);
    // Typed 40 plus one step. Stepping from the old position would have given 1.
    EXPECT_EQ(ud.position(), 41);
    ud.setPosition(100);
    ud.stepBy(1);  // at the limit the press still counts
    EXPECT_EQ(ud.position(), 100);
    // Two presses, two signals: setting the position from code in between does not count as a
    // click.
    EXPECT_EQ(clicks, 2);
}

}  // namespace
}  // namespace varno
