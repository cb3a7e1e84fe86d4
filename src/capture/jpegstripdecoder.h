// Motion-JPEG frames decoded only as far as they are looked at: the rows
// (and columns) the frame pipeline reads, skipping the rest; and the whole
// frame as a 32-bit picture (for the live window), at full size or reduced
// in the DCT.
//
// The rows and columns delivered are byte for byte those of a full decode
// of the same frame with libjpeg's defaults (islow DCT, fancy upsampling)
// to 24-bit BGR. A frame that libjpeg cannot decode cleanly (an error, or a
// warning about damaged data) is refused as a whole: the caller never hands
// on what was written of it.
//
// Widget-free and single-threaded: one decoder per thread.
#pragma once

#include "core/framerowsread.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace varno {

class JpegStripDecoder {
public:
    JpegStripDecoder();
    ~JpegStripDecoder();
    JpegStripDecoder(const JpegStripDecoder&) = delete;
    JpegStripDecoder& operator=(const JpegStripDecoder&) = delete;

    // Decodes the rows of spans (ascending, not overlapping, each inside
    // the frame), at least columns [left, right) of each, into frame:
    // width × height pixels of blue, green, red, rows back to back. Only
    // those rows' bytes are written (and, of them, at most the columns of
    // the iMCU columns that [left, right) touches plus one on either side).
    // false: the data is no JPEG of exactly width × height pixels, or it is
    // damaged before the last row asked for; what was written must not be
    // used then (error() tells why).
    bool decodeRows(const std::uint8_t* jpeg, std::size_t bytes, int width, int height,
                    std::span<const RowSpan> spans, int left, int right, std::uint8_t* frame);

    // The whole frame at 1/denominator of its size (1, 2, 4 or 8; libjpeg
    // scales in the DCT), as 32-bit pixels (blue, green, red, 0xFF: the
    // layout of QImage::Format_RGB32) into out, rows stride bytes apart.
    // The picture is scaledSize(width, denominator) × scaledSize(height,
    // denominator) pixels. false as for decodeRows.
    bool decodeScaled(const std::uint8_t* jpeg, std::size_t bytes, int width, int height, int denominator,
                      std::uint8_t* out, std::size_t stride);

    // The frame's size from its header; false when there is no readable one.
    static bool readSize(const std::uint8_t* jpeg, std::size_t bytes, int& width, int& height);

    // The side of a frame side decoded at 1/denominator (rounded up, as libjpeg does).
    static int scaledSize(int size, int denominator) { return (size + denominator - 1) / denominator; }

    // Why the last call failed (libjpeg's message), empty after a success.
    const std::string& error() const { return error_; }

    struct Private;

private:
    std::unique_ptr<Private> d_;
    std::string error_;
};

}  // namespace varno
