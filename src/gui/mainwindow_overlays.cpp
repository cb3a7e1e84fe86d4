// The main window's spectrum files: opening one over the graph, the
// "&Overlays" submenu that shows, hides, removes and takes them as the
// reference wave, the relative mode's base or the blank, and the recently
// opened files.
#include "gui/mainwindow.h"

#include "core/blankfromfile.h"
#include "core/sharedstate.h"
#include "core/spectrumfile.h"
#include "core/wavelength.h"
#include "gui/camerawindow.h"
#include "gui/filedialogs.h"

#include <QAction>
#include <QActionGroup>
#include <QFileDialog>
#include <QFileInfo>
#include <QIcon>
#include <QMenu>
#include <QPixmap>

#include <algorithm>
#include <cmath>

namespace varno {

namespace {

// A file name as a menu shows it: "&" would underline the next letter.
QString menuText(const QString& text)
{
    QString escaped = text;
    escaped.replace(QLatin1Char('&'), QStringLiteral("&&"));
    return escaped;
}

// The numbered entry of a submenu: "&1 name" for the first eight.
QString numberedEntry(int index, const QString& text)
{
    return QStringLiteral("&%1 ").arg(index + 1) + menuText(text);
}

// Takes every entry out of the menu now and deletes it later: the entry
// chosen may be the one whose handler refills the menu, and the menu still
// uses it after the handler returns.
void emptyMenu(QMenu* menu)
{
    for (QAction* a : menu->actions()) {
        menu->removeAction(a);
        if (QMenu* sub = a->menu(); sub != nullptr && sub->parent() == menu)
            sub->deleteLater();
        else if (a->parent() == menu)
            a->deleteLater();
    }
}

QString overlaysFullText()
{
    return QStringLiteral("The graph shows at most %1 spectra from files.\n"
                          "Remove one (View → Overlays) before opening another.")
        .arg(SpectrumOverlays::capacity);
}

QString missingRecentText(const QString& fileName)
{
    return QStringLiteral("The file \"%1\" no longer exists.\nIt has been removed from the recent files.")
        .arg(fileName);
}

}  // namespace

void Thlokno::buildOverlayMenus()
{
    fillOverlaysMenu();
    fillRecentMenu();
}

// ------------------------------------------------------------ opening --

void Thlokno::openspectrummnClick()
{
    if (overlays_.isFull()) {
        showFileError(overlaysFullText());
        return;
    }
    if (openspectrumdg == nullptr) {
        openspectrumdg = new QFileDialog(this);
        setUpOpenDialog(*openspectrumdg, QStringLiteral("Open Spectrum ..."),
                        QStringLiteral("spectrum files|*.txt;*.csv;*.dat;*.tsv;*.sp;*.ti3;*.cgats|all files|*"));
    }
    const QString name = runOpenDialog(*openspectrumdg);
    if (!name.isEmpty())
        openSpectrumFile(name);
}

bool Thlokno::openSpectrumFile(const QString& fileName)
{
    // A file opened again comes forward rather than twice.
    const int open = overlays_.indexOf(fileName);
    if (open < 0 && overlays_.isFull()) {
        showFileError(overlaysFullText());
        return false;
    }
    setStatusText(QStringLiteral("Opening spectrum file: ") + fileName, true);
    SpectrumFileResult read = readSpectrumFile(fileName);
    if (!read.ok()) {
        setStatusText(QString());
        showFileError(read.error);
        return false;
    }
    if (open >= 0)
        overlays_.bringForward(open, std::move(read.spectrum));
    else
        overlays_.add(fileName, std::move(read.spectrum));
    recentFiles_.add(QFileInfo(fileName).absoluteFilePath());
    fillRecentMenu();
    setStatusText(QStringLiteral("Spectrum file opened: ") + fileName);
    overlaysChanged();
    return true;
}

void Thlokno::recentFileClick(const QString& fileName)
{
    if (!RecentFiles::isExistingFile(fileName)) {
        recentFiles_.remove(fileName);
        fillRecentMenu();
        showFileError(missingRecentText(fileName));
        return;
    }
    openSpectrumFile(fileName);
}

void Thlokno::setRecentFiles(const RecentFiles& files)
{
    recentFiles_ = files;
    fillRecentMenu();
}

// ------------------------------------------------------ the overlays --

void Thlokno::overlaysChanged()
{
    fillOverlaysMenu();
    redrawWithoutFrame();
    keepSession();
}

void Thlokno::redrawWithoutFrame()
{
    // A live graph is redrawn by the next frame; one that no frame will
    // redraw (frozen, or the camera gone) is redrawn now, without a new
    // history line. Files alone get a graph wide enough to compare them;
    // the last of them closed on a graph no camera has drawn brings the
    // hint on how to start back.
    const bool filesAlone = showsFilesAlone();
    if (!filesAlone)
        zoomNm_.reset();  // the next files come with their own range
    if (!filesAlone && graphDrawn_ && !liveDrawn_ && !CameraConnected())
        graphDrawn_ = false;
    if (filesAlone != laidOutForFiles_)
        LayoutGraph();  // redraws, or shows the hint
    else if (filesAlone || (graphDrawn_ && (frozen() || !CameraConnected())))
        RedrawGraph(false);
    else if (!graphDrawn_)
        showGraphHint();
}

void Thlokno::setOverlayVisible(int index, bool visible)
{
    overlays_.setVisible(index, visible);
    overlaysChanged();
}

void Thlokno::removeOverlay(int index)
{
    overlays_.remove(index);
    overlaysChanged();
}

void Thlokno::removeAllOverlays()
{
    overlays_.clear();
    overlaysChanged();
}

void Thlokno::useOverlayAsReference(int index)
{
    if (index < 0 || index >= overlays_.size())
        return;
    const std::vector<SpectrumValue>& values = overlays_.drawnValues(index, graphSwitches());
    const std::size_t n = std::min(values.size(), referenceWave.size());
    // Whole levels, as the live waves give the reference; the reference
    // wave has no gaps, so columns the file does not reach read 0.
    for (std::size_t c = 0; c < n; ++c)
        referenceWave[c] = values[c] ? std::nearbyint(*values[c]) : 0.0;
    showreferencemn->setChecked(true);
    setStatusText(QStringLiteral("Reference wave from ") + overlays_.at(index).file.fileName);
    redrawWithoutFrame();
}

void Thlokno::useOverlayInRelative(int index)
{
    if (index < 0 || index >= overlays_.size())
        return;
    const SpectrumOverlay& overlay = overlays_.at(index);
    const GraphSwitches sw = graphSwitches();
    const QString drawn = SpectrumOverlays::drawnColumnName(overlay.file, sw);
    for (int slot = 0; slot < slotPeak; ++slot) {
        QString name = drawn;
        if (overlay.file.kind != SpectrumFile::Kind::Other) {
            for (const SpectrumFileColumn& column : overlay.file.columns)
                if (isIntensityColumn(column.name) && SpectrumOverlays::slotOfColumn(column.name) == slot)
                    name = column.name;
        }
        const std::vector<SpectrumValue>& values = overlays_.resampledColumn(index, name, sw.useCalibrationCurve);
        const std::size_t n = std::min(values.size(), relativeBase.size());
        for (std::size_t c = 0; c < n; ++c)
            relativeBase[c][static_cast<std::size_t>(slot)] = values[c].value_or(0.0);
    }
    setStatusText(QStringLiteral("Relative mode's base from ") + overlay.file.fileName);
    redrawWithoutFrame();
}

void Thlokno::useOverlayAsBlank(int index)
{
    if (index < 0 || index >= overlays_.size())
        return;
    const int width = frameIdentity.width;
    if (width < 1 || width != stripWidth) {
        showImportantStatus(QStringLiteral(" Blank spectrum: connect the camera first "));
        return;
    }
    const SpectrumOverlay& overlay = overlays_.at(index);
    GraphSwitches sw = graphSwitches();
    sw.mode = GraphMode::Intensity;
    // A file of another program is taken as the graph draws it.
    const std::vector<SpectrumValue> otherLevels =
        overlay.file.kind == SpectrumFile::Kind::Other ? overlays_.drawnValues(index, sw) : std::vector<SpectrumValue>();
    std::vector<double> columnNm(static_cast<std::size_t>(width));
    for (int c = 0; c < width; ++c)
        columnNm[static_cast<std::size_t>(c)] = ColumnToNm(c, sw.useCalibrationCurve);
    BlankFromFile fromFile = blankFromFile(overlay.file, columnNm, darkSpectrum, frameIdentity, otherLevels);
    const int reached = fromFile.reachedColumns;
    StoredSpectrum blank = std::move(fromFile.blank);
    if (reached == 0) {
        showImportantStatus(QStringLiteral(" Blank spectrum: ") + overlay.file.fileName
                      + QStringLiteral(" holds nothing at the strip's wavelengths "));
        return;
    }
    // A blank still being taken would replace the one chosen here.
    if (spectrumCapture.running() && spectrumCapture.kind() == SpectrumCapture::Kind::Blank)
        spectrumCapture.cancel();
    blankSpectrum = std::move(blank);
    ratioWave.clear();
    setStatusText(QStringLiteral(" Blank spectrum from ") + overlay.file.fileName + QLatin1Char(' '));
    updateDisplayModeItems();
    redrawWithoutFrame();
    keepSession();
}

// ------------------------------------------------------------ menus --

void Thlokno::fillOverlaysMenu()
{
    emptyMenu(overlaysmn);
    for (int i = 0; i < overlays_.size(); ++i) {
        const SpectrumOverlay& overlay = overlays_.at(i);
        QMenu* sub = overlaysmn->addMenu(numberedEntry(i, overlay.file.fileName));
        sub->menuAction()->setToolTip(overlay.path);
        sub->menuAction()->setStatusTip(overlay.path);
        QPixmap swatch(12, 12);
        swatch.fill(overlay.colour);
        sub->setIcon(QIcon(swatch));
        QAction* show = sub->addAction(QStringLiteral("&Show"));
        show->setCheckable(true);
        show->setChecked(overlay.visible);
        connect(show, &QAction::triggered, this, [this, i](bool on) { setOverlayVisible(i, on); });
        addSpectrumChoice(sub, i);
        connect(sub->addAction(QStringLiteral("Use as &Reference wave")), &QAction::triggered, this,
                [this, i] { useOverlayAsReference(i); });
        connect(sub->addAction(QStringLiteral("Use in Re&lative mode")), &QAction::triggered, this,
                [this, i] { useOverlayInRelative(i); });
        connect(sub->addAction(QStringLiteral("Use as &Blank")), &QAction::triggered, this,
                [this, i] { useOverlayAsBlank(i); });
        sub->addSeparator();
        connect(sub->addAction(QStringLiteral("Re&move")), &QAction::triggered, this,
                [this, i] { removeOverlay(i); });
    }
    if (!overlays_.isEmpty())
        overlaysmn->addSeparator();
    removealloverlaysmn = overlaysmn->addAction(QStringLiteral("Remove &all"));
    connect(removealloverlaysmn, &QAction::triggered, this, &Thlokno::removeAllOverlays);
    removealloverlaysmn->setEnabled(!overlays_.isEmpty());
    overlaysmn->menuAction()->setEnabled(!overlays_.isEmpty());
}

// A file of several spectra (columns, rows, CGATS sets) of another program:
// which one is drawn, and so taken as reference, relative base or blank.
void Thlokno::addSpectrumChoice(QMenu* sub, int index)
{
    const SpectrumFile& file = overlays_.at(index).file;
    if (file.kind != SpectrumFile::Kind::Other || file.columns.size() < 2)
        return;
    QMenu* choice = sub->addMenu(QStringLiteral("S&pectrum"));
    auto* group = new QActionGroup(choice);
    for (int c = 0; c < static_cast<int>(file.columns.size()); ++c) {
        QAction* a = choice->addAction(numberedEntry(c, file.columns[static_cast<std::size_t>(c)].heading));
        a->setCheckable(true);
        a->setChecked(c == file.drawnColumn);
        group->addAction(a);
        connect(a, &QAction::triggered, this, [this, index, c] {
            overlays_.setDrawnColumn(index, c);
            overlaysChanged();
        });
    }
}

void Thlokno::fillRecentMenu()
{
    emptyMenu(recentmn);
    const QStringList& files = recentFiles_.files();
    for (int i = 0; i < files.size(); ++i) {
        const QString name = files[i];
        QAction* a = recentmn->addAction(numberedEntry(i, name));
        connect(a, &QAction::triggered, this, [this, name] { recentFileClick(name); });
    }
    recentmn->menuAction()->setEnabled(!files.isEmpty());
}

}  // namespace varno
