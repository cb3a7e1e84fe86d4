// The main window's graph: redrawing it, laying it out for the strip, the
// zoom and the double size, the analysis commands of the Measurement and
// View menus, and the mouse over the graph.
#include "gui/mainwindow.h"

#include "core/graphview.h"
#include "core/sharedstate.h"
#include "core/wavelength.h"
#include "core/windowmessages.h"
#include "gui/camerawindow.h"
#include "gui/formcontrols.h"
#include "gui/historyring.h"
#include "gui/mainwindow_design.h"
#include "gui/screenplacement.h"

#include <QAction>
#include <QApplication>
#include <QGroupBox>
#include <QMenuBar>
#include <QStatusBar>

#include <algorithm>
#include <cmath>

namespace varno {

using namespace mainwindowdesign;

namespace {

const QString hintIntensityRelative = QStringLiteral(" Intensity -100..100%)");
const QString hintIntensity = QStringLiteral(" Intensity 0..255 (0..100%)");

// A press and release this far apart along the graph are a drag, not a
// click.
constexpr int dragPixels = 4;

// The plot's width for files alone on a narrower strip: the designed graph's.
constexpr int filesAlonePlotWidth = 640;

}  // namespace

// ---------------------------------------------------------- redraw, layout --

void Thlokno::RedrawGraph(bool recordHistory)
{
    const bool filesAlone = showsFilesAlone();
    if (recordHistory && !filesAlone)
        liveDrawn_ = true;
    graphDrawn_ = true;
    // A blank stored or dropped by the frames since the last redraw.
    updateDisplayModeItems();
    // A ratio mode starts on a range fitted to its curves; the intensity
    // keeps its fixed one.
    const GraphMode shown = graphMode() != GraphMode::Intensity && blankSpectrum.stored() ? graphMode()
                                                                                         : GraphMode::Intensity;
    if (shown != fittedMode_) {
        fittedMode_ = shown;
        fittedValues_ = fitValuesToData();
    } else if (shown != GraphMode::Intensity && !fittedValues_) {
        fittedValues_ = fitValuesToData();
    }
    const GraphSwitches sw = graphSwitches();
    GraphTexts texts =
        redrawGraph(GrafIM->picture(), graphCanvas_, sw, [this, recordHistory, filesAlone] {
            if (!recordHistory || filesAlone)
                return;
            pushHistory(fallIMG->picture(), frozen());
            // A frozen display keeps its waterfall as it is.
            if (!frozen())
                fallIMG->update();
        });
    // Over everything the live redraw drew, so that they are part of the
    // picture the image export and the clipboard take.
    drawOverlays(GrafIM->picture(), graphCanvas_, sw, overlays_);
    if (filesAlone && texts.status) {
        // The files' values where the mouse points, else at the cursor.
        const HorizontalScale scale = horizontalScale(sw);
        const int x = graphMouseX >= graphLeft ? graphMouseX : cursorX;
        *texts.status += overlayValuesAt(overlays_, sw, scale.positionAt(x - graphLeft));
    }
    setControlHint(livegb, texts.stripHint);
    updateCursorHint();
    if (texts.status)
        showPassingStatus(*texts.status);
    GrafIM->update();
}

bool Thlokno::showsFilesAlone() const { return !liveDrawn_ && !CameraConnected() && !overlays_.isEmpty(); }

std::optional<AxisRange> Thlokno::horizontalZoom() const
{
    return showsFilesAlone() ? zoomNm_ : zoomColumns_;
}

void Thlokno::applyGraphView(GraphSwitches& s) const
{
    s.plotWidth = plotWidth_;
    if (showsFilesAlone()) {
        // The files' own range, or failing that the strip's.
        std::optional<AxisRange> all = overlays_.wavelengthRange();
        if (!all)
            all = AxisRange{ColumnToNm(0, s.useCalibrationCurve), ColumnToNm(stripWidth, s.useCalibrationCurve)};
        s.wavelengths = zoomNm_ ? zoomNm_ : all;
        if (!s.wavelengths->isValid())
            s.wavelengths = AxisRange{lowNm, lowNm + 1.0};
    } else if (zoomColumns_ && zoomColumns_->high <= stripWidth) {
        s.columns = zoomColumns_;
    }
    if (s.mode == fittedMode_ && (s.mode != GraphMode::Intensity || (!s.relative && !s.doubleSize)))
        s.values = fittedValues_;
}

std::optional<AxisRange> Thlokno::fitLevelsToData() const
{
    GraphSwitches sw = graphSwitches();
    sw.values.reset();
    if (sw.relative || sw.doubleSize || sw.wavelengths)
        return std::nullopt;
    const HorizontalScale scale = horizontalScale(sw);
    std::vector<double> values;
    if (stripWidth > 0 && spectrum.size() > static_cast<std::size_t>(stripWidth)) {
        const int first = std::clamp(static_cast<int>(std::floor(scale.range.low)), 0, stripWidth - 1);
        const int last = std::clamp(static_cast<int>(std::ceil(scale.range.high)) - 1, first, stripWidth - 1);
        const std::pair<bool, int> shown[] = {{sw.showFiltered, slotFiltered}, {sw.showMean, slotMean},
                                              {sw.showMax, slotMax},           {sw.showRed, slotRed},
                                              {sw.showGreen, slotGreen},       {sw.showBlue, slotBlue}};
        for (const auto& [on, slot] : shown)
            if (on)
                for (int c = first; c <= last; ++c)
                    values.push_back(spectrum[static_cast<std::size_t>(c)][static_cast<std::size_t>(slot)]);
        for (int i = 0; i < overlays_.size(); ++i) {
            if (!overlays_.at(i).visible)
                continue;
            const std::vector<SpectrumValue>& v = overlays_.drawnValues(i, sw);
            for (int c = first; c <= last && static_cast<std::size_t>(c) < v.size(); ++c)
                if (v[static_cast<std::size_t>(c)])
                    values.push_back(*v[static_cast<std::size_t>(c)]);
        }
    }
    // At least ten levels, so that the noise of a dark strip is not blown
    // up to the whole height.
    return fittedRange(values, 0.05, 10.0);
}

std::optional<AxisRange> Thlokno::fitValuesToData() const
{
    const GraphMode mode = graphMode();
    if (mode == GraphMode::Intensity || !blankSpectrum.stored())
        return std::nullopt;
    GraphSwitches sw = graphSwitches();
    sw.values.reset();
    const bool percent = mode == GraphMode::Transmittance;
    const HorizontalScale scale = horizontalScale(sw);
    std::vector<double> values;
    // The columns in view.
    int first = 0, last = -1;
    if (!sw.wavelengths && stripWidth > 0) {
        first = std::clamp(static_cast<int>(std::floor(scale.range.low)), 0, stripWidth - 1);
        last = std::clamp(static_cast<int>(std::ceil(scale.range.high)) - 1, first, stripWidth - 1);
        for (int c = first; c <= last && static_cast<std::size_t>(c) < ratioWave.size(); ++c) {
            const RatioColumn& r = ratioWave[static_cast<std::size_t>(c)];
            if (percent && r.transmittanceDefined)
                values.push_back(100.0 * r.transmittance);
            else if (!percent && r.absorbanceDefined)
                values.push_back(r.absorbance);
        }
    }
    const std::vector<double> nm = plotWavelengths(sw);
    for (int i = 0; i < overlays_.size(); ++i) {
        if (!overlays_.at(i).visible)
            continue;
        const std::vector<SpectrumValue>& v = sw.wavelengths ? overlays_.drawnValuesAt(i, sw, nm)
                                                             : overlays_.drawnValues(i, sw);
        const std::size_t from = sw.wavelengths ? 0 : static_cast<std::size_t>(first);
        const std::size_t to = sw.wavelengths ? v.size() : static_cast<std::size_t>(last + 1);
        for (std::size_t k = from; k < to && k < v.size(); ++k)
            if (v[k])
                values.push_back(*v[k]);
    }
    return fittedRange(values, 0.05, percent ? 1.0 : 0.01);
}

void Thlokno::fityClick()
{
    const bool intensity = graphMode() == GraphMode::Intensity || !blankSpectrum.stored();
    // The intensity is fitted only when asked; the vertical zoom gives the
    // fixed 0..255 back.
    const std::optional<AxisRange> fitted = intensity ? fitLevelsToData() : fitValuesToData();
    if (!fitted) {
        setStatusText(QStringLiteral(" Fit Y to Data: nothing to fit in this view "));
        return;
    }
    fittedMode_ = intensity ? GraphMode::Intensity : graphMode();
    fittedValues_ = fitted;
    redrawWithoutFrame();
    setStatusText(QString::asprintf(" Y axis fitted: %.3f .. %.3f ", fitted->low, fitted->high));
}

void Thlokno::LayoutGraph()
{
    GraphLayoutInput in;
    in.doubleSize = DoubleMN->isChecked();
    in.relative = relativemn->isChecked();
    in.livegbVisible = !livegb->isHidden();
    in.stripWidth = stripWidth;
    // Files alone are compared on a graph of the designed width, whatever
    // strip the configuration holds.
    laidOutForFiles_ = showsFilesAlone();
    if (laidOutForFiles_)
        in.stripWidth = std::max(in.stripWidth, filesAlonePlotWidth);
    // A zoom set from outside (a configuration file) is held at the ceiling
    // here, where it takes effect.
    in.verticalZoom = clampVerticalZoom(verticalZoom);
    in.grafLeft = grafLeft;
    in.measspgbLeft = groupLeft;
    in.measspgbTop = measspgbTop;
    in.fallgbHeight = fallgb->height();
    in.stripImgTop = stripImgTop;
    in.stripImgHeight = stripIMG->height();
    in.statusBarHeight = StstBar->sizeHint().height();
    // The graph as wide as the window's screen allows, beside a scroll bar
    // for the height: nothing of it lies beyond a sideways scroll.
    const QMargins frame = windowFrameMargins(this);
    in.maxWindowWidth = std::max(availableArea(this).width() - frame.left() - frame.right() - scrollBarExtent(), 1);
    const GraphLayout l = computeGraphLayout(in);
    const int naturalPlot = (in.doubleSize ? 2 : 1) * stripWidth;
    plotWidth_ = l.grafWidth - graphLeft != naturalPlot ? std::max(l.grafWidth - graphLeft, 1) : 0;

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
    // A narrow strip would fold the menus away: the window keeps at least
    // the width its menu bar needs, the groups stay as laid out.
    const int windowWidth = std::max(l.windowWidth, menuBarWidth());
    // The window's height counts the menu bar; the tops above count from
    // below it.
    int menuHeight = HlavneMenu->heightForWidth(windowWidth);
    if (menuHeight <= 0)
        menuHeight = HlavneMenu->sizeHint().height();
    // The controls get the whole laid-out size; the window as much of it as
    // its screen holds, the rest scrolls. The graph is never stretched.
    client_->resize(windowWidth, std::max(l.windowHeight - menuHeight - in.statusBarHeight, 1));
    resize(scrollingSizeOnScreen(this, QSize(windowWidth, l.windowHeight), scrollBarExtent()));
    if (isVisible())
        keepInsideScreen(this);
    showGraphHint();
    update();
}

int Thlokno::menuBarWidth() const
{
    // Every menu title and the Help corner side by side.
    return HlavneMenu->sizeHint().width();
}

void Thlokno::showGraphHint()
{
    if (showsFilesAlone()) {
        RedrawGraph(false);
        return;
    }
    if (graphDrawn_)
        return;
    graphHint_ = CameraConnected() ? QStringLiteral("Waiting for the camera...")
                                   : QStringLiteral("No camera connected: Camera → Connect Camera!");
    drawGraphHint(GrafIM->picture(), graphHint_);
    GrafIM->update();
}

// ------------------------------------------------------- analysis commands --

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
        // A difference of intensities: the transmittance or absorbance
        // display gives way to it.
        if (showintensitymn != nullptr && !showintensitymn->isChecked())
            showintensitymn->setChecked(true);
    } else {
        DoubleMN->setEnabled(true);
    }
    layOutNowAndAfterPause();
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

