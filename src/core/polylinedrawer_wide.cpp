#include "core/polylinedrawer.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <utility>
#include <vector>

#include <QLineF>
#include <QPointF>
#include <QRectF>
#include <QtMath>

namespace varno {

namespace {

// The outline of a wide pen along a polyline, as the painter's stroker
// builds it: one closed contour that runs along the left side offset by half
// the width, round the far end's square cap, back along the other side and
// round the start's cap. Every step uses the same QLineF arithmetic in the
// same order, so that the ends come out bit for bit the same doubles.
class WideOutline {
public:
    void setWidth(qreal width) { offset_ = width / 2; }

    const std::vector<QPointF>& stroke(const QPoint* points, int count)
    {
        points_.clear();
        const QLineF forwardStart = side(points, count, 0, 1, false);
        side(points, count, count - 1, -1, true);
        if (!forwardStart.isNull())
            join(QPointF(points[0]), forwardStart, true);
        return points_;
    }

private:
    void lineTo(QPointF p)
    {
        back2_ = back1_;
        back1_ = p;
        points_.push_back(p);
    }

    // From the end of the last segment drawn to the start of `next` (both
    // offset), round `focal`: a bevel, or a square cap half the width long.
    void join(QPointF focal, const QLineF& next, bool cap)
    {
        if (qFuzzyCompare(back1_.x(), next.x1()) && qFuzzyCompare(back1_.y(), next.y1()))
            return;  // a straight continuation: already joined
        const QLineF prev(back2_, back1_);
        if (!cap) {
            // On the inner side of a turn the outline goes back through the
            // point itself.
            const bool inner = prev.intersects(next, nullptr) == QLineF::BoundedIntersection
                               || turnsBack(QLineF(prev.p2(), next.p1()), prev);
            if (inner)
                lineTo(focal);
            lineTo(next.p1());
            return;
        }
        QLineF along(prev);
        const qreal dot = QPointF::dotProduct(QPointF(prev.dx(), prev.dy()), QPointF(next.dx(), next.dy()));
        if (dot > 0)
            along = QLineF(prev.p2(), prev.p1());
        else
            along.translate(along.dx(), along.dy());
        along.setLength(offset_);
        QLineF back(next.p2(), next.p1());
        back.translate(back.dx(), back.dy());
        back.setLength(offset_);
        lineTo(along.p2());
        lineTo(back.p2());
        lineTo(back.p1());
    }

    // Whether the angle from `cut` to `prev` (QLineF::angleTo, counter-
    // clockwise on the screen) is above 90 degrees and not about 90. The
    // cross and dot products settle it without two atan2 calls wherever
    // they lie clearly off zero, far beyond the angles' rounding; near a
    // boundary the angles decide, as they do for the painter.
    static bool turnsBack(const QLineF& cut, const QLineF& prev)
    {
        const qreal cross = cut.dy() * prev.dx() - cut.dx() * prev.dy();
        const qreal dot = cut.dx() * prev.dx() + cut.dy() * prev.dy();
        const qreal margin = 1e-9 * (std::abs(cut.dx()) + std::abs(cut.dy()))
                             * (std::abs(prev.dx()) + std::abs(prev.dy()));
        if (cross < -margin)
            return true;  // beyond 180 degrees
        if (cross > margin && std::abs(dot) > margin)
            return dot < 0;  // between 90 and 180, or below 90
        const qreal angle = cut.angleTo(prev);
        return angle > 90 && !qFuzzyCompare(angle, qreal(90));
    }

    // One side, walking the points from `first` by `step`; the first segment
    // of the return side is reached through the far end's cap. Returns the
    // side's first offset segment (null if every segment has no length).
    QLineF side(const QPoint* points, int count, int first, int step, bool capFirst)
    {
        QPointF prev(points[first]);
        QLineF start;
        bool started = false;
        for (int i = 1, k = first + step; i < count; ++i, k += step) {
            const QPointF e(points[k]);
            QLineF line(prev, e);
            if (line.p1() == line.p2())
                continue;
            QLineF normal = line.normalVector();
            normal.setLength(offset_);
            line.translate(normal.dx(), normal.dy());
            if (!started) {
                if (capFirst) {
                    join(prev, line, true);
                } else {
                    back1_ = line.p1();
                    points_.push_back(line.p1());
                }
                start = line;
                started = true;
            } else {
                join(prev, line, false);
            }
            lineTo(line.p2());
            prev = e;
        }
        return start;
    }

    qreal offset_ = 1;
    std::vector<QPointF> points_;
    QPointF back1_, back2_;
};

// Fills a closed outline the way the painter's aliased scan converter does:
// ends rounded to 26.6, each edge sampled at the pixel centres of the rows
// it spans, starting in 16.16 at its top row and stepping by its slope, a
// pixel filled where the winding number left of its crossing is not zero.
// Where an edge leaves the picture sideways, its rows out there run along
// the picture's edge, split at the row the painter computes.
class AliasedFill {
public:
    struct Buffers;
    AliasedFill(QImage& image, QRgb colour, Buffers& buffers)
        : image_(image),
          value_(0xff000000u | colour),
          rightFP_(static_cast<std::int64_t>(image.width()) << 16),
          buffers_(buffers)
    {
    }

