// The options the program answers before it needs a display: --help,
// --version, --measure (spectrum files' numbers as JSON lines) and a
// recording without a display (--record), and the check that there is a
// display to show the windows on.
#pragma once

#include <optional>

namespace varno {

// The exit code when the program should end here (an option was answered, a
// recording ended, or there is no display), nothing when it should go on and
// open its windows.
std::optional<int> handleCommandLine(int argc, char** argv);

}  // namespace varno
