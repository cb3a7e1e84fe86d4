// The no-data rule: countdown after 3 s without a frame, the end after more
// than three ticks beyond 20 s, on a millisecond tick that wraps at 2^32.
#include "core/nodatawatchdog.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>

namespace varno {
namespace {

constexpr std::uint32_t beforeWrap = 0xFFFFFFFFu;  // the last tick before the counter wraps

struct NoDataCase {
    const char* what;
    std::uint32_t now;
    std::uint32_t lastFrameTick;
    std::int32_t noDataTicks;
    bool connected;
    // Expected:
    bool countdownShown;
    std::int64_t countdown;
    std::int32_t ticksAfter;
    bool ends;
};

void PrintTo(const NoDataCase& c, std::ostream* os) { *os << c.what; }

class NoDataWatchdog : public ::testing::TestWithParam<NoDataCase> {};

TEST_P(NoDataWatchdog, DecidesCountdownCountAndEnd)
{
    const NoDataCase& c = GetParam();
    const NoDataCheck r = checkNoData(c.now, c.lastFrameTick, c.noDataTicks, c.connected);
    EXPECT_EQ(r.showCountdown, c.countdownShown);
    if (c.countdownShown) {
        EXPECT_EQ(r.countdown, c.countdown);
    }
    EXPECT_EQ(r.noDataTicks, c.ticksAfter);
    EXPECT_EQ(r.endProcess, c.ends);
    // Only the absence of a camera moves the last frame's tick.
    EXPECT_EQ(r.lastFrameTick, c.connected ? c.lastFrameTick : c.now);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NoDataWatchdog,
    ::testing::Values(
        // what, now, last frame, ticks, connected -> countdown shown, number, ticks after, ends
        NoDataCase{"no camera: the wait restarts, the count stays", 90000, 1000, 2, false, false, 0, 2, false},
        NoDataCase{"frame just now", 5000, 5000, 2, true, false, 0, 0, false},
        NoDataCase{"3000 ms is still quiet", 8000, 5000, 2, true, false, 0, 0, false},
        NoDataCase{"3001 ms shows the countdown", 8001, 5000, 0, true, true, 173, 0, false},
        NoDataCase{"3100 ms", 8100, 5000, 0, true, true, 173, 0, false},
        NoDataCase{"20000 ms still resets the count", 25000, 5000, 3, true, true, 4, 0, false},
        NoDataCase{"20001 ms counts the first tick", 25001, 5000, 0, true, true, 3, 1, false},
        NoDataCase{"third tick beyond the limit", 25300, 5000, 2, true, true, 1, 3, false},
        NoDataCase{"fourth tick beyond the limit ends", 25400, 5000, 3, true, true, 0, 4, true},
        NoDataCase{"later ticks keep asking to end", 26000, 5000, 9, true, true, -6, 10, true},
        NoDataCase{"past the end truncates toward zero", 25450, 5000, 0, true, true, 0, 1, false},
        NoDataCase{"further past the end", 25550, 5000, 0, true, true, -1, 1, false},
        NoDataCase{"frame before the wrap, tick after it", 2099, beforeWrap - 1000, 0, true, true, 173, 0, false},
        NoDataCase{"frame one tick before the wrap, tick at zero", 0, beforeWrap, 3, true, false, 0, 0, false},
        NoDataCase{"frame after the tick: a full wrap ago", 0, 1, 0, true, true, -42949468, 1, false}));

}  // namespace
}  // namespace varno
