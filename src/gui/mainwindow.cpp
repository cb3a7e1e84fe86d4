#include "gui/mainwindow.h"

#include "core/sharedstate.h"
#include "core/windowmessages.h"
#include "gui/calibrationwindow.h"
#include "gui/camerawindow.h"
#include "gui/historyring.h"
#include "gui/livevideowindow.h"
#include "gui/totaliserwindow.h"
#include "host/hostmonitor.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QFileInfo>
#include <QFrame>
#include <QGroupBox>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>
#include <QUrl>
#include <QWheelEvent>

#include <algorithm>
#include <cstdio>
#include <optional>

namespace varno {

Thlokno* hlokno = nullptr;

namespace {

// Design-time client geometry of the controls inside their group boxes.
constexpr int grafLeft = 12, grafTop = 8;
constexpr int fallImgLeft = 52, fallImgTop = 8;
constexpr int bevelLeft = 50;
constexpr int histlaLeft = 5, histlaTop = 8;
constexpr int stripImgLeft = 52, stripImgTop = 8;
constexpr int groupLeft = 24, measspgbTop = 16;
constexpr int designClientWidth = 760, designClientHeight = 561;

const QString hintIntensityRelative = QStringLiteral(" Intensity -100..100%)");
const QString hintIntensity = QStringLiteral(" Intensity 0..255 (0..100%)");

void toggle(QAction* a) { a->setChecked(!a->isChecked()); }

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
    resize(designClientWidth, designClientHeight + menuHeight);
    anchorClient_ = QSize(designClientWidth, designClientHeight - StstBar->sizeHint().height());
    rememberAnchors();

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
    cursorX = -1;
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
    auto* client = new QWidget(this);
    client->setMouseTracking(true);
    client->installEventFilter(this);
    setCentralWidget(client);

    StstBar = statusBar();
    StstBar->setSizeGripEnabled(false);

    measspgb = new QGroupBox(QStringLiteral(" Me&asured Spectrum "), client);
    measspgb->setGeometry(groupLeft, measspgbTop, 712, 333);
    setControlHint(measspgb, QStringLiteral(" click outside chart to disable cursor "));
    measspgb->installEventFilter(this);

    GrafIM = new TImageView(measspgb);
    placeInGroup(GrafIM, measspgb, grafLeft, grafTop);
    GrafIM->resize(680, 290);
    GrafIM->resizePicture(680, 290);
    GrafIM->setCursor(Qt::CrossCursor);
    connect(GrafIM, &TImageView::clicked, this, &Thlokno::GrafIMClick);
    connect(GrafIM, &TImageView::mouseMoved, this, &Thlokno::GrafIMMouseMove);
    connect(GrafIM, &TImageView::mouseLeft, this, &Thlokno::GrafIMMouseLeave);
    connect(GrafIM, &TImageView::wheelDown, this, &Thlokno::GrafIMMouseWheelDown);
    connect(GrafIM, &TImageView::wheelUp, this, &Thlokno::GrafIMMouseWheelUp);

    fallgb = new QGroupBox(QStringLiteral(" &History of Camera Strip Mean "), client);
    fallgb->setGeometry(groupLeft, 344, 712, 88);

    fallIMG = new TImageView(fallgb);
    placeInGroup(fallIMG, fallgb, fallImgLeft, fallImgTop);
    fallIMG->resize(648, 50);
    fallIMG->resizePicture(648, 50);
    setControlHint(fallIMG, QStringLiteral(" when Freezed, Click to select history line "));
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
    setControlHint(Histla, QStringLiteral("History position, Click to Frozen / Live"));
    Histla->setFocusPolicy(Qt::StrongFocus);
    Histla->installEventFilter(this);
    connect(Histla, &QPushButton::clicked, this, &Thlokno::histlaClick);

    livegb = new QGroupBox(QStringLiteral(" Strip of Camera Live Image "), client);
    livegb->setGeometry(groupLeft, 448, 712, 76);

    stripIMG = new TImageView(livegb);
    placeInGroup(stripIMG, livegb, stripImgLeft, stripImgTop);
    stripIMG->resize(648, 40);
    stripIMG->resizePicture(648, 40);