void Thlokno::chooseBackground(const QAction* item, const QColor& colour)
{
    if (item->isChecked())
        graphBackground = colour;
}

void Thlokno::blackgraphmnClick() { chooseBackground(blackgraphmn, QColor(0, 0, 0)); }

void Thlokno::defaultgracmnClick()
{
    chooseBackground(defaultgracmn, QApplication::palette().color(QPalette::Button));
}

void Thlokno::whitegrafmnClick() { chooseBackground(whitegrafmn, QColor(255, 255, 255)); }

void Thlokno::agressivefiltermnClick() { aggressiveFilter = agressivefiltermn->isChecked(); }

void Thlokno::DoubleMNClick() { layOutNowAndAfterPause(); }

void Thlokno::layOutNowAndAfterPause()
{
    postMessage(mainWnd, MainRequest::LayoutGraph);
    postMessage(mainWnd, MainRequest::LayoutAfterPause);
}

void Thlokno::setZoom(double zoom)
{
    if (fittedMode_ == GraphMode::Intensity)
        fittedValues_.reset();
    verticalZoom = clampVerticalZoom(zoom);
    setStatusText(zoomStatusText(verticalZoom));
    vertzlevelmn->setText(zoomLevelCaption(verticalZoom));
    LayoutGraph();
}

