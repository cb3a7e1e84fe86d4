// Arbitrary bytes as a Motion-JPEG frame for the strip decoder. The first
// four bytes choose the rows, columns and reduction asked for; the rest is
// the frame. Whatever the bytes: no crash, no read or write outside the
// buffers, and when both the strip and the whole frame decode, the strip's
// rows are the whole frame's.
#include "capture/jpegstripdecoder.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

using varno::JpegStripDecoder;
using varno::RowSpan;

namespace {

void require(bool condition, const char* what)
{
    if (!condition) {
        std::fprintf(stderr, "jpeg strip decoder broken: %s\n", what);
        std::abort();
    }
}

// Large enough for every sampling's iMCU, small enough to stay fast.
constexpr int maxSide = 1024;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 4)
        return 0;
    const std::uint8_t* jpeg = data + 4;
    const std::size_t bytes = size - 4;
    int width = 0, height = 0;
    if (!JpegStripDecoder::readSize(jpeg, bytes, width, height))
        return 0;
    if (width > maxSide || height > maxSide)
        return 0;

    const auto w = static_cast<std::size_t>(width);
    const auto h = static_cast<std::size_t>(height);
    // Exactly the frame's size: a write past it is caught.
    std::vector<std::uint8_t> strip(w * h * 3, 0);
    std::vector<std::uint8_t> whole(w * h * 3, 0);

    // Two spans from the first two bytes, columns from the next two.
    const int a = data[0] * height / 256;
    const int b = std::min(height, a + 1 + data[1] % 64);
    std::vector<RowSpan> spans{{a, b}};
    if (b + 2 < height)
        spans.push_back({height - 1 - data[1] % (height - b - 1), height});
    if (spans.size() == 2 && spans[1].first < b)
        spans.pop_back();
    const int left = data[2] * width / 256;
    const int right = std::min(width, left + 1 + data[3] * width / 256);

    JpegStripDecoder decoder;
    const bool stripOk = decoder.decodeRows(jpeg, bytes, width, height, spans, left, right, strip.data());
    require(stripOk || !decoder.error().empty(), "a refusal without a reason");
    const RowSpan all[1] = {{0, height}};
    const bool wholeOk = decoder.decodeRows(jpeg, bytes, width, height, all, 0, width, whole.data());
    require(!(wholeOk && !stripOk), "a frame that decodes whole but not in part");
    if (stripOk && wholeOk)
        for (const RowSpan& s : spans)
            for (int y = s.first; y < s.end; ++y) {
                const std::size_t at = (static_cast<std::size_t>(y) * w + static_cast<std::size_t>(left)) * 3;
                require(std::memcmp(strip.data() + at, whole.data() + at, static_cast<std::size_t>(right - left) * 3) == 0,
                        "strip differs from the whole frame");
            }

    const int denominator = 1 << (data[3] % 4);
    const std::size_t sw = static_cast<std::size_t>(JpegStripDecoder::scaledSize(width, denominator));
    const std::size_t sh = static_cast<std::size_t>(JpegStripDecoder::scaledSize(height, denominator));
    std::vector<std::uint8_t> scaled(sw * 4 * sh);
    const bool scaledOk = decoder.decodeScaled(jpeg, bytes, width, height, denominator, scaled.data(), sw * 4);
    if (scaledOk)
        for (std::size_t i = 3; i < scaled.size(); i += 4)
            require(scaled[i] == 0xFF, "a picture pixel that is not opaque");
    return 0;
}