    histbevel->raise();
    Histla->setFocus();
}

void Thlokno::buildMenus()
{
    HlavneMenu = menuBar();
    auto check = [](QAction* a, bool on) {
        a->setCheckable(true);
        a->setChecked(on);
        return a;
    };

    // File
    filemn = HlavneMenu->addMenu(QStringLiteral("&File"));
    saveimgmn = filemn->addAction(QStringLiteral("&Save Spectrum as Image "));
    savetxtmn = filemn->addAction(QStringLiteral("Save Spectrum as [Tab] separated &TXT"));
    filemn->addSeparator();
    graphtoclipmn = filemn->addAction(QStringLiteral("Copy Spectrum to Clipboard as &Image"));
    filemn->addSeparator();
    closemn = filemn->addAction(QStringLiteral("&Close!"));
    connect(saveimgmn, &QAction::triggered, this, &Thlokno::saveimgmnClick);
    connect(savetxtmn, &QAction::triggered, this, &Thlokno::savetxtmnClick);
    connect(graphtoclipmn, &QAction::triggered, this, &Thlokno::graphtoclipmnClick);
    connect(closemn, &QAction::triggered, this, &Thlokno::closemnClick);

    // Measurement
    measurementmn = HlavneMenu->addMenu(QStringLiteral("&Measurement"));
    measurementmn->addSeparator();
    freezemn = check(measurementmn->addAction(QStringLiteral("Freeze!")), false);
    setControlHint(freezemn, QStringLiteral(" Freeze current display "));
    // The item's own handler inverts the check mark, so the toolkit's
    // automatic toggle is taken back first.
    connect(freezemn, &QAction::triggered, this, [this](bool checked) {
        {
            const QSignalBlocker block(freezemn);
            freezemn->setChecked(!checked);
        }
        freezemnClick();
    });
    measurementmn->addSeparator();
    MenuItem12 = measurementmn->addAction(QStringLiteral("Filtered wave to Reference"));
    MenuItem8 = measurementmn->addAction(QStringLiteral("Max wave to Reference"));
    MenuItem10 = measurementmn->addAction(QStringLiteral("Mean wave to Reference"));
    connect(MenuItem12, &QAction::triggered, this, &Thlokno::MenuItem12Click);
    connect(MenuItem8, &QAction::triggered, this, &Thlokno::MenuItem8Click);
    connect(MenuItem10, &QAction::triggered, this, &Thlokno::MenuItem10Click);
    measurementmn->addSeparator();
    cursorGroup = new QActionGroup(this);
    cursorGroup->setExclusive(true);
    MenuItem9 = check(measurementmn->addAction(QStringLiteral("Cursor at Filtered wave")), true);
    MenuItem16 = check(measurementmn->addAction(QStringLiteral("Cursor at Max wave")), false);
    MenuItem17 = check(measurementmn->addAction(QStringLiteral("Cursor at Mean wave")), false);
    for (QAction* a : {MenuItem9, MenuItem16, MenuItem17})
        cursorGroup->addAction(a);
    connect(MenuItem9, &QAction::triggered, this, &Thlokno::MenuItem9Click);
    connect(MenuItem16, &QAction::triggered, this, &Thlokno::MenuItem16Click);
    connect(MenuItem17, &QAction::triggered, this, &Thlokno::MenuItem17Click);
    measurementmn->addSeparator();
    relativemn = check(measurementmn->addAction(QStringLiteral("Relative mode")), false);
    currtorelative = measurementmn->addAction(QStringLiteral("Current data to Relative mode!"));
    MenuItem22 = measurementmn->addAction(QStringLiteral("Clear data in Relative!"));
    connect(relativemn, &QAction::triggered, this, &Thlokno::relativemnClick);
    connect(currtorelative, &QAction::triggered, this, &Thlokno::currtorelativeClick);
    connect(MenuItem22, &QAction::triggered, this, &Thlokno::MenuItem22Click);

    // View
    viewmn = HlavneMenu->addMenu(QStringLiteral("&View"));
    showreferencemn = check(viewmn->addAction(QStringLiteral("Show Reference wave")), false);
    ShowMousePosMN = check(viewmn->addAction(QStringLiteral("Show Mouse Position")), true);
    connect(ShowMousePosMN, &QAction::triggered, this, &Thlokno::ShowMousePosMNClick);
    viewmn->addSeparator();
    showmeanmn = check(viewmn->addAction(QStringLiteral("Show Mean wave")), false);
    horfiltermn = check(viewmn->addAction(QStringLiteral("Horizontal filter on Mean wave")), false);
    showfilteredmn = check(viewmn->addAction(QStringLiteral("Show Filtered wave")), true);
    showmaxmn = check(viewmn->addAction(QStringLiteral("Show Maximum of RGB wave")), false);
    viewmn->addSeparator();
    showredmn = check(viewmn->addAction(QStringLiteral("Show Red")), false);
    showgreenmn = check(viewmn->addAction(QStringLiteral("Show Green")), false);
    showbluemn = check(viewmn->addAction(QStringLiteral("Show Blue")), false);
    viewmn->addSeparator();
    // One radio group holds the colourise and the background items; the two
    // settings behind them stay independent.
    viewGroup = new QActionGroup(this);
    viewGroup->setExclusive(true);
    colourfiltwmn = check(viewmn->addAction(QStringLiteral("Colourize Filtered wave")), false);
    MenuItem29 = check(viewmn->addAction(QStringLiteral("Colourize Maximum wave")), false);
    MenuItem30 = check(viewmn->addAction(QStringLiteral("Colourize Mean wave")), false);
    MenuItem32 = check(viewmn->addAction(QStringLiteral("Do not Colourize ")), false);
    connect(colourfiltwmn, &QAction::triggered, this, &Thlokno::colourfiltwmnClick);
    connect(MenuItem29, &QAction::triggered, this, &Thlokno::MenuItem29Click);
    connect(MenuItem30, &QAction::triggered, this, &Thlokno::MenuItem30Click);
    connect(MenuItem32, &QAction::triggered, this, &Thlokno::MenuItem32Click);
    viewmn->addSeparator();
    graphlinesmn = check(viewmn->addAction(QStringLiteral("Show Vertical Intesity Lines")), true);
    blackgraphmn = check(viewmn->addAction(QStringLiteral("Graph Black Background")), false);
    defaultgracmn = check(viewmn->addAction(QStringLiteral("Graph Default Background")), false);
    whitegrafmn = check(viewmn->addAction(QStringLiteral("Graph White Background")), false);
    connect(blackgraphmn, &QAction::triggered, this, &Thlokno::blackgraphmnClick);
    connect(defaultgracmn, &QAction::triggered, this, &Thlokno::defaultgracmnClick);
    connect(whitegrafmn, &QAction::triggered, this, &Thlokno::whitegrafmnClick);
    for (QAction* a : {colourfiltwmn, MenuItem29, MenuItem30, MenuItem32, blackgraphmn,
                       defaultgracmn, whitegrafmn})
        viewGroup->addAction(a);
    whitegrafmn->setChecked(true);
    viewmn->addSeparator();
    peakdetectmn = check(viewmn->addAction(QStringLiteral("Detect and show Peaks")), false);
    setControlHint(peakdetectmn, QStringLiteral(" [Q] to show filtered wave for Peak detection "));
    agressivefiltermn = check(viewmn->addAction(QStringLiteral("Agressive Filter")), false);
    setControlHint(agressivefiltermn, QStringLiteral(" Use more agressive filtering "));
    connect(agressivefiltermn, &QAction::triggered, this, &Thlokno::agressivefiltermnClick);
    DoubleMN = check(viewmn->addAction(QStringLiteral("Double size of Spectrum")), false);
    connect(DoubleMN, &QAction::triggered, this, &Thlokno::DoubleMNClick);
    vertzommn = viewmn->addMenu(QStringLiteral("Vertical zoom"));
    setControlHint(vertzommn->menuAction(), QStringLiteral(" Use 0, 1, 2, 3 to fixed zoom "));
    vertzlevelmn = vertzommn->addAction(QStringLiteral("Level"));
    vertzlevelmn->setEnabled(false);
    vzoominmn = vertzommn->addAction(QStringLiteral("Zoom In (+ 0.1)"));
    vzoomoutmn = vertzommn->addAction(QStringLiteral("Zoom Out (- 0.1)"));
    connect(vzoominmn, &QAction::triggered, this, &Thlokno::vzoominmnClick);
    connect(vzoomoutmn, &QAction::triggered, this, &Thlokno::vzoomoutmnClick);
    showtotal = viewmn->addAction(QStringLiteral("Show Totaliser"));
    connect(showtotal, &QAction::triggered, this, &Thlokno::showtotalClick);

    // Camera
    cameramn = HlavneMenu->addMenu(QStringLiteral("&Camera"));
    connectcammn = cameramn->addAction(QStringLiteral("Connect Camera!"));
    connectcammn->setEnabled(false);
    connect(connectcammn, &QAction::triggered, this, &Thlokno::connectcammnClick);
    camnamemn = cameramn->addAction(QStringLiteral("Camera Name"));
    camnamemn->setEnabled(false);
    cameramn->addSeparator();
    MenuItem35 = cameramn->addAction(QStringLiteral("Load &Default configuration!"));
    connect(MenuItem35, &QAction::triggered, this, &Thlokno::MenuItem35Click);
    MenuItem24 = cameramn->addMenu(QStringLiteral("Saved configurations ..."));
    MenuItem28 = MenuItem24->addAction(QStringLiteral("No saved configurations found!"));
    connect(MenuItem24, &QMenu::aboutToShow, this, &Thlokno::MenuItem24Click);
    cameramn->addSeparator();
    MenuItem4 = cameramn->addAction(QStringLiteral("Show Camera Settings ..."));
    MenuItem2 = cameramn->addAction(QStringLiteral("Show Calibration ..."));
    showcameralivemn = cameramn->addAction(QStringLiteral("Show / Hide Camera Live Window"));
    connect(MenuItem4, &QAction::triggered, this, &Thlokno::MenuItem4Click);
    connect(MenuItem2, &QAction::triggered, this, &Thlokno::MenuItem2Click);
    connect(showcameralivemn, &QAction::triggered, this, &Thlokno::showcameralivemnClick);
    cameramn->addSeparator();
    previewstripmn = check(cameramn->addAction(QStringLiteral("&Preview Camera Strip")), true);
    connect(previewstripmn, &QAction::triggered, this, &Thlokno::previewstripmnClick);
    usecalcumn = check(cameramn->addAction(QStringLiteral("Use calibration c&urve")), false);
    setControlHint(usecalcumn,
            QStringLiteral(" Use Pixel to nm calibration table and generate calibration curve "));

    // Help, at the right end of the menu bar.
    helpBar = new QMenuBar(HlavneMenu);
    helpmn = helpBar->addMenu(QStringLiteral("&Help"));
    HlavneMenu->setCornerWidget(helpBar, Qt::TopRightCorner);
    aboutmn = helpmn->addAction(QStringLiteral("&About"));
    MenuItem33 = helpmn->addAction(QStringLiteral("&Open configuration folder"));
    MenuItem34 = helpmn->addAction(QStringLiteral("Open VARNO &web page"));
    helpmn->addSeparator();
    showcpumn = check(helpmn->addAction(QStringLiteral("Show &CPU utilization")), false);
    connect(aboutmn, &QAction::triggered, this, &Thlokno::aboutmnClick);
    connect(MenuItem33, &QAction::triggered, this, &Thlokno::MenuItem33Click);
    connect(MenuItem34, &QAction::triggered, this, &Thlokno::MenuItem34Click);
    connect(showcpumn, &QAction::triggered, this, &Thlokno::showcpumnClick);
}

void Thlokno::appendKeyHints()
{
    const std::pair<QAction*, const char*> hints[] = {
        {freezemn, "\t[Space]"},     {showredmn, "\t[R]"},        {showgreenmn, "\t[G]"},
        {showbluemn, "\t[B]"},       {showreferencemn, "\t[E]"},  {colourfiltwmn, "\t[C]"},
        {DoubleMN, "\t[D]"},         {showmaxmn, "\t[X]"},        {showmeanmn, "\t[M]"},
        {showfilteredmn, "\t[F]"},   {horfiltermn, "\t[H]"},      {whitegrafmn, "\t[W]"},
        {blackgraphmn, "\t[K]"},     {graphlinesmn, "\t[I]"},     {peakdetectmn, "\t[P]"},
        {agressivefiltermn, "\t[A]"}, {vzoominmn, "\t[+]"},       {vzoomoutmn, "\t[-]"},
    };
    for (const auto& [item, hint] : hints)
        item->setText(item->text() + QLatin1String(hint));
}

// ------------------------------------------------------------ simple access --

bool Thlokno::frozen() const { return freezemn->isChecked(); }

GraphSwitches Thlokno::graphSwitches() const
{
    GraphSwitches s;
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
    return s;
}

QString Thlokno::statusText() const { return StstBar->currentMessage(); }

void Thlokno::setStatusText(const QString& text, bool repaintNow)
{
    StstBar->showMessage(text);
    if (repaintNow)
        StstBar->repaint();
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

// ---------------------------------------------------------------- messages --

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

void Thlokno::RedrawGraph()
{
    const GraphTexts texts =
        redrawGraph(GrafIM->picture(), graphCanvas_, graphSwitches(), [this] {
            pushHistory(fallIMG->picture(), frozen());
            fallIMG->update();
        });
    setControlHint(livegb, texts.stripHint);
    if (texts.status)
        setStatusText(*texts.status);
    GrafIM->update();
}

void Thlokno::LayoutGraph()
{
    layingOut_ = true;
    GraphLayoutInput in;
    in.doubleSize = DoubleMN->isChecked();
    in.relative = relativemn->isChecked();
    in.livegbVisible = !livegb->isHidden();
    in.stripWidth = stripWidth;
    in.verticalZoom = verticalZoom;
    in.grafLeft = grafLeft;
    in.measspgbLeft = groupLeft;
    in.measspgbTop = measspgbTop;
    in.fallgbHeight = fallgb->height();
    in.stripImgTop = stripImgTop;
    in.stripImgHeight = stripIMG->height();
    in.statusBarHeight = StstBar->sizeHint().height();
    const GraphLayout l = computeGraphLayout(in);

    verticalZoom = l.verticalZoom;
    graphBaseY = l.graphBaseY;
    // A picture needs at least one pixel each way, whatever zoom was loaded.
    const int gw = std::max(l.grafWidth, 1);
    const int gh = std::max(l.grafHeight, 1);
    placeInGroup(GrafIM, measspgb, grafLeft, grafTop);
    GrafIM->resize(gw, gh);
    GrafIM->resizePicture(gw, gh);
    measspgb->setGeometry(groupLeft, measspgbTop, l.measspgbWidth, l.measspgbHeight);
    fallgb->setGeometry(groupLeft, l.fallgbTop, l.fallgbWidth, fallgb->height());
    livegb->setGeometry(groupLeft, l.livegbTop >= 0 ? l.livegbTop : livegb->y(), l.livegbWidth,
                        l.livegbHeight);
    // The window's height counts the menu bar; the tops above count from
    // below it.
    int menuHeight = HlavneMenu->heightForWidth(l.windowWidth);
    if (menuHeight <= 0)
        menuHeight = HlavneMenu->sizeHint().height();
    resize(l.windowWidth, l.windowHeight);
    anchorClient_ = QSize(l.windowWidth, l.windowHeight - menuHeight - in.statusBarHeight);
    rememberAnchors();
    layingOut_ = false;
    update();
}

void Thlokno::rememberAnchors()
{
    anchorMeasspgb_ = measspgb->geometry();
    anchorGrafIM_ = GrafIM->geometry();
    anchorFallTop_ = fallgb->y();
    anchorLiveTop_ = livegb->y();
}

void Thlokno::applyAnchors()
{
    // The graph's frame and image follow all four sides of the window, the
    // history and the strip preview keep their distance to its bottom.
    if (layingOut_ || anchorClient_.isEmpty())
        return;
    const QSize now = centralWidget()->size();
    const int dx = now.width() - anchorClient_.width();
    const int dy = now.height() - anchorClient_.height();
    measspgb->setGeometry(anchorMeasspgb_.adjusted(0, 0, dx, dy));
    GrafIM->setGeometry(anchorGrafIM_.adjusted(0, 0, dx, dy));
    fallgb->move(fallgb->x(), anchorFallTop_ + dy);
    livegb->move(livegb->x(), anchorLiveTop_ + dy);
}

void Thlokno::MenuItem24Click()
{
    MenuItem24->clear();
    MenuItem28 = nullptr;
    for (int i = 0; i < savedConfigList.size(); ++i) {
        QAction* entry =
            MenuItem24->addAction(QStringLiteral(" ") + QFileInfo(savedConfigList[i]).fileName());
        entry->setData(i);
        connect(entry, &QAction::triggered, this, [this, i] { savedConfigurationClick(i); });
    }
}

// ----------------------------------------------------------------- life --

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
    const auto keepsRunning = [](QWidget* w) {
        // Closing the main window ends the program whatever else is open.
        w->setAttribute(Qt::WA_QuitOnClose, false);
    };
    setStatusText(QStringLiteral(" Calibration ••"), true);
    if (calokno == nullptr) {
        calokno = new Tcalokno;
        keepsRunning(calokno);
    }
    setStatusText(QStringLiteral(" Camera •••"), true);
    if (kmokno == nullptr) {
        kmokno = new Tkmokno;
        keepsRunning(kmokno);
    }
    setStatusText(QStringLiteral(" Live ••••"), true);
    if (kamLivef == nullptr) {
        kamLivef = new TkamLivef;
        keepsRunning(kamLivef);
    }
    setStatusText(QStringLiteral(" Totalizer •••••"), true);
    if (ttotalokno == nullptr) {
        ttotalokno = new Tttotalokno;
        keepsRunning(ttotalokno);
    }
}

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
    ttotalokno->move(x() + width() + 10, y());
}

