// Which text a window's status line takes. A message the user must know
// (a refusal, a failed save, stored spectra dropped) stands for a while
// against the texts that pass over the line on their own: hints of the
// controls under the pointer, the cursor's and the mouse's read-outs. The
// next message from the user's own doing replaces it at once.
#pragma once

#include <cstdint>

namespace varno {

enum class StatusWeight {
    passing,    // a hint or read-out: shown unless a message is held
    ordinary,   // a message: always shown, ends a hold
    important,  // a message held for statusHoldMs
};

// How long an important message stands against passing texts.
inline constexpr std::uint32_t statusHoldMs = 8000;

class StatusHold {
public:
    // Whether a text of this weight, offered at the tick now (milliseconds,
    // 32-bit, wrapping), replaces the one shown; taking it starts or ends a
    // hold as its weight says.
    bool offer(StatusWeight weight, std::uint32_t now);
    // An important message shown less than statusHoldMs ago.
    bool holding(std::uint32_t now) const;

private:
    bool held_ = false;
    std::uint32_t since_ = 0;
};

}  // namespace varno
