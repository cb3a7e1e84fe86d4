#include "core/pixelrows.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

namespace varno {

namespace {

// Frame bytes blue, green, red as opaque 32-bit pixels. The plain loop is
// what the compiler vectorises where the processor can load three-byte
// groups apart (NEON on the boards); on x86-64 it makes a slow job of it,
// and one byte shuffle per four pixels, which every x86-64 processor since
// 2006 has, is three times as fast.
void expandRowPlain(std::uint32_t* __restrict dst, const std::uint8_t* __restrict src, int width)
{
    for (int x = 0; x < width; ++x)
        dst[x] = 0xFF000000u | (std::uint32_t{src[3 * x + 2]} << 16) | (std::uint32_t{src[3 * x + 1]} << 8)
                 | std::uint32_t{src[3 * x]};
}

#if defined(__x86_64__) && defined(__GNUC__)
// The first twelve bytes (four pixels) spread into four opaque words.
__attribute__((target("ssse3"))) inline void putFour(std::uint32_t* at, __m128i twelveBytes)
{
    const __m128i spread = _mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
    const __m128i opaque = _mm_set1_epi32(static_cast<int>(0xFF000000u));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(at), _mm_or_si128(_mm_shuffle_epi8(twelveBytes, spread), opaque));
}

__attribute__((target("ssse3"))) void expandRowShuffled(std::uint32_t* dst, const std::uint8_t* src, int width)
{
    // Sixteen pixels are 48 bytes, three loads.
    int x = 0;
    for (; x + 16 <= width; x += 16, src += 48, dst += 16) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 16));
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 32));
        putFour(dst, a);
        putFour(dst + 4, _mm_alignr_epi8(b, a, 12));
        putFour(dst + 8, _mm_alignr_epi8(c, b, 8));
        putFour(dst + 12, _mm_srli_si128(c, 4));
    }
    expandRowPlain(dst, src, width - x);
}
#endif

}  // namespace

void expandBgrRow(std::uint32_t* dst, const std::uint8_t* src, int width)
{
#if defined(__x86_64__) && defined(__GNUC__)
    static const bool shuffles = __builtin_cpu_supports("ssse3");
    if (shuffles) {
        expandRowShuffled(dst, src, width);
        return;
    }
#endif
    expandRowPlain(dst, src, width);
}

int liveReductionOf(int width, int height, int pictureWidth, int pictureHeight)
{
    if (width <= 0 || height <= 0 || pictureWidth <= 0 || pictureHeight <= 0)
        return 0;
    if (static_cast<std::int64_t>(width) * height == static_cast<std::int64_t>(pictureWidth) * pictureHeight)
        return 1;
    const int n = width / pictureWidth;
    return n > 1 && width / n == pictureWidth && height / n == pictureHeight ? n : 0;
}

void reduceBgrRow(std::uint32_t* __restrict dst, const std::uint8_t* __restrict src, std::size_t stride, int n,
                  int width)
{
    if (n == 2) {
        // The size a picture is most often shown at; written out so that
        // the compiler vectorises it.
        const std::uint8_t* a = src;
        const std::uint8_t* b = src + stride;
        for (int x = 0; x < width; ++x, a += 6, b += 6) {
            const std::uint32_t blue = (a[0] + a[3] + b[0] + b[3] + 2u) >> 2;
            const std::uint32_t green = (a[1] + a[4] + b[1] + b[4] + 2u) >> 2;
            const std::uint32_t red = (a[2] + a[5] + b[2] + b[5] + 2u) >> 2;
            dst[x] = 0xFF000000u | (red << 16) | (green << 8) | blue;
        }
        return;
    }
    const std::uint32_t count = static_cast<std::uint32_t>(n) * static_cast<std::uint32_t>(n);
    for (int x = 0; x < width; ++x) {
        std::uint32_t sum[3] = {0, 0, 0};
        for (int dy = 0; dy < n; ++dy) {
            const std::uint8_t* p = src + static_cast<std::size_t>(dy) * stride + static_cast<std::size_t>(x) * n * 3;
            for (int dx = 0; dx < n; ++dx, p += 3) {
                sum[0] += p[0];
                sum[1] += p[1];
                sum[2] += p[2];
            }
        }
        const auto mean = [&](int c) { return (sum[c] + count / 2) / count; };
        dst[x] = 0xFF000000u | (mean(2) << 16) | (mean(1) << 8) | mean(0);
    }
}

}  // namespace varno
