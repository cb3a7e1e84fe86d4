#include "capture/jpegstripdecoder.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>
#include <jerror.h>

namespace varno {

namespace {

// libjpeg's fatal errors end in exit() unless the error manager jumps back
// out; a damaged frame must only be refused.
struct ErrorManager {
    jpeg_error_mgr mgr;
    std::jmp_buf back;
    char message[JMSG_LENGTH_MAX];
};

[[noreturn]] void jumpBack(j_common_ptr cinfo)
{
    auto* e = reinterpret_cast<ErrorManager*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, e->message);
    std::longjmp(e->back, 1);
}

// Warnings mean damaged data that libjpeg papers over (grey rows after a
// cut, a lost restart interval): such a frame is refused like a broken one.
// Stray bytes before a marker are the one warning some webcams give on
// every frame with the picture intact.
void onMessage(j_common_ptr cinfo, int level)
{
    if (level < 0 && cinfo->err->msg_code != JWRN_EXTRANEOUS_DATA)
        jumpBack(cinfo);
}

constexpr int rowsPerRead = 16;

}  // namespace

struct JpegStripDecoder::Private {
    jpeg_decompress_struct cinfo{};
    ErrorManager err{};

    Private()
    {
        cinfo.err = jpeg_std_error(&err.mgr);
        err.mgr.error_exit = jumpBack;
        err.mgr.emit_message = onMessage;
        err.message[0] = '\0';
        jpeg_create_decompress(&cinfo);
    }
    ~Private() { jpeg_destroy_decompress(&cinfo); }
};

namespace {

// The header of the frame read, checked against the size the frame must
// have. Runs under the caller's setjmp; holds nothing that needs a
// destructor, so a jump out of it leaks nothing.
bool startFrame(jpeg_decompress_struct& cinfo, const std::uint8_t* jpeg, std::size_t bytes, int width, int height)
{
    jpeg_mem_src(&cinfo, jpeg, static_cast<unsigned long>(bytes));
    if (jpeg_read_header(&cinfo, TRUE) != JPEG_HEADER_OK)
        return false;
    return static_cast<int>(cinfo.image_width) == width && static_cast<int>(cinfo.image_height) == height;
}

bool decodeRowsUnguarded(jpeg_decompress_struct& cinfo, int width, std::span<const RowSpan> spans, int left,
                         int right, std::uint8_t* frame)
{
    cinfo.out_color_space = JCS_EXT_BGR;
    jpeg_start_decompress(&cinfo);
    // Columns are decoded in whole iMCU columns; one more on either side
    // gives the fancy upsampler the neighbours a full decode would give it,
    // so the edge columns asked for come out the same.
    const int imcu = cinfo.max_h_samp_factor * cinfo.min_DCT_scaled_size;
    JDIMENSION xoffset = static_cast<JDIMENSION>(std::max(0, left - imcu));
    const int cropRight = std::min(width, right + imcu);
    JDIMENSION cropWidth = static_cast<JDIMENSION>(cropRight) - xoffset;
    if (xoffset > 0 || cropRight < width)
        jpeg_crop_scanline(&cinfo, &xoffset, &cropWidth);
    const std::size_t rowBytes = static_cast<std::size_t>(width) * 3;
    // Rows are skipped in whole iMCU rows, from an iMCU row's start, and
    // the rest up to the first row wanted is decoded and dropped: skipping
    // from inside an iMCU row after rows of it were read gives rows that
    // differ from a full decode (seen with a one-component frame of
    // vertical sampling 2 in libjpeg-turbo 2.1.5).
    const auto imcuRows = static_cast<JDIMENSION>(cinfo.max_v_samp_factor * cinfo.min_DCT_scaled_size);
    JSAMPARRAY scratch = (*cinfo.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&cinfo), JPOOL_IMAGE,
                                                    cinfo.output_width * 3, 1);
    JSAMPROW rows[rowsPerRead];
    for (const RowSpan& span : spans) {
        const auto first = static_cast<JDIMENSION>(span.first);
        const JDIMENSION boundary = first / imcuRows * imcuRows;
        while (cinfo.output_scanline < first && (cinfo.output_scanline % imcuRows != 0 || cinfo.output_scanline >= boundary))
            if (jpeg_read_scanlines(&cinfo, scratch, 1) == 0)
                return false;
        if (cinfo.output_scanline < boundary)
            jpeg_skip_scanlines(&cinfo, boundary - cinfo.output_scanline);
        while (cinfo.output_scanline < first)
            if (jpeg_read_scanlines(&cinfo, scratch, 1) == 0)
                return false;
        while (cinfo.output_scanline < static_cast<JDIMENSION>(span.end)) {
            const JDIMENSION y = cinfo.output_scanline;
            const JDIMENSION n = std::min<JDIMENSION>(rowsPerRead, static_cast<JDIMENSION>(span.end) - y);
            for (JDIMENSION i = 0; i < n; ++i)
                rows[i] = frame + (y + i) * rowBytes + static_cast<std::size_t>(xoffset) * 3;
            if (jpeg_read_scanlines(&cinfo, rows, n) == 0)
                return false;
        }
    }
    // Whatever follows the last row asked for is of no interest: damage
    // there does not touch the rows delivered.
    jpeg_abort_decompress(&cinfo);
    return true;
}

