// The camera window's connection: connecting and disconnecting the chosen
// camera, the frame handler, the no-data watchdog and the live window.
#include "gui/camerawindow.h"

#include "capture/video4l2capture.h"
#include "core/darkblank.h"
#include "core/framepipeline.h"
#include "core/framerowsread.h"
#include "core/nodatawatchdog.h"
#include "core/pixelrows.h"
#include "core/sharedstate.h"
#include "core/windowmessages.h"
#include "gui/camerawindow_common.h"
#include "gui/livevideowindow.h"
#include "gui/mainwindow.h"

#include <QAction>
#include <QLabel>
#include <QStatusBar>
#include <QTimer>

#include <algorithm>
#include <memory>

namespace varno {

using namespace camerawindow;

bool CameraConnected() { return kmokno != nullptr && kmokno->MVid1 != nullptr; }

QSize liveVideoSize() { return kmokno != nullptr ? kmokno->frameSize() : QSize(videoWidth, videoHeight); }

QSize Tkmokno::frameSize() const
{
    if (MVid1 != nullptr && MVid1->Handle() >= 0 && MVid1->Width() > 0 && MVid1->Height() > 0)
        return QSize(MVid1->Width(), MVid1->Height());
    return QSize(videoWidth, videoHeight);
}

// ------------------------------------------------------------ connection --

void Tkmokno::connectmnClick()
{
    if (releasing_ > 0) {
        // A capture component is still stopping (its frames are being
        // drained); the command runs once it is gone.
        connectDeferred_ = true;
        return;
    }
    noDataTicks = 0;
    if (MVid1 != nullptr)
        disconnectDevice();
    else
        connectDevice();
}

void Tkmokno::releaseCapture()
{
    if (MVid1 == nullptr)
        return;
    // Cleared first: while the capture stops, the event queue keeps running
    // and every handler must already see the window disconnected.
    std::unique_ptr<TVideo4L2Capture> old(MVid1);
    MVid1 = nullptr;
    ++releasing_;
    old.reset();
    --releasing_;
    if (releasing_ == 0 && connectDeferred_ && !destroying_) {
        connectDeferred_ = false;
        postMessage(this, CameraRequest::ConnectOrDisconnect);
    }
}

void Tkmokno::disconnectDevice(bool closeLiveWindow)
{
    if (closeLiveWindow && kamLivef != nullptr)
        kamLivef->close();
    releaseCapture();
    VideoInfoL->setText(QStringLiteral(" Closed ... "));
    VideoInfoL->repaint();
    connectmn->setText(connectCaption);
    if (hlokno != nullptr) {
        hlokno->connectcammn->setText(QStringLiteral("Connect Camera!"));
        hlokno->showGraphHint();
    }
    mainStatus(QStringLiteral(" Disconnected ... ") + cameraName());
    // The camera chosen in the list meanwhile is the one the menu names now.
    if (hlokno != nullptr && DevCB->count() > 0)
        hlokno->camnamemn->setText(DevCB->currentText());
    disableCameraControls();
}

void Tkmokno::connectDevice()
{
    VideoInfoL->setText(QStringLiteral(" Creating..."));
    StatusBar->repaint();
    const QString path = devicePath();
    auto* camera = new TVideo4L2Capture(this);
    try {
        camera->setUseLibV4l(UseLibV4lmn->isChecked());
    } catch (const VideoCaptureError& e) {
        delete camera;
        reportError(e.message());
        return;
    }
    camera->setWidth(videoWidth);
    camera->setHeight(videoHeight);
    camera->setFrameRate(frameRate);
    camera->setPixelFormat(uvcpf_BGR24);
    camera->setDevice(path);
    MVid1 = camera;
    if (hlokno != nullptr)
        hlokno->camnamemn->setText(DevCB->currentText());
    // What dark and blank spectra taken from now on belong to.
    instrumentName = instrumentOfDevice(cameraName());
    showCameraValues();
    if (kamLivef != nullptr)
        kamLivef->MVidImg->resizePicture(kamLivef->picture().width(), kamLivef->picture().height());
    camera->setOnFrame([this](QObject* sender, const std::uint8_t* frame) { MFraImg(sender, frame); });
    // Frames the component decodes itself are decoded only as far as the
    // frame handler will read them: the strip, and the whole frame when the
    // live picture is due to be copied from it.
    camera->setRowsWanted([this, camera](int width, int height) {
        bool liveFromFrame = false;
        if (livevideowindmn->isChecked() && kamLivef != nullptr) {
            const QImage& picture = kamLivef->picture();
            const bool fits = !picture.isNull()
                              && liveReductionOf(width, height, picture.width(), picture.height()) > 0;
            // The handler takes its own tick a moment later: a refresh
            // due within the next few milliseconds counts as due.
            const bool due = static_cast<std::int64_t>(tickCount()) + 50 > static_cast<std::int64_t>(liveRefreshDue);
            liveFromFrame = fits && due && !camera->livePictures().readyFor(picture);
        }
        return frameRowsRead(width, height, liveFromFrame);
    });

    try {
        camera->setActive(true);
    } catch (const std::exception&) {
        showError(errorCaption, QStringLiteral("Error: Can't open: ") + path);
        releaseCapture();
        return;
    }
    if (camera->Handle() < 0) {
        releaseCapture();
        const QString text = QStringLiteral(" Error: Can't open: ") + path;
        VideoInfoL->setText(text);
        mainImportantStatus(text);
        StatusBar->repaint();
        return;
    }
    VideoInfoL->setText(QStringLiteral(" Opened ... ") + camera->Device());
    camera->ListControls();
    const QString disconnect = QStringLiteral("Disco&nnect ") + camera->Device() + QStringLiteral("!");
    connectmn->setText(disconnect);
    if (hlokno != nullptr) {
        hlokno->connectcammn->setText(disconnect);
        hlokno->showGraphHint();
    }
    VideoInfoL->repaint();
    mainStatus(QStringLiteral(" Connected ... ") + cameraName());
    getcamcontrlmnClick();
    mainStatus(QStringLiteral(" Get Controls ... ") + cameraName());
    postMessage(this, CameraRequest::ApplySavedControls);
    // The strip is fitted to the frames of this camera.
    postMessage(this, CameraRequest::ApplyStripSettings);
}

void Tkmokno::reconnect()
{
    // The live window stays open through it and takes the new size.
    const bool live = livevideowindmn->isChecked() && kamLivef != nullptr && kamLivef->isVisible();
    noDataTicks = 0;
    disconnectDevice(!live);
    connectDevice();
    if (live) {
        if (MVid1 != nullptr)
            kamLivef->resizeToVideo();
        else
            kamLivef->close();
    }
}

// ---------------------------------------------------------------- frames --

void Tkmokno::MFraImg(QObject* Sender, const std::uint8_t* FramePtr)
{
    auto* camera = qobject_cast<TVideo4L2Capture*>(Sender);
    if (camera == nullptr || FramePtr == nullptr)
        return;
    ++framesHandled;
    FramePipelineIO io;
    if (hlokno != nullptr) {
        io.frozen = hlokno->freezemn->isChecked();
        io.horizontalFilter = hlokno->horfiltermn->isChecked();
        io.peakDetect = hlokno->peakdetectmn->isChecked();
        io.previewStrip = hlokno->previewstripmn->isChecked();
        io.stripPreview = &hlokno->stripImage();
    }
    io.liveVideo = livevideowindmn->isChecked();
    // The markers follow every refresh of the live picture: only then has
    // the picture changed and needs painting.
    bool liveRefreshed = false;
    if (kamLivef != nullptr) {
        io.livePicture = &kamLivef->picture();
        io.drawStripMarkers = [this, &liveRefreshed] {
            liveRefreshed = true;
            if (livevideowindmn->isChecked() && kamLivef != nullptr)
                kamLivef->drawStripMarkers(stripType, stripPositionsAsSet());
        };
    }
    // The capture thread makes the next live picture ahead while the
    // pipeline asks for it; this frame's, if made, is swapped in.
    io.takeLivePicture = [camera](QImage& picture) { return camera->livePictures().takeInto(picture); };
    io.requestLivePicture = [camera](QSize size) { camera->livePictures().request(size); };
    io.setVideoInfo = [this, camera](const QString& text) {
        // Frames the program could not decode (a webcam's damaged
        // Motion-JPEG on a poor USB link) are dropped; the user sees how many.
        const std::uint64_t skipped = camera->FramesSkipped();
        VideoInfoL->setText(skipped == 0 ? text : text + skippedFramesText(skipped));
    };
    io.setWidthMaximum = [this, camera](int width) { fitStripLimits(QSize(width, camera->Height())); };
    // Stored spectra taken, refused or dropped: news the user must read.
    io.showStatus = [](const QString& text) { mainImportantStatus(text); };
    processFrame(FramePtr, camera->Width(), camera->Height(), io);
    if (kamLivef != nullptr && liveRefreshed)
        kamLivef->MVidImg->update();
    if (hlokno != nullptr && io.previewStrip)
        hlokno->stripIMG->update();
    emit frameHandled();
}

void Tkmokno::Timer1Timer()
{
    if (kamLivef != nullptr)
        kamLivef->showPixelReadOut();

    const NoDataCheck check = checkNoData(tickCount(), lastFrameTick, noDataTicks, MVid1 != nullptr);
    lastFrameTick = check.lastFrameTick;
    noDataTicks = check.noDataTicks;
    if (check.showCountdown)
        mainImportantStatus(QStringLiteral(" Error: No data from camera. Application will close. ")
                   + QString::number(check.countdown));
    if (check.endProcess && endProcess)
        endProcess();
}

// ----------------------------------------------------------- live window --

void Tkmokno::livevideowindmnClick()
{
    const bool on = livevideowindmn->isChecked();
    if (on)
        Timer1->start();
    else
        Timer1->stop();
    liveRefreshDue = tickCount() + 1000;
    // Off: the capture thread stops at once. On: the pipeline asks again
    // once the first refresh is due.
    if (MVid1 != nullptr)
        MVid1->livePictures().stop();
    if (kamLivef == nullptr)
        return;
    if (on)
        kamLivef->resizeToVideo();
    else
        kamLivef->shrinkPicture();
    kamLivef->setVisible(on);
}

}  // namespace varno
