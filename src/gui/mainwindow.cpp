// The main window's life: construction and the controls, the start-up that
// creates the other windows, the requests other windows send, closing, and
// the totaliser that travels beside the window.
#include "gui/mainwindow.h"

#include "core/sharedstate.h"
#include "core/windowmessages.h"
#include "gui/calibrationwindow.h"
#include "gui/camerawindow.h"
#include "gui/formcontrols.h"
#include "gui/livevideowindow.h"
#include "gui/mainwindow_design.h"
#include "gui/screenplacement.h"
#include "gui/statusline.h"
#include "gui/totaliserwindow.h"
#include "host/hostmonitor.h"

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QFrame>
#include <QGroupBox>
#include <QMenuBar>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QStatusBar>
#include <QTimer>

#include <algorithm>
#include <cstdio>

namespace varno {

using namespace mainwindowdesign;

Thlokno* hlokno = nullptr;

namespace {

const QString cursorHint = QStringLiteral(" click outside chart to disable cursor ");

// A picture control at its design place in a group box, its bitmap as large
// as the control.
TImageView* addImageView(QGroupBox* box, int left, int top, int width, int height,
                         QImage::Format format = QImage::Format_RGB32)
{
    auto* view = new TImageView(box, format);
    placeInGroup(view, box, left, top);
    view->resize(width, height);
    view->resizePicture(width, height);
    return view;
}

}  // namespace

Thlokno::Thlokno(QWidget* parent) : QMainWindow(parent)
{
    setWindowTitle(QStringLiteral("VARNO"));
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                   | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint
                   | Qt::WindowContextHelpButtonHint | Qt::WindowCloseButtonHint);
    buildControls();
    buildMenus();
    const int menuHeight = menuBar()->sizeHint().height();
    client_->resize(designClientWidth, designClientHeight - StstBar->sizeHint().height());
    resize(sizeOnScreen(this, QSize(designClientWidth, designClientHeight + menuHeight)));

