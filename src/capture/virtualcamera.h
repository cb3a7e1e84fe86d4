// The program can offer a simulated spectrometer camera next to the real
// ones, so that it can be tried and demonstrated without hardware.
#pragma once

namespace varno {

// True when the program was started with --virtual-camera; the camera
// window reads it when it lists the devices.
extern bool virtualCameraRequested;

}  // namespace varno