// ------------------------------------------------------------- keyboard --

bool Thlokno::eventFilter(QObject* watched, QEvent* e)
{
    switch (e->type()) {
    case QEvent::KeyPress:
        if (watched == this || watched == Histla) {
            auto* key = static_cast<QKeyEvent*>(e);
            FormKeyDown(key);
            if (!key->text().isEmpty())
                FormKeyPress(key->text().at(0));
            // Space goes on to the toggle button, whose click freezes or
            // unfreezes; every other key ends here.
            return !(watched == Histla && key->key() == Qt::Key_Space);
        }
        break;
    case QEvent::MouseButtonRelease:
        if (watched == measspgb && static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton
            && measspgb->rect().contains(static_cast<QMouseEvent*>(e)->position().toPoint()))
            measspgbClick();
        break;
    case QEvent::MouseMove:
        if (watched == centralWidget() && frozen())
            setStatusText(cursorText);
        break;
    case QEvent::Wheel:
        if (watched == histbevel) {
            const int dy = static_cast<QWheelEvent*>(e)->angleDelta().y();
            if (dy < 0)
                histbevelMouseWheelDown();
            else if (dy > 0)
                histbevelMouseWheelUp();
            return true;
        }
        break;
    case QEvent::Resize:
        if (watched == centralWidget())
            applyAnchors();
        break;
    default:
        break;
    }
    return QMainWindow::eventFilter(watched, e);
}

