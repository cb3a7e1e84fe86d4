// Rows of camera pixels turned into 32-bit pixels, whole and reduced: the
// vector paths (SSSE3 on x86-64, NEON on 64-bit ARM) against the arithmetic
// written out pixel by pixel, over row widths that end inside and after a
// vector's run of pixels.
#include "core/pixelrows.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

using namespace varno;

namespace {

std::vector<std::uint8_t> randomBytes(std::size_t count, unsigned seed)
{
    std::mt19937 random(seed);
    std::vector<std::uint8_t> bytes(count);
    for (auto& b : bytes)
        b = static_cast<std::uint8_t>(random());
    return bytes;
}

}  // namespace

// The build for each processor takes the path written for it, so that the
// tests below check that path and not the plain one.
TEST(PixelRows, RunOnTheProcessorsVectorInstructions)
{
    const std::string set = pixelRowsInstructionSet();
#if defined(__aarch64__)
    EXPECT_EQ(set, "NEON");
#elif defined(__x86_64__)
    EXPECT_EQ(set, __builtin_cpu_supports("ssse3") ? "SSSE3" : "plain");
#else
    EXPECT_EQ(set, "plain");
#endif
}

TEST(PixelRows, WholeRowsAreTheFramesPixelsOpaque)
{
    for (int width : {0, 1, 15, 16, 17, 31, 32, 33, 47, 100}) {
        SCOPED_TRACE(width);
        // One byte in front, so that the row starts unaligned; the row ends
        // where the vector ends, so that a read past it is caught.
        const std::vector<std::uint8_t> bytes = randomBytes(static_cast<std::size_t>(width) * 3 + 1, 5);
        const std::uint8_t* src = bytes.data() + 1;
        std::vector<std::uint32_t> row(static_cast<std::size_t>(width) + 1, 0x12345678u);
        expandBgrRow(row.data(), src, width);
        for (int x = 0; x < width; ++x) {
            const std::uint8_t* p = src + 3 * x;
            const std::uint32_t want = 0xFF000000u | (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[1]} << 8) | p[0];
            ASSERT_EQ(row[static_cast<std::size_t>(x)], want) << "pixel " << x;
        }
        EXPECT_EQ(row.back(), 0x12345678u) << "written past the row";
    }
}

// Each output pixel is its n × n block's mean, rounded half up, whatever
// the output width (runs of eight for the vector paths' reduction by two)
// and with rows padded apart.
TEST(PixelRows, ReducedRowsAreTheBlocksMeans)
{
    struct Case {
        int n, width;
        std::size_t padding;
    };
    const Case cases[] = {
        {2, 1, 0}, {2, 7, 0}, {2, 8, 0}, {2, 9, 3}, {2, 16, 0}, {2, 23, 5}, {2, 64, 0},
        {3, 9, 2}, {4, 17, 0}, {8, 5, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("n " + std::to_string(c.n) + ", width " + std::to_string(c.width));
        const std::size_t stride = static_cast<std::size_t>(c.width * c.n) * 3 + c.padding;
        const std::vector<std::uint8_t> frame = randomBytes(stride * static_cast<std::size_t>(c.n - 1)
                                                                + static_cast<std::size_t>(c.width * c.n) * 3,
                                                            static_cast<unsigned>(c.width * 31 + c.n));
        std::vector<std::uint32_t> row(static_cast<std::size_t>(c.width) + 1, 0x12345678u);
        reduceBgrRow(row.data(), frame.data(), stride, c.n, c.width);
        const int count = c.n * c.n;
        for (int x = 0; x < c.width; ++x) {
            std::uint32_t want = 0xFF000000u;
            for (int k = 0; k < 3; ++k) {
                int sum = 0;
                for (int dy = 0; dy < c.n; ++dy)
                    for (int dx = 0; dx < c.n; ++dx)
                        sum += frame[static_cast<std::size_t>(dy) * stride + static_cast<std::size_t>(x * c.n + dx) * 3
                                     + static_cast<std::size_t>(k)];
                want |= static_cast<std::uint32_t>((sum + count / 2) / count) << (8 * k);
            }
            ASSERT_EQ(row[static_cast<std::size_t>(x)], want) << "pixel " << x;
        }
        EXPECT_EQ(row.back(), 0x12345678u) << "written past the row";
    }
}
