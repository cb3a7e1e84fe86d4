#include "core/pixelrows.h"

#include <vector>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#elif defined(__aarch64__)
#include <arm_neon.h>
#endif

namespace varno {

namespace {

// Frame bytes blue, green, red as opaque 32-bit pixels. On x86-64 the
// compiler makes a slow job of the plain loop, and one byte shuffle per four
// pixels, which every x86-64 processor since 2006 has, is three times as
// fast; on 64-bit ARM, NEON loads three-byte groups apart and stores them
// four to a pixel. The plain loop does the rest of a row and serves other
// processors.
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

bool shufflesBytes()
{
    static const bool shuffles = __builtin_cpu_supports("ssse3");
    return shuffles;
}
#elif defined(__aarch64__)
// Sixteen pixels at a time: blue, green and red of each loaded into three
// registers apart, stored again with a fourth of 0xFF between them.
void expandRowNeon(std::uint32_t* dst, const std::uint8_t* src, int width)
{
    const uint8x16_t opaque = vdupq_n_u8(0xFF);
    int x = 0;
    for (; x + 16 <= width; x += 16, src += 48, dst += 16) {
        const uint8x16x3_t bgr = vld3q_u8(src);
        const uint8x16x4_t bgra = {{bgr.val[0], bgr.val[1], bgr.val[2], opaque}};
        vst4q_u8(reinterpret_cast<std::uint8_t*>(dst), bgra);
    }
    expandRowPlain(dst, src, width - x);
}
#endif

}  // namespace

void expandBgrRow(std::uint32_t* dst, const std::uint8_t* src, int width)
{
#if defined(__x86_64__) && defined(__GNUC__)
    if (shufflesBytes()) {
        expandRowShuffled(dst, src, width);
        return;
    }
#elif defined(__aarch64__)
    expandRowNeon(dst, src, width);
    return;
#endif
    expandRowPlain(dst, src, width);
}

const char* pixelRowsInstructionSet()
{
#if defined(__x86_64__) && defined(__GNUC__)
    if (shufflesBytes())
        return "SSSE3";
#elif defined(__aarch64__)
    return "NEON";
#endif
    return "plain";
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

namespace {

#if defined(__x86_64__) && defined(__GNUC__)
// Four pixels (twelve bytes) as four opaque words, kept in the register.
__attribute__((target("ssse3"))) inline __m128i fourWords(__m128i twelveBytes)
{
    const __m128i spread = _mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
    return _mm_or_si128(_mm_shuffle_epi8(twelveBytes, spread), _mm_set1_epi32(static_cast<int>(0xFF000000u)));
}

// Four pixels of one row and the four below them into two: the bytes
// widened to 16 bits, the rows added, then each pixel pair.
__attribute__((target("ssse3"))) inline void putTwoMeans(std::uint32_t* at, __m128i a, __m128i b)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i lo = _mm_add_epi16(_mm_unpacklo_epi8(a, zero), _mm_unpacklo_epi8(b, zero));
    const __m128i hi = _mm_add_epi16(_mm_unpackhi_epi8(a, zero), _mm_unpackhi_epi8(b, zero));
    __m128i sum = _mm_add_epi16(_mm_unpacklo_epi64(lo, hi), _mm_unpackhi_epi64(lo, hi));
    sum = _mm_srli_epi16(_mm_add_epi16(sum, _mm_set1_epi16(2)), 2);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(at), _mm_packus_epi16(sum, sum));
}

// Two rows of camera pixels reduced by two, sixteen pixels of each (three
// loads) at a time, never touching memory in between.
__attribute__((target("ssse3"))) int reduceRowsByTwo(std::uint32_t* dst, const std::uint8_t* a, const std::uint8_t* b,
                                                     int width)
{
    int x = 0;
    for (; x + 8 <= width; x += 8, a += 48, b += 48, dst += 8) {
        const auto load = [](const std::uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); };
        const __m128i a0 = load(a), a1 = load(a + 16), a2 = load(a + 32);
        const __m128i b0 = load(b), b1 = load(b + 16), b2 = load(b + 32);
        putTwoMeans(dst, fourWords(a0), fourWords(b0));
        putTwoMeans(dst + 2, fourWords(_mm_alignr_epi8(a1, a0, 12)), fourWords(_mm_alignr_epi8(b1, b0, 12)));
        putTwoMeans(dst + 4, fourWords(_mm_alignr_epi8(a2, a1, 8)), fourWords(_mm_alignr_epi8(b2, b1, 8)));
        putTwoMeans(dst + 6, fourWords(_mm_srli_si128(a2, 4)), fourWords(_mm_srli_si128(b2, 4)));
    }
    return x;
}
#elif defined(__aarch64__)
// Two rows of camera pixels reduced by two, sixteen pixels of each at a
// time: each channel loaded apart, neighbours added pairwise into 16 bits,
// the row below added on, and the sum of four halved twice with rounding
// ((s + 2) / 4, the mean rounded as the plain path rounds it).
int reduceRowsByTwo(std::uint32_t* dst, const std::uint8_t* a, const std::uint8_t* b, int width)
{
    int x = 0;
    for (; x + 8 <= width; x += 8, a += 48, b += 48, dst += 8) {
        const uint8x16x3_t top = vld3q_u8(a);
        const uint8x16x3_t below = vld3q_u8(b);
        uint8x8x4_t means;
        for (int c = 0; c < 3; ++c)
            means.val[c] = vrshrn_n_u16(vpadalq_u8(vpaddlq_u8(top.val[c]), below.val[c]), 2);
        means.val[3] = vdup_n_u8(0xFF);
        vst4_u8(reinterpret_cast<std::uint8_t*>(dst), means);
    }
    return x;
}
#endif