    void fill(const std::vector<QPointF>& outline)
    {
        const std::size_t n = outline.size();
        if (n < 2)
            return;
        // Drawn at all only if the outline's bounds overlap the picture.
        qreal left = outline[0].x(), right = left, top = outline[0].y(), bottom = top;
        for (const QPointF& p : outline) {
            left = std::min(left, p.x());
            right = std::max(right, p.x());
            top = std::min(top, p.y());
            bottom = std::max(bottom, p.y());
        }
        const QRectF bounds(QPointF(left, top), QPointF(right, bottom));
        if (!bounds.isValid() || !bounds.intersects(QRectF(0, 0, image_.width(), image_.height())))
            return;
        ends_.resize(n + 1);
        std::int64_t minY = std::numeric_limits<std::int64_t>::max();
        std::int64_t maxY = std::numeric_limits<std::int64_t>::min();
        for (std::size_t i = 0; i < n; ++i) {
            ends_[i] = {qRound(outline[i].x() * 64), qRound(outline[i].y() * 64)};
            minY = std::min(minY, ends_[i].y);
            maxY = std::max(maxY, ends_[i].y);
        }
        // The contour is closed back to its start; an end that is already
        // there adds nothing.
        std::size_t count = n;
        if (outline[n - 1] != outline[0])
            ends_[count++] = ends_[0];
        if (count < 3)
            return;
        top_ = static_cast<int>(std::max<std::int64_t>(0, (minY + 32) >> 6));
        bottom_ = static_cast<int>(std::min<std::int64_t>(image_.height() - 1, (maxY - 32) >> 6));
        if (top_ > bottom_)
            return;
        edges_.clear();
        for (std::size_t i = 0; i + 1 < count; ++i)
            edge(ends_[i], ends_[i + 1]);
        paint();
    }

private:
    struct End {
        std::int64_t x, y;
    };
    struct Edge {
        std::int64_t x, slope;  // 16.16 at row `top`, per row
        int top, bottom, winding;
    };
    struct Crossing {
        int x, winding;
    };

    void edge(End a, End b)
    {
        int winding = 1;
        if (a.y > b.y) {
            std::swap(a, b);
            winding = -1;
        }
        int top = static_cast<int>(std::max<std::int64_t>(top_, (a.y + 32) >> 6));
        int bottom = static_cast<int>(std::min<std::int64_t>(bottom_, (b.y - 32) >> 6));
        if (top > bottom)
            return;
        const std::int64_t aFP = 32768 + a.x * 1024;
        if (a.x == b.x) {
            edges_.push_back({std::clamp<std::int64_t>(aFP, 0, rightFP_), 0, top, bottom, winding});
            return;
        }
        const double slope = static_cast<double>(b.x - a.x) / static_cast<double>(b.y - a.y);
        const auto slopeFP = static_cast<std::int64_t>(slope * 65536.0);
        std::int64_t xFP = aFP + ((slopeFP * ((static_cast<std::int64_t>(top) << 16) + 32768 - a.y * 1024)) >> 16);
        if (cut(xFP, top, bottom, slopeFP, 0, winding) || cut(xFP, top, bottom, slopeFP, rightFP_, winding))
            return;
        edges_.push_back({xFP, slopeFP, top, bottom, winding});
    }

    // Moves the rows of a sloping edge that lie beyond a side of the picture
    // onto that side. True: nothing of the sloping edge is left.
    bool cut(std::int64_t& xFP, int& top, int& bottom, std::int64_t slopeFP, std::int64_t sideFP, int winding)
    {
        const bool right = sideFP == rightFP_;
        const auto alongSide = [&] { edges_.push_back({sideFP, 0, top, bottom, winding}); };
        if (xFP == sideFP) {
            if ((slopeFP > 0) != right)
                return false;
            alongSide();
            return true;
        }
        const std::int64_t lastFP = xFP + slopeFP * (bottom - top);
        if (lastFP == sideFP) {
            if ((slopeFP < 0) != right)
                return false;
            alongSide();
            return true;
        }
        const bool startsOutside = (xFP < sideFP) != right;
        if ((lastFP < sideFP) != (xFP < sideFP)) {
            const auto rows = static_cast<std::int64_t>(static_cast<double>(sideFP - xFP)
                                                        / (static_cast<double>(slopeFP) * (1.0 / 65536.0)));
            if (startsOutside) {
                const int height = static_cast<int>((rows + 1) >> 16);
                const int middle = top + height;
                edges_.push_back({sideFP, 0, top, middle, winding});
                if (middle == bottom)
                    return true;
                xFP += slopeFP * (height + 1);
                top = middle + 1;
            } else {
                const int middle = top + static_cast<int>(rows >> 16);
                if (middle != bottom) {
                    edges_.push_back({sideFP, 0, middle + 1, bottom, winding});
                    bottom = middle;
                }
            }
            return false;
        }
        if (startsOutside) {
            alongSide();
            return true;
        }
        return false;
    }

