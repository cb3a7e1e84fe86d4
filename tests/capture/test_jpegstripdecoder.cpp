// The strip decoder against libjpeg's own full decode of the same frames:
// every row and column asked for must come out byte for byte the same,
// whatever the sampling, the size, the restart markers and where the strip
// lies; damaged frames are refused.
#include "capture/jpegstripdecoder.h"
#include "capture/mjpegencoder.h"

#include "jpegreference.h"

#include <gtest/gtest.h>

#include <jpeglib.h>
#include <jerror.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace varno {
namespace {

using Chroma = JpegEncoding::Chroma;

// Sharp colour edges, gradients and noise: every upsampling or IDCT
// shortcut shows in them.
std::vector<std::uint8_t> testPicture(int width, int height, unsigned seed)
{
    std::vector<std::uint8_t> bgr(static_cast<std::size_t>(width) * height * 3);
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> noise(-40, 40);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            std::uint8_t* p = &bgr[(static_cast<std::size_t>(y) * width + x) * 3];
            const bool stripe = ((x / 3) + (y / 5)) % 2 == 0;
            const int base[3] = {x * 255 / width, y * 255 / height, stripe ? 230 : 20};
            for (int c = 0; c < 3; ++c)
                p[c] = static_cast<std::uint8_t>(std::clamp(base[c] + noise(rng), 0, 255));
        }
    return bgr;
}

// libjpeg's full decode with its defaults, the reference, of a frame of
// that size.
std::vector<std::uint8_t> fullDecode(const QByteArray& jpeg, int width, int height)
{
    std::vector<std::uint8_t> out;
    int w = 0, h = 0;
    testsupport::decodeWholeJpeg(jpeg, out, &w, &h);
    EXPECT_EQ(w, width);
    EXPECT_EQ(h, height);
    return out;
}

const std::uint8_t* bytes(const QByteArray& a) { return reinterpret_cast<const std::uint8_t*>(a.constData()); }

struct FrameCase {
    const char* name;
    int width;
    int height;
    Chroma chroma;
    int restartRows;
};

void PrintTo(const FrameCase& c, std::ostream* os) { *os << c.name; }

class StripAgainstFullDecode : public ::testing::TestWithParam<FrameCase> {};

