// The live video window: switching it, its size, the strip markers, the
// pixel read-out and the ways it closes.
#include "test_camerawindow_fixture.h"
#include "userinput.h"

#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>

#include <cstring>

namespace varno {
namespace {

using testsupport::CameraWindowTest;
using namespace testsupport;

const QColor green(0, 128, 0);
const QColor grey(160, 160, 160);

class LiveWindow : public CameraWindowTest {
protected:
    void SetUp() override
    {
        CameraWindowTest::SetUp();
        start();
        live = kamLivef;
        ASSERT_NE(live, nullptr);
    }

    TkamLivef* live = nullptr;
};

TEST_F(LiveWindow, SwitchingOnSizesPictureAndWindowToTheVideo)
{
    videoWidth = 640;
    videoHeight = 480;
    std::uint32_t now = 5000;
    setTickSource([&] { return now; });
    cam->livevideowindmn->trigger();
    EXPECT_TRUE(cam->livevideowindmn->isChecked());
    EXPECT_TRUE(live->isVisible());
    EXPECT_EQ(live->picture().size(), QSize(640, 480));
    EXPECT_EQ(live->MVidImg->geometry(), QRect(24, 56, 640, 480));
    EXPECT_EQ(live->size(), QSize(688, 560));
    EXPECT_EQ(live->picture().pixelColor(639, 479), green);
    EXPECT_TRUE(cam->Timer1->isActive());
    EXPECT_EQ(liveRefreshDue, 6000u);

    cam->livevideowindmn->trigger();
    EXPECT_FALSE(live->isVisible());
    EXPECT_EQ(live->picture().size(), QSize(1, 1));
    EXPECT_EQ(live->picture().pixelColor(0, 0), green);
    EXPECT_FALSE(cam->Timer1->isActive());
}

TEST_F(LiveWindow, ReadOutShowsThePixelUnderTheMouse)
{
    videoWidth = 320;
    videoHeight = 240;
    cam->livevideowindmn->trigger();
    cam->Timer1Timer();
    EXPECT_EQ(live->Label1->text(), "X:   0 Y:   0    R:  0  G:128  B:  0");
    EXPECT_EQ(live->Panel1->palette().color(QPalette::Window), green);

    live->picture().setPixelColor(10, 20, QColor(200, 100, 5));
    moveMouse(live->MVidImg, QPoint(10, 20));
    EXPECT_EQ(liveMouseX, 10);
    EXPECT_EQ(liveMouseY, 20);
    cam->Timer1Timer();
    EXPECT_EQ(live->Label1->text(), "X:  10 Y:  20    R:200  G:100  B:  5");
    EXPECT_EQ(live->Panel1->palette().color(QPalette::Window), QColor(200, 100, 5));

    // A position the picture no longer has reads as black.
    cam->livevideowindmn->trigger();
    cam->Timer1Timer();
    EXPECT_EQ(live->Label1->text(), "X:  10 Y:  20    R:  0  G:  0  B:  0");
}

TEST_F(LiveWindow, StripOutlineWithExclusiveRightAndBottomEdges)
{
    videoWidth = 1920;  // wide enough for the whole outline
    videoHeight = 1080;
    cam->livevideowindmn->trigger();
    live->picture().fill(Qt::black);
    live->drawStripMarkers(0, {237, 220, 1070, 50});
    QImage& p = live->picture();
    for (QPoint at : {QPoint(219, 236), QPoint(1290, 236), QPoint(219, 287), QPoint(1290, 287), QPoint(219, 260)})
        EXPECT_EQ(p.pixelColor(at), grey) << at.x() << "," << at.y();
    for (QPoint at : {QPoint(1291, 288), QPoint(1291, 260), QPoint(700, 288), QPoint(700, 260), QPoint(218, 236)})
        EXPECT_EQ(p.pixelColor(at), QColor(Qt::black)) << at.x() << "," << at.y();
}

TEST_F(LiveWindow, MarkersDrawnOverEachFrameUseThePositionsAsSet)
{
    addCamera(0, "Webcam");
    cam->ListDevices(false);  // 640 x 480 first
    frameRate = 30;
    cam->topud->setPosition(100);
    cam->leftud->setPosition(50);
    cam->widthud->setPosition(200);
    cam->heightud->setPosition(80);  // 50 rows are used, 80 are outlined
    cam->ApplyStripSettings();
    connect();
    postMessage(cam, CameraRequest::ToggleLiveWindow);
    dispatch();
    ASSERT_TRUE(cam->livevideowindmn->isChecked());
    liveRefreshDue = 0;  // no second of waiting
    ASSERT_TRUE(waitFrames(3));
    const QImage& p = live->picture();
    EXPECT_EQ(p.pixelColor(49, 99), grey);
    EXPECT_EQ(p.pixelColor(49, 180), grey);   // 80 rows high
    EXPECT_EQ(p.pixelColor(250, 99), grey);
    EXPECT_NE(p.pixelColor(300, 400), green);  // the picture shows the frames
    EXPECT_EQ(stripHeight, 50);

    cam->striptypecb->setCurrentIndex(2);
    emit cam->striptypecb->activated(2);
    dispatch();
    ASSERT_TRUE(waitFrames(3));
    EXPECT_EQ(p.pixelColor(50, 99), grey);   // the line from (L, T − 1)
    EXPECT_EQ(p.pixelColor(50, 101), grey);  // and its partner two rows lower
    EXPECT_NE(p.pixelColor(49, 150), grey);
}

TEST_F(LiveWindow, EscapeClosesAndTheMainWindowItemShowsItAgain)
{
    postMessage(cam, CameraRequest::ToggleLiveWindow);
    dispatch();
    ASSERT_TRUE(live->isVisible());
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier, QString(QChar(27)));
    QCoreApplication::sendEvent(live, &esc);
    EXPECT_FALSE(live->isVisible());
    dispatch();
    EXPECT_FALSE(cam->livevideowindmn->isChecked());
    EXPECT_TRUE(cam->Timer1->isActive());
    EXPECT_EQ(live->picture().size(), QSize(videoWidth, videoHeight));

