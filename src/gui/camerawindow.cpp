#include "gui/camerawindow.h"

#include "capture/simulatedcamera.h"
#include "capture/video4l2capture.h"
#include "capture/virtualcamera.h"
#include "core/configuration.h"
#include "core/devicelisting.h"
#include "core/framepipeline.h"
#include "core/sharedstate.h"
#include "core/wavelength.h"
#include "core/windowmessages.h"
#include "gui/calibrationwindow.h"
#include "gui/livevideowindow.h"
#include "gui/mainwindow.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QStatusBar>
#include <QTimer>

#include <linux/videodev2.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

namespace varno {

Tkmokno* kmokno = nullptr;

namespace {

const QString errorCaption = QStringLiteral("VARNO Error");
const QString connectCaption = QStringLiteral("Co&nnect selected device!");
const QString connectCameraCaption = QStringLiteral("Connect camera!");

constexpr int statusBarHeight = 19;
constexpr int pairLabelWidth = 118;
constexpr int stripLabelWidth = 72;
constexpr int upDownWidth = 96;
constexpr int upDownHeight = 26;

QString controlLabel(std::uint32_t id)
{
    switch (id) {
    case V4L2_CID_BRIGHTNESS: return QStringLiteral("Brightness: ");
    case V4L2_CID_CONTRAST: return QStringLiteral("Contrast: ");
    case V4L2_CID_SATURATION: return QStringLiteral("Saturation: ");
    case V4L2_CID_HUE: return QStringLiteral("Hue: ");
    case V4L2_CID_AUTO_WHITE_BALANCE: return QStringLiteral("White Balance: ");
    case V4L2_CID_GAMMA: return QStringLiteral("Gamma: ");
    case V4L2_CID_AUTOGAIN: return QStringLiteral("AutoGain: ");
    case V4L2_CID_GAIN: return QStringLiteral("Gain: ");
    case V4L2_CID_HFLIP: return QStringLiteral("Horizontal Flip: ");
    case V4L2_CID_POWER_LINE_FREQUENCY: return QStringLiteral("Power Line Frequency: ");
    case V4L2_CID_WHITE_BALANCE_TEMPERATURE: return QStringLiteral("White Temperature: ");
    case V4L2_CID_SHARPNESS: return QStringLiteral("Sharpness: ");
    case V4L2_CID_BACKLIGHT_COMPENSATION: return QStringLiteral("Backlight: ");
    case V4L2_CID_EXPOSURE_AUTO: return QStringLiteral("Automatic Exposure: ");
    case V4L2_CID_EXPOSURE_ABSOLUTE: return QStringLiteral("Exposure: ");
    case V4L2_CID_EXPOSURE_AUTO_PRIORITY: return QStringLiteral("Exposure Priority: ");
    default: return {};
    }
}

std::uint32_t tagId(const QObject* control) { return static_cast<std::uint32_t>(tagOf(control)); }

}  // namespace

// ------------------------------------------------------------------ life --

Tkmokno::Tkmokno(QWidget* parent) : QMainWindow(parent, Qt::Window)
{
    setWindowTitle(QStringLiteral(" Camera settings "));
    showError = [this](const QString& caption, const QString& text) {
        QMessageBox box(QMessageBox::Critical, caption, text, QMessageBox::Ok, this);
        box.exec();
    };
    endProcess = [] {
        ::kill(::getpid(), SIGKILL);
        std::_Exit(3);
    };

    buildMenus();
    buildControls();
    setWindowWidth(designWidth);

    Timer1 = new QTimer(this);
    Timer1->setInterval(100);
    connect(Timer1, &QTimer::timeout, this, &Tkmokno::Timer1Timer);

    devinfom->clear();
    cameraWnd = this;
    videoWidth = 1280;
    videoHeight = 720;
    lowNm = nmminud->position();
    highNm = nmmaxud->position();
    lastFrameTick = tickCount();
    Timer1->start();
    postMessage(this, CameraRequest::StartUp);
}

Tkmokno::~Tkmokno()
{
    destroying_ = true;
    if (cameraWnd == this)
        cameraWnd = nullptr;
    Timer1->stop();
    if (MVid1 != nullptr) {
        MVid1->setOnFrame({});
        releaseCapture();
    }
    if (!virtualCameraPath_.isEmpty())
        SimulatedCameraRegistry::remove(virtualCameraPath_);
    if (kmokno == this)
        kmokno = nullptr;
}

bool CameraConnected() { return kmokno != nullptr && kmokno->MVid1 != nullptr; }

QSize liveVideoSize() { return kmokno != nullptr ? kmokno->frameSize() : QSize(videoWidth, videoHeight); }

QSize Tkmokno::frameSize() const
{
    if (MVid1 != nullptr && MVid1->Handle() >= 0 && MVid1->Width() > 0 && MVid1->Height() > 0)
        return QSize(MVid1->Width(), MVid1->Height());
    return QSize(videoWidth, videoHeight);
}

void Tkmokno::setWindowWidth(int width)
{
    setFixedSize(width, menuBar()->sizeHint().height() + clientHeight);
}

void Tkmokno::showEvent(QShowEvent* e)
{
    QMainWindow::showEvent(e);
    if (e->spontaneous())
        return;
    striptypecb->setCurrentIndex(stripType);
    if (!placed_) {
        placed_ = true;
        if (auto* main = qobject_cast<QWidget*>(mainWnd.data()))
            move(main->geometry().center() - QPoint(width() / 2, height() / 2));
    }
}

void Tkmokno::closeEvent(QCloseEvent* e)
{
    DevInfoGB->hide();
    setWindowWidth(designWidth);
    QMainWindow::closeEvent(e);
}

// -------------------------------------------------------------- controls --

void Tkmokno::buildMenus()
{
    kameramenuhl = new QMenuBar(this);
    setMenuBar(kameramenuhl);

    cameramenu = kameramenuhl->addMenu(QStringLiteral("&Camera"));
    connectmn = cameramenu->addAction(connectCaption);
    connect(connectmn, &QAction::triggered, this, &Tkmokno::connectmnClick);
    getdeviceinfomn = cameramenu->addAction(QStringLiteral("&Get device info!"));
    connect(getdeviceinfomn, &QAction::triggered, this, &Tkmokno::getdeviceinfomnClick);
    getcamcontrlmn = cameramenu->addAction(QStringLiteral("Get ca&mera controls!"));
    connect(getcamcontrlmn, &QAction::triggered, this, &Tkmokno::getcamcontrlmnClick);
    CalibMN = cameramenu->addAction(QStringLiteral("Cali&bration..."));
    connect(CalibMN, &QAction::triggered, this, &Tkmokno::CalibMNClick);
    livevideowindmn = cameramenu->addAction(QStringLiteral("Preview &Live video"));
    livevideowindmn->setCheckable(true);
    connect(livevideowindmn, &QAction::triggered, this, &Tkmokno::livevideowindmnClick);
    UseLibV4lmn = cameramenu->addAction(QStringLiteral("Use  Libr&ary V4L"));
    UseLibV4lmn->setCheckable(true);
    UseLibV4lmn->setChecked(true);
    UseLibV4lmn->setVisible(false);

    programmenu = kameramenuhl->addMenu(QStringLiteral("P&rogram"));
    autoconnectmn = programmenu->addAction(QStringLiteral("&Connect Camera automatically on Program start"));
    autoconnectmn->setCheckable(true);
    refreshdevicesmn = programmenu->addAction(QStringLiteral("&Refresh devices!"));
    connect(refreshdevicesmn, &QAction::triggered, this, &Tkmokno::refreshdevicesmnClick);
    MenuItem7 = programmenu->addAction(QStringLiteral("List all V4&L devices!"));
    connect(MenuItem7, &QAction::triggered, this, &Tkmokno::MenuItem7Click);
    allownoresmn = programmenu->addAction(QStringLiteral("Allow devices without resolution"));
    allownoresmn->setCheckable(true);
    programmenu->addSeparator();
    savecurconfig = programmenu->addAction(QStringLiteral("Save current settings!"));
    connect(savecurconfig, &QAction::triggered, this, &Tkmokno::savecurconfigClick);
    savesetasmn = programmenu->addAction(QStringLiteral("Sa&ve current settings as..."));
    connect(savesetasmn, &QAction::triggered, this, &Tkmokno::savesetasmnClick);
    saveConfigmn = programmenu->addAction(QStringLiteral("&Save current settings as default!"));
    connect(saveConfigmn, &QAction::triggered, this, &Tkmokno::saveConfigmnClick);
    cursetmn = programmenu->addAction(QString());
    cursetmn->setEnabled(false);
    setControlHint(cursetmn, QStringLiteral(" current configuration file "));
}

void Tkmokno::buildControls()
{
    auto* client = new QWidget(this);
    setCentralWidget(client);

    StatusBar = statusBar();
    StatusBar->setSizeGripEnabled(false);
    StatusBar->setFixedHeight(statusBarHeight);

    DevCB = new QComboBox(client);
    DevCB->setEditable(false);
    DevCB->setGeometry(32, 44, 344, 29);
    connect(DevCB, &QComboBox::activated, this, [this] { DevCBSelect(); });

    ResolCB = new QComboBox(client);
    ResolCB->setEditable(false);
    ResolCB->setGeometry(400, 44, 186, 29);
    // The list opens wide enough for whole lines.
    ResolCB->view()->setMinimumWidth(240);
    connect(ResolCB, &QComboBox::activated, this, [this] { ResolCBSelect(); });

    VideoInfoL = new QLabel(QStringLiteral("Video Info"), client);
    VideoInfoL->move(34, 88);
    VideoInfoL->resize(600, VideoInfoL->sizeHint().height());

    buildStripControls(client);
    buildCameraControls(client);

    DevInfoGB = new QGroupBox(QStringLiteral(" Camera Info "), client);
    DevInfoGB->setGeometry(664, 24, 448, 592);
    DevInfoGB->hide();
    devinfom = new QPlainTextEdit(DevInfoGB);
    devinfom->setReadOnly(true);
    devinfom->setFrameStyle(QFrame::NoFrame);
    devinfom->setLineWrapMode(QPlainTextEdit::NoWrap);
    devinfom->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    devinfom->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    devinfom->setGeometry(16, 16, 414, 539);
}

TUpDown* Tkmokno::addPair(QWidget* box, const QString& caption, int x, int y, QLineEdit** edit, int labelWidth)
{
    auto* group = static_cast<QGroupBox*>(box);
    auto* label = new QLabel(caption, group);
    placeInGroup(label, group, x, y + 4);
    label->resize(labelWidth - 4, label->sizeHint().height());
    auto* ud = new TUpDown(group);
    placeInGroup(ud, group, x + labelWidth, y);
    ud->resize(upDownWidth, upDownHeight);
    label->setBuddy(ud);
    *edit = ud->edit();
    return ud;
}

void Tkmokno::buildStripControls(QWidget* client)
{
    stripgb = new QGroupBox(QStringLiteral("Camera &Strip position"), client);
    stripgb->setGeometry(24, 120, 424, 176);

    const auto position = [this](const QString& caption, int x, int y, int lo, int hi, int pos,
                                 QLineEdit** edit) {
        TUpDown* ud = addPair(stripgb, caption, x, y, edit, stripLabelWidth);
        ud->setLimits(lo, hi);
        ud->setPosition(pos);
        return ud;
    };
    // Start positions are those of a first start, which has no configuration
    // file: every strip key takes its default.
    const int right = 208;
    topud = position(QStringLiteral("Top"), 8, 8, 2, 2000, 236, &toped);
    leftud = position(QStringLiteral("Left"), right, 8, 0, 2000, 219, &lefted);
    heightud = position(QStringLiteral("Height"), 8, 42, 1, 100, 5, &bottomed);
    setControlHint(heightud, QStringLiteral(" Height in pixels (max. 50 for Strip) "));
    widthud = position(QStringLiteral("Width"), right, 42, 1, 2000, 717, &righted);
    levcutUD = position(QStringLiteral("Level cut"), 8, 110, -1, 255, 0, &levcutle);

    auto* typeLabel = new QLabel(QStringLiteral("Type"), stripgb);
    placeInGroup(typeLabel, stripgb, 8, 80);
    striptypecb = new QComboBox(stripgb);
    striptypecb->addItems({QStringLiteral("Strip"), QStringLiteral("Line Up"), QStringLiteral("Line Down")});
    striptypecb->setCurrentIndex(0);
    placeInGroup(striptypecb, stripgb, 8 + stripLabelWidth, 76);
    striptypecb->resize(upDownWidth, upDownHeight);

    FlipStripCB = new QCheckBox(QStringLiteral("&Flip"), stripgb);
    placeInGroup(FlipStripCB, stripgb, right + stripLabelWidth, 80);
    setControlHint(FlipStripCB, QStringLiteral(" Flip Spectrum Horizontally "));
    AutoLevelSubCB = new QCheckBox(QStringLiteral("&Substract noise"), stripgb);
    placeInGroup(AutoLevelSubCB, stripgb, right + stripLabelWidth, 114);
    setControlHint(AutoLevelSubCB, QStringLiteral(" Automatically detect and substract noise floor "));

    nmgb = new QGroupBox(QStringLiteral("Spectru&m nm"), client);
    nmgb->setGeometry(456, 120, 176, 176);
    const auto nm = [this](const QString& caption, int y, int lo, int hi, int pos, QLineEdit** edit) {
        auto* label = new QLabel(caption, nmgb);
        placeInGroup(label, nmgb, 8, y + 4);
        auto* ud = new TUpDown(nmgb);
        placeInGroup(ud, nmgb, 56, y);
        ud->resize(upDownWidth, upDownHeight);
        ud->setLimits(lo, hi);
        ud->setPosition(pos);
        label->setBuddy(ud);
        *edit = ud->edit();
        return ud;
    };
    nmminud = nm(QStringLiteral("Min"), 8, 2, 5000, 401, &nmminle);
    nmmaxud = nm(QStringLiteral("Max"), 42, 3, 5002, 851, &nmmaxle);
    pxnmlab = new QLabel(QStringLiteral("px/nm"), nmgb);
    placeInGroup(pxnmlab, nmgb, 8, 84);
    pxnmlab->resize(150, pxnmlab->sizeHint().height());

    connect(topud, &TUpDown::clicked, this, &Tkmokno::topudClick);
    connect(leftud, &TUpDown::clicked, this, &Tkmokno::leftudClick);
    connect(widthud, &TUpDown::clicked, this, &Tkmokno::widthudClick);
    connect(heightud, &TUpDown::clicked, this, &Tkmokno::heightudClick);
    connect(nmminud, &TUpDown::clicked, this, &Tkmokno::nmminudClick);
    connect(nmmaxud, &TUpDown::clicked, this, &Tkmokno::nmmaxudClick);
    connect(nmminud, &TUpDown::enterPressed, this, &Tkmokno::nmminleKeyPress);
    connect(nmmaxud, &TUpDown::enterPressed, this, &Tkmokno::nmmaxleKeyPress);
    connect(levcutUD, &TUpDown::clicked, this, &Tkmokno::levcutUDClick);
    connect(striptypecb, &QComboBox::activated, this, [this] { striptypecbChange(); });
    connect(FlipStripCB, &QCheckBox::toggled, this, [this] { FlipStripCBChange(); });
    connect(AutoLevelSubCB, &QCheckBox::toggled, this, [this] { AutoLevelSubCBChange(); });
}

void Tkmokno::buildCameraControls(QWidget* client)
{
    imagegb = new QGroupBox(QStringLiteral(" &Image settings "), client);
    imagegb->setGeometry(24, 304, 608, 312);

    const auto pair = [this](TUpDown*& ud, QLineEdit*& edit, const QString& caption, int x, int y,
                             void (Tkmokno::*click)(), void (Tkmokno::*reset)()) {
        ud = addPair(imagegb, caption, x, y, &edit, pairLabelWidth);
        ud->setWide(true);
        connect(ud, &TUpDown::clicked, this, click);
        connect(ud, &TUpDown::enterPressed, this, click);
        connect(ud, &TUpDown::editDoubleClicked, this, reset);
    };
    const int a = 8, b = 300;
    pair(BrightnessUD, BrightnessLE, QStringLiteral(" &Brightness"), a, 8, &Tkmokno::BrightnessUDClick,
         &Tkmokno::BrightnessLEDblClick);
    pair(ContrastUD, ContrastLE, QStringLiteral("&Contrast"), a, 42, &Tkmokno::ContrastUDClick,
         &Tkmokno::ContrastLEDblClick);
    pair(SaturationUD, SaturationLE, QStringLiteral("&Saturation"), a, 76, &Tkmokno::SaturationUDClick,
         &Tkmokno::SaturationLEDblClick);
    pair(HueUD, HueLE, QStringLiteral("&Hue"), a, 110, &Tkmokno::HueUDClick, &Tkmokno::HueLEDblClick);
    pair(GammaUD, GammaLE, QStringLiteral("&Gamma"), a, 144, &Tkmokno::GammaUDClick, &Tkmokno::GammaLEDblClick);
    pair(SharpnessUD, SharpnessLE, QStringLiteral("S&harpness"), a, 178, &Tkmokno::SharpnessUDClick,
         &Tkmokno::SharpnessLEDblClick);
    pair(backlightUD, BackLightLE, QStringLiteral("Bac&klight"), a, 212, &Tkmokno::backlightUDClick,
         &Tkmokno::BackLightLEDblClick);
    pair(ExposureUD, ExposureLE, QStringLiteral(" &Exposure"), b, 42, &Tkmokno::ExposureUDClick,
         &Tkmokno::ExposureLEDblClick);
    pair(GainUD, GainLE, QStringLiteral(" Gai&n"), b, 144, &Tkmokno::GainUDClick, &Tkmokno::GainLEDblClick);
    pair(WhiteTempUD, WhiteTempLE, QStringLiteral("White &Temperature"), b, 212, &Tkmokno::WhiteTempUDClick,
         &Tkmokno::WhiteTempLEDblClick);

    const auto check = [this](const QString& caption, int x, int y, void (Tkmokno::*change)()) {
        auto* box = new QCheckBox(caption, imagegb);
        placeInGroup(box, imagegb, x, y);
        connect(box, &QCheckBox::toggled, this, change);
        return box;
    };
    FlipHorixontalCB = check(QStringLiteral("Horiz. &Flip"), a, 250, &Tkmokno::FlipHorixontalCBChange);
    AutoExpPriCB = check(QStringLiteral("Exposure Prio."), b, 80, &Tkmokno::AutoExpPriCBChange);
    AutoGainCB = check(QStringLiteral("A&uto Gain"), b, 114, &Tkmokno::AutoGainCBChange);
    AutoWhiteCB = check(QStringLiteral("Auto &White"), b, 182, &Tkmokno::AutoWhiteCBChange);

    const auto list = [this](TLabel*& label, QComboBox*& box, const QString& caption, const QStringList& entries,
                             int x, int y, void (Tkmokno::*pick)(), void (Tkmokno::*reset)()) {
        label = new TLabel(caption, imagegb);
        placeInGroup(label, imagegb, x, y + 4);
        box = new QComboBox(imagegb);
        box->addItems(entries);
        placeInGroup(box, imagegb, x + pairLabelWidth, y);
        box->resize(164, upDownHeight);
        connect(box, &QComboBox::activated, this, pick);
        connect(label, &TLabel::doubleClicked, this, reset);
    };
    list(ExposureAutoLB, EposureAutoCB, QStringLiteral("Auto. Exposure"),
         {QStringLiteral("Automatic"), QStringLiteral("Manual"), QStringLiteral("Shutter Priority"),
          QStringLiteral("Aperture Priority")},
         b, 8, &Tkmokno::EposureAutoCBChange, &Tkmokno::ExposureAutoLBDblClick);
    list(PlFeLB, PlFeCB, QStringLiteral("Power Line Freq."),
         {QStringLiteral("Disabled"), QStringLiteral("50 Hz"), QStringLiteral("60 Hz")}, b, 246,
         &Tkmokno::PlFeCBChange, &Tkmokno::PlFeLBDblClick);

    for (TUpDown* ud : {BrightnessUD, ContrastUD, SaturationUD, HueUD, GammaUD, GainUD, WhiteTempUD, SharpnessUD,
                        backlightUD, ExposureUD})
        ud->setPosition(0);
    disableCameraControls();
}

void Tkmokno::disableCameraControls()
{
    for (TUpDown* ud : {BrightnessUD, ContrastUD, SaturationUD, HueUD, GammaUD, GainUD, WhiteTempUD, SharpnessUD,
                        backlightUD, ExposureUD}) {
        ud->setEnabled(false);
        ud->edit()->setEnabled(false);
    }
    for (QWidget* w : std::initializer_list<QWidget*>{AutoWhiteCB, AutoGainCB, FlipHorixontalCB, AutoExpPriCB, PlFeCB,
                                                      EposureAutoCB, PlFeLB, ExposureAutoLB})
        w->setEnabled(false);
}

// ---------------------------------------------------------------- status --

QString Tkmokno::statusText() const { return StatusBar->currentMessage(); }

void Tkmokno::setStatusText(const QString& text, bool repaintNow)
{
    StatusBar->showMessage(text);
    if (repaintNow)
        StatusBar->repaint();
}

QString Tkmokno::devicePath() const { return DevCB->toolTip(); }

StripPositions Tkmokno::stripPositions()
{
    StripPositions p;
    p.top = topud->position();
    p.left = leftud->position();
    p.width = widthud->position();
    p.height = heightud->position();
    return p;
}

void Tkmokno::reportError(const QString& text)
{
    if (showError)
        showError(QCoreApplication::applicationName(), text);
}

template <typename F>
void Tkmokno::reportingErrors(F&& f)
{
    try {
        f();
    } catch (const VideoCaptureError& e) {
        reportError(e.message());
    } catch (const std::exception& e) {
        reportError(QString::fromLocal8Bit(e.what()));
    }
}

namespace {

void mainStatus(const QString& text)
{
    if (hlokno != nullptr)
        hlokno->setStatusText(text, true);
}

QString cameraName() { return hlokno != nullptr ? hlokno->camnamemn->text() : QString(); }

}  // namespace

// -------------------------------------------------------------- messages --

bool Tkmokno::event(QEvent* e)
{
    if (CameraRequest request; matchRequest(e, request)) {
        if (destroying_)
            return true;
        switch (request) {
        case CameraRequest::StartUp:
            startUp();
            break;
        case CameraRequest::ListDevicesAndLoad:
            ListDevices(false);
            break;
        case CameraRequest::ApplyStripSettings:
            ApplyStripSettings();
            break;
        case CameraRequest::DisconnectIfConnected:
            if (MVid1 != nullptr)
                connectmnClick();
            break;
        case CameraRequest::ConnectOrDisconnect:
            connectmnClick();
            break;
        case CameraRequest::ReleaseCapture:
            releaseCapture();
            break;
        case CameraRequest::LiveWindowClosed:
            livevideowindmn->setChecked(false);
            break;
        case CameraRequest::ToggleLiveWindow:
            livevideowindmn->setChecked(!livevideowindmn->isChecked());
            livevideowindmnClick();
            break;
        case CameraRequest::ReadControls:
            getcamcontrlmnClick();
            break;
        case CameraRequest::ApplySavedControls:
            ApplySavedControls();
            break;
        }
        return true;
    }
    return QMainWindow::event(e);
}

void Tkmokno::startUp()
{
    postMessage(this, CameraRequest::ListDevicesAndLoad);
    QCoreApplication::processEvents();
    if (kamLivef != nullptr) {
        kamLivef->picture().fill(QColor(0, 0, 128));
        kamLivef->MVidImg->update();
    }
    if (hlokno != nullptr) {
        hlokno->stripImage().fill(QColor(3, 3, 3));
        hlokno->historyImage().fill(QColor(3, 3, 3));
        hlokno->stripIMG->update();
        hlokno->fallIMG->update();
    }
    postMessage(this, CameraRequest::ApplyStripSettings);
    QCoreApplication::processEvents();
}

// --------------------------------------------------------------- devices --

void Tkmokno::ListDevices(bool withInfoPanel)
{
    if (hlokno != nullptr) {
        hlokno->connectcammn->setEnabled(false);
        hlokno->camnamemn->setText(QStringLiteral("unknown"));
    }
    DeviceNames names = readDeviceNames();

    if (virtualCameraRequested) {
        // The simulated camera takes the first number no real device has.
        int free = -1;
        for (int n = 0; n < maxVideoDevices && free < 0; ++n)
            if (names[static_cast<std::size_t>(n)].isEmpty() && !deviceEntryExists(n))
                free = n;
        const QString path = free >= 0 ? deviceNodePath(free) : QString();
        if (path != virtualCameraPath_) {
            // An open connection to the old path keeps working until it ends.
            if (!virtualCameraPath_.isEmpty())
                SimulatedCameraRegistry::remove(virtualCameraPath_);
            if (!path.isEmpty())
                addVirtualCamera(path);
            virtualCameraPath_ = path;
        }
        if (free >= 0)
            names[static_cast<std::size_t>(free)] = virtualCameraName();
    }

    DevCB->clear();
    if (withInfoPanel) {
        DevInfoGB->show();
        setWindowWidth(infoWidth);
        devinfom->appendPlainText(QStringLiteral("-v4l-devices-"));
    }
    for (int n = 0; n < maxVideoDevices; ++n) {
        const QString& name = names[static_cast<std::size_t>(n)];
        if (name.isEmpty())
            continue;
        const QString entry = QString::number(n) + QLatin1Char(' ') + name;
        if (withInfoPanel)
            devinfom->appendPlainText(entry);
        if (allownoresmn->isChecked()) {
            DevCB->addItem(entry);
            continue;
        }
        QString text = CheckResolutions(deviceNodePath(n));
        if (!text.isEmpty())
            DevCB->addItem(entry);
        if (withInfoPanel) {
            // A device without a usable size shows an empty line under its name.
            if (text.endsWith(QLatin1Char('\n')))
                text.chop(1);
            devinfom->appendPlainText(text);
        }
    }
    if (withInfoPanel)
        devinfom->appendPlainText(QStringLiteral("_v4l_devices_____"));
    DevCB->setCurrentIndex(DevCB->count() > 0 ? 0 : -1);
    DevCBSelect();

    cursetmn->setText(currentConfigFile);
    loadConfiguration(currentConfigFile);
    AutoLevelSubCB->setChecked(subtractNoise);
    levcutUD->setPosition(static_cast<std::int16_t>(levelCut));
    striptypecb->setCurrentIndex(stripType);
    FlipStripCB->setChecked(flipStrip);
}

QString Tkmokno::CheckResolutions(const QString& path)
{
    setStatusText(QStringLiteral("Checking ") + path + QStringLiteral(" resolution"), true);
    QString result;
    try {
        auto probe = std::make_unique<TVideo4L2Capture>(this);
        probe->setUseLibV4l(UseLibV4lmn->isChecked());
        probe->setDevice(path);
        probe->OpenDevice();
        result = probe->GetDeviceInfo(4);
        probe->CloseDevice();
        probe.reset();
        ResolCB->setCurrentIndex(ResolCB->count() > 0 ? 0 : -1);
        ResolCBSelect();
        if (hlokno != nullptr)
            hlokno->connectcammn->setEnabled(true);
    } catch (const std::exception&) {
        result.clear();
        setStatusText(QStringLiteral("Error: ") + path + QStringLiteral(" get resolution failed."), true);
    }
    return result;
}

void Tkmokno::DevCBSelect()
{
    const QString path = devicePathOfEntry(DevCB->currentText());
    setControlHint(DevCB, path);
    if (DevCB->count() == 0) {
        if (hlokno != nullptr) {
            hlokno->camnamemn->setText(QStringLiteral("No camera found!"));
            // A probe that found no usable format may have enabled it.
            hlokno->connectcammn->setEnabled(false);
        }
        return;
    }
    if (hlokno != nullptr)
        hlokno->camnamemn->setText(DevCB->currentText());
    const QStringList lines = CheckResolutions(path).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ResolCB->clear();
    ResolCB->addItems(lines);
    if (ResolCB->count() > 0)
        ResolCB->setCurrentIndex(0);
    ResolCBSelect();
    if (hlokno != nullptr)
        hlokno->connectcammn->setEnabled(true);
}

void Tkmokno::ResolCBSelect()
{
    const QSize size = resolutionOfLine(ResolCB->currentText());
    videoWidth = size.width();
    videoHeight = size.height();
}

void Tkmokno::refreshdevicesmnClick() { ListDevices(false); }

void Tkmokno::MenuItem7Click() { ListDevices(true); }

void Tkmokno::CalibMNClick()
{
    if (calokno == nullptr)
        return;
    calokno->show();
    calokno->raise();
}

void Tkmokno::getdeviceinfomnClick()
{
    auto info = std::make_unique<TVideo4L2Capture>(this);
    bool ready = false;
    // A missing conversion library is reported and ends the command; the
    // panel stays as it is.
    reportingErrors([&] {
        info->setUseLibV4l(UseLibV4lmn->isChecked());
        ready = true;
    });
    if (!ready)
        return;
    const QString path = devicePath();
    try {
        info->setDevice(path);
        info->OpenDevice();
        infoSeparator = QStringLiteral("\t");
        const QChar lf(QLatin1Char('\n'));
        devinfom->setPlainText(QStringLiteral("Device: ") + path + lf + lf + info->GetDeviceInfo(6) + lf
                               + info->GetDeviceInfo(4) + lf + info->GetDeviceInfo(2) + lf
                               + info->GetDeviceInfo(1));
        info->CloseDevice();
    } catch (const std::exception&) {
        // The panel keeps what it showed.
    }
    info.reset();
    DevInfoGB->show();
    setWindowWidth(infoWidth);
}

// ------------------------------------------------------------ connection --

void Tkmokno::connectmnClick()
{
    if (releasing_ > 0) {
        // A capture component is still stopping (its frames are being
        // drained); the command runs once it is gone.
        connectDeferred_ = true;
        return;
    }
    noDataTicks = 0;
    if (MVid1 != nullptr)
        disconnectDevice();
    else
        connectDevice();
}

void Tkmokno::releaseCapture()
{
    if (MVid1 == nullptr)
        return;
    // Cleared first: while the capture stops, the event queue keeps running
    // and every handler must already see the window disconnected.
    std::unique_ptr<TVideo4L2Capture> old(MVid1);
    MVid1 = nullptr;
    ++releasing_;
    old.reset();
    --releasing_;
    if (releasing_ == 0 && connectDeferred_ && !destroying_) {
        connectDeferred_ = false;
        postMessage(this, CameraRequest::ConnectOrDisconnect);
    }
}

void Tkmokno::disconnectDevice()
{
    if (kamLivef != nullptr)
        kamLivef->close();
    releaseCapture();
    VideoInfoL->setText(QStringLiteral(" Closed ... "));
    VideoInfoL->repaint();
    connectmn->setText(connectCaption);
    if (hlokno != nullptr)
        hlokno->connectcammn->setText(connectCameraCaption);
    mainStatus(QStringLiteral(" Disconnected ... ") + cameraName());
    disableCameraControls();
}

void Tkmokno::connectDevice()
{
    VideoInfoL->setText(QStringLiteral(" Creating..."));
    StatusBar->repaint();
    const QString path = devicePath();
    auto* camera = new TVideo4L2Capture(this);
    try {
        camera->setUseLibV4l(UseLibV4lmn->isChecked());
    } catch (const VideoCaptureError& e) {
        delete camera;
        reportError(e.message());
        return;
    }
    camera->setWidth(videoWidth);
    camera->setHeight(videoHeight);
    camera->setFrameRate(frameRate);
    camera->setPixelFormat(uvcpf_BGR24);
    camera->setDevice(path);
    MVid1 = camera;
    if (kamLivef != nullptr)
        kamLivef->MVidImg->resizePicture(kamLivef->MVidImg->width(), kamLivef->MVidImg->height());
    camera->setOnFrame([this](QObject* sender, const std::uint8_t* frame) { MFraImg(sender, frame); });

    try {
        camera->setActive(true);
    } catch (const std::exception&) {
        showError(errorCaption, QStringLiteral("Error: Can't open: ") + path);
        releaseCapture();
        return;
    }
    if (camera->Handle() < 0) {
        releaseCapture();
        const QString text = QStringLiteral(" Error: Can't open: ") + path;
        VideoInfoL->setText(text);
        mainStatus(text);
        StatusBar->repaint();
        return;
    }
    VideoInfoL->setText(QStringLiteral(" Opened ... ") + camera->Device());
    camera->ListControls();
    const QString disconnect = QStringLiteral("Disco&nnect ") + camera->Device() + QStringLiteral("!");
    connectmn->setText(disconnect);
    if (hlokno != nullptr)
        hlokno->connectcammn->setText(disconnect);
    VideoInfoL->repaint();
    mainStatus(QStringLiteral(" Connected ... ") + cameraName());
    getcamcontrlmnClick();
    mainStatus(QStringLiteral(" Get Controls ... ") + cameraName());
    postMessage(this, CameraRequest::ApplySavedControls);
    // The strip is fitted to the frames of this camera.
    postMessage(this, CameraRequest::ApplyStripSettings);
}

// ---------------------------------------------------------------- frames --

void Tkmokno::MFraImg(QObject* Sender, const std::uint8_t* FramePtr)
{
    auto* camera = qobject_cast<TVideo4L2Capture*>(Sender);
    if (camera == nullptr || FramePtr == nullptr)
        return;
    ++framesHandled;
    FramePipelineIO io;
    if (hlokno != nullptr) {
        io.frozen = hlokno->freezemn->isChecked();
        io.horizontalFilter = hlokno->horfiltermn->isChecked();
        io.peakDetect = hlokno->peakdetectmn->isChecked();
        io.previewStrip = hlokno->previewstripmn->isChecked();
        io.stripPreview = &hlokno->stripImage();
    }
    io.liveVideo = livevideowindmn->isChecked();
    if (kamLivef != nullptr) {
        io.livePicture = &kamLivef->picture();
        io.drawStripMarkers = [this] {
            if (livevideowindmn->isChecked() && kamLivef != nullptr)
                kamLivef->drawStripMarkers(stripType, stripPositions());
        };
    }
    io.setVideoInfo = [this](const QString& text) { VideoInfoL->setText(text); };
    io.setWidthMaximum = [this](int width) {
        // Strips wider than the shared arrays allow are refused here.
        const int maximum = std::clamp(width, widthud->minimum(), maxStripWidth);
        if (widthud->maximum() != maximum)
            widthud->setLimits(widthud->minimum(), maximum);
    };
    processFrame(FramePtr, camera->Width(), camera->Height(), io);
    if (kamLivef != nullptr && io.liveVideo)
        kamLivef->MVidImg->update();
    if (hlokno != nullptr && io.previewStrip)
        hlokno->stripIMG->update();
}

void Tkmokno::Timer1Timer()
{
    if (kamLivef != nullptr)
        kamLivef->showPixelReadOut();

    const std::uint32_t now = tickCount();
    if (MVid1 == nullptr) {
        lastFrameTick = now;
        return;
    }
    const std::uint32_t elapsed = now - lastFrameTick;
    if (elapsed > 3000) {
        const std::int64_t left = (std::int64_t{20400} - static_cast<std::int64_t>(elapsed)) / 100;
        mainStatus(QStringLiteral(" Error: No data from camera. Application will close. ") + QString::number(left));
    }
    if (elapsed <= 20000) {
        noDataTicks = 0;
    } else if (++noDataTicks > 3) {
        if (endProcess)
            endProcess();
    }
}

// ------------------------------------------------------------ live window --

void Tkmokno::livevideowindmnClick()
{
    const bool on = livevideowindmn->isChecked();
    if (on)
        Timer1->start();
    else
        Timer1->stop();
    liveRefreshDue = tickCount() + 1000;
    if (kamLivef == nullptr)
        return;
    if (on)
        kamLivef->resizeToVideo();
    else
        kamLivef->shrinkPicture();
    kamLivef->setVisible(on);
}

// -------------------------------------------------------- strip settings --

void Tkmokno::ApplyStripSettings()
{
    if (livevideowindmn->isChecked() && kamLivef != nullptr) {
        const QImage& live = kamLivef->picture();
        if (widthud->position() + leftud->position() >= live.width())
            widthud->setPosition(1);
        if (heightud->position() + topud->position() >= live.height())
            heightud->setPosition(1);
    }
    // While a camera streams, the strip and its line offsets follow its
    // frames, whose size the driver may have chosen other than asked for.
    const QSize frame = frameSize();
    applyStripGeometry(stripPositions(), frame.width(), frame.height());
    if (stripWidth > 0)
        pxnmlab->setText(pxPerNmText());
    if (hlokno != nullptr) {
        hlokno->setStripImageSize(stripWidth, stripType == 0 ? stripHeight : 4);
        hlokno->setHistoryImageWidth(stripWidth);
    }
    resizeSharedArrays();
    sendMessage(mainWnd.data(), MainRequest::LayoutGraph);
}

void Tkmokno::topudClick() { postMessage(this, CameraRequest::ApplyStripSettings); }
void Tkmokno::leftudClick() { postMessage(this, CameraRequest::ApplyStripSettings); }
void Tkmokno::widthudClick() { postMessage(this, CameraRequest::ApplyStripSettings); }
void Tkmokno::heightudClick() { postMessage(this, CameraRequest::ApplyStripSettings); }

void Tkmokno::nmminudClick()
{
    if (nmminud->position() >= nmmaxud->position())
        nmmaxud->setPosition(nmmaxud->position() + 2);
    lowNm = nmminud->position();
    postMessage(this, CameraRequest::ApplyStripSettings);
}

void Tkmokno::nmmaxudClick()
{
    if (nmminud->position() >= nmmaxud->position())
        nmminud->setPosition(nmminud->position() - 2);
    highNm = nmmaxud->position();
    postMessage(this, CameraRequest::ApplyStripSettings);
}

void Tkmokno::nmminleKeyPress()
{
    lowNm = nmminud->position();
    postMessage(this, CameraRequest::ApplyStripSettings);
}

void Tkmokno::nmmaxleKeyPress()
{
    highNm = nmmaxud->position();
    postMessage(this, CameraRequest::ApplyStripSettings);
}

void Tkmokno::striptypecbChange()
{
    stripType = striptypecb->currentIndex();
    postMessage(this, CameraRequest::ApplyStripSettings);
}

void Tkmokno::levcutUDClick() { levelCut = levcutUD->position(); }

void Tkmokno::FlipStripCBChange() { flipStrip = FlipStripCB->isChecked(); }

void Tkmokno::AutoLevelSubCBChange()
{
    subtractNoise = AutoLevelSubCB->isChecked();
    postMessage(totaliserWnd.data(), TotaliserRequest::FitHeight);
}

// ------------------------------------------------------- camera controls --

void Tkmokno::setCheckedRunningHandler(QCheckBox* box, bool checked)
{
    if (box->isChecked() == checked)
        return;
    {
        const QSignalBlocker quiet(box);
        box->setChecked(checked);
    }
    // The change handler runs as for a click, but its errors belong to the
    // reading of this control.
    if (box == AutoWhiteCB)
        autoWhiteChange();
    else if (box == AutoGainCB)
        autoGainChange();
    else if (box == AutoExpPriCB)
        autoExpPriChange();
    else if (box == FlipHorixontalCB)
        flipHorizontalChange();
}

void Tkmokno::readControl(const v4l2_queryctrl& c)
{
    const std::uint32_t id = c.id;
    const QString label = controlLabel(id);
    if (label.isEmpty())
        return;
    if (id == V4L2_CID_BRIGHTNESS)
        setStatusText(label + QString::number(id));
    if (c.flags & V4L2_CTRL_FLAG_DISABLED)
        return;
    try {
        setStatusText(label + QString::number(id));
        const auto pair = [&](TUpDown* ud, QLineEdit* edit) {
            ud->setEnabled(true);
            edit->setEnabled(true);
            setTag(ud, id);
            ud->setLimits(c.minimum, c.maximum);
            ud->setPosition(MVid1->GetFeature(id));
            setControlHint(ud, QString::number(c.default_value));
            setControlHint(edit, QString::asprintf("%d ... %d", ud->minimum(), ud->maximum()));
            setTag(edit, c.default_value);
        };
        const auto box = [&](QCheckBox* cb) {
            cb->setEnabled(true);
            setTag(cb, id);
            setCheckedRunningHandler(cb, MVid1->GetFeature(id) == 1);
            setControlHint(cb, QString::number(c.default_value));
        };
        const auto list = [&](QComboBox* cb, TLabel* lb) {
            cb->setEnabled(true);
            lb->setEnabled(true);
            setTag(cb, id);
            const int value = MVid1->GetFeature(id);
            // A value without an entry (a mode the list does not name) shows
            // no entry.
            cb->setCurrentIndex(value >= 0 && value < cb->count() ? value : -1);
            setControlHint(cb, QString::number(c.default_value));
            setTag(lb, c.default_value);
        };
        switch (id) {
        case V4L2_CID_BRIGHTNESS: pair(BrightnessUD, BrightnessLE); break;
        case V4L2_CID_CONTRAST: pair(ContrastUD, ContrastLE); break;
        case V4L2_CID_SATURATION: pair(SaturationUD, SaturationLE); break;
        case V4L2_CID_HUE: pair(HueUD, HueLE); break;
        case V4L2_CID_GAMMA: pair(GammaUD, GammaLE); break;
        case V4L2_CID_GAIN: pair(GainUD, GainLE); break;
        case V4L2_CID_WHITE_BALANCE_TEMPERATURE: pair(WhiteTempUD, WhiteTempLE); break;
        case V4L2_CID_SHARPNESS: pair(SharpnessUD, SharpnessLE); break;
        case V4L2_CID_BACKLIGHT_COMPENSATION: pair(backlightUD, BackLightLE); break;
        case V4L2_CID_EXPOSURE_ABSOLUTE: pair(ExposureUD, ExposureLE); break;
        case V4L2_CID_AUTO_WHITE_BALANCE: {
            AutoWhiteCB->setEnabled(true);
            setTag(AutoWhiteCB, id);
            if (MVid1->GetFeature(id) == 1) {
                WhiteTempUD->setEnabled(false);
                WhiteTempLE->setEnabled(false);
                setCheckedRunningHandler(AutoWhiteCB, true);
            } else {
                setCheckedRunningHandler(AutoWhiteCB, false);
            }
            setControlHint(AutoWhiteCB, QString::number(c.default_value));
            break;
        }
        case V4L2_CID_AUTOGAIN: {
            AutoGainCB->setEnabled(true);
            setTag(AutoGainCB, id);
            if (MVid1->GetFeature(id) == 1) {
                setCheckedRunningHandler(AutoGainCB, true);
                GainUD->setEnabled(false);
                GainLE->setEnabled(false);
            } else {
                setCheckedRunningHandler(AutoGainCB, false);
            }
            setControlHint(AutoGainCB, QString::number(c.default_value));
            break;
        }
        case V4L2_CID_HFLIP: box(FlipHorixontalCB); break;
        case V4L2_CID_EXPOSURE_AUTO_PRIORITY: box(AutoExpPriCB); break;
        case V4L2_CID_POWER_LINE_FREQUENCY: list(PlFeCB, PlFeLB); break;
        case V4L2_CID_EXPOSURE_AUTO: list(EposureAutoCB, ExposureAutoLB); break;
        default: break;
        }
    } catch (const std::exception&) {
        showError(errorCaption,
                  QStringLiteral("Error: Can't get controls: ") + devicePath() + QStringLiteral("  ") + QString::number(id));
    }
}

void Tkmokno::getcamcontrlmnClick()
{
    if (MVid1 == nullptr)
        return;
    TVideo4L2Capture* camera = MVid1;
    // A copy: a message box shown for one control runs the event loop, which
    // may disconnect the camera before the next.
    const std::vector<v4l2_queryctrl> controls = camera->Controls();
    for (auto it = controls.rbegin(); it != controls.rend(); ++it) {
        if (MVid1 != camera)
            return;
        readControl(*it);
    }
}

void Tkmokno::ApplySavedControls()
{
    if (MVid1 == nullptr)
        return;
    mainStatus(QStringLiteral(" Set Controls ... ") + cameraName());
    TVideo4L2Capture* camera = MVid1;
    try {
        const auto write = [camera](QWidget* widget, std::int32_t saved) {
            if (widget->isEnabled() && controlValueIsSet(saved))
                camera->SetFeature(tagId(widget), saved);
        };
        write(AutoExpPriCB, camExposurePriority);
        write(EposureAutoCB, camExposureAuto);
        write(ExposureUD, camExposure);
        write(AutoGainCB, camGainAuto);
        write(GainUD, camGain);
        write(BrightnessUD, camBrightness);
        write(ContrastUD, camContrast);
        write(SaturationUD, camSaturation);
        write(HueUD, camHue);
        write(GammaUD, camGamma);
        if (AutoWhiteCB->isEnabled() && controlValueIsSet(camWhiteAuto)) {
            camera->SetFeature(tagId(AutoWhiteCB), camWhiteAuto);
            WhiteTempUD->setEnabled(camWhiteAuto == 0);
        }
        write(WhiteTempUD, camWhiteTemperature);
        write(SharpnessUD, camSharpness);
        write(backlightUD, camBacklight);
        write(PlFeCB, camPowerLineFrequency);
        write(FlipHorixontalCB, camHorizontalFlip);
    } catch (const VideoCaptureError& e) {
        reportError(e.message());
    }
}

void Tkmokno::pairClick(TUpDown* ud, std::int32_t& saved)
{
    if (MVid1 == nullptr)
        return;
    reportingErrors([&] {
        const int position = ud->position();
        MVid1->SetFeature(tagId(ud), position);
        saved = position;
        if (ud == BrightnessUD)
            setStatusText(QStringLiteral("Set to:") + QString::number(position));
    });
}

void Tkmokno::pairDefault(TUpDown* ud, std::int32_t& saved)
{
    if (MVid1 == nullptr)
        return;
    reportingErrors([&] {
        ud->setPosition(static_cast<int>(tagOf(ud->edit())));
        const int position = ud->position();
        MVid1->SetFeature(tagId(ud), position);
        if (ud == BrightnessUD)
            setStatusText(QStringLiteral("Set to:") + QString::number(position));
        // The camera stands at its default; nothing is sent next time.
        saved = controlNotSet;
    });
}

void Tkmokno::BrightnessUDClick() { pairClick(BrightnessUD, camBrightness); }
void Tkmokno::ContrastUDClick() { pairClick(ContrastUD, camContrast); }
void Tkmokno::SaturationUDClick() { pairClick(SaturationUD, camSaturation); }
void Tkmokno::HueUDClick() { pairClick(HueUD, camHue); }
void Tkmokno::GammaUDClick() { pairClick(GammaUD, camGamma); }
void Tkmokno::GainUDClick() { pairClick(GainUD, camGain); }
void Tkmokno::WhiteTempUDClick() { pairClick(WhiteTempUD, camWhiteTemperature); }
void Tkmokno::SharpnessUDClick() { pairClick(SharpnessUD, camSharpness); }
void Tkmokno::backlightUDClick() { pairClick(backlightUD, camBacklight); }

void Tkmokno::BrightnessLEDblClick() { pairDefault(BrightnessUD, camBrightness); }
void Tkmokno::ContrastLEDblClick() { pairDefault(ContrastUD, camContrast); }
void Tkmokno::SaturationLEDblClick() { pairDefault(SaturationUD, camSaturation); }
void Tkmokno::HueLEDblClick() { pairDefault(HueUD, camHue); }
void Tkmokno::GammaLEDblClick() { pairDefault(GammaUD, camGamma); }
void Tkmokno::GainLEDblClick() { pairDefault(GainUD, camGain); }
void Tkmokno::WhiteTempLEDblClick() { pairDefault(WhiteTempUD, camWhiteTemperature); }
void Tkmokno::SharpnessLEDblClick() { pairDefault(SharpnessUD, camSharpness); }
void Tkmokno::BackLightLEDblClick() { pairDefault(backlightUD, camBacklight); }

void Tkmokno::exposureWrite()
{
    const int position = ExposureUD->position();
    const bool written = MVid1->TrySetFeature(tagId(ExposureUD), position);
    camExposure = position;
    // A refusal stays on show; the position is shown only once it is set.
    setStatusText(written ? QString::number(position) : QStringLiteral("Error: Exposure was Not Set!"));
}

void Tkmokno::ExposureUDClick()
{
    if (MVid1 == nullptr)
        return;
    exposureWrite();
}

void Tkmokno::ExposureLEDblClick()
{
    if (MVid1 == nullptr)
        return;
    ExposureUD->setPosition(static_cast<int>(tagOf(ExposureLE)));
    exposureWrite();
    camExposure = controlNotSet;
}

void Tkmokno::autoWhiteChange()
{
    if (MVid1 == nullptr)
        return;
    if (AutoWhiteCB->isChecked()) {
        WhiteTempUD->setEnabled(false);
        WhiteTempLE->setEnabled(false);
        MVid1->SetFeature(tagId(AutoWhiteCB), 1);
        camWhiteAuto = 1;
    } else {
        MVid1->SetFeature(tagId(AutoWhiteCB), 0);
        WhiteTempUD->setEnabled(true);
        WhiteTempLE->setEnabled(true);
        camWhiteAuto = 0;
    }
}

void Tkmokno::autoGainChange()
{
    if (MVid1 == nullptr)
        return;
    if (AutoGainCB->isChecked()) {
        MVid1->SetFeature(tagId(AutoGainCB), 1);
        GainUD->setEnabled(false);
        GainLE->setEnabled(false);
        camGainAuto = 1;
    } else {
        MVid1->SetFeature(tagId(AutoGainCB), 0);
        GainUD->setEnabled(true);
        GainLE->setEnabled(true);
        camGainAuto = 0;
    }
}

void Tkmokno::autoExpPriChange()
{
    if (MVid1 == nullptr)
        return;
    const int value = AutoExpPriCB->isChecked() ? 1 : 0;
    if (!MVid1->TrySetFeature(tagId(AutoExpPriCB), value))
        setStatusText(QStringLiteral("Error: Exposure Priority was Not Set!"));
    camExposurePriority = value;
}

void Tkmokno::flipHorizontalChange()
{
    if (MVid1 == nullptr)
        return;
    const int value = FlipHorixontalCB->isChecked() ? 1 : 0;
    if (!MVid1->TrySetFeature(tagId(FlipHorixontalCB), value))
        setStatusText(QStringLiteral("Error: Horizontal flip was Not Set!"));
    camHorizontalFlip = value;
}

void Tkmokno::AutoWhiteCBChange() { reportingErrors([this] { autoWhiteChange(); }); }
void Tkmokno::AutoGainCBChange() { reportingErrors([this] { autoGainChange(); }); }
void Tkmokno::AutoExpPriCBChange() { autoExpPriChange(); }
void Tkmokno::FlipHorixontalCBChange() { flipHorizontalChange(); }

void Tkmokno::EposureAutoCBChange()
{
    if (MVid1 == nullptr)
        return;
    const int index = EposureAutoCB->currentIndex();
    setStatusText(QString::number(index));
    if (!MVid1->TrySetFeature(tagId(EposureAutoCB), index))
        setStatusText(QStringLiteral("Error: Exposure Automatic was Not Set!"));
    camExposureAuto = index;
}

void Tkmokno::PlFeCBChange()
{
    if (MVid1 == nullptr)
        return;
    const int index = PlFeCB->currentIndex();
    setStatusText(QString::number(index));
    if (!MVid1->TrySetFeature(tagId(PlFeCB), index))
        setStatusText(QStringLiteral("Error: Power Line Frequency was Not Set!"));
    camPowerLineFrequency = index;
}

void Tkmokno::ExposureAutoLBDblClick()
{
    if (MVid1 == nullptr)
        return;
    if (!MVid1->TrySetFeature(tagId(EposureAutoCB), static_cast<std::int32_t>(tagOf(ExposureAutoLB))))
        setStatusText(QStringLiteral("Error: Exposure Automatic was Not Set!"));
    postMessage(this, CameraRequest::ReadControls);
    camExposureAuto = controlNotSet;
}

void Tkmokno::PlFeLBDblClick()
{
    if (MVid1 == nullptr)
        return;
    if (!MVid1->TrySetFeature(tagId(PlFeCB), static_cast<std::int32_t>(tagOf(PlFeLB))))
        setStatusText(QStringLiteral("Error: Power Line Frequency was Not Set!"));
    postMessage(this, CameraRequest::ReadControls);
    camPowerLineFrequency = controlNotSet;
}

// ------------------------------------------------- configuration commands --

void Tkmokno::savecurconfigClick() {}
void Tkmokno::savesetasmnClick() {}
void Tkmokno::saveConfigmnClick() {}

}  // namespace varno
