#pragma once

#include <QImage>
#include <QPainter>
#include <QPen>
#include <QPoint>
#include <QPolygon>

namespace varno {

// The graph's curves drawn straight into the picture's rows.
//
// drawThinPolyline draws the polyline through `points` in `colour` with a
// one-pixel pen and gives exactly the pixels that QPainter::drawPolyline
// gives for the same points with QPen(colour, 1): no antialiasing, no
// transform, no clip beyond the picture, square caps. Painting through
// QPainter costs the graph most of its redraw time, for a few thousand
// pixels, because each segment goes through the general stroking machinery.
//
// It draws only what it is made for and returns false, touching nothing, for
// anything else (then the caller paints as before): the picture must be
// Format_RGB32, no larger than largestDrawnSide pixels either way, the colour opaque,
// and the polyline open (first and last point differ) with at least two points.
// Keeps every 16.16 position of a picture column or row within an int.
inline constexpr int largestDrawnSide = 8192;

bool drawThinPolyline(QImage& image, const QPoint* points, int count, QRgb colour);
inline bool drawThinPolyline(QImage& image, const QPolygon& poly, QRgb colour)
{
    return drawThinPolyline(image, poly.constData(), static_cast<int>(poly.size()), colour);
}

// drawWidePolyline draws the same polyline with QPen(colour, width), width
// 2 to 8 (square caps, bevel joins), and gives exactly the pixels the
// painter gives: it builds the outline the painter's stroker builds, in the
// same floating point steps, and fills it by the rules of the painter's
// aliased scan converter (pixel centres, 26.6 ends, 16.16 stepping, nonzero
// winding). The painter's own scan converter slows down badly on a long,
// jagged outline; this one sorts each row's crossings on its own.
//
// Besides what drawThinPolyline leaves to the painter, it returns false for
// a width outside 2..8 and for a point more than 2^20 pixels off the origin
// (the painter cuts so large an outline to the picture by other rules).
bool drawWidePolyline(QImage& image, const QPoint* points, int count, QRgb colour, int width);
inline bool drawWidePolyline(QImage& image, const QPolygon& poly, QRgb colour, int width)
{
    return drawWidePolyline(image, poly.constData(), static_cast<int>(poly.size()), colour, width);
}

// Drops the inner points of every level run (three or more points in a row
// with the same y and x rising): the same line, with fewer segments for a
// wide pen's stroker to join.
void dropInnerPointsOfLevelRuns(QPolygon& poly);
// The same in place on count points; returns the number kept.
qsizetype dropInnerPointsOfLevelRuns(QPoint* points, qsizetype count);

// p.setPen(pen); p.drawPolyline(poly); with the same pixels, for a curve
// whose x never falls (as the graph's do), drawn in strips of columns, each
// clipped to its strip and given only the points near it, with the inner
// points of level runs dropped. The painter's wide-pen stroker gets slower
// the more of a long, jagged outline each row crosses; a pixel's colour
// depends only on the outline near it, so the strips give the picture
// drawing the whole curve gives. Anything else (antialiasing, a transform,
// a clip, a closed or falling curve, a pen that is dashed, cosmetic, or
// thinner than 2 or wider than 8) is painted whole. So is a curve of at
// most wholeUpTo points once its level runs are thinned (a smooth spectrum),
// where the strips' own cost would outweigh what they save. The painter's
// pen is left at pen.
void drawPolylineInStrips(QPainter& p, const QPolygon& poly, const QPen& pen, int wholeUpTo = 256);

}  // namespace varno
