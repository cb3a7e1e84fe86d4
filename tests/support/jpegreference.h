// libjpeg's own decode of a whole frame with its defaults (islow DCT, fancy
// upsampling) to 24-bit BGR: the reference the program's partial decodes
// must match byte for byte, and the yardstick the camera path's benchmark
// divides by.
#pragma once

#include <QByteArray>

#include <jpeglib.h>

#include <cstdint>
#include <vector>

namespace varno::testsupport {

// Decodes into out (at 1/denominator of the frame's size, libjpeg scaling
// in the DCT), resized to the frame (without a new allocation when it
// already has that size); width and height, when given, receive the frame's
// size. The frame must be a sound JPEG: libjpeg's default error handler ends
// the program on a broken one, which for a reference is the right answer.
inline void decodeWholeJpeg(const QByteArray& jpeg, std::vector<std::uint8_t>& out, int* width = nullptr,
                            int* height = nullptr, int denominator = 1)
{
    jpeg_decompress_struct cinfo{};
    jpeg_error_mgr err{};
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char*>(jpeg.constData()),
                 static_cast<unsigned long>(jpeg.size()));
    jpeg_read_header(&cinfo, TRUE);
    cinfo.out_color_space = JCS_EXT_BGR;
    cinfo.scale_num = 1;
    cinfo.scale_denom = static_cast<unsigned>(denominator);
    jpeg_start_decompress(&cinfo);
    const std::size_t rowBytes = static_cast<std::size_t>(cinfo.output_width) * 3;
    out.resize(rowBytes * cinfo.output_height);
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = out.data() + static_cast<std::size_t>(cinfo.output_scanline) * rowBytes;
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    if (width != nullptr)
        *width = static_cast<int>(cinfo.output_width);
    if (height != nullptr)
        *height = static_cast<int>(cinfo.output_height);
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
}

inline std::vector<std::uint8_t> decodeWholeJpeg(const QByteArray& jpeg)
{
    std::vector<std::uint8_t> out;
    decodeWholeJpeg(jpeg, out);
    return out;
}

}  // namespace varno::testsupport