    askTerminate = [this] {
        return QMessageBox::question(this, QStringLiteral("VARNO"),
                                     QStringLiteral("Do you want to terminate application?"),
                                     QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
               == QMessageBox::Yes;
    };

    Timer1 = new QTimer(this);
    Timer1->setInterval(1000);
    connect(Timer1, &QTimer::timeout, this, &Thlokno::Timer1Timer);

    // Start values of the window and the graph.
    temperatureSensor = findTemperatureSensor();
    const QByteArray line = (temperatureStartupLine(temperatureSensor) + QLatin1Char('\n')).toUtf8();
    std::fputs(line.constData(), stdout);
    std::fflush(stdout);
    startingUp = true;
    mainWnd = this;
    hlokno = this;
    cursorX = noCursor;
    cursorSlot = slotFiltered;
    graphBaseY = 270;
    graphLeft = 40;
    appendKeyHints();
    graphBackground = QColor(255, 255, 255);

    installEventFilter(this);
}

Thlokno::~Thlokno()
{
    // The other windows live as long as the main window.
    delete ttotalokno;
    ttotalokno = nullptr;
    delete kamLivef;
    kamLivef = nullptr;
    delete kmokno;
    kmokno = nullptr;
    delete calokno;
    calokno = nullptr;
    if (mainWnd == this)
        mainWnd = nullptr;
    if (hlokno == this)
        hlokno = nullptr;
}

// ---------------------------------------------------------------- controls --

void Thlokno::buildControls()
{
    // The controls keep the size the graph layout gives them; a window
    // smaller than that (a small screen, or the user's choice) scrolls them
    // rather than squeezing the graph's pixels.
    auto* client = new QWidget;
    client_ = client;
    client->setMouseTracking(true);
    client->installEventFilter(this);
    setCentralWidget(scrollingClient(client, this));
    // The pointer over the window outside its controls, also where the
    // scroll area shows beside the controls.
    centralWidget()->setMouseTracking(true);
    centralWidget()->installEventFilter(this);

    StstBar = new StatusLine(this);
    StstBar->setSizeGripEnabled(false);

    measspgb = new QGroupBox(QStringLiteral(" Me&asured Spectrum "), client);
    measspgb->setGeometry(groupLeft, measspgbTop, 712, 333);
    measspgb->installEventFilter(this);

    GrafIM = addImageView(measspgb, grafLeft, grafTop, 680, 290);
    GrafIM->setCursor(Qt::CrossCursor);
    connect(GrafIM, &TImageView::released, this, &Thlokno::GrafIMRelease);
    connect(GrafIM, &TImageView::doubleClicked, this, &Thlokno::resetHorizontalZoom);
    connect(GrafIM, &TImageView::mouseMoved, this, &Thlokno::GrafIMMouseMove);
    connect(GrafIM, &TImageView::mouseLeft, this, &Thlokno::GrafIMMouseLeave);
    connect(GrafIM, &TImageView::wheelDown, this, &Thlokno::GrafIMMouseWheelDown);
    connect(GrafIM, &TImageView::wheelUp, this, &Thlokno::GrafIMMouseWheelUp);

    fallgb = new QGroupBox(QStringLiteral(" &History of Camera Strip Mean "), client);
    fallgb->setGeometry(groupLeft, 344, 712, 88);

    fallIMG = addImageView(fallgb, fallImgLeft, fallImgTop, 648, 50);
    setControlHint(fallIMG, QStringLiteral(" when Frozen, Click to select history line "));
    connect(fallIMG, &TImageView::clicked, this, &Thlokno::fallIMGClick);
    connect(fallIMG, &TImageView::wheelDown, this, &Thlokno::fallIMGMouseWheelDown);
    connect(fallIMG, &TImageView::wheelUp, this, &Thlokno::fallIMGMouseWheelUp);

    histbevel = new QFrame(fallgb);
    histbevel->setFrameStyle(QFrame::Box | QFrame::Raised);
    histbevel->setLineWidth(1);
    histbevel->setGeometry(groupOrigin(fallgb).x() + bevelLeft, groupOrigin(fallgb).y() + 13, 655, 3);
    histbevel->hide();
    histbevel->installEventFilter(this);

    Histla = new QPushButton(QStringLiteral("&Live"), fallgb);
    Histla->setCheckable(true);
    placeInGroup(Histla, fallgb, histlaLeft, histlaTop);
    Histla->resize(43, 50);
    setControlHint(Histla, QStringLiteral("History position, Click for Frozen / Live"));
    Histla->setFocusPolicy(Qt::StrongFocus);
    Histla->installEventFilter(this);
    connect(Histla, &QPushButton::clicked, this, &Thlokno::histlaClick);

    livegb = new QGroupBox(QStringLiteral(" Strip of Camera Live Image "), client);
    livegb->setGeometry(groupLeft, 448, 712, 76);

    // The camera's own 24-bit pixels: the frame handler copies the strip's
    // rows in as they lie in the frame.
    stripIMG = addImageView(livegb, stripImgLeft, stripImgTop, 648, 40, QImage::Format_BGR888);

    histbevel->raise();
    Histla->setFocus();
}

// ------------------------------------- check marks, status bar, picture sizes --

bool Thlokno::frozen() const { return freezemn->isChecked(); }

GraphSwitches Thlokno::graphSwitches() const
{
    GraphSwitches s;
    s.mode = graphMode();
    s.relative = relativemn->isChecked();
    s.doubleSize = DoubleMN->isChecked();
    s.peakDetect = peakdetectmn->isChecked();
    s.gridLines = graphlinesmn->isChecked();
    s.whiteGraph = whitegrafmn->isChecked();
    s.showMean = showmeanmn->isChecked();
    s.showReference = showreferencemn->isChecked();
    s.showBlue = showbluemn->isChecked();
    s.showGreen = showgreenmn->isChecked();
    s.showRed = showredmn->isChecked();
    s.showMax = showmaxmn->isChecked();
    s.showFiltered = showfilteredmn->isChecked();
    s.useCalibrationCurve = usecalcumn->isChecked();
    applyGraphView(s);
    return s;
}

QString Thlokno::statusText() const { return StstBar->currentMessage(); }

StatusLine* Thlokno::statusLine() const { return static_cast<StatusLine*>(StstBar); }

void Thlokno::setStatusText(const QString& text, bool repaintNow)
{
    statusLine()->showText(text, StatusWeight::ordinary, repaintNow);
}

void Thlokno::showImportantStatus(const QString& text) { statusLine()->showText(text, StatusWeight::important, true); }

void Thlokno::showPassingStatus(const QString& text) { statusLine()->showText(text, StatusWeight::passing); }

void Thlokno::updateCursorHint()
{
    // The hint tells how to take the cursor away: only while there is one.
    const QString hint = cursorX > noCursor ? cursorHint : QString();
    if (controlHint(measspgb) == hint)
        return;
    const QString old = controlHint(measspgb);
    setControlHint(measspgb, hint);
    if (hint.isEmpty() && statusText() == old)
        showPassingStatus(QString());
}

void Thlokno::setStripImageSize(int width, int height)
{
    stripIMG->resize(std::max(width, 1), std::max(height, 1));
    stripIMG->resizePicture(width, height);
}

void Thlokno::setHistoryImageWidth(int width)
{
    fallIMG->resize(std::max(width, 1), fallIMG->height());
    fallIMG->resizePicture(width, fallIMG->picture().height());
}

// ---------------------------------------------------------------- requests --

bool Thlokno::event(QEvent* e)
{
    if (MainRequest request; matchRequest(e, request)) {
        switch (request) {
        case MainRequest::RedrawGraph:
            RedrawGraph();
            break;
        case MainRequest::LayoutGraph:
            LayoutGraph();
            break;
        case MainRequest::RebuildSavedConfigMenu:
            MenuItem24Click();
            break;
        case MainRequest::LayoutAfterPause:
            waitWithMessages(200);
            postMessage(mainWnd, MainRequest::LayoutGraph);
            break;
        }
        return true;
    }
    return QMainWindow::event(e);
}

// --------------------------------------------------------------- start-up --

void Thlokno::showEvent(QShowEvent* e)
{
    QMainWindow::showEvent(e);
    if (e->spontaneous())
        return;
    {
        QPainter p(&GrafIM->picture());
        p.fillRect(GrafIM->picture().rect(), QColor(0, 0, 0));
    }
    GrafIM->update();
    showGraphHint();
    keepInsideScreen(this);
    postMessage(mainWnd, MainRequest::RebuildSavedConfigMenu);
    vertzlevelmn->setText(zoomLevelCaption(verticalZoom));
    setStatusText(QStringLiteral(" Start •"), true);
    Histla->setFocus();
    if (startingUp)
        QMetaObject::invokeMethod(this, &Thlokno::createOtherWindows, Qt::QueuedConnection);
}

void Thlokno::createOtherWindows()
{
    startingUp = false;
    const auto create = [this]<class Window>(Window*& window, const QString& status) {
        setStatusText(status, true);
        if (window != nullptr)
            return;
        window = new Window;
        // Closing the main window ends the program whatever else is open.
        window->setAttribute(Qt::WA_QuitOnClose, false);
    };
    create(calokno, QStringLiteral(" Calibration ••"));
    create(kmokno, QStringLiteral(" Camera •••"));
    create(kamLivef, QStringLiteral(" Live ••••"));
    create(ttotalokno, QStringLiteral(" Totaliser •••••"));
    // The window's own first move and resize came while starting up, when
    // there was no totaliser to take along yet.
    placeTotaliser();
}

// ------------------------------------------------------------------ close --

void Thlokno::closeEvent(QCloseEvent* e)
{
    if (CameraConnected() && !(askTerminate && askTerminate())) {
        e->ignore();
        return;
    }
    sendMessage(cameraWnd, CameraRequest::ReleaseCapture);
    e->accept();
}

void Thlokno::closemnClick() { QCoreApplication::exit(0); }

// ---------------------------------------------------------------- totaliser --

void Thlokno::resizeEvent(QResizeEvent* e)
{
    QMainWindow::resizeEvent(e);
    placeTotaliser();
}

void Thlokno::moveEvent(QMoveEvent* e)
{
    QMainWindow::moveEvent(e);
    placeTotaliser();
}

void Thlokno::placeTotaliser()
{
    if (startingUp || ttotalokno == nullptr)
        return;
    // Beside the window where the screen has room, else as near as it has,
    // and then in front of the window rather than hidden behind it.
    moveInsideScreen(ttotalokno, QPoint(x() + width() + 10, y()));
    keepTotaliserInFront();
}

void Thlokno::keepTotaliserInFront()
{
    if (ttotalokno != nullptr && ttotalokno->isVisible() && ttotalokno->frameGeometry().intersects(frameGeometry()))
        ttotalokno->raise();
}

}  // namespace varno
