// The program's own windows as the benchmarks that stream frames through
// them set them up: started as a user starts the program, a camera size
// chosen, and the strip every frame benchmark measures.
#pragma once

#include <memory>

namespace varno {
class Thlokno;
class Tkmokno;
}  // namespace varno

namespace varno::bench {

// How long a streaming run lasts: VARNO_STREAM_SECONDS (at least 1), else
// fallback.
int streamSeconds(int fallback);

// The main window shown, with the shared state fresh, the live window
// refreshed on every frame and quitting answered yes; virtualCamera: the
// camera window lists the simulated camera.
std::unique_ptr<Thlokno> startProgram(bool virtualCamera);

// Picks the camera window's listed resolution of width × height; false
// when none is listed.
bool chooseResolution(Tkmokno& cam, int width, int height);

// The strip of benchStripWidth × benchStripHeight in the middle of a
// width × height frame, applied, with peak detection, the horizontal filter
// and the strip preview on.
void useBenchStrip(Thlokno& window, Tkmokno& cam, int width, int height);

}  // namespace varno::bench
