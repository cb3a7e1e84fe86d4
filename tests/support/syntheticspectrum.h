// Synthetic light for the main window without a camera: a lamp spectrum with
// a few emission lines on a weak continuum, either written straight into the
// shared spectrum or rendered as camera frames and run through the frame
// pipeline.
#pragma once

#include "core/sharedstate.h"

#include <cstdint>
#include <vector>

namespace varno {
class Thlokno;
}

namespace varno::testsupport {

// Strip geometry as the strip-settings application leaves it: the shared
// arrays sized, the strip preview and waterfall pictures sized, and the main
// window laid out (sent, so the layout is done on return).
void setUpStrip(Thlokno& window, int width, int height = 5, int left = 10, int top = 20);

// The shared state of a first start's strip, without windows: 1280×720
// video, a 717 × 5 strip, 400 to 850 nm, the shared arrays sized.
void useFirstStartStrip();

// Blue, green and red (0..255 scale) of the lamp at a wavelength. gain scales
// the whole spectrum; shiftNm moves the lines.
TSpectrumColumn lampColumn(double nm, double gain = 1.0, double shiftNm = 0.0);

// Every column of the spectrum set as the pipeline would after many frames
// of the lamp: channels, mean, maximum, filtered and peak waves.
void fillLampSpectrum(double gain = 1.0, double shiftNm = 0.0);

// One camera frame (blue, green, red bytes, rows packed) with the lamp's
// rainbow band across rows top − 5 .. top + height + 5 of the strip.
std::vector<std::uint8_t> lampFrame(int frameWidth, int frameHeight, double gain = 1.0,
                                    double shiftNm = 0.0);

// Runs one frame through the pipeline with the window's check marks and strip
// preview, then dispatches the redraw it posts.
void feedFrame(Thlokno& window, const std::vector<std::uint8_t>& frame, int frameWidth,
               int frameHeight);

}  // namespace varno::testsupport
