#include "capture/mjpegencoder.h"

#include <QBuffer>
#include <QImage>
#include <QImageWriter>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>

#include <jpeglib.h>

namespace varno {

QByteArray encodeJpeg(const std::uint8_t* bgr, int width, int height, int quality)
{
    if (!bgr || width <= 0 || height <= 0)
        return {};
    // Wraps the pixels without copying them; the writer only reads.
    const QImage image(bgr, width, height, static_cast<qsizetype>(width) * 3, QImage::Format_BGR888);
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpg");
    writer.setQuality(quality);
    if (!writer.write(image))
        return {};
    return jpeg;
}

namespace {

struct EncoderError {
    jpeg_error_mgr mgr;
    std::jmp_buf back;
};

[[noreturn]] void encoderFailed(j_common_ptr cinfo)
{
    std::longjmp(reinterpret_cast<EncoderError*>(cinfo->err)->back, 1);
}

}  // namespace

QByteArray encodeJpeg(const std::uint8_t* bgr, int width, int height, const JpegEncoding& encoding)
{
    if (!bgr || width <= 0 || height <= 0)
        return {};
    jpeg_compress_struct cinfo{};
    EncoderError err{};
    cinfo.err = jpeg_std_error(&err.mgr);
    err.mgr.error_exit = encoderFailed;
    unsigned char* out = nullptr;
    unsigned long outBytes = 0;
    QByteArray jpeg;
    if (setjmp(err.back) == 0) {
        jpeg_create_compress(&cinfo);
        jpeg_mem_dest(&cinfo, &out, &outBytes);
        cinfo.image_width = static_cast<JDIMENSION>(width);
        cinfo.image_height = static_cast<JDIMENSION>(height);
        cinfo.input_components = 3;
        cinfo.in_color_space = JCS_EXT_BGR;
        jpeg_set_defaults(&cinfo);
        jpeg_set_quality(&cinfo, encoding.quality, TRUE);
        using Chroma = JpegEncoding::Chroma;
        if (encoding.chroma == Chroma::Grey) {
            jpeg_set_colorspace(&cinfo, JCS_GRAYSCALE);
        } else {
            cinfo.comp_info[0].h_samp_factor = encoding.chroma == Chroma::Full444 ? 1 : 2;
            cinfo.comp_info[0].v_samp_factor = encoding.chroma == Chroma::Sub420 ? 2 : 1;
        }
        cinfo.restart_in_rows = encoding.restartRows;
        jpeg_start_compress(&cinfo, TRUE);
        const std::size_t rowBytes = static_cast<std::size_t>(width) * 3;
        while (cinfo.next_scanline < cinfo.image_height) {
            JSAMPROW row = const_cast<JSAMPROW>(bgr + cinfo.next_scanline * rowBytes);
            jpeg_write_scanlines(&cinfo, &row, 1);
        }
        jpeg_finish_compress(&cinfo);
        jpeg = QByteArray(reinterpret_cast<const char*>(out), static_cast<qsizetype>(outBytes));
    }
    jpeg_destroy_compress(&cinfo);
    std::free(out);
    return jpeg;
}

QByteArray damageJpeg(const QByteArray& jpeg, JpegDamage damage, std::uint32_t seed)
{
    switch (damage) {
    case JpegDamage::CutInHeader: {
        // Up to the start-of-scan marker: tables and frame header intact,
        // no picture data.
        const qsizetype scan = jpeg.indexOf(QByteArray("\xFF\xDA", 2));
        return jpeg.left(scan > 0 ? scan : jpeg.size() / 2);
    }
    case JpegDamage::Garbage:
        break;
    }
    // The length of the good frame, filled from a xorshift generator; no
    // byte is 0xFF, so no marker (and no start of image) can appear.
    QByteArray bytes(std::max<qsizetype>(jpeg.size(), 64), '\0');
    std::uint32_t x = seed * 2654435761u + 1u;
    for (char& c : bytes) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        c = static_cast<char>(x % 255u);
    }
    return bytes;
}

}  // namespace varno
