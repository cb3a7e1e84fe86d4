// Which I/O set reaches a registered simulated camera.
#include "capture/simulatedcamera.h"
#include "capture/video4l2capture.h"

#include <gtest/gtest.h>

namespace varno {
namespace {

// A camera registered to be reached through the system calls is no
// business of the simulated I/O set: the component opens its path like any
// other node, and without a process routing those calls there is none.
TEST(CameraReachedThroughTheSystemCalls, IsOpenedAsAKernelNode)
{
    const QString path = QStringLiteral("/varno-test/kernel-node");
    const auto camera = SimulatedCameraRegistry::add(path, {}, SimulatedCameraAccess::SystemCalls);
    EXPECT_EQ(SimulatedCameraRegistry::find(path), camera);
    EXPECT_EQ(SimulatedCameraRegistry::find(path, SimulatedCameraAccess::SystemCalls), camera);
    EXPECT_EQ(SimulatedCameraRegistry::find(path, SimulatedCameraAccess::VideoIo), nullptr);

    TVideo4L2Capture c;
    c.setDevice(path);
    EXPECT_EQ(&c.currentIo(), &systemVideoIo());
    EXPECT_THROW(c.OpenDevice(), VideoCaptureError);
    EXPECT_EQ(camera->opensSoFar(), 0u);
    try {
        c.setUseLibV4l(true);
        EXPECT_NE(&c.currentIo(), &simulatedVideoIo());
        EXPECT_NE(&c.currentIo(), &systemVideoIo());
    } catch (const VideoCaptureError&) {
        // Without libv4l2 the system calls stay, as checked above.
    }
    SimulatedCameraRegistry::remove(path);
}

}  // namespace
}  // namespace varno