void Thlokno::FormKeyDown(QKeyEvent* e)
{
    switch (e->key()) {
    case Qt::Key_Up:
        historyLine = steppedHistoryLine(historyLine, -1);
        selectHistoryLine();
        break;
    case Qt::Key_Down:
        historyLine = steppedHistoryLine(historyLine, 1);
        selectHistoryLine();
        break;
    case Qt::Key_Plus:   // keypad "+", or the "=" key shifted
    case Qt::Key_Equal:
        vzoominmnClick();
        break;
    case Qt::Key_Minus:
    case Qt::Key_Underscore:  // the same key as "-", shifted
        vzoomoutmnClick();
        break;
    default:
        break;
    }
    historyLine = clampHistoryLine(historyLine);
    if (cursorX > noCursor) {
        if (e->key() == Qt::Key_Left)
            --cursorX;
        if (e->key() == Qt::Key_Right)
            ++cursorX;
        if (frozen())
            RedrawGraph();
    }
}

void Thlokno::FormKeyPress(QChar key)
{
    if (const std::optional<double> zoom = fixedZoomForKey(key))
        setZoom(*zoom);
    switch (key.toUpper().unicode()) {
    case 'A':
        agressivefiltermn->trigger();
        break;
    case 'B':
        toggle(showbluemn);
        break;
    case 'C':
        if (colourizeSlot == slotFiltered) {
            colourizeSlot = 0;
            MenuItem32->setChecked(true);
        } else {
            colourizeSlot = slotFiltered;
            colourfiltwmn->setChecked(true);
        }
        break;
    case 'D':
        // Relative mode disables double size; the key respects that.
        if (DoubleMN->isEnabled()) {
            toggle(DoubleMN);
            DoubleMNClick();
        }
        break;
    case 'E':
        toggle(showreferencemn);
        break;
    case 'F':
        toggle(showfilteredmn);
        break;
    case 'G':
        toggle(showgreenmn);
        break;
    case 'H':
        toggle(horfiltermn);
        break;
    case 'I':
        toggle(graphlinesmn);
        break;
    case 'K':
        blackgraphmn->setChecked(true);
        blackgraphmnClick();
        break;
    case 'M':
        toggle(showmeanmn);
        break;
    case 'P':
        toggle(peakdetectmn);
        break;
    case 'Q':
        showPeakWave = !showPeakWave;
        break;
    case 'R':
        toggle(showredmn);
        break;
    case 'W':
        whitegrafmn->setChecked(true);
        whitegrafmnClick();
        break;
    case 'X':
        toggle(showmaxmn);
        break;
    default:
        break;
    }
    if (frozen())
        RedrawGraph();
}

