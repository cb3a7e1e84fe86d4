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

// The painter works in 26.6 fixed point for the ends of a segment and in
// 16.16 for the position across it; the pixels below follow from the same
// arithmetic, so every rounding step here is the one the painter takes.

constexpr int noPixel = std::numeric_limits<int>::min();
constexpr int largestSide = 8192;  // keeps every 16.16 position within int

enum Heading : unsigned {
    NoHeading = 0,
    Down = 1,
    Up = 2,
    Right = 4,
    Left = 8,
    Vertical = Down | Up,
    Horizontal = Right | Left,
};

enum Caps : int { CapStart = 1, CapFinish = 2 };

int swapCaps(int caps) { return ((caps & CapStart) << 1) | ((caps & CapFinish) >> 1); }

// Truncated toward zero, as the conversion to fixed point does.
int fixed26(double v) { return static_cast<int>(v * 64.0); }

// num / den in 16.16, truncated toward zero.
int ratio16(int num, int den)
{
    if (den == 64)  // one column along: no division needed
        return num * 1024;
    if (std::abs(num) > 0x7fff)
        return static_cast<int>(static_cast<std::int64_t>(num) * 65536 / den);
    return num * 65536 / den;
}

struct Pixel {
    int x, y;
};

class ThinPen {
public:
    ThinPen(QImage& image, QRgb colour)
        : bits_(reinterpret_cast<quint32*>(image.bits())),
          stride_(image.bytesPerLine() / 4),
          width_(image.width()),
          height_(image.height()),
          value_(0xff000000u | colour),
          xmin_(-1.0),
          xmax_(image.width() + 1.0),
          ymin_(-1.0),
          ymax_(image.height() + 1.0)
    {
    }

    void polyline(const QPoint* points, int count)
    {
        int caps = CapStart;
        QPoint from = points[0];
        for (int i = 1; i < count; ++i) {
            if (i == count - 1)
                caps |= CapFinish;
            // Integer points: every segment either draws, is wholly clipped
            // or has no length, so the next one always starts at this end.
            segment(from.x(), from.y(), points[i].x(), points[i].y(), caps);
            from = points[i];
            caps = 0;
        }
    }

private:
    void plot(int x, int y)
    {
        if (static_cast<unsigned>(x) < static_cast<unsigned>(width_)
            && static_cast<unsigned>(y) < static_cast<unsigned>(height_))
            bits_[static_cast<std::ptrdiff_t>(y) * stride_ + x] = value_;
    }

    // Cuts the segment to the picture plus a pixel's margin, in floating
    // point so that far-off points cannot overflow the fixed point. True:
    // nothing is left. Cutting off the far end forgets the last pixel.
    bool clip(double& x1, double& y1, double& x2, double& y2)
    {
        if (x1 < xmin_) {
            if (x2 <= xmin_)
                return lost();
            y1 += (y2 - y1) / (x2 - x1) * (xmin_ - x1);
            x1 = xmin_;
        } else if (x1 > xmax_) {
            if (x2 >= xmax_)
                return lost();
            y1 += (y2 - y1) / (x2 - x1) * (xmax_ - x1);
            x1 = xmax_;
        }
        if (x2 < xmin_) {
            lastX_ = noPixel;
            y2 += (y2 - y1) / (x2 - x1) * (xmin_ - x2);
            x2 = xmin_;
        } else if (x2 > xmax_) {
            lastX_ = noPixel;
            y2 += (y2 - y1) / (x2 - x1) * (xmax_ - x2);
            x2 = xmax_;
        }
        if (y1 < ymin_) {
            if (y2 <= ymin_)
                return lost();
            x1 += (x2 - x1) / (y2 - y1) * (ymin_ - y1);
            y1 = ymin_;
        } else if (y1 > ymax_) {
            if (y2 >= ymax_)
                return lost();
            x1 += (x2 - x1) / (y2 - y1) * (ymax_ - y1);
            y1 = ymax_;
        }
        if (y2 < ymin_) {
            lastX_ = noPixel;
            x2 += (x2 - x1) / (y2 - y1) * (ymin_ - y2);
            y2 = ymin_;
        } else if (y2 > ymax_) {
            lastX_ = noPixel;
            x2 += (x2 - x1) / (y2 - y1) * (ymax_ - y2);
            y2 = ymax_;
        }
        return false;
    }

    bool lost()
    {
        lastX_ = noPixel;
        return true;
    }

    // Ends within the margin need no cutting and convert to fixed point
    // exactly: the common case, kept clear of floating point.
    void segment(int x1, int y1, int x2, int y2, int caps)
    {
        if (within(x1, y1) && within(x2, y2)) {
            step(x1 * 64, y1 * 64, x2 * 64, y2 * 64, caps);
            return;
        }
        double rx1 = x1, ry1 = y1, rx2 = x2, ry2 = y2;
        if (clip(rx1, ry1, rx2, ry2))
            return;
        step(fixed26(rx1), fixed26(ry1), fixed26(rx2), fixed26(ry2), caps);
    }

