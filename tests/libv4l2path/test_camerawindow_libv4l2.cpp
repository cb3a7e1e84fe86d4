// The camera window connected, as it connects by default, through libv4l2
// to a camera that sends only Motion-JPEG and now and then a burst of
// damaged frames.
#include "../gui/test_camerawindow_fixture.h"

#include "systemcallshim.h"

#include <linux/videodev2.h>

namespace varno {
namespace {

using testsupport::CameraWindowTest;
using testsupport::routedDescriptorsOpen;
using testsupport::waitFor;

class CameraWindowThroughLibV4l2 : public CameraWindowTest {
protected:
    static constexpr std::uint64_t damagedFrom = 10;
    static constexpr std::uint64_t damagedCount = 6;

    void SetUp() override
    {
        CameraWindowTest::SetUp();
        if (!loadLibV4l2())
            GTEST_SKIP() << "libv4l2.so.0 cannot be loaded";
        SimulatedCameraOptions o;
        o.card = QStringLiteral("MJPEG webcam");
        o.offerBgr3 = false;
        o.offerYuyv = false;
        o.offerMjpeg = true;
        o.sizes = {QSize(640, 480)};
        o.frameRates = {30};
        o.damagedMjpegFrom = static_cast<int>(damagedFrom);
        o.damagedMjpegFrames = static_cast<int>(damagedCount);
        addEntry(0, "MJPEG webcam");
        registered.push_back(nodePath(0));
        camera = SimulatedCameraRegistry::add(nodePath(0), o, SimulatedCameraAccess::SystemCalls);
        start();
        connect();
        ASSERT_TRUE(CameraConnected());
    }

    bool countdownShown() const
    {
        return window->statusText().startsWith(QStringLiteral(" Error: No data from camera. Application will close. "));
    }

    std::shared_ptr<SimulatedCamera> camera;
};

// The watchdog runs on the real clock here: a stream that died at the
// burst would bring its countdown three seconds later.
TEST_F(CameraWindowThroughLibV4l2, ABurstOfDamagedFramesIsNoSilence)
{
    ASSERT_TRUE(cam->MVid1->UseLibV4l());
    EXPECT_EQ(camera->currentPixelFormat(), static_cast<std::uint32_t>(V4L2_PIX_FMT_MJPEG));
    EXPECT_EQ(cam->frameSize(), QSize(640, 480));

    bool countdown = false;
    const bool delivered = waitFor([&] {
        countdown = countdown || countdownShown();
        return cam->framesHandled >= 2 * damagedFrom;
    });
    EXPECT_TRUE(delivered) << cam->framesHandled << " frames";
    EXPECT_FALSE(countdown);
    EXPECT_GE(camera->framesFilled(), 2 * damagedFrom + damagedCount);
    // The program decodes the camera's frames itself, drops the damaged
    // ones and says how many.
    EXPECT_EQ(cam->MVid1->FramesSkipped(), damagedCount);
    EXPECT_TRUE(cam->VideoInfoL->text().endsWith(QStringLiteral("   6 damaged frames skipped")))
        << cam->VideoInfoL->text().toStdString();
    EXPECT_EQ(noDataTicks, 0);
    EXPECT_EQ(endRequests, 0);
    EXPECT_TRUE(CameraConnected());
    EXPECT_TRUE(errors.empty());

    connect();  // disconnects
    EXPECT_FALSE(CameraConnected());
    EXPECT_EQ(camera->openCount(), 0);
    EXPECT_EQ(camera->mappedBufferCount(), 0);
    EXPECT_EQ(routedDescriptorsOpen(), 0);
}

}  // namespace
}  // namespace varno