// ------------------------------------------------------ history and freeze --

void Thlokno::selectHistoryLine()
{
    historyLine = clampHistoryLine(historyLine);
    if (!frozen())
        return;
    spectrum = history[historyLine];
    Histla->setText(QString::number(historyLine + 1));
    RedrawGraph();
    histbevel->move(histbevel->x(), fallIMG->y() + historyLine - 1);
}

void Thlokno::freezemnClick()
{
    freezemn->setChecked(!freezemn->isChecked());
    Histla->setChecked(frozen());
    if (frozen()) {
        measspgb->setTitle(QStringLiteral(" Me&asured Spectra - Frozen! "));
        historyLine = 0;
        histbevel->show();
        histbevel->resize(fallIMG->width() + 6, histbevel->height());
        selectHistoryLine();
    } else {
        spectrum = history[0];
        measspgb->setTitle(QStringLiteral(" Me&asured Spectra - live "));
        histbevel->hide();
        Histla->setText(QStringLiteral("&Live"));
    }
}

void Thlokno::histlaClick() { freezemnClick(); }

void Thlokno::fallIMGClick(QPoint pos)
{
    historyLine = pos.y();
    selectHistoryLine();
}

void Thlokno::fallIMGDblClick() {}

void Thlokno::fallIMGMouseWheelDown()
{
    historyLine = steppedHistoryLine(historyLine, 1);
    selectHistoryLine();
}

