// The main window's menus and keys: building the menus with their key hints,
// the keyboard the window sees before any control, and the items that reach
// beyond the graph (strip preview, CPU read-out, camera, other windows,
// help).
#include "gui/mainwindow.h"

#include "core/sharedstate.h"
#include "core/windowmessages.h"
#include "gui/calibrationwindow.h"
#include "gui/camerawindow.h"
#include "gui/formcontrols.h"
#include "gui/totaliserwindow.h"
#include "host/hostmonitor.h"
#include "host/versioninfo.h"

#include <QAction>
#include <QActionGroup>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QFileInfo>
#include <QFrame>
#include <QGroupBox>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>
#include <QUrl>
#include <QWheelEvent>

#include <optional>
#include <utility>

namespace varno {

namespace {

// setChecked does not emit triggered, so a handler connected through buildMenus does not run. A
// caller that needs the handler must call it as well.
void toggle(QAction* a) { a->setChecked(!a->isChecked()); }

// Shows a settings window, or brings it forward when it is already open.
void bringForward(QWidget* window)
{
    if (window == nullptr)
        return;
    window->show();
    window->raise();
    window->activateWindow();
}

}  // namespace

// ------------------------------------------------------------------- menus --

void Thlokno::buildMenus()
{
    // Handlers are connected to triggered, which comes from the user's choice or from trigger()
    // but not from setChecked. The starting check marks set below therefore run no handler, and
    // the settings behind them keep the values they already have.
    HlavneMenu = menuBar();
    using Handler = void (Thlokno::*)();
    // An item that runs its handler when chosen.
    const auto item = [this](QMenu* menu, const QString& text, Handler handler = nullptr) {
        // Without a handler the item is either a plain caption, like the camera name, or a check
        // mark that other code reads when it needs it.
        QAction* a = menu->addAction(text);
        if (handler != nullptr)
            connect(a, &QAction::triggered, this, handler);
        return a;
    };
    const auto checkItem = [&item](QMenu* menu, const QString& text, bool on,
                                   Handler handler = nullptr) {
        QAction* a = item(menu, text, handler);
        a->setCheckable(true);
        a->setChecked(on);
        return a;
    };

    // File
    filemn = HlavneMenu->addMenu(QStringLiteral("&File"));
    openspectrummn = item(filemn, QStringLiteral("&Open Spectrum..."), &Thlokno::openspectrummnClick);
    openspectrummn->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
    recentmn = filemn->addMenu(QStringLiteral("Open &Recent"));
    filemn->addSeparator();
    saveimgmn = item(filemn, QStringLiteral("&Save Spectrum as Image "), &Thlokno::saveimgmnClick);
    savetxtmn = item(filemn, QStringLiteral("Save Spectrum as [Tab] separated &TXT"),
                     &Thlokno::savetxtmnClick);
    savecsvmn = item(filemn, QStringLiteral("Save Spectrum as CS&V..."), &Thlokno::savecsvmnClick);
    filemn->addSeparator();
    graphtoclipmn = item(filemn, QStringLiteral("Copy Spectrum to Clipboard as &Image"),
                         &Thlokno::graphtoclipmnClick);
    filemn->addSeparator();
    closemn = item(filemn, QStringLiteral("&Close!"), &Thlokno::closemnClick);

    // Measurement
    measurementmn = HlavneMenu->addMenu(QStringLiteral("&Measurement"));
    measurementmn->addSeparator();
    freezemn = checkItem(measurementmn, QStringLiteral("Freeze!"), false);
    setControlHint(freezemn, QStringLiteral(" Freeze current display "));
    // The item's own handler inverts the check mark, so the toolkit's
    // automatic toggle is taken back first.
    connect(freezemn, &QAction::triggered, this, [this](bool checked) {
        {
            // Example: the display is live and the item unchecked. Choosing it makes Qt check it,
            // so checked is true; this puts it back to false, and freezemnClick then flips it to
            // true and freezes. The blocker keeps the step back from being signalled, and its
            // scope ends before the real change.
            const QSignalBlocker block(freezemn);
            freezemn->setChecked(!checked);
        }
        freezemnClick();
    });
    measurementmn->addSeparator();
    MenuItem12 = item(measurementmn, QStringLiteral("Filtered wave to Reference"),
                      &Thlokno::MenuItem12Click);
    MenuItem8 = item(measurementmn, QStringLiteral("Max wave to Reference"), &Thlokno::MenuItem8Click);
    MenuItem10 = item(measurementmn, QStringLiteral("Mean wave to Reference"),
                      &Thlokno::MenuItem10Click);
    measurementmn->addSeparator();
    cursorGroup = new QActionGroup(this);
    cursorGroup->setExclusive(true);
    MenuItem9 = checkItem(measurementmn, QStringLiteral("Cursor at Filtered wave"), true,
                          &Thlokno::MenuItem9Click);
    MenuItem16 = checkItem(measurementmn, QStringLiteral("Cursor at Max wave"), false,
                           &Thlokno::MenuItem16Click);
    MenuItem17 = checkItem(measurementmn, QStringLiteral("Cursor at Mean wave"), false,
                           &Thlokno::MenuItem17Click);
    for (QAction* a : {MenuItem9, MenuItem16, MenuItem17})
        cursorGroup->addAction(a);
    measurementmn->addSeparator();
    relativemn = checkItem(measurementmn, QStringLiteral("Relative mode"), false,
                           &Thlokno::relativemnClick);
    currtorelative = item(measurementmn, QStringLiteral("Current data to Relative mode!"),
                          &Thlokno::currtorelativeClick);
    MenuItem22 = item(measurementmn, QStringLiteral("Clear data in Relative!"),
                      &Thlokno::MenuItem22Click);
    buildAbsorbanceMenus();

    // View
    viewmn = HlavneMenu->addMenu(QStringLiteral("&View"));
    showreferencemn = checkItem(viewmn, QStringLiteral("Show Reference wave"), false);
    ShowMousePosMN = checkItem(viewmn, QStringLiteral("Show Mouse Position"), true,
                               &Thlokno::ShowMousePosMNClick);
    viewmn->addSeparator();
    showmeanmn = checkItem(viewmn, QStringLiteral("Show Mean wave"), false);
    horfiltermn = checkItem(viewmn, QStringLiteral("Horizontal filter on Mean wave"), false);
    showfilteredmn = checkItem(viewmn, QStringLiteral("Show Filtered wave"), true);
    showmaxmn = checkItem(viewmn, QStringLiteral("Show Maximum of RGB wave"), false);
    viewmn->addSeparator();
    showredmn = checkItem(viewmn, QStringLiteral("Show Red"), false);
    showgreenmn = checkItem(viewmn, QStringLiteral("Show Green"), false);
    showbluemn = checkItem(viewmn, QStringLiteral("Show Blue"), false);
    viewmn->addSeparator();
    // One radio group holds the colourise and the background items; the two
    // settings behind them stay independent.
    viewGroup = new QActionGroup(this);
    // As the group is exclusive, choosing a black background takes the mark off a colourise item
    // although colourizeSlot stays as it was. The mark therefore shows the last choice of either
    // kind and cannot be read as the state of both.
    viewGroup->setExclusive(true);
    colourfiltwmn = checkItem(viewmn, QStringLiteral("Colourize Filtered wave"), false,
                              &Thlokno::colourfiltwmnClick);
    MenuItem29 = checkItem(viewmn, QStringLiteral("Colourize Maximum wave"), false,
                           &Thlokno::MenuItem29Click);
    MenuItem30 = checkItem(viewmn, QStringLiteral("Colourize Mean wave"), false,
                           &Thlokno::MenuItem30Click);
    MenuItem32 = checkItem(viewmn, QStringLiteral("Do not Colourize "), false,
                           &Thlokno::MenuItem32Click);
    viewmn->addSeparator();
    graphlinesmn = checkItem(viewmn, QStringLiteral("Show Vertical Intensity Lines"), true);
    blackgraphmn = checkItem(viewmn, QStringLiteral("Graph Black Background"), false,
                             &Thlokno::blackgraphmnClick);
    defaultgracmn = checkItem(viewmn, QStringLiteral("Graph Default Background"), false,
                              &Thlokno::defaultgracmnClick);
    whitegrafmn = checkItem(viewmn, QStringLiteral("Graph White Background"), false,
                            &Thlokno::whitegrafmnClick);
    for (QAction* a : {colourfiltwmn, MenuItem29, MenuItem30, MenuItem32, blackgraphmn,
                       defaultgracmn, whitegrafmn})
        viewGroup->addAction(a);
    // Checked only after the items have joined the group, which leaves this one as its single
    // mark. whitegrafmnClick does not run here, so graphBackground is not touched.
    whitegrafmn->setChecked(true);
    viewmn->addSeparator();
    peakdetectmn = checkItem(viewmn, QStringLiteral("Detect and show Peaks"), false);
    setControlHint(peakdetectmn, QStringLiteral(" [Q] to show filtered wave for Peak detection "));
    agressivefiltermn = checkItem(viewmn, QStringLiteral("Aggressive Filter"), false,
                                  &Thlokno::agressivefiltermnClick);
    setControlHint(agressivefiltermn, QStringLiteral(" Use more aggressive filtering "));
    DoubleMN = checkItem(viewmn, QStringLiteral("Double size of Spectrum"), false,
                         &Thlokno::DoubleMNClick);
    vertzommn = viewmn->addMenu(QStringLiteral("Vertical zoom"));
    setControlHint(vertzommn->menuAction(), QStringLiteral(" Use 0, 1, 2, 3 for fixed zoom "));
    // Never chosen, only read: setZoom writes the current level into its text.
    vertzlevelmn = item(vertzommn, QStringLiteral("Level"));
    vertzlevelmn->setEnabled(false);
    vzoominmn = item(vertzommn, QStringLiteral("Zoom In (+ 0.1)"), &Thlokno::vzoominmnClick);
    vzoomoutmn = item(vertzommn, QStringLiteral("Zoom Out (- 0.1)"), &Thlokno::vzoomoutmnClick);
    fitymn = item(viewmn, QStringLiteral("Fit &Y to Data"), &Thlokno::fityClick);
    setControlHint(fitymn, QStringLiteral(" Transmittance and absorbance axes fitted to the curves shown;"
                                          " drag across the graph to zoom, double click or Esc for all "));
    showtotal = item(viewmn, QStringLiteral("Show Totaliser"), &Thlokno::showtotalClick);
    viewmn->addSeparator();
    overlaysmn = viewmn->addMenu(QStringLiteral("&Overlays"));
    buildOverlayMenus();

    // Camera
    cameramn = HlavneMenu->addMenu(QStringLiteral("&Camera"));
    connectcammn = item(cameramn, QStringLiteral("Connect Camera!"), &Thlokno::connectcammnClick);
    connectcammn->setEnabled(false);
    // More than a caption: the text and CSV exports pass this item's text on as the camera's name,
    // so a change to the wording here also reaches the exported files.
    camnamemn = item(cameramn, QStringLiteral("Camera Name"));
    camnamemn->setEnabled(false);
    cameramn->addSeparator();
    MenuItem35 = item(cameramn, QStringLiteral("Load &Default configuration!"),
                      &Thlokno::MenuItem35Click);
    MenuItem24 = cameramn->addMenu(QStringLiteral("Saved configurations ..."));
    // Gives the submenu an entry from the start, so that Qt will open it.
    // fillSavedConfigurationsMenu later replaces it with the files found, or with a new
    // placeholder.
    MenuItem28 = item(MenuItem24, QStringLiteral("No saved configurations found!"));
    MenuItem28->setEnabled(false);
    // Opening the submenu itself also reports the folder and the number of files in the status
    // line, which the fill from the Camera menu does not.
    connect(MenuItem24, &QMenu::aboutToShow, this, &Thlokno::MenuItem24Click);
    // Qt does not open a submenu that holds no entries, so its own
    // aboutToShow would never run again once it had been left empty: the
    // entries are made ready whenever the Camera menu opens as well.
    connect(cameramn, &QMenu::aboutToShow, this, &Thlokno::fillSavedConfigurationsMenu);
    cameramn->addSeparator();
    MenuItem4 = item(cameramn, QStringLiteral("Show Camera Settings ..."), &Thlokno::MenuItem4Click);
    MenuItem2 = item(cameramn, QStringLiteral("Show Calibration ..."), &Thlokno::MenuItem2Click);
    showcameralivemn = item(cameramn, QStringLiteral("Show / Hide Camera Live Window"),
                            &Thlokno::showcameralivemnClick);
    cameramn->addSeparator();
    previewstripmn = checkItem(cameramn, QStringLiteral("&Preview Camera Strip"), true,
                               &Thlokno::previewstripmnClick);
    usecalcumn = checkItem(cameramn, QStringLiteral("Use calibration c&urve"), false);
    setControlHint(usecalcumn,
            QStringLiteral(" Use Pixel to nm calibration table and generate calibration curve "));

    // Help, at the right end of the menu bar.
    helpBar = new QMenuBar(HlavneMenu);
    helpmn = helpBar->addMenu(QStringLiteral("&Help"));
    HlavneMenu->setCornerWidget(helpBar, Qt::TopRightCorner);
    aboutmn = item(helpmn, QStringLiteral("&About"), &Thlokno::aboutmnClick);
    MenuItem33 = item(helpmn, QStringLiteral("&Open configuration folder"), &Thlokno::MenuItem33Click);
    MenuItem34 = item(helpmn, QStringLiteral("Open VARNO &web page"), &Thlokno::MenuItem34Click);
    helpmn->addSeparator();
    showcpumn = checkItem(helpmn, QStringLiteral("Show &CPU utilization"), false,
                          &Thlokno::showcpumnClick);
}

void Thlokno::appendKeyHints()
{
    // Qt shows the text after a tab in the menu's shortcut column, but no shortcut is registered
    // by it. The keys work through FormKeyDown and FormKeyPress, so a key changed there must be
    // changed in this table too. The items must exist before this runs.
    const std::pair<QAction*, const char*> hints[] = {
        {freezemn, "\t[Space]"},     {showredmn, "\t[R]"},        {showgreenmn, "\t[G]"},
        {showbluemn, "\t[B]"},       {showreferencemn, "\t[E]"},  {colourfiltwmn, "\t[C]"},
        {DoubleMN, "\t[D]"},         {showmaxmn, "\t[X]"},        {showmeanmn, "\t[M]"},
        {showfilteredmn, "\t[F]"},   {horfiltermn, "\t[H]"},      {whitegrafmn, "\t[W]"},
        {blackgraphmn, "\t[K]"},     {graphlinesmn, "\t[I]"},     {peakdetectmn, "\t[P]"},
        {agressivefiltermn, "\t[A]"}, {vzoominmn, "\t[+]"},       {vzoomoutmn, "\t[-]"},
        {fitymn, "\t[Y]"},
    };
    // Appends to the present text, so a second run would show each hint twice, and a later setText
    // on one of these items would lose its hint.
    for (const auto& [item, hint] : hints)
        item->setText(item->text() + QLatin1String(hint));
}

// ---------------------------------------- keys and mouse the window sees first --

bool Thlokno::eventFilter(QObject* watched, QEvent* e)
{
    // Sees the events of the watched widgets before they do. Returning true ends an event here; a
    // break passes it on to the base class and, in the normal course, to the widget itself.
    switch (e->type()) {
    case QEvent::KeyPress:
        // The freeze button is included because it can hold the keyboard focus, and the window's
        // keys should work then too.
        if (watched == this || watched == Histla) {
            auto* key = static_cast<QKeyEvent*>(e);
            FormKeyDown(key);
            // Arrows and other keys without a character have an empty text, from which no first
            // character may be taken. Such keys are handled by FormKeyDown alone.
            if (!key->text().isEmpty())
                FormKeyPress(key->text().at(0));
            // Space goes on to the toggle button, whose click freezes or
            // unfreezes; every other key ends here.
            return !(watched == Histla && key->key() == Qt::Key_Space);
        }
        break;
    case QEvent::MouseButtonRelease:
        // A left press dragged off the box and released outside does not count as a click. The
        // event is not consumed, so the box still gets its release.
        if (watched == measspgb && static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton
            && measspgb->rect().contains(static_cast<QMouseEvent*>(e)->position().toPoint()))
            measspgbClick();
        break;
    case QEvent::MouseMove:
        // Away from the graph, a frozen display goes back to showing the cursor's text in the
        // status line.
        if ((watched == centralWidget() || watched == client_) && frozen())
            showPassingStatus(cursorText);
        break;
    case QEvent::Wheel:
        if (watched == histbevel) {
            // Only the sign counts: a delta of -120 or of -15 moves one line down the history. A
            // purely sideways movement gives 0 and moves nothing, but it is consumed as well.
            const int dy = static_cast<QWheelEvent*>(e)->angleDelta().y();
            if (dy < 0)
                histbevelMouseWheelDown();
            else if (dy > 0)
                histbevelMouseWheelUp();
            return true;
        }
        break;
    default:
        break;
    }
    return QMainWindow::eventFilter(watched, e);
}

void Thlokno::FormKeyDown(QKeyEvent* e)
{
    // First half of a key press, for keys known by their code; FormKeyPress follows for the same
    // press if the key has a character. Up and Down step the history even while live, though a
    // line is shown only when frozen.
    switch (e->key()) {
    case Qt::Key_Up:
        stepHistoryLine(-1);
        break;
    case Qt::Key_Down:
        stepHistoryLine(1);
        break;
    case Qt::Key_Plus:   // keypad "+", or the "=" key shifted
    case Qt::Key_Equal:
        vzoominmnClick();
        break;
    case Qt::Key_Minus:
    case Qt::Key_Underscore:  // the same key as "-", shifted
        vzoomoutmnClick();
        break;
    case Qt::Key_Escape:
        resetHorizontalZoom();
        break;
    default:
        break;
    }
    // Done after every key, not just Up and Down, so historyLine is in range whatever was pressed.
    historyLine = clampHistoryLine(historyLine);
    // Left and Right move the cursor by one pixel, and only when there is one. The mouse wheel
    // differs: nudgeCursor moves even a hidden cursor.
    if (cursorX > noCursor) {
        if (e->key() == Qt::Key_Left)
            --cursorX;
        if (e->key() == Qt::Key_Right)
            ++cursorX;
        // No new frame redraws a frozen graph, so it is redrawn here. This happens for any key
        // while a cursor is set, not just for the arrows.
        if (frozen())
            RedrawGraph();
    }
}

// Handles keys by their character, in three steps: the fixed zooms, the plain check marks of the
// table, then the letters that need more than a flipped mark. The table and the switch share no
// letter, so one press does not act twice. A new letter belongs in the table only if its item has
// no handler, since toggle() would not run it.
void Thlokno::FormKeyPress(QChar key)
{
    // Letter keys that do nothing but flip the check mark of their item.
    static constexpr std::pair<char16_t, QAction* Thlokno::*> toggles[] = {
        {u'B', &Thlokno::showbluemn},     {u'E', &Thlokno::showreferencemn},
        {u'F', &Thlokno::showfilteredmn}, {u'G', &Thlokno::showgreenmn},
        {u'H', &Thlokno::horfiltermn},    {u'I', &Thlokno::graphlinesmn},
        {u'M', &Thlokno::showmeanmn},     {u'P', &Thlokno::peakdetectmn},
        {u'R', &Thlokno::showredmn},      {u'X', &Thlokno::showmaxmn},
    };
    // Keys without a fixed zoom give no value and leave the zoom alone. setZoom clamps the level
    // and lays the graph out again at once.
    if (const std::optional<double> zoom = fixedZoomForKey(key))
        setZoom(*zoom);
    // Upper and lower case act alike: r and R both flip the red curve.
    const char16_t letter = key.toUpper().unicode();
    for (const auto& [toggleKey, item] : toggles)
        if (toggleKey == letter)
            toggle(this->*item);
    switch (letter) {
    case 'A':
        // trigger() flips the mark and runs the handler, which copies the new state into
        // aggressiveFilter. toggle() would change only the mark.
        agressivefiltermn->trigger();
        break;
    case 'C':
        // Decided by colourizeSlot, not by the check mark, because a background choice may have
        // taken the mark away. With the filtered wave colourised, C switches colouring off; with
        // the maximum or mean wave colourised, it changes to the filtered wave instead.
        if (colourizeSlot == slotFiltered) {
            colourizeSlot = 0;
            MenuItem32->setChecked(true);
        } else {
            // The slot is set by hand, as setChecked does not run the item's handler.
            colourizeSlot = slotFiltered;
            colourfiltwmn->setChecked(true);
        }
        break;
    case 'D':
        // Relative mode disables double size; the key respects that.
        if (DoubleMN->isEnabled()) {
            // The handler is called separately because toggle() does not reach it. It requests a
            // new layout, which reads the mark, so the mark has to change first.
            toggle(DoubleMN);
            DoubleMNClick();
        }
        break;
    case 'K':
        // The order matters: chooseBackground takes the colour only from an item that is checked.
        // Pressing K again leaves the background black rather than switching it off.
        blackgraphmn->setChecked(true);
        blackgraphmnClick();
        break;
    case 'Q':
        // Has no check mark of its own in the menus; the hint of the peak item is where the key is
        // named.
        showPeakWave = !showPeakWave;
        break;
    case 'Y':
        fityClick();
        break;
    case 'W':
        whitegrafmn->setChecked(true);
        whitegrafmnClick();
        break;
    default:
        break;
    }
    // A frozen display gets no frame to show the change, so it is redrawn now. While live, the
    // flipped marks show with the next redraw.
    if (frozen())
        RedrawGraph();
}

// --------------------------------------------------- items beyond the graph --

void Thlokno::previewstripmnClick()
{
    // Blackened before it is hidden, so that the last strip picture does not reappear when the
    // preview is switched on again.
    if (!previewstripmn->isChecked()) {
        stripIMG->picture().fill(QColor(0, 0, 0));
        stripIMG->update();
    }
    // The layout tests whether this group is hidden and gives its room to the rest or takes it
    // back, so the visibility is set before the layout is requested.
    livegb->setVisible(previewstripmn->isChecked());
    postMessage(mainWnd, MainRequest::LayoutGraph);
}

void Thlokno::showcpumnClick()
{
    // The read-out runs only while the item is checked; each tick of the timer writes it into the
    // title of the Help menu.
    if (showcpumn->isChecked()) {
        Timer1->start();
    } else {
        Timer1->stop();
        // Puts the plain title back, since the last reading would otherwise stay in the menu bar.
        helpmn->setTitle(QStringLiteral("&Help"));
    }
}

void Thlokno::Timer1Timer()
{
    const double load = readCpuLoad();
    // A negative index means that there is no sensor. The temperature is then passed as 0.0 with
    // haveSensor false, so that it can be told from a real reading of zero.
    const bool haveSensor = temperatureSensor > -1;
    const double temperature = haveSensor ? readTemperature(temperatureSensor) : 0.0;
    helpmn->setTitle(cpuHelpCaption(load, haveSensor, temperature));
}

// One request serves both directions; the main window does not decide here whether to connect or
// disconnect.
void Thlokno::connectcammnClick() { postMessage(cameraWnd, CameraRequest::ConnectOrDisconnect); }

void Thlokno::showcameralivemnClick() { postMessage(cameraWnd, CameraRequest::ToggleLiveWindow); }

// Does nothing as long as the window has not been created, because bringForward accepts a null
// pointer.
void Thlokno::MenuItem4Click() { bringForward(kmokno); }

void Thlokno::MenuItem2Click() { bringForward(calokno); }

void Thlokno::showtotalClick()
{
    if (ttotalokno != nullptr)
        ttotalokno->show();
    // Showing the totaliser may take the focus, so the main window is activated and raised
    // afterwards. Raising it can cover the totaliser, which is why that one is brought back to the
    // front last.
    activateWindow();
    raise();
    // The keys still go to the main window.
    keepTotaliserInFront();
}

void Thlokno::MenuItem34Click()
{
    QDesktopServices::openUrl(projectPageUrl(QCoreApplication::applicationDirPath()));
}

void Thlokno::aboutmnClick()
{
    QMessageBox box(QMessageBox::NoIcon, QStringLiteral("VARNO"), aboutText(QCoreApplication::applicationDirPath()),
                    QMessageBox::Ok, this);
    // Modal: the call returns only once the box is closed, so the box can live on the stack.
    box.exec();
}

}  // namespace varno
