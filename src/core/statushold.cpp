#include "core/statushold.h"

namespace varno {

bool StatusHold::offer(StatusWeight weight, std::uint32_t now)
{
    switch (weight) {
    case StatusWeight::passing:
        if (holding(now))
            return false;
        held_ = false;
        return true;
    case StatusWeight::ordinary:
        held_ = false;
        return true;
    case StatusWeight::important:
        held_ = true;
        since_ = now;
        return true;
    }
    return true;
}

bool StatusHold::holding(std::uint32_t now) const
{
    // Unsigned difference: right across the tick's wrap.
    return held_ && now - since_ < statusHoldMs;
}

}  // namespace varno
