#include "gui/linearitycheckwindow.h"

#include "core/sharedstate.h"
#include "core/windowmessages.h"
#include "gui/camerawindow.h"
#include "gui/linearityplot.h"
#include "gui/mainwindow.h"
#include "gui/screenplacement.h"

#include <QAction>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>

#include <linux/videodev2.h>

#include <algorithm>

namespace varno {

namespace {

const v4l2_queryctrl* findControl(const std::vector<v4l2_queryctrl>& controls, std::uint32_t id)
{
    for (const v4l2_queryctrl& c : controls)
        if (c.id == id && (c.flags & V4L2_CTRL_FLAG_DISABLED) == 0)
            return &c;
    return nullptr;
}

bool displayFrozen() { return hlokno != nullptr && hlokno->freezemn->isChecked(); }

// The strip as the check compares it: the decoding may change meanwhile
// (the codes are counted as they come), nothing else may.
StripIdentity stripOf(StripIdentity id)
{
    id.decoding = CameraDecoding::Linear;
    return id;
}

}  // namespace

TLinearityCheck::TLinearityCheck(Tkmokno* cameraWindow) : QDialog(cameraWindow), cam_(cameraWindow)
{
    setWindowTitle(QStringLiteral(" Check Linearity "));
    auto* layout = new QVBoxLayout(this);

    stepL = new QLabel(this);
    stepL->setWordWrap(true);
    layout->addWidget(stepL);

    plotL = new QLabel(this);
    plotL->setFixedSize(linearityPlotSize);
    layout->addWidget(plotL, 0, Qt::AlignHCenter);

    verdictL = new QLabel(this);
    verdictL->setWordWrap(true);
    verdictL->setMinimumWidth(linearityPlotSize.width());
    // Two lines' room, so that the window does not grow when the verdict comes.
    verdictL->setMinimumHeight(verdictL->fontMetrics().lineSpacing() * 3);
    verdictL->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    layout->addWidget(verdictL);

    auto* buttons = new QHBoxLayout;
    useBT = new QPushButton(this);
    useBT->hide();
    againBT = new QPushButton(QStringLiteral("Check &Again"), this);
    closeBT = new QPushButton(QStringLiteral("&Close"), this);
    buttons->addWidget(useBT);
    buttons->addStretch(1);
    buttons->addWidget(againBT);
    buttons->addWidget(closeBT);
    layout->addLayout(buttons);
    connect(useBT, &QPushButton::clicked, this, &TLinearityCheck::useDecoding);
    connect(againBT, &QPushButton::clicked, this, &TLinearityCheck::start);
    connect(closeBT, &QPushButton::clicked, this, &TLinearityCheck::close);

    watchdog_ = new QTimer(this);
    watchdog_->setSingleShot(true);
    connect(watchdog_, &QTimer::timeout, this, &TLinearityCheck::noFrames);
    connect(cam_, &Tkmokno::frameHandled, this, &TLinearityCheck::frameArrived);
    showPlot();
}

TLinearityCheck::~TLinearityCheck()
{
    // The camera window closes with the program: whatever the check set,
    // the camera keeps the user's exposure.
    if (running())
        restoreCamera();
}

const std::vector<LinearityPoint>& TLinearityCheck::points() const
{
    return series_ ? series_->points() : done_;
}

// ---------------------------------------------------------------- start --

bool TLinearityCheck::start()
{
    if (running()) {
        show();
        raise();
        return true;
    }
    const auto refuse = [this](const QString& text) {
        cam_->showImportantStatus(QStringLiteral(" Linearity check: ") + text + QLatin1Char(' '));
        return false;
    };
    TVideo4L2Capture* camera = cam_->MVid1;
    if (camera == nullptr)
        return refuse(QStringLiteral("connect the camera first"));
    if (displayFrozen())
        return refuse(QStringLiteral("the display is frozen; unfreeze it first"));
    const v4l2_queryctrl* exposure = findControl(camera->Controls(), V4L2_CID_EXPOSURE_ABSOLUTE);
    if (exposure == nullptr)
        return refuse(QStringLiteral("this camera has no manual exposure"));

    // Manual exposure first: a camera refuses an exposure time while an
    // automatic mode governs it.
    savedMode_.reset();
    try {
        if (findControl(camera->Controls(), V4L2_CID_EXPOSURE_AUTO) != nullptr) {
            const std::int32_t mode = camera->GetFeature(V4L2_CID_EXPOSURE_AUTO);
            if (mode != V4L2_EXPOSURE_MANUAL && !camera->TrySetFeature(V4L2_CID_EXPOSURE_AUTO, V4L2_EXPOSURE_MANUAL))
                return refuse(QStringLiteral("this camera does not take a manual exposure"));
            savedMode_ = mode;
        }
        savedExposure_ = camera->GetFeature(V4L2_CID_EXPOSURE_ABSOLUTE);
    } catch (const VideoCaptureError&) {
        if (savedMode_)
            camera->TrySetFeature(V4L2_CID_EXPOSURE_AUTO, *savedMode_);
        return refuse(QStringLiteral("the camera's exposure cannot be read"));
    }

    camera_ = camera;
    // A camera released meanwhile (disconnected, another one chosen) ends
    // the check at once; there is nothing to put back then.
    cameraGone_ = connect(camera, &QObject::destroyed, this, &TLinearityCheck::cameraReleased);
    strip_.reset();
    done_.clear();
    verdict_.reset();
    series_.emplace(savedExposure_, exposure->minimum, exposure->maximum, exposure->step);
    verdictL->setText(QStringLiteral("Keep the lamp steady and the strip on its light until the check ends."));
    useBT->hide();
    againBT->setEnabled(false);
    showPlot();
    if (!placed_) {
        placed_ = true;
        adjustSize();
        centreInsideScreen(this, cam_);
    }
    show();
    raise();
    beginStep(*series_->next());
    return true;
}

// ---------------------------------------------------------------- steps --

void TLinearityCheck::beginStep(int exposure)
{
    exposure_ = exposure;
    framesToSettle_ = settleFrames;
    framesCounted_ = 0;
    codes_.fill(0);
    stepL->setText(QStringLiteral("Exposure %1 (point %2 of about %3) ...")
                       .arg(exposure)
                       .arg(series_->points().size() + 1)
                       .arg(ExposureSeries::wantedPoints));
    if (!camera_->TrySetFeature(V4L2_CID_EXPOSURE_ABSOLUTE, exposure)) {
        finish(QStringLiteral("The camera refused the exposure %1: the check ended.").arg(exposure), false);
        return;
    }
    watchdog_->start(frameTimeoutMilliseconds);
}

bool TLinearityCheck::stripChanged() const
{
    return !(stripOf(frameIdentity) == *strip_) || stripPixels.size() < static_cast<std::size_t>(stripHeight);
}

void TLinearityCheck::frameArrived()
{
    if (!running())
        return;
    if (camera_ == nullptr || cam_->MVid1 != camera_) {
        cameraReleased();
        return;
    }
    watchdog_->start(frameTimeoutMilliseconds);
    if (displayFrozen()) {
        finish(QStringLiteral("The display was frozen: the check ended."), false);
        return;
    }
    if (!strip_)
        strip_ = stripOf(frameIdentity);
    if (stripChanged()) {
        finish(QStringLiteral("The strip or the resolution changed: the check ended."), false);
        return;
    }
    if (framesToSettle_ > 0) {
        --framesToSettle_;
        return;
    }
    // The strip's codes as this frame gave them.
    const std::size_t bytes = static_cast<std::size_t>(std::max(stripWidth, 0)) * 3;
    for (int j = 0; j < stripHeight; ++j) {
        const std::vector<TStripPixel>& row = stripPixels[static_cast<std::size_t>(j)];
        countCodes(codes_, reinterpret_cast<const std::uint8_t*>(row.data()), std::min(bytes, row.size() * 3));
    }
    if (++framesCounted_ < countedFrames)
        return;
    series_->record(linearityPoint(exposure_, codes_));
    showPlot();
    if (const std::optional<int> next = series_->next())
        beginStep(*next);
    else
        finish(QString(), true);
}

void TLinearityCheck::cameraReleased()
{
    // The camera window let it go (it may be stopping still): nothing is
    // sent to it any more.
    camera_.clear();
    if (running())
        finish(QStringLiteral("The camera was disconnected: the check ended."), false);
}

void TLinearityCheck::noFrames()
{
    if (running())
        finish(QStringLiteral("The camera sent no frames for %1 seconds: the check ended.")
                   .arg(frameTimeoutMilliseconds / 1000.0),
               false);
}

// ------------------------------------------------------------------ end --

void TLinearityCheck::finish(const QString& reason, bool judged)
{
    watchdog_->stop();
    disconnect(cameraGone_);
    const bool restored = restoreCamera();
    done_ = series_ ? series_->points() : std::vector<LinearityPoint>{};
    series_.reset();
    camera_.clear();
    againBT->setEnabled(true);
    stepL->setText(restored ? QStringLiteral("%1 exposures measured; the camera's exposure is as it was.").arg(done_.size())
                            : QStringLiteral("%1 exposures measured.").arg(done_.size()));
    if (!judged) {
        verdictL->setText(reason);
        showPlot();
        return;
    }
    verdict_ = judgeLinearity(done_);
    verdictL->setText(linearityVerdictText(*verdict_));
    showPlot();
    const CameraDecoding named = verdict_->decoding;
    if (verdict_->outcome == LinearityVerdict::Outcome::Found
        && cameraDecodings.of(cam_->valuesInstrument()) != named) {
        useBT->setText(QStringLiteral("Use ") + cameraDecodingCaption(named));
        useBT->show();
        useBT->setDefault(true);
    }
}

bool TLinearityCheck::restoreCamera()
{
    if (camera_ == nullptr || cam_->MVid1 != camera_)
        return false;
    // The exposure while still manual, then the mode it was in.
    camera_->TrySetFeature(V4L2_CID_EXPOSURE_ABSOLUTE, savedExposure_);
    if (savedMode_ && *savedMode_ != V4L2_EXPOSURE_MANUAL)
        camera_->TrySetFeature(V4L2_CID_EXPOSURE_AUTO, *savedMode_);
    // The camera window's controls show what the camera holds again.
    postMessage(cam_, CameraRequest::ReadControls);
    return true;
}

void TLinearityCheck::useDecoding()
{
    if (!verdict_)
        return;
    cam_->chooseCameraValues(verdict_->decoding);
    useBT->hide();
}

void TLinearityCheck::showPlot()
{
    plot_ = drawLinearityPlot(points(), linearityPlotSize);
    plotL->setPixmap(QPixmap::fromImage(plot_));
}

// --------------------------------------------------------------- closing --

void TLinearityCheck::closeEvent(QCloseEvent* e)
{
    if (running())
        finish(QStringLiteral("The check was cancelled."), false);
    QDialog::closeEvent(e);
}

void TLinearityCheck::reject()
{
    if (running())
        finish(QStringLiteral("The check was cancelled."), false);
    QDialog::reject();
}

}  // namespace varno
