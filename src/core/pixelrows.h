// Rows of camera pixels (blue, green, red, three bytes each) turned into
// the 32-bit pixels that pictures and the screen hold.
#pragma once

#include <cstdint>

namespace varno {

// width pixels from src into dst as opaque 0xFFRRGGBB words.
void expandBgrRow(std::uint32_t* dst, const std::uint8_t* src, int width);

}  // namespace varno