TEST_P(StripAgainstFullDecode, EveryRowAndColumnAskedForIsTheFullDecodes)
{
    const FrameCase& f = GetParam();
    const std::vector<std::uint8_t> picture = testPicture(f.width, f.height, 7);
    JpegEncoding enc;
    enc.chroma = f.chroma;
    enc.quality = 85;
    enc.restartRows = f.restartRows;
    const QByteArray jpeg = encodeJpeg(picture.data(), f.width, f.height, enc);
    ASSERT_FALSE(jpeg.isEmpty());
    const std::vector<std::uint8_t> want = fullDecode(jpeg, f.width, f.height);
    const int w = f.width, h = f.height;

    // Strips at both edges, single rows on either side of iMCU boundaries
    // (8 and 16 rows), the whole frame, and several spans in one frame (a
    // strip and the noise row below it).
    const std::vector<std::vector<RowSpan>> rowCases = {
        {{0, 1}},          {{0, h}},           {{h - 1, h}},       {{0, std::min(h, 17)}},
        {{h - 17, h}},     {{7, 8}},           {{8, 9}},           {{15, 16}},
        {{16, 17}},        {{15, 33}},         {{h / 2 - 25, h / 2 + 25}},
        {{h / 3, h / 3 + 1}, {h - 3, h - 2}},  {{1, 2}, {9, 10}, {31, 50}, {h - 2, h}},
    };
    const std::vector<std::pair<int, int>> columnCases = {
        {0, w}, {0, 1}, {w - 1, w}, {17, 18}, {w / 3, 2 * w / 3}, {15, 49}, {16, w - 16}, {1, w - 1},
    };
    JpegStripDecoder decoder;
    std::vector<std::uint8_t> got(want.size());
    for (const auto& spans : rowCases)
        for (const auto& [left, right] : columnCases) {
            std::fill(got.begin(), got.end(), std::uint8_t{0xA5});
            ASSERT_TRUE(decoder.decodeRows(bytes(jpeg), static_cast<std::size_t>(jpeg.size()), w, h, spans,
                                           left, right, got.data()))
                << decoder.error();
            std::size_t untouched = 0;
            for (const RowSpan& s : spans)
                for (int y = s.first; y < s.end; ++y) {
                    const std::size_t at = (static_cast<std::size_t>(y) * w + left) * 3;
                    const std::size_t n = static_cast<std::size_t>(right - left) * 3;
                    ASSERT_EQ(std::memcmp(got.data() + at, want.data() + at, n), 0)
                        << "row " << y << " of spans starting " << spans.front().first << ", columns " << left
                        << ".." << right;
                }
            // Rows outside the spans are never written.
            for (int y = 0, k = 0; y < h; ++y) {
                while (k < static_cast<int>(spans.size()) && spans[static_cast<std::size_t>(k)].end <= y)
                    ++k;
                const bool inside = k < static_cast<int>(spans.size()) && spans[static_cast<std::size_t>(k)].first <= y;
                if (inside)
                    continue;
                for (int x = 0; x < w * 3; ++x)
                    untouched += got[static_cast<std::size_t>(y) * w * 3 + static_cast<std::size_t>(x)] == 0xA5;
            }
            std::size_t outside = 0;
            for (int y = 0, k = 0; y < h; ++y) {
                while (k < static_cast<int>(spans.size()) && spans[static_cast<std::size_t>(k)].end <= y)
                    ++k;
                if (!(k < static_cast<int>(spans.size()) && spans[static_cast<std::size_t>(k)].first <= y))
                    outside += static_cast<std::size_t>(w) * 3;
            }
            EXPECT_EQ(untouched, outside);
        }
}