void Thlokno::vzoominmnClick() { setZoom(zoomedIn(verticalZoom)); }

void Thlokno::vzoomoutmnClick() { setZoom(zoomedOut(verticalZoom)); }

// ------------------------------------------------------- mouse on the graph --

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
    else if (!CameraConnected())
        redrawWithoutFrame();  // no frame will show the cursor
}

void Thlokno::GrafIMMouseMove(QPoint pos)
{
    if (ShowMousePosMN->isChecked()) {
        graphMouseX = pos.x();
        graphMouseY = pos.y();
    }
    if (frozen())
        postMessage(mainWnd, MainRequest::RedrawGraph);
    else if (!CameraConnected())
        redrawWithoutFrame();
    if (pos.x() < graphLeft) {
        const QString& hint = relativemn->isChecked() ? hintIntensityRelative : hintIntensity;
        setControlHint(GrafIM, hint);
        showPassingStatus(hint);
    } else {
        setControlHint(GrafIM, QString());
    }
}

void Thlokno::GrafIMMouseLeave()
{
    graphMouseX = -1;
    showPassingStatus(QString());
}

void Thlokno::nudgeCursor(int step)
{
    // Moves even a cursor that is not there, which stays hidden below 0.
    cursorX += step;
    if (frozen())
        RedrawGraph();
}

