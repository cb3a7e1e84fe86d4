#include "core/stripgeometry.h"

#include "core/sharedstate.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace varno {

namespace {

bool isLine(int type) { return type == 1 || type == 2; }

}  // namespace

StripPositions stripPositionsForFrame(const StripPositions& stored, int frameWidth, int frameHeight)
{
    const auto take = [](int value, PositionLimits limits, int frameMaximum) {
        const int asSet = std::clamp<int>(static_cast<std::int16_t>(value), limits.minimum, limits.maximum);
        return std::clamp(asSet, limits.minimum, std::max(limits.minimum, frameMaximum));
    };
    StripPositions p;
    p.top = take(stored.top, stripTopLimits, frameHeight);
    p.left = take(stored.left, stripLeftLimits, frameWidth);
    p.width = take(stored.width, stripWidthLimits, std::min(frameWidth, maxStripWidth));
    p.height = take(stored.height, stripHeightLimits, stripHeightLimits.maximum);
    return p;
}

int lineRunLength(int width, int height)
{
    if (height == 0)
        return width;
    return static_cast<int>(std::nearbyint(static_cast<double>(width) / static_cast<double>(height)));
}

void computeLineOffsets(int type, int rowPixels, const StripPositions& p, int width, int height)
{
    const int n = lineRunLength(width, height);
    const std::int64_t rowBytes = std::int64_t{3} * rowPixels;
    const std::int64_t startRow = type == 1 ? std::int64_t{p.top} + height - 1 : std::int64_t{p.top};
    std::int64_t start = rowBytes * startRow + std::int64_t{3} * p.left;
    const std::int64_t step = type == 1 ? -rowBytes : rowBytes;
    int counter = n;
    const int columns = std::min(width, lineOffsetCount);
    for (int k = 0; k < columns; ++k) {
        lineOffsets[static_cast<std::size_t>(k)] = start + std::int64_t{3} * k;
        --counter;
        if (counter <= 0) {
            counter = n;
            start += step;
        }
    }
}

QPoint linePixel(int type, const StripPositions& p, int width, int height, int k)
{
    const int run = std::max(lineRunLength(width, height), 1);
    const int rows = k / run;
    const int row = type == 1 ? p.top + height - 1 - rows : p.top + rows;
    return QPoint(p.left + k, row);
}

void applyStripGeometry(const StripPositions& p, int frameWidth, int frameHeight)
{
    stripLeft = p.left - 1;
    stripTop = p.top - 1;
    stripWidth = std::clamp(p.width, 1, maxStripWidth);
    stripHeight = std::max(p.height, 1);

    // The slope follows the height as set; the line types sample one row.
    const int slopeHeight = stripHeight;
    computeLineOffsets(stripType, frameWidth > 0 ? frameWidth : videoWidth, p, stripWidth, slopeHeight);
    if (stripType > 0)
        stripHeight = 1;
    if (stripHeight > maxStripHeight)
        stripHeight = maxStripHeight;

    if (frameWidth <= 0 || frameHeight <= 0)
        return;
    // A strip that begins beyond the frame keeps its last column and row,
    // so that whatever the positions, the strip lies inside.
    stripLeft = std::min(stripLeft, frameWidth - 1);
    stripTop = std::min(stripTop, frameHeight - 1);
    if (isLine(stripType)) {
        int inside = 0;
        while (inside < stripWidth) {
            const QPoint px = linePixel(stripType, p, stripWidth, slopeHeight, inside);
            if (px.x() < 0 || px.x() >= frameWidth || px.y() < 0 || px.y() >= frameHeight)
                break;
            ++inside;
        }
        stripWidth = std::max(inside, 1);
    } else {
        stripWidth = std::clamp(stripWidth, 1, std::max(frameWidth - stripLeft, 1));
        stripHeight = std::clamp(stripHeight, 1, std::max(frameHeight - stripTop, 1));
    }
}

std::vector<QPoint> linePixels(QPoint from, QPoint to)
{
    std::vector<QPoint> pixels;
    int x = from.x(), y = from.y();
    const int dx = std::abs(to.x() - x), sx = x < to.x() ? 1 : -1;
    const int dy = -std::abs(to.y() - y), sy = y < to.y() ? 1 : -1;
    int err = dx + dy;
    pixels.reserve(static_cast<std::size_t>(std::max(dx, -dy)));
    while (x != to.x() || y != to.y()) {
        pixels.emplace_back(x, y);
        const int e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y += sy;
        }
    }
    return pixels;
}

std::vector<QPoint> stripMarkerPixels(int type, const StripPositions& p)
{
    const int t = p.top, l = p.left, w = p.width, h = p.height;
    std::vector<QPoint> pixels;
    if (type < 0)
        return pixels;
    const auto append = [&pixels](const std::vector<QPoint>& more) {
        pixels.insert(pixels.end(), more.begin(), more.end());
    };
    if (type == 0) {
        const int x1 = l - 1, y1 = t - 1, x2 = l + w + 1, y2 = t + h + 1;
        if (x2 <= x1 || y2 <= y1)
            return pixels;
        for (int x = x1; x < x2; ++x) {
            pixels.emplace_back(x, y1);
            if (y2 - 1 != y1)
                pixels.emplace_back(x, y2 - 1);
        }
        for (int y = y1 + 1; y < y2 - 1; ++y) {
            pixels.emplace_back(x1, y);
            if (x2 - 1 != x1)
                pixels.emplace_back(x2 - 1, y);
        }
    } else if (type == 1) {
        append(linePixels(QPoint(l, t + h - 1), QPoint(l + w, t - 1)));
        append(linePixels(QPoint(l, t + h + 1), QPoint(l + w, t + 1)));
    } else {
        append(linePixels(QPoint(l, t - 1), QPoint(l + w, t + h - 1)));
        append(linePixels(QPoint(l, t + 1), QPoint(l + w, t + h + 1)));
    }
    return pixels;
}

}  // namespace varno
