// The camera settings window: choosing and connecting a camera, the frame
// handler that turns every frame into the spectrum, the strip settings, the
// camera's controls, and the no-data watchdog.
//
// One class, its implementation spread by concern:
//   camerawindow.cpp             life, menus, status texts, requests, start-up
//   camerawindow_devices.cpp     device listing, frame sizes, device information
//   camerawindow_connection.cpp  connecting, the frame handler, the watchdog, live window
//   camerawindow_strip.cpp       strip settings
//   camerawindow_controls.cpp    camera controls, with the table of their widgets
//   camerawindow_values.cpp      "Camera Values": the decoding of the camera's values
#pragma once

#include "capture/cameralisting.h"
#include "core/cameravalues.h"
#include "core/configuration.h"
#include "core/stripgeometry.h"
#include "gui/formcontrols.h"

#include <QMainWindow>

#include <cstdint>
#include <functional>

class QAction;
class QCheckBox;
class QComboBox;
class QFileDialog;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QMenuBar;
class QPlainTextEdit;
class QStatusBar;
class QTimer;
struct v4l2_queryctrl;

namespace varno {

class StatusLine;
class TLinearityCheck;
class TVideo4L2Capture;
// A camera control's widgets, caption and place (camerawindow_controls.cpp).
struct CameraControlForm;

class Tkmokno : public QMainWindow {
    Q_OBJECT
public:
    static constexpr int designWidth = 656;
    static constexpr int infoWidth = 1140;   // with the device information panel
    static constexpr int clientHeight = 661;

    explicit Tkmokno(QWidget* parent = nullptr);
    ~Tkmokno() override;

    // --- the capture component, assigned exactly while a camera is connected ---
    TVideo4L2Capture* MVid1 = nullptr;

    // --- choosing a camera and its frame size, and what it reports ---
    QComboBox* DevCB = nullptr;
    QComboBox* ResolCB = nullptr;
    QLabel* VideoInfoL = nullptr;
    QGroupBox* DevInfoGB = nullptr;
    QPlainTextEdit* devinfom = nullptr;

    // --- this window's status line ---
    QStatusBar* StatusBar = nullptr;

    // --- the 100 ms tick: no-data watchdog and the live window's read-out ---
    QTimer* Timer1 = nullptr;

    // --- menus ---
    QMenuBar* kameramenuhl = nullptr;
    QMenu* cameramenu = nullptr;   // "&Camera"
    QMenu* programmenu = nullptr;  // "P&rogram"
    QAction* connectmn = nullptr;
    QAction* getdeviceinfomn = nullptr;
    QAction* getcamcontrlmn = nullptr;
    QAction* CalibMN = nullptr;
    QAction* livevideowindmn = nullptr;
    QAction* UseLibV4lmn = nullptr;
    QAction* autoconnectmn = nullptr;
    QAction* refreshdevicesmn = nullptr;
    QAction* MenuItem7 = nullptr;
    QAction* allownoresmn = nullptr;
    QAction* savecurconfig = nullptr;
    QAction* savesetasmn = nullptr;
    QAction* saveConfigmn = nullptr;
    QAction* cursetmn = nullptr;

    // --- "Camera &Values": the decoding of the camera's values (camerawindow_values.cpp) ---
    QMenu* cameravaluesmn = nullptr;
    QAction* linearvaluesmn = nullptr;   // "Linear"
    QAction* srgbvaluesmn = nullptr;     // "sRGB"
    QAction* rec709valuesmn = nullptr;   // "Rec. 709"
    QAction* checklinearitymn = nullptr; // "Check &Linearity ..."
    // Made at the first check.
    TLinearityCheck* linearityCheck = nullptr;
    // The instrument the choice belongs to: the connected camera's, else the
    // one chosen in the device list (empty without one).
    QString valuesInstrument() const;
    // The choice for that instrument, in force from the next frame on.
    void chooseCameraValues(CameraDecoding decoding);
    // The check mark on that instrument's decoding.
    void showCameraValues();
    void checklinearitymnClick();

    // --- strip settings: which part of every frame becomes the spectrum ---
    QGroupBox* stripgb = nullptr;
    QGroupBox* nmgb = nullptr;
    TUpDown* topud = nullptr;
    TUpDown* leftud = nullptr;
    TUpDown* heightud = nullptr;
    TUpDown* widthud = nullptr;
    TUpDown* nmminud = nullptr;
    TUpDown* nmmaxud = nullptr;
    TUpDown* levcutUD = nullptr;
    QLineEdit* toped = nullptr;
    QLineEdit* lefted = nullptr;
    QLineEdit* bottomed = nullptr;
    QLineEdit* righted = nullptr;
    QLineEdit* nmminle = nullptr;
    QLineEdit* nmmaxle = nullptr;
    QLineEdit* levcutle = nullptr;
    QComboBox* striptypecb = nullptr;
    QCheckBox* FlipStripCB = nullptr;
    QCheckBox* AutoLevelSubCB = nullptr;
    QLabel* pxnmlab = nullptr;