void Thlokno::GrafIMMouseWheelDown() { nudgeCursor(-1); }

void Thlokno::GrafIMMouseWheelUp() { nudgeCursor(1); }

void Thlokno::measspgbClick()
{
    cursorX = noCursor;
    updateCursorHint();
}

void Thlokno::GrafIMRelease(QPoint from, QPoint to)
{
    const GraphSwitches sw = graphSwitches();
    const HorizontalScale scale = horizontalScale(sw);
    const bool filesAlone = sw.wavelengths.has_value();
    const AxisRange whole = filesAlone ? overlays_.wavelengthRange().value_or(*sw.wavelengths)
                                       : AxisRange{0.0, static_cast<double>(stripWidth)};
    // At least a few columns, or two nanometres, so that a zoomed graph
    // still shows a curve.
    const std::optional<AxisRange> zoom = zoomRangeOfDrag(scale, from.x() - graphLeft, to.x() - graphLeft,
                                                          dragPixels, filesAlone ? 2.0 : 8.0, whole);
    if (!zoom || from.x() < graphLeft) {
        if (GrafIM->rect().contains(to))
            GrafIMClick(to);
        return;
    }
    const double cursorAt = cursorX >= graphLeft ? scale.positionAt(cursorX - graphLeft) : -1.0;
    (filesAlone ? zoomNm_ : zoomColumns_) = zoom;
    followCursor(cursorAt);
    redrawWithoutFrame();
    setStatusText(QStringLiteral(" Zoomed in: double click the graph or press Esc for the whole range "));
}

void Thlokno::resetHorizontalZoom()
{
    const GraphSwitches sw = graphSwitches();
    const HorizontalScale scale = horizontalScale(sw);
    const double cursorAt = cursorX >= graphLeft ? scale.positionAt(cursorX - graphLeft) : -1.0;
    zoomNm_.reset();
    zoomColumns_.reset();
    followCursor(cursorAt);
    redrawWithoutFrame();
}

void Thlokno::followCursor(double position)
{
    if (cursorX < 0 || position < 0.0)
        return;
    const HorizontalScale scale = horizontalScale(graphSwitches());
    const double x = scale.xOf(position);
    // A cursor outside the new view is taken away rather than pinned to
    // an edge, where it would read a wavelength nobody chose.
    cursorX = x >= 0.0 && x < scale.plotWidth ? graphLeft + static_cast<int>(std::floor(x)) : noCursor;
}

}  // namespace varno