void Thlokno::fallIMGMouseWheelUp()
{
    historyLine = steppedHistoryLine(historyLine, -1);
    selectHistoryLine();
}

void Thlokno::histbevelMouseWheelDown() { fallIMGMouseWheelDown(); }

void Thlokno::histbevelMouseWheelUp() { fallIMGMouseWheelUp(); }

// --------------------------------------------------------- analysis modes --

void Thlokno::takeReference(int slot)
{
    takeReferenceWave(relativemn->isChecked() ? relativeBase : spectrum, slot);
    showreferencemn->setChecked(true);
}

void Thlokno::MenuItem12Click() { takeReference(slotFiltered); }
void Thlokno::MenuItem8Click() { takeReference(slotMax); }
void Thlokno::MenuItem10Click() { takeReference(slotMean); }

void Thlokno::MenuItem9Click() { cursorSlot = slotFiltered; }
void Thlokno::MenuItem16Click() { cursorSlot = slotMax; }
void Thlokno::MenuItem17Click() { cursorSlot = slotMean; }

void Thlokno::relativemnClick()
{
    if (relativemn->isChecked()) {
        DoubleMN->setChecked(false);
        DoubleMN->setEnabled(false);
    } else {
        DoubleMN->setEnabled(true);
    }
    postMessage(mainWnd, MainRequest::LayoutGraph);
    postMessage(mainWnd, MainRequest::LayoutAfterPause);
}

