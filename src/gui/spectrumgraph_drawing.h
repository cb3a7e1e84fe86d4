// Small drawing steps the graph's parts share.
#pragma once

#include "core/polylinedrawer.h"

#include <QColor>
#include <QImage>
#include <QPen>
#include <QPolygon>
#include <QPainter>
#include <QRect>

#include <cmath>

namespace varno::graphdrawing {

// Nearest integer, halves to even. Values far outside any picture are held
// to a range the painter still handles, so a wild value cannot overflow the
// conversion.
inline int pix(double v)
{
    constexpr double limit = 1.0e6;
    if (!(v > -limit))
        return -static_cast<int>(limit);
    if (v > limit)
        return static_cast<int>(limit);
    return static_cast<int>(std::nearbyint(v));
}

// A line from (x, from) towards (x, to), the end point left out.
inline void vline(QPainter& p, int x, int from, int to, const QColor& c)
{
    if (from == to)
        return;
    const int top = to < from ? to + 1 : from;
    const int bottom = to < from ? from : to - 1;
    p.fillRect(QRect(x, top, 1, bottom - top + 1), c);
}

// QPainter::drawPolyline with QPen(colour, width), p painting on image.
// The curve is written into the rows directly; what the drawers leave to
// the painter goes through its stroker, a wide pen in strips of columns.
inline void strokeCurve(QPainter& p, QImage& image, const QPolygon& poly, const QColor& colour, int width)
{
    const bool rgb = colour.spec() == QColor::Rgb;
    if (width != 1) {
        if (!rgb || !drawWidePolyline(image, poly, colour.rgba(), width))
            drawPolylineInStrips(p, poly, QPen(colour, width));
        return;
    }
    if (rgb && drawThinPolyline(image, poly, colour.rgba()))
        return;
    p.setPen(QPen(colour, width));
    p.drawPolyline(poly);
}

}  // namespace varno::graphdrawing
