#include "core/nodatawatchdog.h"

namespace varno {

NoDataCheck checkNoData(std::uint32_t now, std::uint32_t lastFrameTick, std::int32_t noDataTicks, bool connected)
{
    NoDataCheck result;
    result.noDataTicks = noDataTicks;
    if (!connected) {
        result.lastFrameTick = now;
        return result;
    }
    result.lastFrameTick = lastFrameTick;
    const std::uint32_t elapsed = now - lastFrameTick;
    if (elapsed > noDataWarnMs) {
        result.showCountdown = true;
        // Truncated toward zero: the count reads 0 from 20.3 s to 20.5 s,
        // then goes negative.
        result.countdown = (noDataCountdownEndMs - static_cast<std::int64_t>(elapsed)) / 100;
    }
    if (elapsed <= noDataLimitMs)
        result.noDataTicks = 0;
    else if (++result.noDataTicks > noDataTicksAllowed)
        result.endProcess = true;
    return result;
}

}  // namespace varno
