// The linearity check's plot: the strip's mean against the exposure under
// each decoding, with the straight line fitted through each, and a legend.
// Drawn into an image, so it can be checked without a window.
#pragma once

#include "core/linearitycheck.h"

#include <QColor>
#include <QImage>
#include <QSize>

#include <vector>

namespace varno {

// The colour of each decoding's points and line, in the order of
// allCameraDecodings.
inline const QColor linearityColours[3] = {QColor(64, 64, 64), QColor(31, 119, 180), QColor(217, 95, 2)};

constexpr QSize linearityPlotSize{380, 230};

// The plot of the points taken so far on a white image of the given size:
// both axes from 0 (where the fitted lines meet the mean axis shows the
// dark level), unclipped points as dots, clipped ones as crosses, and a
// line through each decoding's unclipped points once there are two. The
// legend names each decoding with its line's residual while there is a
// line.
QImage drawLinearityPlot(const std::vector<LinearityPoint>& points, QSize size = linearityPlotSize);

}  // namespace varno
