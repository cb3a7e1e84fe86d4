#include "core/polylinedrawer.h"

#include <algorithm>
#include <cmath>


namespace varno {

// The points of a level run between its two ends, dropped in place: a wide
// pen's outline along a level line is the same without them (its offsets
// and caps come out exact either way). Returns the number of points kept.
qsizetype dropInnerPointsOfLevelRuns(QPoint* poly, qsizetype count)
{
    if (count < 3)
        return count;
    qsizetype kept = 1;
    for (qsizetype i = 1; i + 1 < count; ++i) {
        const QPoint& before = poly[kept - 1];
        const QPoint& here = poly[i];
        const QPoint& after = poly[i + 1];
        const bool inner = before.y() == here.y() && here.y() == after.y() && before.x() < here.x()
                           && here.x() < after.x();
        if (!inner)
            poly[kept++] = here;
    }
    poly[kept++] = poly[count - 1];
    return kept;
}

void dropInnerPointsOfLevelRuns(QPolygon& poly)
{
    poly.resize(dropInnerPointsOfLevelRuns(poly.data(), poly.size()));
}

void drawPolylineInStrips(QPainter& p, const QPolygon& poly, const QPen& pen, int wholeUpTo)
{
    p.setPen(pen);
    const qsizetype n = poly.size();
    bool rising = n >= 3 && poly.front() != poly.back();
    for (qsizetype i = 1; rising && i < n; ++i)
        rising = poly[i].x() >= poly[i - 1].x();
    const QPaintDevice* device = p.device();
    if (!rising || device == nullptr || p.hasClipping() || !p.transform().isIdentity()
        || p.testRenderHint(QPainter::Antialiasing) || pen.style() != Qt::SolidLine || pen.isCosmetic()
        || pen.widthF() < 2.0 || pen.widthF() > 8.0) {
        p.drawPolyline(poly);
        return;
    }
    QPolygon thinned = poly;
    dropInnerPointsOfLevelRuns(thinned);
    if (thinned.size() <= wholeUpTo) {
        p.drawPolyline(thinned);
        return;
    }
    // Columns a strip takes, and the columns beyond it whose points still
    // reach it (half the pen's width, the square cap and the joins lie
    // within a pen's width of a point, doubled for safety).
    constexpr int stripColumns = 64;
    const int margin = 2 * static_cast<int>(std::ceil(pen.widthF())) + 1;
    const int outside = 16 + margin;  // beyond the picture on every side
    const int top = -outside;
    const int height = device->height() + 2 * outside;
    // Strips only over the picture's columns: the first one's clip reaches
    // out to the left of the picture, the last one's to the right.
    const int begin = std::max(poly.front().x(), 0);
    const int end = std::min(poly.back().x(), device->width());
    QPolygon part;
    qsizetype lo = 0;
    for (int c0 = begin;; c0 += stripColumns) {
        const int c1 = c0 + stripColumns;  // the strip is c0 .. c1 - 1
        const bool first = c0 == begin;
        const bool last = c1 > end;
        const int left = first ? std::min(c0, 0) - outside : c0;
        const int right = last ? std::max(c1, device->width()) + outside : c1;
        while (lo < n && poly[lo].x() < c0 - margin)
            ++lo;
        qsizetype hi = lo;
        while (hi < n && poly[hi].x() < c1 + margin)
            ++hi;
        // One point more on either side takes in a segment that crosses
        // the strip from further off.
        const qsizetype from = std::max<qsizetype>(lo - 1, 0);
        const qsizetype to = std::min(hi + 1, n);
        p.setClipRect(QRect(left, top, right - left, height));
        if (to - from >= 2 && poly[from] != poly[to - 1]) {
            part.resize(to - from);
            std::copy(poly.cbegin() + from, poly.cbegin() + to, part.begin());
            dropInnerPointsOfLevelRuns(part);
            p.drawPolyline(part);
        } else if (to - from >= 2) {
            p.drawPolyline(poly);  // a closed piece would be joined up, not capped
        }
        if (last)
            break;
    }
    p.setClipping(false);
}

}  // namespace varno
