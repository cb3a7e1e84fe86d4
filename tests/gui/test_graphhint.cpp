// A graph that has shown nothing yet tells the user how to start: connect
// a camera, or wait for the connected one's first frame.
#include "test_camerawindow_fixture.h"

namespace varno {
namespace {

class GraphHint : public testsupport::CameraWindowTest {
protected:
    // Some pixels in the picture's middle band are not black: the hint is
    // written there.
    bool hintWritten() const
    {
        const QImage& picture = window->graphImage();
        const int top = picture.height() / 3, bottom = 2 * picture.height() / 3;
        for (int y = top; y < bottom; ++y)
            for (int x = 0; x < picture.width(); ++x)
                if (picture.pixelColor(x, y) != QColor(0, 0, 0))
                    return true;
        return false;
    }
};

TEST_F(GraphHint, FromNoCameraToWaitingToTheFirstFrame)
{
    SimulatedCameraOptions silent;
    silent.stopAfterFrames = 0;  // streams, but never delivers a frame
    addCamera(0, "Silent", silent);
    addCamera(2, "Webcam");
    start();
    dispatch();
    EXPECT_EQ(window->graphHint(), QStringLiteral("No camera connected: Camera → Connect Camera!"));
    EXPECT_TRUE(hintWritten());

    // The hint follows the graph's size.
    window->DoubleMN->trigger();
    dispatch();
    EXPECT_EQ(window->graphImage().size(), window->GrafIM->size());
    EXPECT_TRUE(hintWritten());

    connect();
    ASSERT_TRUE(CameraConnected());
    dispatch();
    EXPECT_EQ(window->graphHint(), QStringLiteral("Waiting for the camera..."));
    EXPECT_TRUE(hintWritten());

    connect();  // disconnects
    ASSERT_FALSE(CameraConnected());
    EXPECT_EQ(window->graphHint(), QStringLiteral("No camera connected: Camera → Connect Camera!"));

    cam->DevCB->setCurrentIndex(1);
    cam->DevCBSelect();
    connect();
    ASSERT_TRUE(CameraConnected());
    ASSERT_TRUE(waitFrames(3));
    dispatch();
    EXPECT_EQ(window->graphHint(), QString());
}

}  // namespace
}  // namespace varno
