#include "capture/virtualcamera.h"

#include "capture/simulatedcamera.h"

namespace varno {

bool virtualCameraRequested = false;
double virtualCameraBend = 0.0;

QString virtualCameraName(int index)
{
    switch (index) {
    case 1:
        return virtualCameraName() + QStringLiteral(": halogen lamp");
    case 2:
        return virtualCameraName() + QStringLiteral(": halogen lamp and sample");
    case 3:
        return virtualCameraName() + QStringLiteral(": lamp off");
    case 4:
        return virtualCameraName() + QStringLiteral(": white LED");
    default:
        return virtualCameraName();
    }
}

SceneLamp virtualCameraLamp(int index)
{
    switch (index) {
    case 1:
        return SceneLamp::Halogen;
    case 2:
        return SceneLamp::HalogenAndSample;
    case 3:
        return SceneLamp::Off;
    case 4:
        return SceneLamp::WhiteLed;
    default:
        return SceneLamp::Fluorescent;
    }
}

std::shared_ptr<SimulatedCamera> addVirtualCamera(const QString& path, int index)
{
    SimulatedCameraOptions options;
    options.card = virtualCameraName(index);
    options.lamp = virtualCameraLamp(index);
    // Each camera its own noise, as separate frames of one sensor.
    options.seed = 1 + static_cast<std::uint64_t>(index);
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
