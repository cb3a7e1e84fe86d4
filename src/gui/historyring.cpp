#include "gui/historyring.h"

#include "core/sharedstate.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace varno {

namespace {

// The low 8 bits of the value rounded to the nearest integer (halves to
// even); values beyond any pixel value are held to a range the conversion
// can take. A value below zero (the dark spectrum taken from a column that
// noise took under it) is black, not the bright low byte of a negative
// number.
std::uint8_t lowByte(double v)
{
    if (v < 0.0)
        return 0;
    constexpr double limit = 1.0e15;
    if (!(v > -limit))
        v = -limit;
    if (v > limit)
        v = limit;
    return static_cast<std::uint8_t>(static_cast<std::int64_t>(std::nearbyint(v)) & 0xFF);
}

}  // namespace

void pushHistory(QImage& waterfall, bool frozen)
{
    if (frozen)
        return;

    if (!waterfall.isNull() && waterfall.depth() == 32 && waterfall.height() > 0) {
        const int columns = std::min({stripWidth, waterfall.width(),
                                      static_cast<int>(spectrum.size())});
        std::uint8_t* bits = waterfall.bits();
        for (int i = 0; i < columns; ++i) {
            std::uint8_t* px = bits + static_cast<std::ptrdiff_t>(i) * 4;
            px[0] = lowByte(spectrum[i][slotBlue]);
            px[1] = lowByte(spectrum[i][slotGreen]);
            px[2] = lowByte(spectrum[i][slotRed]);
        }
        const auto line = static_cast<std::size_t>(waterfall.bytesPerLine());
        const auto rows = static_cast<std::size_t>(waterfall.height());
        std::memmove(bits + line, bits, (rows - 1) * line);
    }

    // Line 50 is dropped; turning the ring moves its storage to the front,
    // where the spectrum is copied over it.
    std::rotate(history.rbegin(), history.rbegin() + 1, history.rend());
    history[0] = spectrum;
}

}  // namespace varno