    // --- camera controls (the table in camerawindow_controls.cpp places them) ---
    QGroupBox* imagegb = nullptr;
    TUpDown* BrightnessUD = nullptr;
    TUpDown* ContrastUD = nullptr;
    TUpDown* SaturationUD = nullptr;
    TUpDown* HueUD = nullptr;
    TUpDown* GammaUD = nullptr;
    TUpDown* GainUD = nullptr;
    TUpDown* WhiteTempUD = nullptr;
    TUpDown* SharpnessUD = nullptr;
    TUpDown* backlightUD = nullptr;
    TUpDown* ExposureUD = nullptr;
    QLineEdit* BrightnessLE = nullptr;
    QLineEdit* ContrastLE = nullptr;
    QLineEdit* SaturationLE = nullptr;
    QLineEdit* HueLE = nullptr;
    QLineEdit* GammaLE = nullptr;
    QLineEdit* GainLE = nullptr;
    QLineEdit* WhiteTempLE = nullptr;
    QLineEdit* SharpnessLE = nullptr;
    QLineEdit* BackLightLE = nullptr;
    QLineEdit* ExposureLE = nullptr;
    QCheckBox* AutoWhiteCB = nullptr;
    QCheckBox* AutoGainCB = nullptr;
    QCheckBox* FlipHorixontalCB = nullptr;
    QCheckBox* AutoExpPriCB = nullptr;
    QComboBox* PlFeCB = nullptr;
    QComboBox* EposureAutoCB = nullptr;
    TLabel* PlFeLB = nullptr;
    TLabel* ExposureAutoLB = nullptr;

    // --- hooks that tests replace ---
    // Shows a message box with an error icon and an OK button. Tests record
    // the texts instead.
    std::function<void(const QString& caption, const QString& text)> showError;
    // Ends the process at once when the camera has delivered no frame for
    // too long. Tests observe it instead of dying.
    std::function<void()> endProcess;

    // Frames handed to MFraImg since the window was created.
    std::uint64_t framesHandled = 0;

    // --- status texts, and what the other windows read from this one ---
    QString statusText() const;
    void setStatusText(const QString& text, bool repaintNow = false);
    // A refusal or failure the user must know: it stands against hints for
    // a while.
    void showImportantStatus(const QString& text);
    StatusLine* statusLine() const { return statusLine_; }
    // The device path chosen in DevCB (its hint).
    QString devicePath() const;
    // The strip up-down positions, typed numbers taken.
    StripPositions stripPositions();
    // The size of the frames: those the connected camera delivers, or the
    // chosen resolution while no camera is connected.
    QSize frameSize() const;

    // --- devices: listing, frame sizes, information ---
    void ListDevices(bool withInfoPanel);
    QString CheckResolutions(const QString& path);
    void DevCBSelect();
    void ResolCBSelect();
    void getdeviceinfomnClick();
    void refreshdevicesmnClick();
    void MenuItem7Click();

    // --- other windows opened from the menu ---
    void CalibMNClick();
    // Also stops the capture thread's making of live pictures at once.
    void livevideowindmnClick();

    // --- connection ---
    void connectmnClick();
    void releaseCapture();

    // --- frames and the watchdog ---
    // Runs on the GUI thread: the capture thread calls it through a blocking
    // queued call and waits, so the frame stays valid until it returns.
    // Swaps in the live picture the capture thread made of this frame, if
    // any, and asks (through the pipeline) for the next one.
    void MFraImg(QObject* Sender, const std::uint8_t* FramePtr);
    // Timer1's tick, on the GUI thread.
    void Timer1Timer();

    // --- strip settings ---
    void ApplyStripSettings();
    // The px/nm read-out for the strip width and the wavelength range as
    // they are now.
    void showPxPerNm();
    // The strip up-down positions as last set, typed text left alone: what
    // every frame reads while the user may be typing.
    StripPositions stripPositionsAsSet() const;
    // The ranges of Left, Top and Width follow a new frame size.
    void fitStripLimits(QSize frame);
    void topudClick();
    void leftudClick();
    void widthudClick();
    void heightudClick();
    void nmminudClick();
    void nmmaxudClick();
    void nmminleKeyPress();
    void nmmaxleKeyPress();
    void striptypecbChange();
    void levcutUDClick();
    void FlipStripCBChange();
    void AutoLevelSubCBChange();

