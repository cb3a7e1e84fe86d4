// The camera window's life: building it, its menus, its status line, the
// requests the other windows post to it, and its start-up.
#include "gui/camerawindow.h"

#include "capture/video4l2capture.h"
#include "core/sharedstate.h"
#include "core/windowmessages.h"
#include "gui/calibrationwindow.h"
#include "gui/camerawindow_common.h"
#include "gui/formcontrols.h"
#include "gui/livevideowindow.h"
#include "gui/mainwindow.h"
#include "gui/screenplacement.h"
#include "gui/statusline.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QStatusBar>
#include <QTimer>

#include <signal.h>
#include <unistd.h>

#include <cstdlib>

namespace varno {

using namespace camerawindow;

Tkmokno* kmokno = nullptr;

namespace {
constexpr int statusBarHeight = 19;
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
    if (kmokno == this)
        kmokno = nullptr;
}

void Tkmokno::setWindowWidth(int width)
{
    // The controls keep their designed places; a screen too small for them
    // gets a window as large as it, whose content scrolls under the menu
    // bar (the only way to save the settings).
    client_->setFixedSize(width, clientHeight - statusBarHeight);
    setFixedSize(scrollingSizeOnScreen(this, QSize(width, menuBar()->sizeHint().height() + clientHeight),
                                       scrollBarExtent()));
    if (isVisible())
        keepInsideScreen(this);
}

void Tkmokno::showEvent(QShowEvent* e)
{
    QMainWindow::showEvent(e);
    if (e->spontaneous())
        return;
    striptypecb->setCurrentIndex(stripType);
    setWindowWidth(client_->width());  // the screen may have changed since
    centreOnMainWindowOnce(this, placed_, e);
}

void Tkmokno::closeEvent(QCloseEvent* e)
{
    DevInfoGB->hide();
    setWindowWidth(designWidth);
    QMainWindow::closeEvent(e);
}

// ----------------------------------------------------------------- menus --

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
    UseLibV4lmn = cameramenu->addAction(QStringLiteral("Use Libr&ary V4L"));
    UseLibV4lmn->setCheckable(true);
    UseLibV4lmn->setChecked(true);
    UseLibV4lmn->setVisible(false);
    buildCameraValuesMenu();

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

void Tkmokno::CalibMNClick()
{
    if (calokno == nullptr)
        return;
    calokno->show();
    calokno->raise();
}

// ------------------------------------------------------------------ form --

void Tkmokno::buildControls()
{
    auto* client = new QWidget;
    client_ = client;
    setCentralWidget(scrollingClient(client, this));

    statusLine_ = new StatusLine(this);
    StatusBar = statusLine_;
    StatusBar->setSizeGripEnabled(false);
    StatusBar->setFixedHeight(statusBarHeight);

    // Long camera names and format lines end in "…", whole in the hint.
    DevCB = new TElidingComboBox(client);
    DevCB->setEditable(false);
    DevCB->setGeometry(32, 44, 344, 29);
    connect(DevCB, &QComboBox::activated, this, [this] { DevCBSelect(); });

    ResolCB = new TElidingComboBox(client);
    ResolCB->setEditable(false);
    ResolCB->setGeometry(392, 44, 248, 29);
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

    // The window scrolls on a small screen: the wheel over a list passes by.
    for (QComboBox* list : client->findChildren<QComboBox*>())
        takeWheelOnlyWithFocus(list);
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

// ---------------------------------------------------------------- status --

QString Tkmokno::statusText() const { return StatusBar->currentMessage(); }

void Tkmokno::setStatusText(const QString& text, bool repaintNow)
{
    statusLine_->showText(text, StatusWeight::ordinary, repaintNow);
}

void Tkmokno::showImportantStatus(const QString& text) { statusLine_->showText(text, StatusWeight::important, true); }

void Tkmokno::reportError(const QString& text)
{
    if (showError)
        showError(QCoreApplication::applicationName(), text);
}

void Tkmokno::reportingErrors(const std::function<void()>& f)
{
    try {
        f();
    } catch (const VideoCaptureError& e) {
        reportError(e.message());
    } catch (const std::exception& e) {
        reportError(QString::fromLocal8Bit(e.what()));
    }
}

// -------------------------------------------------------------- requests --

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
            if (MVid1 != nullptr)
                MVid1->livePictures().stop();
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

}  // namespace varno
