// The plot of the calibration curve: strip columns across, wavelengths up,
// one pixel per nanometre. Drawn into an image, so it can be checked without
// a window and survives every repaint of the panel that shows it.
#pragma once

#include "core/calibrationcurve.h"
#include "gui/spectrumgraph.h"

#include <QColor>
#include <QImage>
#include <QSize>

#include <vector>

namespace varno {

inline const QColor plotPixelColour{128, 128, 0};  // olive
inline const QColor plotNmColour{0, 128, 0};       // green
inline const QColor plotCurveColour{0, 0, 128};    // navy
inline const QColor plotPairColour{0, 0, 255};     // blue
inline const QColor plotResidualColour{160, 0, 0}; // dark red

// The panel sits at (216, 32) in the window; the window grows round it.
constexpr int plotPanelLeft = 216;
constexpr int plotPanelTop = 32;

struct CalibrationPlotGeometry {
    int h = 2;  // y of the curve's first value; one pixel per nm above it
    int panelWidth = 0, panelHeight = 0;
    int clientWidth = 0, clientHeight = 0;  // the window's, status bar included
};

CalibrationPlotGeometry calibrationPlotGeometry(const CalibrationCurve& curve, int stripWidth,
                                                int statusBarHeight);

// The plot on a transparent image of the panel's size. The wavelength
// labels down the left stand at the rows where the curve has their
// wavelengths, straight or bent. pairPixels holds the
// pixel of table row k at index k (index 0 unused). Texts are listed in
// written when it is given. residuals, when given, holds a residual in nm
// per pair at the same index (NaN for none); each is written upwards beside
// its circle, above it where there is room and below it otherwise (and
// below when the text of a close neighbour is above), so that a pair that
// misses its line stands out.
QImage drawCalibrationPlot(const CalibrationCurve& curve, int stripWidth, const std::vector<int>& pairPixels,
                           std::vector<GraphText>* written = nullptr,
                           const std::vector<double>* residuals = nullptr);

// The size a plot of size plot is shown at in room: its own, or, where it
// is larger than the room, cut to the room along that axis (each axis
// scaled on its own, so the plot fills what the screen leaves it).
QSize shownPlotSize(const QSize& plot, const QSize& room);

// The plot image's column under shown column x of a plot image imageWidth
// wide shown shownWidth wide: the image column at the middle of the shown
// one, so that the read-out names what the pointer covers.
int plotImageX(int x, int shownWidth, int imageWidth);

// The status-bar read-out for the pointer at x on the panel; empty left of
// the curve's first column and past the curve's end.
QString calibrationReadout(const CalibrationCurve& curve, int x);

}  // namespace varno
