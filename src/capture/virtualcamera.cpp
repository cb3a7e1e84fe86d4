#include "capture/virtualcamera.h"

#include "capture/simulatedcamera.h"

namespace varno {

bool virtualCameraRequested = false;

std::shared_ptr<SimulatedCamera> addVirtualCamera(const QString& path)
{
    SimulatedCameraOptions options;
    options.card = virtualCameraName();
    return SimulatedCameraRegistry::add(path, options);
}

}  // namespace varno