// Each n × n block's mean: the column sums of the block's rows first (a
// loop the compiler vectorises), then the sums of n columns. Inlined where
// n is a constant, so that the compiler unrolls the sums and turns the
// division into a multiplication; 16-bit sums hold up to 16 × 16 bytes.
template <typename Sum>
[[gnu::always_inline]] inline void reduceBlocks(std::uint32_t* __restrict dst, const std::uint8_t* __restrict src,
                                                std::size_t stride, int n, int width)
{
    const std::size_t bytes = static_cast<std::size_t>(width) * static_cast<std::size_t>(n) * 3;
    thread_local std::vector<Sum> sums;
    sums.resize(bytes);
    Sum* __restrict out = sums.data();
    for (std::size_t i = 0; i < bytes; ++i)
        out[i] = src[i];
    for (int dy = 1; dy < n; ++dy) {
        const std::uint8_t* __restrict row = src + static_cast<std::size_t>(dy) * stride;
        for (std::size_t i = 0; i < bytes; ++i)
            out[i] = static_cast<Sum>(out[i] + row[i]);
    }
    const auto count = static_cast<std::uint32_t>(n) * static_cast<std::uint32_t>(n);
    const Sum* block = out;
    for (int x = 0; x < width; ++x, block += 3 * static_cast<std::size_t>(n)) {
        std::uint32_t v = 0xFF000000u;
        for (int c = 0; c < 3; ++c) {
            std::uint32_t total = count / 2;
            for (int dx = 0; dx < n; ++dx)
                total += block[3 * dx + c];
            v |= (total / count) << (8 * c);
        }
        dst[x] = v;
    }
}

}  // namespace

void reduceBgrRow(std::uint32_t* dst, const std::uint8_t* src, std::size_t stride, int n, int width)
{
    if (width <= 0 || n <= 0)
        return;
    switch (n) {
    case 2: {
        int done = 0;
#if defined(__x86_64__) && defined(__GNUC__)
        if (shufflesBytes())
            done = reduceRowsByTwo(dst, src, src + stride, width);
#elif defined(__aarch64__)
        done = reduceRowsByTwo(dst, src, src + stride, width);
#endif
        reduceBlocks<std::uint16_t>(dst + done, src + static_cast<std::size_t>(done) * 6, stride, 2, width - done);
        return;
    }
    case 3:
        reduceBlocks<std::uint16_t>(dst, src, stride, 3, width);
        return;
    case 4:
        reduceBlocks<std::uint16_t>(dst, src, stride, 4, width);
        return;
    default:
        reduceBlocks<std::uint32_t>(dst, src, stride, n, width);
    }
}

}  // namespace varno
