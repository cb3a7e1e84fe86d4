/*
 * Works out which rows and columns of a frame the current strip settings touch, and tests whether
 * one such answer includes another. frameRowsRead marks rows in a table with one entry per row,
 * widens a single column range alongside, then turns the marks into spans. covers depends on those
 * spans being ascending and apart.
 */
#include "core/framerowsread.h"

#include "core/sharedstate.h"

#include <algorithm>
#include <cstdint>

namespace varno {

bool FrameRowsRead::covers(const FrameRowsRead& other) const
{
    if (whole)
        return true;
    if (other.whole)
        return false;
    // Comes before the column test, since an answer without rows has columns [0, 0), which would
    // fail against a left above 0.
    if (other.rows.empty())
        return true;
    if (other.left < left || other.right > right)
        return false;
    // Both lists ascend: each span of the other must lie inside one of these.
    auto it = rows.begin();
    for (const RowSpan& s : other.rows) {
        // The iterator need not step back, because the next span of other starts further down.
        while (it != rows.end() && it->end <= s.first)
            ++it;
        if (it == rows.end() || it->first > s.first || it->end < s.end)
            return false;
    }
    return true;
}

FrameRowsRead frameRowsRead(int width, int height, bool liveFromFrame)
{
    FrameRowsRead read;
    if (liveFromFrame || width <= 0 || height <= 0)
        return read;
    read.whole = false;
    std::vector<char> marked(static_cast<std::size_t>(height), 0);
    // Starts inverted, so the first markColumns call sets both ends.
    int left = width, right = 0;
    const auto markColumns = [&](int first, int end) {
        left = std::min(left, first);
        right = std::max(right, end);
    };

    if (stripType == 1 || stripType == 2) {
        // One pixel per column at its byte offset; a pixel outside the
        // frame reads as black without touching it.
        const std::int64_t rowBytes = std::int64_t{3} * width;
        const std::int64_t lastPixel = rowBytes * height - 3;
        const int sampled = std::min<int>(std::max(stripWidth, 0), lineOffsetCount);
        for (int k = 0; k < sampled; ++k) {
            const std::int64_t o = lineOffsets[static_cast<std::size_t>(k)];
            if (o < 0 || o > lastPixel)
                continue;
            // An offset need not be a multiple of 3, so its first and last byte can fall in
            // different pixels or rows: at width 4, offset 11 touches row 0 column 3 and row 1
            // column 0.
            for (const std::int64_t b : {o, o + 2}) {
                const auto row = static_cast<int>(b / rowBytes);
                const auto column = static_cast<int>((b % rowBytes) / 3);
                marked[static_cast<std::size_t>(row)] = 1;
                markColumns(column, column + 1);
            }
        }
    } else {
        const std::int64_t first = std::max<std::int64_t>(stripTop, 0);
        const std::int64_t end = std::min<std::int64_t>(std::int64_t{stripTop} + std::max(stripHeight, 0), height);
        const std::int64_t l = std::max<std::int64_t>(stripLeft, 0);
        const std::int64_t r = std::min<std::int64_t>(std::int64_t{stripLeft} + std::max(stripWidth, 0), width);
        if (first < end && l < r) {
            std::fill(marked.begin() + first, marked.begin() + end, 1);
            markColumns(static_cast<int>(l), static_cast<int>(r));
        }
    }
    // The noise floor's row, whole.
    if (subtractNoise && height >= 3) {
        marked[static_cast<std::size_t>(height - 3)] = 1;
        markColumns(0, width);
    }

    // Neighbouring marked rows join into one span: marks 0, 1, 1, 0, 1 give [1, 3) and [4, 5).
    for (int y = 0; y < height;) {
        if (!marked[static_cast<std::size_t>(y)]) {
            ++y;
            continue;
        }
        const int first = y;
        while (y < height && marked[static_cast<std::size_t>(y)])
            ++y;
        read.rows.push_back({first, y});
    }
    // Replaces the inverted start values, so that answers without rows compare equal.
    if (read.rows.empty()) {
        left = right = 0;
    }
    read.left = left;
    read.right = right;
    return read;
}

}  // namespace varno