void Thlokno::currtorelativeClick()
{
    const std::size_t n = std::min(spectrum.size(), relativeBase.size());
    std::copy_n(spectrum.begin(), n, relativeBase.begin());
}

void Thlokno::MenuItem22Click()
{
    for (auto& column : relativeBase)
        column.fill(0.0);
}

void Thlokno::colourfiltwmnClick() { colourizeSlot = slotFiltered; }
void Thlokno::MenuItem29Click() { colourizeSlot = slotMax; }
void Thlokno::MenuItem30Click() { colourizeSlot = slotMean; }
void Thlokno::MenuItem32Click() { colourizeSlot = 0; }

void Thlokno::blackgraphmnClick()
{
    if (blackgraphmn->isChecked())
        graphBackground = QColor(0, 0, 0);
}

void Thlokno::defaultgracmnClick()
{
    if (defaultgracmn->isChecked())
        graphBackground = QApplication::palette().color(QPalette::Button);
}

void Thlokno::whitegrafmnClick()
{
    if (whitegrafmn->isChecked())
        graphBackground = QColor(255, 255, 255);
}

void Thlokno::agressivefiltermnClick() { aggressiveFilter = agressivefiltermn->isChecked(); }

void Thlokno::DoubleMNClick()
{
    postMessage(mainWnd, MainRequest::LayoutGraph);
    postMessage(mainWnd, MainRequest::LayoutAfterPause);
}

