// "Camera Values": the decoding chosen per camera in the camera window's
// menu, kept by the configuration and the session, dropping what was
// measured under another; and "Check Linearity ..." on simulated cameras.
#include "test_camerawindow_fixture.h"

#include "core/sessionstate.h"
#include "gui/linearitycheckwindow.h"
#include "gui/linearityplot.h"
#include "gui/statusline.h"

#include <QActionGroup>
#include <QLabel>
#include <QMenu>
#include <QPushButton>

#include <linux/videodev2.h>

namespace varno {
namespace {

using testsupport::CameraWindowTest;
using testsupport::waitFor;

QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class CameraValues : public CameraWindowTest {
protected:
    void SetUp() override
    {
        CameraWindowTest::SetUp();
        startConfigurationFiles({dir.filePath("home"), QString(), QString()});
    }

    // Chooses the listed camera whose entry ends in name.
    void choose(const char* name)
    {
        const int i = cam->DevCB->findText(QString::fromUtf8(name), Qt::MatchEndsWith);
        ASSERT_GE(i, 0) << name;
        cam->DevCB->setCurrentIndex(i);
        cam->DevCBSelect();
        emit cam->cameravaluesmn->aboutToShow();
    }

    CameraDecoding checked() const
    {
        const QAction* item = cam->linearvaluesmn->actionGroup()->checkedAction();
        return item != nullptr ? static_cast<CameraDecoding>(item->data().toInt()) : CameraDecoding(255);
    }

    TLinearityCheck* check() const { return cam->linearityCheck; }

    // Runs the check from the menu to its end.
    void runCheck()
    {
        cam->checklinearitymn->trigger();
        ASSERT_NE(check(), nullptr);
        ASSERT_TRUE(check()->running()) << cam->statusText().toStdString();
        ASSERT_TRUE(waitFor([this] { return !check()->running(); }, 60000));
        dispatch();
    }
};

TEST_F(CameraValues, MenuHoldsTheDecodingsAndEachCameraItsOwnChoice)
{
    addCamera(0, "Camera A");
    addCamera(2, "Camera B: with a lens");
    start();

    EXPECT_EQ(cam->cameravaluesmn->title(), QStringLiteral("Camera &Values"));
    QStringList captions;
    for (const QAction* a : cam->cameravaluesmn->actions())
        captions << (a->isSeparator() ? QStringLiteral("-") : a->text());
    EXPECT_EQ(captions, (QStringList{"Linear", "sRGB", "Rec. 709", "-", "Check &Linearity ..."}));
    EXPECT_TRUE(cam->linearvaluesmn->actionGroup()->isExclusive());
    EXPECT_EQ(cam->cameramenu->actions().contains(cam->cameravaluesmn->menuAction()), true);

    ASSERT_NO_FATAL_FAILURE(choose("Camera A"));
    EXPECT_EQ(checked(), CameraDecoding::Linear);
    cam->srgbvaluesmn->trigger();
    EXPECT_EQ(checked(), CameraDecoding::Srgb);
    EXPECT_EQ(cameraDecodings.of(QStringLiteral("Camera A")), CameraDecoding::Srgb);

    ASSERT_NO_FATAL_FAILURE(choose("Camera B: with a lens"));
    EXPECT_EQ(checked(), CameraDecoding::Linear);
    cam->rec709valuesmn->trigger();
    EXPECT_EQ(cameraDecodings.of(QStringLiteral("Camera B")), CameraDecoding::Rec709);
    ASSERT_NO_FATAL_FAILURE(choose("Camera A"));
    EXPECT_EQ(checked(), CameraDecoding::Srgb);

    // Saved with the configuration, each camera's own comes back when the
    // user loads it.
    const QString file = dir.filePath("values.cfg");
    ASSERT_TRUE(saveConfiguration(file));
    EXPECT_TRUE(fileBytes(file).contains("[CameraValues]\nCamera1=Camera A\nValues1=sRGB\nCamera2=Camera B\n"
                                         "Values2=Rec709\n"))
        << fileBytes(file).toStdString();
    ASSERT_NO_FATAL_FAILURE(choose("Camera A"));
    cam->linearvaluesmn->trigger();
    cameraDecodings.set(QStringLiteral("Camera B"), CameraDecoding::Linear);
    window->replaceSessionAtLoad = true;
    loadWindowConfiguration(file);
    EXPECT_EQ(checked(), CameraDecoding::Srgb);
    EXPECT_EQ(cameraDecodings.of(QStringLiteral("Camera B")), CameraDecoding::Rec709);
}

TEST_F(CameraValues, TheSessionKeepsTheChoice)
{
    addCamera(0, "Camera A");
    start();
    ASSERT_NO_FATAL_FAILURE(choose("Camera A"));
    cam->srgbvaluesmn->trigger();
    ASSERT_TRUE(waitFor(
        [] {
            const SessionReadResult read = readSessionFile(sessionFileName(configDir), SessionState{}, 717, 2000);
            return read.state && read.state->cameraDecodings.of(QStringLiteral("Camera A")) == CameraDecoding::Srgb;
        },
        5000));

    // The next start.
    window.reset();
    QCoreApplication::processEvents();
    resetSharedState();
    startConfigurationFiles({dir.filePath("home"), QString(), QString()});
    start();
    dispatch();
    ASSERT_NO_FATAL_FAILURE(choose("Camera A"));
    EXPECT_EQ(checked(), CameraDecoding::Srgb);
}

// The choice holds from the next frame on: a dark taken under the values
// before is dropped, with the message saying why.
TEST_F(CameraValues, ChoosingOtherValuesDropsTheDarkTakenUnderTheOld)
{
    ASSERT_NO_FATAL_FAILURE(streamVirtualCameraAt720p());
    ASSERT_TRUE(waitFrames(3));
    const double linearGreen = spectrum[231][slotGreen];
    store(window->storedarkmn);
    ASSERT_TRUE(darkSpectrum.stored());
    cam->srgbvaluesmn->trigger();
    ASSERT_TRUE(waitFrames(2));
    EXPECT_FALSE(darkSpectrum.stored());
    EXPECT_EQ(window->statusText(), referencesDroppedForValuesText());
    EXPECT_EQ(frameIdentity.decoding, CameraDecoding::Srgb);
    // The lamp's linear values read as sRGB codes come out darker.
    EXPECT_LT(spectrum[231][slotGreen], linearGreen);
}

// ------------------------------------------------------------- the check

TEST_F(CameraValues, CheckRefusedWithoutACameraOrWithoutManualExposure)
{
    SimulatedCameraOptions options;
    options.disabledControl = V4L2_CID_EXPOSURE_ABSOLUTE;
    addCamera(0, "Camera without exposure", options);
    start();
    cam->checklinearitymn->trigger();
    EXPECT_EQ(cam->statusText(), QStringLiteral(" Linearity check: connect the camera first "));
    ASSERT_NE(check(), nullptr);
    EXPECT_FALSE(check()->isVisible());

    frameRate = 30;
    connect();
    ASSERT_TRUE(CameraConnected());
    ASSERT_TRUE(waitFrames(2));
    const std::int32_t mode = cam->MVid1->GetFeature(V4L2_CID_EXPOSURE_AUTO);
    cam->checklinearitymn->trigger();
    EXPECT_EQ(cam->statusText(), QStringLiteral(" Linearity check: this camera has no manual exposure "));
    EXPECT_FALSE(check()->running());
    EXPECT_FALSE(check()->isVisible());
    EXPECT_EQ(cam->MVid1->GetFeature(V4L2_CID_EXPOSURE_AUTO), mode);

    window->freezemn->setChecked(true);
    cam->checklinearitymn->trigger();
    EXPECT_EQ(cam->statusText(), QStringLiteral(" Linearity check: the display is frozen; unfreeze it first "));
}

// On the simulated camera, whose values are linear: six exposures down
// from the present one, the verdict, and the camera's own automatic
// exposure back afterwards.
TEST_F(CameraValues, CheckFindsTheSimulatedCameraLinearAndPutsTheExposureBack)
{
    ASSERT_NO_FATAL_FAILURE(streamVirtualCameraAt720p());
    ASSERT_TRUE(waitFrames(3));
    TVideo4L2Capture* camera = cam->MVid1;
    const std::int32_t mode = camera->GetFeature(V4L2_CID_EXPOSURE_AUTO);
    const std::int32_t exposure = camera->GetFeature(V4L2_CID_EXPOSURE_ABSOLUTE);
    ASSERT_NE(mode, V4L2_EXPOSURE_MANUAL);

    ASSERT_NO_FATAL_FAILURE(runCheck());
    ASSERT_TRUE(check()->verdict().has_value()) << check()->verdictL->text().toStdString();
    const LinearityVerdict& v = *check()->verdict();
    EXPECT_EQ(v.outcome, LinearityVerdict::Outcome::Found) << check()->verdictL->text().toStdString();
    EXPECT_EQ(v.decoding, CameraDecoding::Linear);
    EXPECT_EQ(v.pointsUsed, 6);
    ASSERT_EQ(check()->points().size(), 6u);
    EXPECT_EQ(check()->points().front().exposure, exposure);
    EXPECT_TRUE(check()->verdictL->text().startsWith(QStringLiteral("The camera is linear")));
    EXPECT_TRUE(check()->useBT->isHidden()) << "Linear is chosen already";
    EXPECT_TRUE(check()->isVisible());

    EXPECT_EQ(camera->GetFeature(V4L2_CID_EXPOSURE_AUTO), mode);
    EXPECT_EQ(camera->GetFeature(V4L2_CID_EXPOSURE_ABSOLUTE), exposure);
    EXPECT_EQ(cam->EposureAutoCB->currentIndex(), mode) << "the window shows the camera's mode again";

    const QImage& plot = check()->plot();
    EXPECT_EQ(plot.size(), linearityPlotSize);
    // Each decoding's points in its colour.
    for (const QColor& colour : linearityColours) {
        int pixels = 0;
        for (int y = 0; y < plot.height(); ++y)
            for (int x = 0; x < plot.width(); ++x)
                pixels += plot.pixel(x, y) == colour.rgb() ? 1 : 0;
        EXPECT_GE(pixels, 6 * 9) << colour.name().toStdString();
    }
}

TEST_F(CameraValues, CheckEndsWhenTheFramesStop)
{
    SimulatedCameraOptions stops;
    stops.stopAfterFrames = 20;
    addCamera(0, "Stopping camera", stops);
    start();
    frameRate = 30;
    connect();
    ASSERT_TRUE(CameraConnected());
    ASSERT_TRUE(waitFrames(2));
    TVideo4L2Capture* camera = cam->MVid1;
    const std::int32_t mode = camera->GetFeature(V4L2_CID_EXPOSURE_AUTO);
    cam->checklinearitymn->trigger();
    ASSERT_TRUE(check()->running());
    check()->frameTimeoutMilliseconds = 500;
    ASSERT_TRUE(waitFor([this] { return !check()->running(); }, 20000));
    EXPECT_EQ(check()->verdictL->text(), QStringLiteral("The camera sent no frames for 0.5 seconds: the check ended."));
    EXPECT_FALSE(check()->verdict().has_value());
    EXPECT_TRUE(check()->againBT->isEnabled());
    EXPECT_EQ(camera->GetFeature(V4L2_CID_EXPOSURE_AUTO), mode);
}

TEST_F(CameraValues, CheckEndsWhenClosedOrTheCameraGoes)
{
    ASSERT_NO_FATAL_FAILURE(streamVirtualCameraAt720p());
    ASSERT_TRUE(waitFrames(3));
    TVideo4L2Capture* camera = cam->MVid1;
    const std::int32_t mode = camera->GetFeature(V4L2_CID_EXPOSURE_AUTO);
    const std::int32_t exposure = camera->GetFeature(V4L2_CID_EXPOSURE_ABSOLUTE);
    cam->checklinearitymn->trigger();
    ASSERT_TRUE(check()->running());
    ASSERT_TRUE(waitFor([this] { return check()->points().size() >= 2; }, 20000));
    check()->close();
    EXPECT_FALSE(check()->running());
    EXPECT_EQ(check()->verdictL->text(), QStringLiteral("The check was cancelled."));
    EXPECT_EQ(camera->GetFeature(V4L2_CID_EXPOSURE_AUTO), mode);
    EXPECT_EQ(camera->GetFeature(V4L2_CID_EXPOSURE_ABSOLUTE), exposure);

    // The strip moved meanwhile.
    cam->checklinearitymn->trigger();
    ASSERT_TRUE(check()->running());
    ASSERT_TRUE(waitFrames(2));
    cam->topud->setPosition(cam->topud->position() + 2);
    cam->topudClick();
    ASSERT_TRUE(waitFor([this] { return !check()->running(); }, 5000));
    EXPECT_EQ(check()->verdictL->text(), QStringLiteral("The strip or the resolution changed: the check ended."));
    EXPECT_EQ(camera->GetFeature(V4L2_CID_EXPOSURE_ABSOLUTE), exposure);

    // Disconnected meanwhile: at once.
    cam->checklinearitymn->trigger();
    ASSERT_TRUE(check()->running());
    connect();
    ASSERT_FALSE(CameraConnected());
    EXPECT_FALSE(check()->running());
    EXPECT_EQ(check()->verdictL->text(), QStringLiteral("The camera was disconnected: the check ended."));
    EXPECT_FALSE(check()->stepL->text().contains(QStringLiteral("as it was")));
}

}  // namespace
}  // namespace varno
