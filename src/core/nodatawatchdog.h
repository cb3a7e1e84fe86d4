// The rule that ends the program when the connected camera has stopped
// delivering frames, after a countdown the user can see. The camera window
// asks on every tick of its 100 ms timer; this decides, the window shows the
// countdown and ends the process.
#pragma once

#include <cstdint>

namespace varno {

// After this long without a frame the countdown shows.
constexpr std::uint32_t noDataWarnMs = 3000;
// Beyond this the ticks without data are counted...
constexpr std::uint32_t noDataLimitMs = 20000;
// ...and after more than this many of them in a row the process ends.
constexpr std::int32_t noDataTicksAllowed = 3;
// The countdown counts the timer's 100 ms ticks down to this moment.
constexpr std::int64_t noDataCountdownEndMs = 20400;

struct NoDataCheck {
    // The tick of the last frame to keep: without a camera the wait starts
    // afresh, so that a connection begins with a full allowance.
    std::uint32_t lastFrameTick = 0;
    // Ticks beyond the limit in a row; 0 again once a frame came in time.
    std::int32_t noDataTicks = 0;
    bool showCountdown = false;
    // Ticks of 100 ms left until 20.4 s without a frame; negative past it.
    std::int64_t countdown = 0;
    bool endProcess = false;
};

// One timer tick at now. Ticks are 32-bit milliseconds that wrap, so the
// time since the last frame is their unsigned difference.
NoDataCheck checkNoData(std::uint32_t now, std::uint32_t lastFrameTick, std::int32_t noDataTicks, bool connected);

}  // namespace varno