bool decodeScaledUnguarded(jpeg_decompress_struct& cinfo, int denominator, std::uint8_t* out, std::size_t stride)
{
    cinfo.out_color_space = JCS_EXT_BGRA;  // the fourth byte 0xFF
    cinfo.scale_num = 1;
    cinfo.scale_denom = static_cast<unsigned int>(denominator);
    jpeg_start_decompress(&cinfo);
    JSAMPROW rows[rowsPerRead];
    while (cinfo.output_scanline < cinfo.output_height) {
        const JDIMENSION y = cinfo.output_scanline;
        const JDIMENSION n = std::min<JDIMENSION>(rowsPerRead, cinfo.output_height - y);
        for (JDIMENSION i = 0; i < n; ++i)
            rows[i] = out + (y + i) * stride;
        if (jpeg_read_scanlines(&cinfo, rows, n) == 0)
            return false;
    }
    jpeg_abort_decompress(&cinfo);
    return true;
}

bool spansFit(std::span<const RowSpan> spans, int height)
{
    int last = 0;
    for (const RowSpan& s : spans) {
        if (s.first < last || s.end <= s.first || s.end > height)
            return false;
        last = s.end;
    }
    return true;
}

// Reads the frame's header and runs decode under libjpeg's error handler:
// an error, or a warning about damaged data, jumps back here, and the frame
// is refused with libjpeg's message. The decoder is left ready for the
// next frame either way.
template <typename Decode>
bool decodeGuarded(JpegStripDecoder::Private& d, std::string& error, const std::uint8_t* jpeg, std::size_t bytes,
                   int width, int height, Decode decode)
{
    jpeg_decompress_struct& cinfo = d.cinfo;
    bool ok = false;
    if (setjmp(d.err.back) == 0) {
        ok = startFrame(cinfo, jpeg, bytes, width, height);
        if (!ok)
            error = "not a JPEG of the frame's size";
        else
            ok = decode(cinfo);
    } else {
        error = d.err.message;
        ok = false;
    }
    jpeg_abort_decompress(&cinfo);
    return ok;
}

}  // namespace

JpegStripDecoder::JpegStripDecoder() : d_(std::make_unique<Private>()) {}

bool JpegStripDecoder::readSize(const std::uint8_t* jpeg, std::size_t bytes, int& width, int& height)
{
    if (jpeg == nullptr || bytes == 0)
        return false;
    Private p;
    bool ok = false;
    if (setjmp(p.err.back) == 0) {
        jpeg_mem_src(&p.cinfo, jpeg, static_cast<unsigned long>(bytes));
        ok = jpeg_read_header(&p.cinfo, TRUE) == JPEG_HEADER_OK;
        if (ok) {
            width = static_cast<int>(p.cinfo.image_width);
            height = static_cast<int>(p.cinfo.image_height);
        }
    } else {
        ok = false;
    }
    jpeg_abort_decompress(&p.cinfo);
    return ok;
}

JpegStripDecoder::~JpegStripDecoder() = default;

bool JpegStripDecoder::decodeRows(const std::uint8_t* jpeg, std::size_t bytes, int width, int height,
                                  std::span<const RowSpan> spans, int left, int right, std::uint8_t* frame)
{
    error_.clear();
    if (jpeg == nullptr || bytes == 0 || frame == nullptr || width <= 0 || height <= 0 || left < 0
        || right > width || left >= right || !spansFit(spans, height)) {
        error_ = "nothing to decode";
        return false;
    }
    return decodeGuarded(*d_, error_, jpeg, bytes, width, height, [&](jpeg_decompress_struct& cinfo) {
        return decodeRowsUnguarded(cinfo, width, spans, left, right, frame);
    });
}

bool JpegStripDecoder::decodeScaled(const std::uint8_t* jpeg, std::size_t bytes, int width, int height,
                                    int denominator, std::uint8_t* out, std::size_t stride)
{
    error_.clear();
    if (jpeg == nullptr || bytes == 0 || out == nullptr || width <= 0 || height <= 0
        || (denominator != 1 && denominator != 2 && denominator != 4 && denominator != 8)
        || stride < static_cast<std::size_t>(scaledSize(width, denominator)) * 4) {
        error_ = "nothing to decode";
        return false;
    }
    return decodeGuarded(*d_, error_, jpeg, bytes, width, height, [&](jpeg_decompress_struct& cinfo) {
        return decodeScaledUnguarded(cinfo, denominator, out, stride);
    });
}

}  // namespace varno
