// What the main window's view commands compute, apart from any widget: the
// vertical zoom steps, the selectable history lines, where a click puts the
// graph cursor, the reference wave taken from the spectrum, and the captions
// that report zoom and CPU load.
#pragma once

#include "core/sharedstate.h"

#include <QChar>
#include <QString>

#include <optional>

namespace varno {

// --- vertical zoom ---

// "Zoom In" and "Zoom Out" move by this much.
constexpr double verticalZoomStep = 0.1;

// The smallest vertical zoom "Zoom Out" goes down to: the graph keeps a
// positive height and every zoom the keys 0 to 3 set stays reachable.
constexpr double minimumVerticalZoom = 0.1;

// The largest vertical zoom, for the keys, the menu and a configuration
// file alike: every step of the graph's height grows the main window, and
// without a ceiling holding "+" grows it until the toolkit gives up.
constexpr double maximumVerticalZoom = 10.0;

// One step up, held at the ceiling.
double zoomedIn(double zoom);
// One step down, held at the floor; a smaller zoom loaded from a file is
// not raised to it.
double zoomedOut(double zoom);
// A zoom that comes from outside the zoom commands (a configuration file):
// held at the ceiling, a value that is not a number taken as the start
// zoom 1; like the steps, it does not raise a zoom below the floor.
double clampVerticalZoom(double zoom);

// The fixed zoom the keys 0 to 3 set (0.5, 1, 2, 3); none for other keys.
std::optional<double> fixedZoomForKey(QChar key);

// The zoom as shortest decimal text with at most 15 significant digits.
QString zoomText(double zoom);
// Caption of the disabled "Level" item of the zoom submenu.
QString zoomLevelCaption(double zoom);
// Status-bar text after a zoom change.
QString zoomStatusText(double zoom);

// --- history lines ---

// The lowest and highest history line the user can select.
constexpr int firstHistoryLine = 0;
constexpr int lastHistoryLine = 49;

int clampHistoryLine(int line);
// The line `step` lines further down (negative: up), within the selectable
// ones.
int steppedHistoryLine(int line, int step);

// --- graph cursor ---

constexpr int noCursor = -1;

// Cursor column after a click at x: a click over the intensity scale, left of
// the graph, takes the cursor away.
int cursorAtClick(int x, int graphLeft);

// --- reference wave ---

// referenceWave takes slot `slot` of source, rounded to whole levels (halves
// to even), over the strip's columns as far as both arrays reach.
void takeReferenceWave(const xdata& source, int slot);

// --- CPU read-out ---

// Caption of the Help menu while the CPU read-out runs: load and, with a
// sensor, temperature, each right-aligned in five characters.
QString cpuHelpCaption(double load, bool haveSensor, double temperature);

}  // namespace varno