void Thlokno::setZoom(double zoom)
{
    verticalZoom = zoom;
    setStatusText(zoomStatusText(verticalZoom));
    vertzlevelmn->setText(zoomLevelCaption(verticalZoom));
    LayoutGraph();
}

void Thlokno::vzoominmnClick() { setZoom(zoomedIn(verticalZoom)); }

void Thlokno::vzoomoutmnClick() { setZoom(zoomedOut(verticalZoom)); }

void Thlokno::ShowMousePosMNClick()
{
    if (!ShowMousePosMN->isChecked()) {
        graphMouseX = -1;
        graphMouseY = -1;
    }
}

void Thlokno::GrafIMClick(QPoint pos)
{
    cursorX = cursorAtClick(pos.x(), graphLeft);
    if (frozen())
        postMessage(mainWnd, MainRequest::RedrawGraph);
}

void Thlokno::GrafIMMouseMove(QPoint pos)
{
    if (ShowMousePosMN->isChecked()) {
        graphMouseX = pos.x();
        graphMouseY = pos.y();
    }
    if (frozen())
        postMessage(mainWnd, MainRequest::RedrawGraph);
    if (pos.x() < graphLeft) {
        const QString& hint = relativemn->isChecked() ? hintIntensityRelative : hintIntensity;
        setControlHint(GrafIM, hint);
        setStatusText(hint);
    } else {
        setControlHint(GrafIM, QString());
    }
}

void Thlokno::GrafIMMouseLeave()
{
    graphMouseX = -1;
    setStatusText(QString());
}

void Thlokno::GrafIMMouseWheelDown()
{
    --cursorX;
    if (frozen())
        RedrawGraph();
}

void Thlokno::GrafIMMouseWheelUp()
{
    ++cursorX;
    if (frozen())
        RedrawGraph();
}

void Thlokno::measspgbClick() { cursorX = noCursor; }

// ----------------------------------------------------------- other items --

void Thlokno::previewstripmnClick()
{
    if (!previewstripmn->isChecked()) {
        stripIMG->picture().fill(QColor(0, 0, 0));
        stripIMG->update();
    }
    livegb->setVisible(previewstripmn->isChecked());
    postMessage(mainWnd, MainRequest::LayoutGraph);
}

void Thlokno::showcpumnClick()
{
    if (showcpumn->isChecked()) {
        Timer1->start();
    } else {
        Timer1->stop();
        helpmn->setTitle(QStringLiteral("&Help"));
    }
}

void Thlokno::Timer1Timer()
{
    const double load = readCpuLoad();
    const bool haveSensor = temperatureSensor > -1;
    const double temperature = haveSensor ? readTemperature(temperatureSensor) : 0.0;
    helpmn->setTitle(cpuHelpCaption(load, haveSensor, temperature));
}

void Thlokno::connectcammnClick() { postMessage(cameraWnd, CameraRequest::ConnectOrDisconnect); }

void Thlokno::showcameralivemnClick() { postMessage(cameraWnd, CameraRequest::ToggleLiveWindow); }

void Thlokno::MenuItem4Click()
{
    if (kmokno == nullptr)
        return;
    kmokno->show();
    kmokno->raise();
    kmokno->activateWindow();
}

void Thlokno::MenuItem2Click()
{
    if (calokno == nullptr)
        return;
    calokno->show();
    calokno->raise();
    calokno->activateWindow();
}

void Thlokno::showtotalClick()
{
    if (ttotalokno != nullptr)
        ttotalokno->show();
    activateWindow();
    raise();
}

void Thlokno::MenuItem34Click() { QDesktopServices::openUrl(QUrl(QString::fromLatin1(projectWebPage))); }

void Thlokno::savedConfigurationClick(int) {}
void Thlokno::saveimgmnClick() {}
void Thlokno::savetxtmnClick() {}
void Thlokno::graphtoclipmnClick() {}
void Thlokno::MenuItem35Click() {}
void Thlokno::MenuItem33Click() {}
void Thlokno::aboutmnClick() {}

}  // namespace varno
