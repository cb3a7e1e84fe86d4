// The program can offer a simulated spectrometer camera next to the real
// ones, so that it can be tried and demonstrated without hardware.
#pragma once

#include "capture/spectrumscene.h"

#include <QString>

#include <memory>

namespace varno {

class SimulatedCamera;

// True when the program was started with --virtual-camera; the camera
// window reads it when it lists the devices.
extern bool virtualCameraRequested;
// The bow of the simulated camera's wavelength scale (0: straight), taken
// when the camera is served; tests bend it as real instruments are bent.
extern double virtualCameraBend;

// The name the simulated camera reports (its V4L2 card name).
inline QString virtualCameraName()
{
    return QStringLiteral("Virtual spectrometer camera");
}

// The simulated cameras offered, in their order: the fluorescent lamp (the
// first, which the calibration rehearses with), then the halogen lamp, the
// halogen lamp through a sample and the lamp switched off, with which the
// absorbance measurement is rehearsed, and a white LED, whose spectral power
// the response from the halogen lamp recovers. All are one instrument: the
// same rows, columns and wavelength scale.
constexpr int virtualCameraCount = 5;
// The name camera `index` reports: virtualCameraName() for the first, then
// "Virtual spectrometer camera: halogen lamp" and so on.
QString virtualCameraName(int index);
SceneLamp virtualCameraLamp(int index);

// Serves simulated camera `index`, with its default settings (paced frames,
// 640 x 480, 1280 x 720 and 1920 x 1080), at path. Opening path through a
// capture component then reaches it, whatever the file system holds there.
std::shared_ptr<SimulatedCamera> addVirtualCamera(const QString& path, int index = 0);

// Serves, at path, the metadata node that uvcvideo creates beside each
// camera (numbered right after it, with the same name), so that the
// simulated camera is listed the way a real one is.
std::shared_ptr<SimulatedCamera> addVirtualCameraMetadataNode(const QString& path);

}  // namespace varno