    window->showcameralivemn->trigger();
    dispatch();
    EXPECT_TRUE(live->isVisible());
    EXPECT_TRUE(cam->livevideowindmn->isChecked());
}

TEST_F(LiveWindow, DoubleClickOnThePictureClosesAndOnTheWindowResizes)
{
    videoWidth = 320;
    videoHeight = 240;
    postMessage(cam, CameraRequest::ToggleLiveWindow);
    dispatch();
    doubleClick(live->MVidImg, QPoint(5, 5));
    EXPECT_FALSE(live->isVisible());
    dispatch();
    EXPECT_FALSE(cam->livevideowindmn->isChecked());

    live->shrinkPicture();
    live->resize(100, 100);
    doubleClick(live, QPoint(5, 5));
    EXPECT_EQ(live->picture().size(), QSize(320, 240));
    EXPECT_EQ(live->size(), QSize(368, 320));
    EXPECT_FALSE(cam->livevideowindmn->isChecked());
}

TEST(PixelReadOut, FieldWidths)
{
    EXPECT_EQ(pixelReadOutText(0, 0, 0, 0, 0), "X:   0 Y:   0    R:  0  G:  0  B:  0");
    EXPECT_EQ(pixelReadOutText(1279, 719, 255, 10, 7), "X:1279 Y: 719    R:255  G: 10  B:  7");
    EXPECT_EQ(pixelReadOutText(-1, 12345, 1, 2, 3), "X:  -1 Y:12345    R:  1  G:  2  B:  3");
}

}  // namespace
}  // namespace varno

namespace varno {
namespace {

// A driver that answers the size request with another size: the picture and
// the strip follow the frames that arrive.
TEST_F(LiveWindow, FollowsTheSizeTheDriverChose)
{
    const auto camera = addCamera(0, "Webcam");
    cam->ListDevices(false);
    videoWidth = 1000;
    videoHeight = 700;
    frameRate = 30;
    connect();
    ASSERT_TRUE(CameraConnected());
    const QSize chosen = camera->currentSize();
    ASSERT_NE(chosen, QSize(1000, 700));
    EXPECT_EQ(cam->frameSize(), chosen);
    EXPECT_EQ(QSize(videoWidth, videoHeight), QSize(1000, 700));  // still the choice for the next connection

    postMessage(cam, CameraRequest::ToggleLiveWindow);
    dispatch();
    EXPECT_EQ(live->picture().size(), chosen);
    liveRefreshDue = 0;
    ASSERT_TRUE(testsupport::waitFor([&] { return live->picture().pixelColor(5, 5) != green; }));
    EXPECT_LE(stripLeft + stripWidth, chosen.width());
}

}  // namespace
}  // namespace varno

