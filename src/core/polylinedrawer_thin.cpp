#include "core/polylinedrawer.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <utility>


namespace varno {

namespace {

// The painter works in 26.6 fixed point for the ends of a segment and in
// 16.16 for the position across it; the pixels below follow from the same
// arithmetic, so every rounding step here is the one the painter takes.

constexpr int noPixel = std::numeric_limits<int>::min();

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

}  // namespace

bool drawThinPolyline(QImage& image, const QPoint* points, int count, QRgb colour)
{
    if (count < 2 || points[0] == points[count - 1] || qAlpha(colour) != 255
        || image.format() != QImage::Format_RGB32 || image.width() > largestDrawnSide
        || image.height() > largestDrawnSide)
        return false;
    ThinPen(image, colour).polyline(points, count);
    return true;
}

}  // namespace varno
