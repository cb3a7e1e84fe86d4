// The program's windows with the simulated camera: frames flow from the
// capture thread through the frame handler into the spectrum.
#include "test_camerawindow_fixture.h"

#include "core/wavelength.h"

#include <QMouseEvent>
#include <QStatusBar>

#include <algorithm>
#include <cmath>

namespace varno {
namespace {

using testsupport::CameraWindowTest;
using testsupport::waitFor;

void moveMouse(QWidget* w, QPoint at)
{
    QMouseEvent e(QEvent::MouseMove, QPointF(at), w->mapToGlobal(QPointF(at)), Qt::NoButton, Qt::NoButton,
                  Qt::NoModifier);
    QCoreApplication::sendEvent(w, &e);
}

class EndToEnd : public CameraWindowTest {
protected:
    // Started as with --virtual-camera on a machine without cameras.
    void startWithVirtualCamera()
    {
        virtualCameraRequested = true;
        start();
        ASSERT_EQ(entries(cam->DevCB), (QStringList{QStringLiteral("0 Virtual spectrometer camera"),
                                                    QStringLiteral("2 Virtual spectrometer camera: halogen lamp"),
                                                    QStringLiteral("3 Virtual spectrometer camera: halogen lamp and sample"),
                                                    QStringLiteral("4 Virtual spectrometer camera: lamp off"),
                                                    QStringLiteral("5 Virtual spectrometer camera: white LED")}));
    }

    void selectSize(const QString& size)
    {
        for (int i = 0; i < cam->ResolCB->count(); ++i)
            if (cam->ResolCB->itemText(i).endsWith(QStringLiteral(" - ") + size)) {
                selectResolution(cam->ResolCB->itemText(i));
                return;
            }
        FAIL() << "no resolution " << size.toStdString();
    }

    // Columns that are the highest within four columns either side, highest first.
    static std::vector<int> peaks(int slot)
    {
        std::vector<int> found;
        for (int k = 0; k < stripWidth; ++k) {
            bool top = true;
            for (int d = -4; d <= 4 && top; ++d)
                if (d != 0 && k + d >= 0 && k + d < stripWidth && spectrum[k + d][slot] >= spectrum[k][slot]
                    && !(d > 0 && spectrum[k + d][slot] == spectrum[k][slot]))
                    top = false;
            if (top)
                found.push_back(k);
        }
        std::sort(found.begin(), found.end(), [slot](int a, int b) { return spectrum[a][slot] > spectrum[b][slot]; });
        return found;
    }
};

TEST_F(EndToEnd, MercuryLinesPeakWhereTheScalePutsTheirWavelengths)
{
    startWithVirtualCamera();
    selectSize(QStringLiteral("1280×720"));
    frameRate = 30;
    connect();
    ASSERT_TRUE(CameraConnected());
    EXPECT_TRUE(errors.empty());
    ASSERT_TRUE(waitFrames(40));

    // The strip where a first start puts it.
    EXPECT_EQ(stripLeft, 218);
    EXPECT_EQ(stripTop, 235);
    EXPECT_EQ(stripWidth, 717);
    EXPECT_EQ(stripHeight, 5);
    const auto columnOf = [](double nm) { return (nm - lowNm) * stripWidth / (highNm - lowNm); };

    // The lamp's three strongest lines, strongest first: mercury green,
    // europium red, mercury blue.
    const std::vector<int> strongest = peaks(slotFiltered);
    ASSERT_GE(strongest.size(), 3u);
    const double expected[] = {546.1, 611.6, 435.8};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(expected[i]);
        EXPECT_NEAR(strongest[i], columnOf(expected[i]), 2.0);
    }
    const int green = strongest[0];

    // The main window drew it and keeps its history.
    EXPECT_GT(window->historyImage().pixelColor(green, 0).green(), 100);
    EXPECT_TRUE(cam->VideoInfoL->text().startsWith(QStringLiteral("Video size: 1280×720 px")))
        << cam->VideoInfoL->text().toStdString();
}

}  // namespace
}  // namespace varno

namespace varno {
namespace {

// Connecting, disconnecting, reconnecting and ending the program while
// unpaced frames flow, many times over: nothing may hang, leak or touch
// freed memory.
TEST_F(EndToEnd, ConnectionCyclesWhileFramesFlow)
{
    for (int cycle = 0; cycle < 20; ++cycle) {
        SCOPED_TRACE(cycle);
        startWithVirtualCamera();
        const auto camera = SimulatedCameraRegistry::find(nodePath(0));
        ASSERT_TRUE(camera);
        SimulatedCameraOptions fast = camera->options();
        fast.paced = false;
        camera->setOptions(fast);

        connect();
        ASSERT_TRUE(CameraConnected());
        if (cycle % 2 == 1)
            postMessage(cam, CameraRequest::ToggleLiveWindow);  // the live window too
        ASSERT_TRUE(waitFrames(5));

        // Disconnect and connect again, both asked for at once: the second
        // request arrives while the first is still draining frames.
        postMessage(cam, CameraRequest::ConnectOrDisconnect);
        postMessage(cam, CameraRequest::ConnectOrDisconnect);
        ASSERT_TRUE(waitFor([&] { return CameraConnected() && cam->MVid1->Handle() >= 0; }));
        ASSERT_TRUE(waitFrames(5));
        EXPECT_TRUE(errors.empty());

        if (cycle % 3 == 2) {
            // The program's end without the close request.
            window.reset();
        } else {
            EXPECT_TRUE(window->close());
            EXPECT_FALSE(CameraConnected());
            window.reset();
        }
        QCoreApplication::processEvents();
        EXPECT_EQ(kmokno, nullptr);
        EXPECT_FALSE(SimulatedCameraRegistry::find(nodePath(0)));
        EXPECT_EQ(camera->openCount(), 0);
        errors.clear();
    }
}

}  // namespace
}  // namespace varno

namespace varno {
namespace {

// Pictures of the three windows with the simulated camera streaming, written
// into the folder VARNO_CAMERA_SCREENSHOTS names.
TEST_F(EndToEnd, Screenshots)
{
    const QString folder = qEnvironmentVariable("VARNO_CAMERA_SCREENSHOTS");
    if (folder.isEmpty())
        GTEST_SKIP() << "set VARNO_CAMERA_SCREENSHOTS to a folder";
    startWithVirtualCamera();
    selectSize(QStringLiteral("1280×720"));
    frameRate = 30;
    window->peakdetectmn->setChecked(true);
    cam->show();
    connect();
    ASSERT_TRUE(CameraConnected());
    postMessage(cam, CameraRequest::ToggleLiveWindow);
    dispatch();
    liveRefreshDue = 0;
    ASSERT_TRUE(waitFrames(40));
    moveMouse(kamLivef->MVidImg, QPoint(592, 237));
    cam->Timer1Timer();
    QCoreApplication::processEvents();
    EXPECT_TRUE(window->grab().save(folder + "/main.png", "PNG"));
    EXPECT_TRUE(cam->grab().save(folder + "/camera.png", "PNG"));
    EXPECT_TRUE(kamLivef->grab().save(folder + "/live.png", "PNG"));
    cam->getdeviceinfomn->trigger();
    QCoreApplication::processEvents();
    EXPECT_TRUE(cam->grab().save(folder + "/camera-info.png", "PNG"));
}

}  // namespace
}  // namespace varno
