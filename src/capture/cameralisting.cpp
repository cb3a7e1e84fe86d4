#include "capture/cameralisting.h"

#include "capture/simulatedcamera.h"
#include "capture/video4l2capture.h"
#include "capture/virtualcamera.h"

#include <linux/videodev2.h>

#include <optional>

namespace varno {

bool isNotVideoCapture(const QString& path)
{
    try {
        TVideo4L2Capture probe;
        probe.setDevice(path);
        probe.OpenDevice();
        const std::optional<std::uint32_t> caps = probe.DeviceCapabilities();
        return caps && !(*caps & V4L2_CAP_VIDEO_CAPTURE);
    } catch (const VideoCaptureError&) {
        return false;
    }
}

// ------------------------------------------------------ simulated cameras --

VirtualCameraSet::~VirtualCameraSet() { stopServing(); }

void VirtualCameraSet::stopServing()
{
    for (const QString& old : QStringList{cameraPath_, metadataPath_} + lampPaths_)
        if (!old.isEmpty())
            SimulatedCameraRegistry::remove(old);
    cameraPath_.clear();
    metadataPath_.clear();
    lampPaths_.clear();
}

void VirtualCameraSet::placeInto(DeviceNames& names)
{
    // Without two free numbers in a row the camera goes without its
    // metadata node (past the last number a node is never listed).
    const auto isFree = [&names](int n) {
        return n >= maxVideoDevices || (names[static_cast<std::size_t>(n)].isEmpty() && !deviceEntryExists(n));
    };
    int free = -1;
    bool withMetadata = true;
    for (int n = 0; n < maxVideoDevices && free < 0; ++n)
        if (isFree(n) && isFree(n + 1))
            free = n;
    for (int n = 0; n < maxVideoDevices && free < 0; ++n)
        if (isFree(n)) {
            free = n;
            withMetadata = false;
        }
    const QString path = free >= 0 ? deviceNodePath(free) : QString();
    const QString metadataPath = free >= 0 && withMetadata ? deviceNodePath(free + 1) : QString();
    // The other lamps' cameras on the next free numbers, as far as there
    // are any (without metadata nodes: they are the same instrument looking
    // at other lamps).
    QStringList lampPaths;
    std::vector<int> lampNumbers;
    for (int n = free + (withMetadata ? 2 : 1);
         free >= 0 && n < maxVideoDevices && static_cast<int>(lampNumbers.size()) < virtualCameraCount - 1; ++n)
        if (isFree(n)) {
            lampNumbers.push_back(n);
            lampPaths << deviceNodePath(n);
        }
    if (path != cameraPath_ || metadataPath != metadataPath_ || lampPaths != lampPaths_) {
        // All old paths go first: a new one may be an old one's number.
        stopServing();
        if (!path.isEmpty())
            addVirtualCamera(path);
        if (!metadataPath.isEmpty())
            addVirtualCameraMetadataNode(metadataPath);
        for (int i = 0; i < lampPaths.size(); ++i)
            addVirtualCamera(lampPaths[i], i + 1);
        cameraPath_ = path;
        metadataPath_ = metadataPath;
        lampPaths_ = lampPaths;
    }
    if (free >= 0)
        names[static_cast<std::size_t>(free)] = virtualCameraName();
    if (free >= 0 && withMetadata && free + 1 < maxVideoDevices)
        names[static_cast<std::size_t>(free + 1)] = virtualCameraName();
    for (std::size_t i = 0; i < lampNumbers.size(); ++i)
        names[static_cast<std::size_t>(lampNumbers[i])] = virtualCameraName(static_cast<int>(i) + 1);
}

// ------------------------------------------------------------- the list --

std::vector<CameraEntry> captureCameras(const DeviceNames& names)
{
    std::vector<CameraEntry> cameras;
    for (int n = 0; n < maxVideoDevices; ++n) {
        const QString& name = names[static_cast<std::size_t>(n)];
        if (!name.isEmpty() && !isNotVideoCapture(deviceNodePath(n)))
            cameras.push_back({n, name});
    }
    return cameras;
}

}  // namespace varno
