#include "capture/virtualcamera.h"

#include "capture/simulatedcamera.h"

namespace varno {

bool virtualCameraRequested = false;
double virtualCameraBend = 0.0;

std::shared_ptr<SimulatedCamera> addVirtualCamera(const QString& path)
{
    SimulatedCameraOptions options;
    options.card = virtualCameraName();
    // The listing selects the first size, and the picture is laid out so that
    // the strip of a first start shows every lamp line at its true
    // wavelength at 1280 x 720: offer that size first.
    options.sizes = {QSize(1280, 720), QSize(640, 480), QSize(1920, 1080)};
    options.dispersionBend = virtualCameraBend;
    return SimulatedCameraRegistry::add(path, options);
}

std::shared_ptr<SimulatedCamera> addVirtualCameraMetadataNode(const QString& path)
{
    SimulatedCameraOptions options;
    options.card = virtualCameraName();
    options.metadataOnly = true;
    return SimulatedCameraRegistry::add(path, options);
}

}  // namespace varno
