#include "core/sharedstate.h"

namespace varno {

SharedState sharedState;

void resizeSharedArrays()
{
    const std::size_t columns = static_cast<std::size_t>(stripWidth) + 1;
    const std::size_t rows = static_cast<std::size_t>(stripHeight) + 1;
    // std::vector::resize keeps the leading elements and value-initialises
    // (zeroes) the new ones, so a spare element left by a wider strip
    // survives a shrink, while columns regained by a later widening start
    // from zero.
    stripPixels.resize(rows);
    for (auto& row : stripPixels)
        row.resize(columns);
    spectrum.resize(columns);
    relativeBase.resize(columns);
    referenceWave.resize(columns);
    for (auto& line : history)
        line.resize(columns);
}

void resetSharedState() { sharedState = SharedState{}; }

}  // namespace varno