INSTANTIATE_TEST_SUITE_P(
    , StripAgainstFullDecode,
    ::testing::Values(FrameCase{"Sub422_640x480", 640, 480, Chroma::Sub422, 0},
                      FrameCase{"Sub420_640x480", 640, 480, Chroma::Sub420, 0},
                      FrameCase{"Sub422_Restarts", 640, 480, Chroma::Sub422, 1},
                      FrameCase{"Sub420_Restarts", 640, 480, Chroma::Sub420, 2},
                      FrameCase{"Sub420_Odd333x199", 333, 199, Chroma::Sub420, 0},
                      FrameCase{"Sub422_Odd97x61", 97, 61, Chroma::Sub422, 1},
                      FrameCase{"Sub420_Odd123x77_Restarts", 123, 77, Chroma::Sub420, 1},
                      FrameCase{"Full444", 200, 120, Chroma::Full444, 0},
                      FrameCase{"Grey", 150, 90, Chroma::Grey, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// The live picture at a reduced size: libjpeg's own scaled decode, its
// fourth byte opaque.
TEST(JpegStripDecoder, ScaledPictureIsLibjpegsScaledDecodeWithOpaquePixels)
{
    const int w = 333, h = 199;
    const std::vector<std::uint8_t> picture = testPicture(w, h, 3);
    const QByteArray jpeg = encodeJpeg(picture.data(), w, h, JpegEncoding{});
    JpegStripDecoder decoder;
    for (int denominator : {1, 2, 4, 8}) {
        SCOPED_TRACE(denominator);
        const int sw = JpegStripDecoder::scaledSize(w, denominator);
        const int sh = JpegStripDecoder::scaledSize(h, denominator);
        const std::size_t stride = static_cast<std::size_t>(sw) * 4 + 12;
        std::vector<std::uint8_t> out(stride * static_cast<std::size_t>(sh), 0);
        ASSERT_TRUE(decoder.decodeScaled(bytes(jpeg), static_cast<std::size_t>(jpeg.size()), w, h, denominator,
                                         out.data(), stride))
            << decoder.error();

        jpeg_decompress_struct cinfo{};
        jpeg_error_mgr err{};
        cinfo.err = jpeg_std_error(&err);
        jpeg_create_decompress(&cinfo);
        jpeg_mem_src(&cinfo, bytes(jpeg), static_cast<unsigned long>(jpeg.size()));
        jpeg_read_header(&cinfo, TRUE);
        cinfo.out_color_space = JCS_EXT_BGR;
        cinfo.scale_denom = static_cast<unsigned>(denominator);
        jpeg_start_decompress(&cinfo);
        ASSERT_EQ(static_cast<int>(cinfo.output_width), sw);
        ASSERT_EQ(static_cast<int>(cinfo.output_height), sh);
        std::vector<std::uint8_t> row(static_cast<std::size_t>(sw) * 3);
        for (int y = 0; y < sh; ++y) {
            JSAMPROW r = row.data();
            jpeg_read_scanlines(&cinfo, &r, 1);
            for (int x = 0; x < sw; ++x) {
                const std::uint8_t* p = out.data() + static_cast<std::size_t>(y) * stride + static_cast<std::size_t>(x) * 4;
                ASSERT_EQ(std::memcmp(p, row.data() + static_cast<std::size_t>(x) * 3, 3), 0) << x << ',' << y;
                ASSERT_EQ(p[3], 0xFF);
            }
        }
        jpeg_finish_decompress(&cinfo);
        jpeg_destroy_decompress(&cinfo);
    }
}

// Damaged frames, as a USB transfer gone wrong leaves them: refused, and
// the same decoder goes on with the next good frame.
TEST(JpegStripDecoder, DamagedFramesAreRefusedAndTheNextGoodOneDecodes)
{
    const int w = 160, h = 96;
    const std::vector<std::uint8_t> picture = testPicture(w, h, 5);
    JpegEncoding enc;
    enc.restartRows = 1;
    const QByteArray good = encodeJpeg(picture.data(), w, h, enc);
    const std::vector<std::uint8_t> want = fullDecode(good, w, h);
    const qsizetype scan = good.indexOf(QByteArray("\xFF\xDA", 2));
    ASSERT_GT(scan, 0);
    QByteArray corrupted = good;
    // A restart marker lost in the middle of the picture data.
    const qsizetype rst = corrupted.indexOf(QByteArray("\xFF\xD3", 2));
    ASSERT_GT(rst, scan);
    corrupted[rst + 1] = static_cast<char>(0xD5);
    QByteArray otherSize = encodeJpeg(picture.data(), w, h - 8, enc);
    const struct {
        const char* name;
        QByteArray data;
    } damaged[] = {
        {"garbage", damageJpeg(good, JpegDamage::Garbage, 3)},
        {"cut in header", damageJpeg(good, JpegDamage::CutInHeader, 0)},
        {"cut in the picture data", good.left(scan + (good.size() - scan) / 2)},
        {"restart marker out of order", corrupted},
        {"another size", otherSize},
        {"empty", QByteArray()},
        {"start of image only", QByteArray("\xFF\xD8", 2)},
    };
    JpegStripDecoder decoder;
    const std::vector<RowSpan> all{{0, h}};
    std::vector<std::uint8_t> got(want.size());
    for (const auto& d : damaged) {
        SCOPED_TRACE(d.name);
        EXPECT_FALSE(decoder.decodeRows(bytes(d.data), static_cast<std::size_t>(d.data.size()), w, h, all, 0, w,
                                        got.data()));
        EXPECT_FALSE(decoder.error().empty());
        std::vector<std::uint8_t> scaled(static_cast<std::size_t>(w / 2) * 4 * static_cast<std::size_t>(h / 2));
        EXPECT_FALSE(decoder.decodeScaled(bytes(d.data), static_cast<std::size_t>(d.data.size()), w, h, 2,
                                          scaled.data(), static_cast<std::size_t>(w / 2) * 4));
        ASSERT_TRUE(decoder.decodeRows(bytes(good), static_cast<std::size_t>(good.size()), w, h, all, 0, w,
                                       got.data()));
        EXPECT_EQ(got, want);
        EXPECT_TRUE(decoder.error().empty());
    }
    // Damage after the last row asked for does not touch the strip.
    const QByteArray cut = good.left(good.size() - (good.size() - scan) / 4);
    const std::vector<RowSpan> top{{0, 16}};
    EXPECT_TRUE(decoder.decodeRows(bytes(cut), static_cast<std::size_t>(cut.size()), w, h, top, 0, w, got.data()));
    EXPECT_EQ(std::memcmp(got.data(), want.data(), static_cast<std::size_t>(w) * 16 * 3), 0);
}

// The warning libjpeg gives while decoding the whole frame with its
// defaults, and the rows it decodes: JWRN_EXTRANEOUS_DATA with the
// picture whole for stray bytes before a marker.
struct PlainDecode {
    std::vector<std::uint8_t> bgr;
    int warnings = 0;
    int lastCode = 0;
};

PlainDecode decodeCountingWarnings(const QByteArray& jpeg)
{
    PlainDecode out;
    jpeg_decompress_struct cinfo{};
    jpeg_error_mgr err{};
    cinfo.err = jpeg_std_error(&err);
    cinfo.client_data = &out;
    // Counted, not printed.
    err.emit_message = [](j_common_ptr c, int level) {
        if (level < 0) {
            auto* o = static_cast<PlainDecode*>(c->client_data);
            ++o->warnings;
            o->lastCode = c->err->msg_code;
        }
    };
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, bytes(jpeg), static_cast<unsigned long>(jpeg.size()));
    jpeg_read_header(&cinfo, TRUE);
    cinfo.out_color_space = JCS_EXT_BGR;
    jpeg_start_decompress(&cinfo);
    const std::size_t rowBytes = static_cast<std::size_t>(cinfo.output_width) * 3;
    out.bgr.resize(rowBytes * cinfo.output_height);
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = out.bgr.data() + static_cast<std::size_t>(cinfo.output_scanline) * rowBytes;
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return out;
}

// Many webcams send every frame with a few stray bytes before a marker;
// libjpeg skips them with a warning ("Corrupt JPEG data: N extraneous
// bytes before marker") and the picture is whole. Such frames are
// decoded, strip and live picture alike, and are not taken for damage.
TEST(JpegStripDecoder, StrayBytesBeforeAMarkerAreNoDamage)
{
    const int w = 160, h = 96;
    const std::vector<std::uint8_t> picture = testPicture(w, h, 11);
    JpegEncoding enc;
    enc.restartRows = 1;
    const QByteArray good = encodeJpeg(picture.data(), w, h, enc);
    const std::vector<std::uint8_t> want = fullDecode(good, w, h);
    const qsizetype scan = good.indexOf(QByteArray("\xFF\xDA", 2));
    const struct {
        const char* name;
        QByteArray marker;
    } cases[] = {
        {"before the frame header", QByteArray("\xFF\xC0", 2)},
        {"before the start of scan", QByteArray("\xFF\xDA", 2)},
        {"before a restart marker", QByteArray("\xFF\xD0", 2)},
    };
    JpegStripDecoder decoder;
    const std::vector<RowSpan> rows{{0, h}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray frame = good;
        // Restart markers are looked for in the picture data only.
        const qsizetype at = frame.indexOf(c.marker, c.marker == QByteArray("\xFF\xD0", 2) ? scan : 0);
        ASSERT_GT(at, 0);
        frame.insert(at, QByteArray("\x00\x17\x2A", 3));
        // The frame is of the kind meant: libjpeg warns of the stray bytes
        // and gives the picture unchanged.
        const PlainDecode plain = decodeCountingWarnings(frame);
        EXPECT_EQ(plain.warnings, 1);
        EXPECT_EQ(plain.lastCode, JWRN_EXTRANEOUS_DATA);
        ASSERT_EQ(plain.bgr, want);

        std::vector<std::uint8_t> got(want.size(), 0xA5);
        ASSERT_TRUE(decoder.decodeRows(bytes(frame), static_cast<std::size_t>(frame.size()), w, h, rows, 0, w,
                                       got.data()))
            << decoder.error();
        EXPECT_EQ(got, want);
        EXPECT_TRUE(decoder.error().empty());
        std::vector<std::uint8_t> scaled(static_cast<std::size_t>(w / 2) * 4 * static_cast<std::size_t>(h / 2));
        EXPECT_TRUE(decoder.decodeScaled(bytes(frame), static_cast<std::size_t>(frame.size()), w, h, 2,
                                         scaled.data(), static_cast<std::size_t>(w / 2) * 4))
            << decoder.error();
    }
}

// Most webcams leave the standard Huffman tables out of their Motion-JPEG
// frames; the decoder must supply them.
TEST(JpegStripDecoder, FramesWithoutHuffmanTablesDecodeWithTheStandardOnes)
{
    const int w = 96, h = 64;
    const std::vector<std::uint8_t> picture = testPicture(w, h, 9);
    const QByteArray full = encodeJpeg(picture.data(), w, h, JpegEncoding{});
    const std::vector<std::uint8_t> want = fullDecode(full, w, h);
    QByteArray stripped = full;
    int removed = 0;
    for (qsizetype at = stripped.indexOf(QByteArray("\xFF\xC4", 2)); at >= 0;
         at = stripped.indexOf(QByteArray("\xFF\xC4", 2))) {
        const int length = (static_cast<unsigned char>(stripped[at + 2]) << 8) | static_cast<unsigned char>(stripped[at + 3]);
        stripped.remove(at, 2 + length);
        ++removed;
    }
    ASSERT_GT(removed, 0);
    JpegStripDecoder decoder;
    std::vector<std::uint8_t> got(want.size());
    const std::vector<RowSpan> rows{{20, 40}};
    ASSERT_TRUE(decoder.decodeRows(bytes(stripped), static_cast<std::size_t>(stripped.size()), w, h, rows, 0, w,
                                   got.data()))
        << decoder.error();
    const std::size_t at = static_cast<std::size_t>(20) * w * 3;
    EXPECT_EQ(std::memcmp(got.data() + at, want.data() + at, static_cast<std::size_t>(20) * w * 3), 0);
}

// Asking for what no frame has is refused before anything is decoded.
TEST(JpegStripDecoder, RequestsOutsideTheFrameAreRefused)
{
    const int w = 64, h = 48;
    const std::vector<std::uint8_t> picture = testPicture(w, h, 1);
    const QByteArray jpeg = encodeJpeg(picture.data(), w, h, JpegEncoding{});
    std::vector<std::uint8_t> frame(static_cast<std::size_t>(w) * h * 3);
    JpegStripDecoder decoder;
    const struct {
        const char* name;
        std::vector<RowSpan> spans;
        int left, right;
    } cases[] = {
        {"below the frame", {{40, 49}}, 0, w},
        {"above the frame", {{-1, 3}}, 0, w},
        {"spans out of order", {{20, 30}, {10, 15}}, 0, w},
        {"overlapping spans", {{10, 20}, {15, 25}}, 0, w},
        {"empty span", {{10, 10}}, 0, w},
        {"columns past the edge", {{0, 8}}, 0, w + 1},
        {"no columns", {{0, 8}}, 5, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(decoder.decodeRows(bytes(jpeg), static_cast<std::size_t>(jpeg.size()), w, h, c.spans, c.left,
                                        c.right, frame.data()));
    }
}

}  // namespace
}  // namespace varno