namespace varno {
namespace {

// While the camera streams, the capture thread makes each live picture
// before it hands the frame over and the frame handler swaps it in: the
// window must show the pixels of the very frame being handled (not the one
// before, nor a mix), with the strip markers over them, and once the live
// window is switched off the capture thread makes no more pictures.
TEST_F(LiveWindow, ShowsThePixelsOfTheFrameBeingHandledAndStopsMakingThemWhenOff)
{
    struct Case {
        const char* name;
        int rowPadding;
    };
    const Case cases[] = {{"packed rows", 0}, {"rows padded by the driver", 20}};
    const auto camera = addCamera(0, "Webcam");
    cam->ListDevices(false);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SimulatedCameraOptions options = camera->options();
        options.stampSequence = true;  // consecutive frames differ in their first bytes
        options.rowPadding = c.rowPadding;
        camera->setOptions(options);
        videoWidth = 640;
        videoHeight = 480;
        frameRate = 30;
        connect();
        ASSERT_TRUE(CameraConnected());
        TVideo4L2Capture* capture = cam->MVid1;
        ASSERT_EQ(cam->frameSize(), QSize(640, 480));
        postMessage(cam, CameraRequest::ToggleLiveWindow);
        dispatch();
        ASSERT_TRUE(cam->livevideowindmn->isChecked());
        liveRefreshDue = 0;  // no second's wait

        // Checked inside the frame handler, while the frame is still valid.
        int checked = 0, swapped = 0, wrong = 0;
        const uchar* lastStorage = nullptr;
        std::uint32_t lastSequence = 0;
        bool ascending = true;
        const TVideo4L2FrameEvent handler = capture->OnFrame();
        capture->setOnFrame([&](QObject* sender, const std::uint8_t* frame) {
            handler(sender, frame);
            const QImage& p = live->picture();
            if (p.size() != QSize(640, 480) || p.pixelColor(0, 0) == green)
                return;
            std::vector<bool> marker(640 * 480, false);
            for (const QPoint& m : stripMarkerPixels(stripType, cam->stripPositionsAsSet()))
                if (p.rect().contains(m))
                    marker[static_cast<std::size_t>(m.y()) * 640 + m.x()] = true;
            for (int i = 0; i < 640 * 480; ++i) {
                const std::uint8_t* b = frame + static_cast<std::size_t>(i) * 3;
                const QRgb want = marker[static_cast<std::size_t>(i)] ? qRgb(160, 160, 160) : qRgb(b[2], b[1], b[0]);
                if (reinterpret_cast<const QRgb*>(p.constScanLine(i / 640))[i % 640] != (want | 0xFF000000u)) {
                    ++wrong;
                    break;
                }
            }
            std::uint32_t sequence = 0;
            std::memcpy(&sequence, frame, sizeof sequence);
            ascending = ascending && (checked == 0 || sequence > lastSequence);
            lastSequence = sequence;
            swapped += checked > 0 && p.constBits() != lastStorage;
            lastStorage = p.constBits();
            ++checked;
        });
        ASSERT_TRUE(waitFor([&] { return checked >= 12; }));
        EXPECT_EQ(wrong, 0);
        EXPECT_TRUE(ascending) << "the check did not see distinct frames";
        // Made on the capture thread and swapped in, not copied: from the
        // second picture on, each one comes in its own storage.
        EXPECT_GE(swapped, checked - 2);
        EXPECT_GE(capture->livePictures().picturesMade(), static_cast<std::uint64_t>(checked - 1));

        postMessage(cam, CameraRequest::ToggleLiveWindow);
        dispatch();
        ASSERT_FALSE(cam->livevideowindmn->isChecked());
        EXPECT_TRUE(capture->livePictures().requested().isEmpty());
        ASSERT_TRUE(waitFrames(1));
        const std::uint64_t made = capture->livePictures().picturesMade();
        ASSERT_TRUE(waitFrames(5));
        EXPECT_EQ(capture->livePictures().picturesMade(), made);
        EXPECT_EQ(live->picture().size(), QSize(1, 1));
        EXPECT_EQ(live->picture().pixelColor(0, 0), green);
        capture->setOnFrame(handler);
        connect();  // disconnect
        ASSERT_FALSE(CameraConnected());
    }
}

}  // namespace
}  // namespace varno
