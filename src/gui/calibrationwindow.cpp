/*
 * The pixel and wavelength pairs typed into the table are cleaned and turned into the shared
 * calibration curve, which is then drawn as an image the panel shows. Generating, loading and a
 * changed strip width all end in PlotCcurvemnClick, which reads calCurve, calPairCount, calPixels
 * and stripWidth, so these must be set before it is called. It hands the image to the panel and
 * lets fitPlot size the panel and window round it. Pointer moves over the panel come back as a
 * signal and become a read-out in the status bar.
 */
#include "gui/calibrationwindow.h"

#include "core/sharedstate.h"
#include "gui/calibrationplot.h"
#include "gui/formcontrols.h"
#include "gui/screenplacement.h"

#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QShowEvent>
#include <QStatusBar>
#include <QTableWidget>

#include <algorithm>

namespace varno {

Tcalokno* calokno = nullptr;

namespace {

constexpr int designClientWidth = 836;
constexpr int designClientHeight = 517;
constexpr int statusBarHeight = 21;
constexpr int gridTop = 104;
// The grid keeps this distance to the client area's bottom edge.
constexpr int gridBottomGap = designClientHeight - (gridTop + 365);

const QString aborted = QStringLiteral("\n\n Calibration Aborted!");

// A cell that was never filled has no item at all, so a null item reads as empty text.
QString cellText(const QTableWidget* grid, int row, int column)
{
    const QTableWidgetItem* item = grid->item(row, column);
    return item != nullptr ? item->text() : QString();
}

}  // namespace

// ------------------------------------------------------------------ panel --

TCalibrationPanel::TCalibrationPanel(QWidget* parent) : QFrame(parent)
{
    // Without tracking, Qt reports moves only while a button is held, and the read-out has to
    // follow the bare pointer.
    setMouseTracking(true);
    setFrameStyle(QFrame::Panel | QFrame::Raised);
}

void TCalibrationPanel::paintEvent(QPaintEvent* e)
{
    QFrame::paintEvent(e);
    QPainter p(this);
    if (plot_.isNull()) {
        QFont big = font();
        big.setPointSize(16);
        p.setFont(big);
        p.setPen(QColor(128, 128, 128));
        p.drawText(rect(), Qt::AlignCenter, QStringLiteral("Calibration curve"));
        return;
    }
    // At its own size the image is drawn pixel for pixel, without the blur of scaling.
    if (size() == plot_.size()) {
        p.drawImage(0, 0, plot_);
        return;
    }
    // Scaled once per plot and size: a wide plot is millions of pixels.
    if (scaled_.size() != size() || scaledFrom_ != plot_.cacheKey()) {
        // The cache key changes with the image's content, so a new plot of the same size as the
        // old one is scaled afresh too.
        scaled_ = plot_.scaled(size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        scaledFrom_ = plot_.cacheKey();
    }
    p.drawImage(0, 0, scaled_);
}

void TCalibrationPanel::mouseMoveEvent(QMouseEvent* e)
{
    emit mouseMoved(e->position().toPoint());
    QFrame::mouseMoveEvent(e);
}

// ----------------------------------------------------------------- window --

Tcalokno::Tcalokno(QWidget* parent) : QMainWindow(parent, Qt::Tool)
{
    setWindowTitle(QStringLiteral(" Calibration "));
    // The window's own messages all go through this callable. exec() blocks until the box is
    // closed, so code after a call runs only once the user has answered.
    showMessage = [this](QMessageBox::Icon icon, const QString& caption, const QString& text) {
        QMessageBox box(icon, caption, text, QMessageBox::Ok, this);
        box.exec();
    };

    auto* client = new QWidget;
    client_ = client;
    setCentralWidget(scrollingClient(client, this));

    generateBT = new QPushButton(QStringLiteral("Generate"), client);
    generateBT->setGeometry(32, 32, 136, 25);
    setControlHint(generateBT, QStringLiteral("Click to generate calibration curve from entered pairs"));
    connect(generateBT, &QPushButton::clicked, this, &Tcalokno::generateBTClick);

    nmsg = new QTableWidget(3, 2, client);
    nmsg->setGeometry(32, gridTop, 136, 365);
    nmsg->setHorizontalHeaderLabels({QStringLiteral("pixel"), QStringLiteral("nm")});
    nmsg->verticalHeader()->hide();
    nmsg->setColumnWidth(0, 56);
    nmsg->setColumnWidth(1, 65);
    nmsg->setSelectionBehavior(QAbstractItemView::SelectRows);
    nmsg->setSelectionMode(QAbstractItemView::SingleSelection);
    nmsg->setEditTriggers(QAbstractItemView::AllEditTriggers);
    setControlHint(nmsg, QStringLiteral("Enter calibration point pairs: Pixel position and Wavelength at that "
                                        "position, start with smaller numbers, continue increasing "));
    setTableRows({{QStringLiteral("10"), QStringLiteral("400")},
                  {QStringLiteral("24"), QStringLiteral("424")},
                  {QString(), QString()}});
    // The filter sees the grid's key presses before the grid does, which lets eventFilter add a
    // row on Down.
    nmsg->installEventFilter(this);

    curvpan = new TCalibrationPanel(client);
    curvpan->setGeometry(plotPanelLeft, plotPanelTop, 592, 432);
    connect(curvpan, &TCalibrationPanel::mouseMoved, this, &Tcalokno::curvpanMouseMove);

    calstb = new QStatusBar(this);
    calstb->setSizeGripEnabled(false);
    // Must equal the constant that the size calculations add and subtract for the status bar.
    calstb->setFixedHeight(statusBarHeight);
    setStatusBar(calstb);

    buildMenus();
    // Comes last because it measures the menu bar and resizes client_ and nmsg, which must exist
    // by then.
    setClientSize(designClientWidth, designClientHeight);
}

Tcalokno::~Tcalokno()
{
    // The global is cleared only if it points at this window, so destroying another instance
    // leaves it alone.
    if (calokno == this)
        calokno = nullptr;
}

void Tcalokno::buildMenus()
{
    QMenu* file = menuBar()->addMenu(QStringLiteral("File"));
    loadcalmn = file->addAction(QStringLiteral("&Load Calibration"));
    loadcalmn->setVisible(false);
    savecalmn = file->addAction(QStringLiteral("&Save Calibration"));
    savecalmn->setVisible(false);
    file->addSeparator();
    closemn = file->addAction(QStringLiteral("&Close"));
    connect(closemn, &QAction::triggered, this, &Tcalokno::closemnClick);

    QMenu* table = menuBar()->addMenu(QStringLiteral("Table"));
    MenuItem3 = table->addAction(QStringLiteral("Insert row"));
    connect(MenuItem3, &QAction::triggered, this, &Tcalokno::MenuItem3Click);
    MenuItem2 = table->addAction(QStringLiteral("Delete row"));
    connect(MenuItem2, &QAction::triggered, this, &Tcalokno::MenuItem2Click);
    table->addSeparator();
    smoothmn = table->addAction(QStringLiteral("Smooth curve"));
    smoothmn->setCheckable(true);
    table->addSeparator();
    PlotCcurvemn = table->addAction(QStringLiteral("Plot Calibration Curve"));
    connect(PlotCcurvemn, &QAction::triggered, this, &Tcalokno::PlotCcurvemnClick);
    buildLampMenu(table);
}

// The client area holds the status bar but not the menu bar; the grid
// stretches with the window's height. A window larger than its screen is
// cut to the screen and its content scrolls; one that grows stays inside.
void Tcalokno::setClientSize(int width, int height)
{
    // The height passed in includes the status bar, which lies outside the central widget: 517
    // gives a client_ of 496.
    client_->setFixedSize(width, height - statusBarHeight);
    setFixedSize(scrollingSizeOnScreen(this, QSize(width, menuBar()->sizeHint().height() + height),
                                       scrollBarExtent()));
    // Keeps the grid's top fixed and its bottom 48 above the client edge: at the design height 517
    // − 48 − 104 = 365. The lower bound of 0 covers heights too small for any grid.
    nmsg->resize(nmsg->width(), std::max(0, height - gridBottomGap - gridTop));
    if (isVisible())
        keepInsideScreen(this);
}

void Tcalokno::showEvent(QShowEvent* e)
{
    QMainWindow::showEvent(e);
    if (!e->spontaneous()) {  // the screen, or its frame round the window, may have changed
        // With no plot to fit, the present size is applied again. Adding the status bar height
        // undoes the subtraction in setClientSize, so 496 goes back in as 517 and repeated shows
        // do not shrink the window.
        if (curvpan->plot().isNull())
            setClientSize(client_->width(), client_->height() + statusBarHeight);
        else
            fitPlot();
    }
    centreOnMainWindowOnce(this, placed_, e);
}

// -------------------------------------------------------------- the table --

std::vector<CalibrationRow> Tcalokno::tableRows() const
{
    std::vector<CalibrationRow> rows;
    for (int r = 0; r < nmsg->rowCount(); ++r)
        rows.push_back({cellText(nmsg, r, 0), cellText(nmsg, r, 1)});
    return rows;
}

void Tcalokno::setTableRows(const std::vector<CalibrationRow>& rows)
{
    // Rows past calibrationTableRows - 1 are dropped, since the header row takes one of the
    // allowed rows.
    const int count = std::min(static_cast<int>(rows.size()), calibrationTableRows - 1);
    nmsg->setRowCount(count);
    for (int r = 0; r < count; ++r) {
        // The table takes ownership of each item and deletes the one it replaces.
        nmsg->setItem(r, 0, new QTableWidgetItem(rows[static_cast<std::size_t>(r)].pixel));
        nmsg->setItem(r, 1, new QTableWidgetItem(rows[static_cast<std::size_t>(r)].nm));
    }
}

void Tcalokno::insertTableRow(int at, const QString& pixel, const QString& nm)
{
    nmsg->insertRow(at);
    nmsg->setItem(at, 0, new QTableWidgetItem(pixel));
    nmsg->setItem(at, 1, new QTableWidgetItem(nm));
    nmsgColRowInserted();
}

// currentRow() is -1 when no cell is current; the new row then goes to the top.
void Tcalokno::MenuItem3Click() { insertTableRow(std::max(nmsg->currentRow(), 0), QStringLiteral("0"), QStringLiteral("0")); }

void Tcalokno::MenuItem2Click()
{
    const int row = nmsg->currentRow();
    if (row >= 0)
        nmsg->removeRow(row);
}

void Tcalokno::nmsgColRowInserted()
{
    // The header row counts towards the limit.
    if (nmsg->rowCount() + 1 <= calibrationTableRows)
        return;
    showMessage(QMessageBox::NoIcon, QApplication::applicationName(), QStringLiteral("Too many rows!"));
    nmsg->removeRow(nmsg->rowCount() - 1);
}

// Moving down from the last row adds an empty row to type the next pair in.
bool Tcalokno::eventFilter(QObject* watched, QEvent* e)
{
    // An empty table passes this test as well, with currentRow() and rowCount() - 1 both -1, so
    // Down also creates the first row.
    if (watched == nmsg && e->type() == QEvent::KeyPress
        && static_cast<QKeyEvent*>(e)->key() == Qt::Key_Down && nmsg->currentRow() == nmsg->rowCount() - 1) {
        const int column = std::max(nmsg->currentColumn(), 0);
        insertTableRow(nmsg->rowCount(), QString(), QString());
        // The row count is read again because the insertion is undone when the table is full; the
        // last row that remains then becomes current.
        nmsg->setCurrentCell(nmsg->rowCount() - 1, column);
        // Consumes the key, so the grid does not act on the same press and move the selection
        // again.
        return true;
    }
    return QMainWindow::eventFilter(watched, e);
}

// ------------------------------------------------------- curve and plot --

void Tcalokno::generateBTClick()
{
    std::vector<CalibrationRow> rows = tableRows();
    cleanCalibrationTable(rows);
    // The cleaned rows go back into the table before the curve is generated, so a row number in
    // the result points at the row the user sees.
    setTableRows(rows);

    CalibrationInput in;
    in.rows = rows;
    in.lowNm = lowNm;
    in.highNm = highNm;
    in.stripWidth = stripWidth;
    in.smooth = smoothmn->isChecked();
    const CalibrationResult res = generateCalibrationCurve(in);

    const auto refuse = [&](const QString& text) {
        // Result rows count from 1, with the header as row 0, while the widget counts from 0: row
        // 3 in a message is table row 2.
        nmsg->setCurrentCell(res.row - 1, 0);
        showMessage(QMessageBox::Critical, QStringLiteral("VARNO"), text + aborted);
    };
    // Kept as a lambda so that rows is indexed only for the faults that name a row.
    const auto cells = [&] {
        const CalibrationRow& r = rows[static_cast<std::size_t>(res.row - 1)];
        return r.pixel + QLatin1Char(' ') + r.nm;
    };
    // The faults that return here do so before any shared value is written, so the previous curve,
    // pairs and plot stay in force.
    switch (res.fault) {
    case CalibrationFault::incorrectData:
        refuse(QStringLiteral("Incorrect data: ") + cells());
        return;
    case CalibrationFault::noPairs:
        showMessage(QMessageBox::Critical, QStringLiteral("VARNO"),
                    QStringLiteral("No calibration pairs: enter a pixel and its wavelength in nm.") + aborted);
        return;
    case CalibrationFault::pixelsNotIncreasing:
        refuse(QStringLiteral("The pixel in row %1 is not larger than the one above it: ").arg(res.row) + cells());
        return;
    case CalibrationFault::wavelengthsNotIncreasing:
        refuse(QStringLiteral("The wavelength in row %1 is not larger than the one above it: ").arg(res.row)
               + cells());
        return;
    // Not refused like the others: its result is stored below, replacing the old curve, before the
    // failure is reported.
    case CalibrationFault::tooManyPixels:
    case CalibrationFault::none:
        break;
    }

    calMinPixel = res.minPixel;
    calMaxPixel = res.maxPixel;
    calMinNm = res.minNm;
    calMaxNm = res.maxNm;
    calCurve = res.curve;
    if (res.fault == CalibrationFault::tooManyPixels) {
        // The curve is cleared: the plot shows so rather than the old one.
        calPairCount = 0;
        // With a pair count of 0 only the unused index 0 is passed on, so no circles are drawn.
        PlotCcurvemnClick();
        showMessage(QMessageBox::NoIcon, QApplication::applicationName(),
                    QStringLiteral("Too many pixels. Calibration Failed."));
        return;
    }
    calPairCount = res.pairCount;
    // Clears entries left from a longer earlier table; the copy is then bounded by the smaller of
    // the two sizes. Index 0 stays unused, and table row k has its pixel at index k.
    calPixels.fill(0);
    std::copy_n(res.pixels.begin(), std::min(res.pixels.size(), calPixels.size()), calPixels.begin());
    PlotCcurvemnClick();
}

void Tcalokno::fitPlot()
{
    // Sized round the image shown, which was drawn for the strip of its day.
    const CalibrationPlotGeometry g = calibrationPlotGeometry(calCurve, stripWidth, statusBarHeight);
    // The margins round the panel. Curve and strip width cancel out in the differences, leaving
    // 216 + 32 = 248 across and 2 × 32 + 21 + 20 = 105 down, so they also suit an image drawn for
    // another strip width.
    const QSize around(g.clientWidth - g.panelWidth, g.clientHeight - g.panelHeight);
    const QSize plot = curvpan->plot().size();
    // A small plot leaves the window at its design size, so the pair table
    // keeps its rows in view.
    const QSize wanted(std::max(plot.width() + around.width(), designClientWidth),
                       std::max(plot.height() + around.height(), designClientHeight));
    // The largest client area the screen leaves the window, menu bar and frame taken off.
    const QSize most = sizeOnScreen(this, QSize(1 << 20, 1 << 20));
    // The menu bar is taken off here because setClientSize adds it back to the window's height.
    const QSize room(most.width(), most.height() - menuBar()->sizeHint().height());
    const QSize plotRoom = room - around;
    // The plot keeps its own size if the whole window fits, or if the plot alone fits and only the
    // design size is too large for the screen. In the second case setClientSize cuts the window
    // and its content scrolls.
    if ((wanted.width() <= room.width() && wanted.height() <= room.height())
        || (plot.width() <= plotRoom.width() && plot.height() <= plotRoom.height())) {
        curvpan->resize(plot);
        setClientSize(wanted.width(), wanted.height());
        return;
    }
    // The whole plot at once rather than a scrolled piece of it; the window
    // then takes the screen's room, which needs no scroll bars.
    const QSize shown = shownPlotSize(plot, plotRoom);
    curvpan->resize(shown);
    // Each axis is settled separately. A plot 2000 wide in a room of 1500 is shown 1500 − 248 =
    // 1252 wide, and the window is 1252 + 248 = 1500. An axis with a small plot asks for the
    // design size, but never for more than the room.
    setClientSize(std::min(std::max(shown.width() + around.width(), designClientWidth), room.width()),
                  std::min(std::max(shown.height() + around.height(), designClientHeight), room.height()));
}

void Tcalokno::PlotCcurvemnClick()
{
    // The plot's base wavelength is taken from the curve itself, so it is also right for a loaded
    // curve, where no generation has set it.
    calMinNm = calCurve[0];
    const int pairs = std::clamp(calPairCount, 0, calibrationTableRows - 1);
    const std::vector<double> residuals = pairResiduals();
    // One entry more than there are pairs, because index 0 is unused: 3 pairs pass indices 0 to 3.
    // The residuals follow the same indexing.
    curvpan->plot() = drawCalibrationPlot(calCurve, stripWidth,
                                          std::vector<int>(calPixels.begin(), calPixels.begin() + pairs + 1),
                                          nullptr, &residuals);
    // Reads the size of the image in the panel, so it has to follow the assignment above.
    fitPlot();
    curvpan->update();
    plottedStripWidth_ = stripWidth;
}

void Tcalokno::stripWidthChanged()
{
    // A panel still showing its caption stays that way, and an unchanged width costs no redraw.
    if (!curvpan->plot().isNull() && plottedStripWidth_ != stripWidth)
        PlotCcurvemnClick();
}

// The loaded curve must be in calCurve and the loaded pairs in the table before this is called,
// since both are read from there.
void Tcalokno::curveLoaded()
{
    // The circles stand at the loaded table's pairs, the ones the curve was
    // made from; residuals belonged to the calibration before.
    lampPairNotes.clear();
    calPixels.fill(0);
    calPairCount = 0;
    std::vector<CalibrationRow> rows = tableRows();
    cleanCalibrationTable(rows);
    for (const CalibrationRow& r : rows) {
        const int pixel = calibrationPixelOf(r.pixel);
        // Stops at the first row without a usable pixel, or when the next index would fall outside
        // calPixels. With 2 pairs stored, the next one goes to index 3 − 0 = 3, as the count is
        // raised before it is used.
        if (pixel < 0 || calPairCount + 1 >= static_cast<int>(calPixels.size()))
            break;
        calPixels[static_cast<std::size_t>(++calPairCount)] = pixel;
    }
    // Exact comparison is enough: a single value other than zero makes this a curve worth
    // plotting.
    const bool empty = std::all_of(calCurve.begin(), calCurve.end(), [](double v) { return v == 0.0; });
    if (empty) {  // nothing generated or stored: the panel shows its caption
        curvpan->plot() = QImage();
        curvpan->update();
        return;
    }
    PlotCcurvemnClick();
}

void Tcalokno::curvpanMouseMove(QPoint pos)
{
    // The panel may show the image scaled, so the pointer is mapped back to an image column first.
    // For an image 2000 wide shown 1252 wide, x = 626 gives floor(626.5 × 2000 / 1252) = 1000,
    // which the read-out names as pixel 1000 − 43 = 957.
    const int x = curvpan->plot().isNull() ? pos.x()
                                           : plotImageX(pos.x(), curvpan->width(), curvpan->plot().width());
    const QString text = calibrationReadout(calCurve, x);
    // Off the curve the text is empty and the last read-out stays in the status bar.
    if (!text.isEmpty())
        calstb->showMessage(text);
}

void Tcalokno::closemnClick() { close(); }

}  // namespace varno
