// YUYV camera frames to 24-bit BGR, only the rows the frame pipeline reads.
//
// The arithmetic is libv4lconvert's (libv4l2's YUYV conversion, integer
// approximations of BT.601 with the same shifts and rounding), so a frame
// comes out byte for byte as it did through libv4l2; written so that the
// compiler turns it into vector instructions.
#pragma once

#include "core/framerowsread.h"

#include <cstddef>
#include <cstdint>
#include <span>

namespace varno {

// Rows of spans (ascending, inside the frame), at least columns [left,
// right), of a width × height YUYV frame whose rows lie stride bytes apart,
// into frame: width × height BGR pixels, rows back to back. Columns are
// converted in whole pixel pairs.
void convertYuyvRows(const std::uint8_t* yuyv, std::size_t stride, int width, std::span<const RowSpan> spans,
                     int left, int right, std::uint8_t* frame);

// One row of count pixel pairs (4 bytes each) into 6 bytes per pair.
void convertYuyvPairs(const std::uint8_t* src, std::uint8_t* dst, int count);

}  // namespace varno
