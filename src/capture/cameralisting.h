// The cameras the program offers, as the camera window lists them and a
// recording without a screen chooses among them: the V4L2 devices sysfs
// names that deliver frames and, with --virtual-camera, the simulated
// cameras on the first free device numbers.
#pragma once

#include "core/devicelisting.h"

#include <QString>
#include <QStringList>

#include <vector>

namespace varno {

// Whether the node at path answers as a device that delivers no frames:
// uvcvideo gives every camera a second node under the same name that
// carries only metadata. A node that does not answer is not judged here.
bool isNotVideoCapture(const QString& path);

// The simulated cameras served while this object lives: the fluorescent
// lamp's on the first free device number, its metadata node on the next
// (as uvcvideo numbers a camera's nodes) and the other lamps' cameras on
// the free numbers after them.
class VirtualCameraSet {
public:
    VirtualCameraSet() = default;
    ~VirtualCameraSet();
    VirtualCameraSet(const VirtualCameraSet&) = delete;
    VirtualCameraSet& operator=(const VirtualCameraSet&) = delete;

    // Serves the cameras on the numbers free in names (and in sysfs) and
    // writes their names there. Numbers that stay the same keep their
    // cameras; an open connection to a number given up keeps working
    // until it ends.
    void placeInto(DeviceNames& names);

private:
    void stopServing();

    QString cameraPath_;
    QString metadataPath_;
    QStringList lampPaths_;
};

// The named devices of names that deliver frames, by number.
std::vector<CameraEntry> captureCameras(const DeviceNames& names);

}  // namespace varno