    // --- camera controls: reading, writing, defaults, saved values ---
    void getcamcontrlmnClick();
    void ApplySavedControls();
    // Every camera control widget disabled, as without a camera.
    void disableCameraControls();
    // The handlers of the single controls; the widgets themselves are wired
    // through the table, these stay for callers that name one control.
    void BrightnessUDClick();
    void ContrastUDClick();
    void SaturationUDClick();
    void HueUDClick();
    void GammaUDClick();
    void GainUDClick();
    void WhiteTempUDClick();
    void SharpnessUDClick();
    void backlightUDClick();
    void ExposureUDClick();
    void BrightnessLEDblClick();
    void ContrastLEDblClick();
    void SaturationLEDblClick();
    void HueLEDblClick();
    void GammaLEDblClick();
    void GainLEDblClick();
    void WhiteTempLEDblClick();
    void SharpnessLEDblClick();
    void BackLightLEDblClick();
    void ExposureLEDblClick();
    void AutoWhiteCBChange();
    void AutoGainCBChange();
    void AutoExpPriCBChange();
    void FlipHorixontalCBChange();
    void EposureAutoCBChange();
    void PlFeCBChange();
    void ExposureAutoLBDblClick();
    void PlFeLBDblClick();

    // --- configuration files: the save commands (camerawindow_configuration.cpp) ---
    void savecurconfigClick();
    void savesetasmnClick();
    void saveConfigmnClick();
    // "Sa&ve current settings as...", made on first use; it keeps the folder
    // last saved into only until the next use, which starts in configDir.
    QFileDialog* savesetasDG = nullptr;
    // Runs a prepared save dialog: the chosen file name, empty when cancelled.
    std::function<QString(QFileDialog& dialog)> runSaveDialog = &Tkmokno::execSaveDialog;
    // A question with Yes and No; true means Yes. Tests answer it.
    std::function<bool(const QString& text, bool yesIsDefault)> askQuestion =
        [this](const QString& text, bool yesIsDefault) { return questionBox(text, yesIsDefault); };
    // A warning box with an OK button ("Device: … Not found!").
    std::function<void(const QString& text)> showWarning = [this](const QString& text) { warningBox(text); };
    static QString execSaveDialog(QFileDialog& dialog);
    bool questionBox(const QString& text, bool yesIsDefault);
    void warningBox(const QString& text);

signals:
    // After MFraImg has put a frame through the pipeline (GUI thread).
    void frameHandled();

protected:
    // --- requests from the other windows, showing, closing ---
    bool event(QEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    // --- building the form ---
    void buildControls();
    void buildMenus();
    void buildStripControls(QWidget* client);
    void buildCameraControls(QWidget* client);
    void buildCameraValuesMenu();
    TUpDown* addPair(QWidget* box, const QString& caption, int x, int y, QLineEdit** edit, int labelWidth);
    void setWindowWidth(int width);

    StatusLine* statusLine_ = nullptr;

    // --- errors ---
    // The toolkit's report of an error nothing else handles.
    void reportError(const QString& text);
    // Runs f; what it raises goes to the error report.
    void reportingErrors(const std::function<void()>& f);

    // --- start-up and connection steps ---
    void startUp();
    void connectDevice();
    void disconnectDevice(bool closeLiveWindow = true);
    // The connected camera opened again at the chosen size.
    void reconnect();

    // --- camera controls, table-driven ---
    void readControl(const v4l2_queryctrl& control);
    // Sets a box as the camera reports it; a change runs the box's handler,
    // whose errors belong to the reading.
    void setCheckedRunningHandler(const CameraControlForm& form, bool checked);
    // The user changed the control's widget: write the camera, save the value.
    void controlChanged(const CameraControlForm& form);
    // A double click: the camera goes back to its default, nothing is saved.
    void controlReset(const CameraControlForm& form);
    // The write behind controlChanged; raises what the camera raises.
    void writeControl(const CameraControlForm& form);

    // --- state ---
    int releasing_ = 0;         // nested releases of a capture component in progress
    bool connectDeferred_ = false;
    bool destroying_ = false;
    bool placed_ = false;
    QWidget* client_ = nullptr;  // the controls, in a scroll area on a small screen
    VirtualCameraSet virtualCameras_;  // the simulated cameras this window serves
    QSize stripLimitsFrame_;     // the frame size the strip ranges were fitted to
};

extern Tkmokno* kmokno;

// Whether the camera window holds a capture component.
bool CameraConnected();

// The camera window's frame size (videoWidth × videoHeight without it).
QSize liveVideoSize();

// --- configuration files (camerawindow_configuration.cpp) ---

// Reads fileName into the windows and the shared settings and, with automatic
// connection on, picks the stored camera and asks for its connection. A file
// that cannot be read is reported and changes nothing.
void loadWindowConfiguration(const QString& fileName);

// Writes the windows' settings and the shared ones into fileName, keeping
// whatever else the file holds. A failure is reported; false then.
bool saveConfiguration(const QString& fileName);

// The program's start, before any window exists: the configuration folder
// and file names set up, and loadWindowConfiguration installed as the loader.
void startConfigurationFiles(const ConfigurationRoots& roots = systemConfigurationRoots());

}  // namespace varno
