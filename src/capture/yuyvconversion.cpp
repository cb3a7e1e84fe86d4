#include "capture/yuyvconversion.h"

#include <algorithm>

namespace varno {

namespace {

// As min and max, which vector units have, not as branches.
inline std::uint8_t clip(int v) { return static_cast<std::uint8_t>(std::min(std::max(v, 0), 255)); }

}  // namespace

void convertYuyvPairs(const std::uint8_t* __restrict src, std::uint8_t* __restrict dst, int count)
{
    // Worked in chunks: the arithmetic on planes of blue, green and red,
    // which vectorises (the six interleaved bytes of a pair as one store
    // group do not), then the planes woven into pixels.
    constexpr int chunk = 64;
    std::uint8_t b[2 * chunk], g[2 * chunk], r[2 * chunk];
    for (int start = 0; start < count; start += chunk) {
        const int n = std::min(chunk, count - start);
        const std::uint8_t* s = src + 4 * static_cast<std::size_t>(start);
        std::uint8_t* d = dst + 6 * static_cast<std::size_t>(start);
        // u1 ≈ 2.03 (u − 128), rg ≈ 0.375 (u − 128) + 0.75 (v − 128),
        // v1 ≈ 1.5 (v − 128), with libv4lconvert's shifts (an arithmetic
        // right shift rounds towards minus infinity, negative values too).
        for (int i = 0; i < n; ++i) {
            const int y0 = s[4 * i];
            const int u = s[4 * i + 1] - 128;
            const int y1 = s[4 * i + 2];
            const int v = s[4 * i + 3] - 128;
            // libv4lconvert writes these products as shifts and sums.
            const int u1 = (129 * u) >> 6;
            const int rg = (3 * u + 6 * v) >> 3;
            const int v1 = (3 * v) >> 1;
            b[2 * i] = clip(y0 + u1);
            g[2 * i] = clip(y0 - rg);
            r[2 * i] = clip(y0 + v1);
            b[2 * i + 1] = clip(y1 + u1);
            g[2 * i + 1] = clip(y1 - rg);
            r[2 * i + 1] = clip(y1 + v1);
        }
        for (int i = 0; i < 2 * n; ++i) {
            d[3 * i] = b[i];
            d[3 * i + 1] = g[i];
            d[3 * i + 2] = r[i];
        }
    }
}

void convertYuyvRows(const std::uint8_t* yuyv, std::size_t stride, int width, std::span<const RowSpan> spans,
                     int left, int right, std::uint8_t* frame)
{
    const int firstPair = std::max(left, 0) / 2;
    const int endPair = std::min(width, right + 1) / 2;
    if (endPair <= firstPair)
        return;
    const std::size_t rowBytes = static_cast<std::size_t>(width) * 3;
    for (const RowSpan& s : spans)
        for (int y = s.first; y < s.end; ++y)
            convertYuyvPairs(yuyv + static_cast<std::size_t>(y) * stride + static_cast<std::size_t>(firstPair) * 4,
                             frame + static_cast<std::size_t>(y) * rowBytes + static_cast<std::size_t>(firstPair) * 6,
                             endPair - firstPair);
}

}  // namespace varno
