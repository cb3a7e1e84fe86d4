// The program can offer a simulated spectrometer camera next to the real
// ones, so that it can be tried and demonstrated without hardware.
#pragma once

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

// Serves the simulated camera, with its default settings (paced frames,
// 640 x 480, 1280 x 720 and 1920 x 1080), at path. Opening path through a
// capture component then reaches it, whatever the file system holds there.
std::shared_ptr<SimulatedCamera> addVirtualCamera(const QString& path);

// Serves, at path, the metadata node that uvcvideo creates beside each
// camera (numbered right after it, with the same name), so that the
// simulated camera is listed the way a real one is.
std::shared_ptr<SimulatedCamera> addVirtualCameraMetadataNode(const QString& path);

}  // namespace varno