    bool within(int x, int y) const { return x >= -1 && x <= width_ + 1 && y >= -1 && y <= height_ + 1; }

    void step(int fx1, int fy1, int fx2, int fy2, int caps)
    {
        if (std::abs(fx2 - fx1) < std::abs(fy2 - fy1))
            run<true>(fy1, fx1, fy2, fx2, caps);
        else if (fx1 != fx2)
            run<false>(fx1, fy1, fx2, fy2, caps);
    }

    // One segment stepped along its longer axis (a, one pixel a step) with
    // the other (b) following in 16.16. The pixel it starts on is checked
    // against the previous segment's last one: drawn twice it would be left
    // out, a gap at a turn gets one more pixel.
    template <bool steep>
    void run(int a1, int b1, int a2, int b2, int caps)
    {
        const auto at = [](int a, int b) { return steep ? Pixel{b, a} : Pixel{a, b}; };
        unsigned heading = steep ? Down : Right;
        const bool reversed = a1 > a2;
        if (reversed) {
            std::swap(a1, a2);
            std::swap(b1, b2);
            caps = swapCaps(caps);
            heading = steep ? Up : Left;
        }
        const int step = ratio16(b2 - b1, a2 - a1);
        int b = b1 * 1024;
        // Turning back along the same axis gives the turn a cap.
        if ((lastHeading_ ^ (steep ? Vertical : Horizontal)) == heading)
            caps |= reversed ? CapFinish : CapStart;
        if (caps & CapStart) {
            a1 -= 32;
            b -= step >> 1;
        }
        if (caps & CapFinish)
            a2 += 32;
        int a = (a1 + 32) >> 6;
        int aEnd = (a2 + 32) >> 6;
        const int lastA = steep ? lastY_ : lastX_;
        if ((caps & CapStart) && lastA == a + 1)
            ++a;

        if (a == aEnd)
            return;  // no pixel: the previous segment's last one stays the last
        b += ((a * 64) + (step > 0 ? 32 : 0) - a1) * step >> 6;
        Pixel first = at(a, b >> 16);
        Pixel final = at(aEnd - 1, (b + (aEnd - a - 1) * step) >> 16);
        if (reversed)
            std::swap(first, final);
        const bool straight = std::abs(step) < (1 << 14);
        if (lastX_ != noPixel) {
            const int gapX = std::abs(lastX_ - first.x);
            const int gapY = std::abs(lastY_ - first.y);
            if (first.x == lastX_ && first.y == lastY_) {
                if (reversed) {
                    --aEnd;
                } else {
                    ++a;
                    b += step;
                }
            } else if (lastHeading_ != heading
                       && ((straight && lastStraight_ && lastX_ != first.x && lastY_ != first.y) || gapX > 1
                           || gapY > 1)) {
                if (reversed) {
                    ++aEnd;
                } else {
                    --a;
                    b -= step;
                }
            } else if (lastHeading_ == heading && gapX <= 1 && gapY > 1) {
                b += step >> 1;
                const int bLast = reversed ? b >> 16 : (b + (aEnd - a - 1) * step) >> 16;
                (steep ? final.x : final.y) = bLast;
            }
        }
        lastHeading_ = heading;
        lastStraight_ = straight;
        do {
            const Pixel p = at(a, b >> 16);
            plot(p.x, p.y);
            b += step;
        } while (++a < aEnd);
        lastX_ = final.x;
        lastY_ = final.y;
    }

    quint32* bits_;
    std::ptrdiff_t stride_;
    int width_, height_;
    quint32 value_;
    double xmin_, xmax_, ymin_, ymax_;
    int lastX_ = noPixel, lastY_ = noPixel;
    unsigned lastHeading_ = NoHeading;
    bool lastStraight_ = false;
};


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

bool drawThinPolyline(QImage& image, const QPoint* points, int count, QRgb colour)
{
    if (count < 2 || points[0] == points[count - 1] || qAlpha(colour) != 255
        || image.format() != QImage::Format_RGB32 || image.width() > largestSide || image.height() > largestSide)
        return false;
    if (image.isNull())
        return true;
    ThinPen(image, colour).polyline(points, count);
    return true;
}

bool drawWidePolyline(QImage& image, const QPoint* points, int count, QRgb colour, int width)
{
    constexpr int farthest = 1 << 20;
    if (count < 2 || points[0] == points[count - 1] || qAlpha(colour) != 255 || width < 2 || width > 8
        || image.format() != QImage::Format_RGB32 || image.width() > largestSide || image.height() > largestSide)
        return false;
    for (int i = 0; i < count; ++i)
        if (std::abs(points[i].x()) > farthest || std::abs(points[i].y()) > farthest)
            return false;
    if (image.isNull())
        return true;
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