    void paint()
    {
        const int rows = bottom_ - top_ + 1;
        start_.assign(static_cast<std::size_t>(rows) + 1, 0);
        for (const Edge& e : edges_)
            for (int y = e.top; y <= e.bottom; ++y)
                ++start_[static_cast<std::size_t>(y - top_) + 1];
        for (int r = 0; r < rows; ++r)
            start_[static_cast<std::size_t>(r) + 1] += start_[static_cast<std::size_t>(r)];
        crossings_.resize(start_[static_cast<std::size_t>(rows)]);
        next_.assign(start_.begin(), start_.end() - 1);
        const int width = image_.width();
        for (const Edge& e : edges_) {
            std::int64_t x = e.x;
            for (int y = e.top; y <= e.bottom; ++y, x += e.slope)
                crossings_[next_[static_cast<std::size_t>(y - top_)]++]
                    = {static_cast<int>(std::clamp<std::int64_t>(x >> 16, 0, width)), e.winding};
        }
        sums_.resize(static_cast<std::size_t>(width) + 1);  // all zero between rows
        for (int r = 0; r < rows; ++r) {
            Crossing* const begin = crossings_.data() + start_[static_cast<std::size_t>(r)];
            Crossing* const end = crossings_.data() + start_[static_cast<std::size_t>(r) + 1];
            auto* line = reinterpret_cast<quint32*>(image_.scanLine(top_ + r));
            if (end - begin > 24) {
                // Along a level stretch a row has many crossings, one
                // side's in order and the other's reversed: their windings
                // are summed column by column instead of sorted.
                int lo = width, hi = 0;
                for (const Crossing* c = begin; c < end; ++c) {
                    sums_[static_cast<std::size_t>(c->x)] += c->winding;
                    lo = std::min(lo, c->x);
                    hi = std::max(hi, c->x);
                }
                int winding = 0;
                for (int x = lo; x < hi; ++x) {
                    winding += std::exchange(sums_[static_cast<std::size_t>(x)], 0);
                    if (winding != 0)
                        line[x] = value_;
                }
                sums_[static_cast<std::size_t>(hi)] = 0;
                continue;
            }
            // A few crossings, mostly in order already.
            for (Crossing* c = begin + 1; c < end; ++c) {
                const Crossing here = *c;
                Crossing* d = c;
                for (; d > begin && d[-1].x > here.x; --d)
                    *d = d[-1];
                *d = here;
            }
            int x = 0;
            int winding = 0;
            for (const Crossing* c = begin; c < end; ++c) {
                if (winding != 0)
                    std::fill(line + x, line + c->x, value_);
                x = c->x;
                winding += c->winding;
            }
        }
    }

public:
    // Kept from one curve to the next: the graph draws one every frame.
    struct Buffers {
        std::vector<End> ends;
        std::vector<Edge> edges;
        std::vector<int> start, next;
        std::vector<Crossing> crossings;
        std::vector<int> sums;
    };

private:
    QImage& image_;
    quint32 value_;
    std::int64_t rightFP_;
    int top_ = 0, bottom_ = -1;
    Buffers& buffers_;
    std::vector<End>& ends_ = buffers_.ends;
    std::vector<Edge>& edges_ = buffers_.edges;
    std::vector<int>& start_ = buffers_.start;
    std::vector<int>& next_ = buffers_.next;
    std::vector<Crossing>& crossings_ = buffers_.crossings;
    std::vector<int>& sums_ = buffers_.sums;
};

}  // namespace

bool drawWidePolyline(QImage& image, const QPoint* points, int count, QRgb colour, int width)
{
    constexpr int farthest = 1 << 20;
    if (count < 2 || points[0] == points[count - 1] || qAlpha(colour) != 255 || width < 2 || width > 8
        || image.format() != QImage::Format_RGB32 || image.width() > largestDrawnSide
        || image.height() > largestDrawnSide)
        return false;
    for (int i = 0; i < count; ++i)
        if (std::abs(points[i].x()) > farthest || std::abs(points[i].y()) > farthest)
            return false;
    thread_local std::vector<QPoint> thinned;
    thread_local WideOutline outline;
    thread_local AliasedFill::Buffers buffers;
    // A smooth spectrum is mostly level runs: their inner points would only
    // cost joins.
    thinned.assign(points, points + count);
    const auto kept = static_cast<int>(dropInnerPointsOfLevelRuns(thinned.data(), count));
    outline.setWidth(width);
    AliasedFill(image, colour, buffers).fill(outline.stroke(thinned.data(), kept));
    return true;
}

}  // namespace varno
