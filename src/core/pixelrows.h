// Rows of camera pixels (blue, green, red, three bytes each) turned into
// the 32-bit pixels that pictures and the screen hold.
#pragma once

#include <cstddef>
#include <cstdint>

namespace varno {

// width pixels from src into dst as opaque 0xFFRRGGBB words.
void expandBgrRow(std::uint32_t* dst, const std::uint8_t* src, int width);

// How the live picture of pictureWidth × pictureHeight shows a frame of
// width × height: 1 pixel for pixel (the pixel counts agree, pixel i of the
// frame is pixel i of the picture), n > 1 reduced n times (each side the
// frame's divided by n, rounded down: a picture shown smaller than the
// frame is made at the size shown), 0 not at all.
int liveReductionOf(int width, int height, int pictureWidth, int pictureHeight);

// One row of a frame reduced n times: pixel x of dst (width of them) is the
// mean, rounded, of the n × n block of frame pixels whose top left is pixel
// n·x of row src, as an opaque 0xFFRRGGBB word. Rows of the frame are
// stride bytes apart.
void reduceBgrRow(std::uint32_t* dst, const std::uint8_t* src, std::size_t stride, int n, int width);

// The vector instructions the two functions above run on here: "SSSE3"
// (x86-64 processors that have it), "NEON" (64-bit ARM) or "plain" (the
// loops the compiler makes of the plain code alone).
const char* pixelRowsInstructionSet();

}  // namespace varno
