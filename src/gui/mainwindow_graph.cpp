// The main window's graph: redrawing it, laying it out for the strip, the
// zoom and the double size, the analysis commands of the Measurement and
// View menus, and the mouse over the graph.
#include "gui/mainwindow.h"

#include "core/sharedstate.h"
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

namespace varno {

using namespace mainwindowdesign;

namespace {

const QString hintIntensityRelative = QStringLiteral(" Intensity -100..100%)");
const QString hintIntensity = QStringLiteral(" Intensity 0..255 (0..100%)");

}  // namespace

// ---------------------------------------------------------- redraw, layout --

void Thlokno::RedrawGraph(bool recordHistory)
{
    graphDrawn_ = true;
    // A blank stored or dropped by the frames since the last redraw.
    updateDisplayModeItems();
    const GraphSwitches sw = graphSwitches();
    const GraphTexts texts =
        redrawGraph(GrafIM->picture(), graphCanvas_, sw, [this, recordHistory] {
            if (!recordHistory)
                return;
            pushHistory(fallIMG->picture(), frozen());
            // A frozen display keeps its waterfall as it is.
            if (!frozen())
                fallIMG->update();
        });
    // Over everything the live redraw drew, so that they are part of the
    // picture the image export and the clipboard take.
    drawOverlays(GrafIM->picture(), graphCanvas_, sw, overlays_);
    setControlHint(livegb, texts.stripHint);
    updateCursorHint();
    if (texts.status)
        showPassingStatus(*texts.status);
    GrafIM->update();
}

void Thlokno::LayoutGraph()
{
    GraphLayoutInput in;
    in.doubleSize = DoubleMN->isChecked();
    in.relative = relativemn->isChecked();
    in.livegbVisible = !livegb->isHidden();
    in.stripWidth = stripWidth;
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

}  // namespace varno
