// "Check Linearity ...": the connected camera's manual exposure stepped
// over about six values on a steady lamp, the strip's mean under each
// decoding plotted against the exposure, the decoding under which the
// points lie on a straight line named and offered. The camera's exposure
// settings are put back when the check ends, however it ends.
#pragma once

#include "capture/video4l2capture.h"
#include "core/darkblank.h"
#include "core/linearitycheck.h"

#include <QDialog>
#include <QImage>
#include <QPointer>

#include <cstdint>
#include <optional>
#include <vector>

class QLabel;
class QPushButton;
class QTimer;

namespace varno {

class Tkmokno;

class TLinearityCheck : public QDialog {
    Q_OBJECT
public:
    explicit TLinearityCheck(Tkmokno* cameraWindow);
    ~TLinearityCheck() override;

    // --- controls ---
    QLabel* stepL = nullptr;       // what the check does, or did
    QLabel* plotL = nullptr;       // the plot
    QLabel* verdictL = nullptr;    // the verdict, or why the check ended
    QPushButton* useBT = nullptr;  // "Use <decoding>": shown for a named decoding not yet chosen
    QPushButton* againBT = nullptr;  // "Check &Again"
    QPushButton* closeBT = nullptr;  // "&Close"

    // --- the check ---
    // Starts on the camera window's connected camera and shows the window.
    // Without a camera, without a manual exposure or while the display is
    // frozen the camera window's status line says why, and nothing starts.
    bool start();
    bool running() const { return series_.has_value(); }
    // The points taken, in the order they were taken.
    const std::vector<LinearityPoint>& points() const;
    // After a check that ran to its end.
    const std::optional<LinearityVerdict>& verdict() const { return verdict_; }
    const QImage& plot() const { return plot_; }

    // Frames let pass after each change of the exposure (those already on
    // their way were taken before it), then frames whose codes are counted.
    int settleFrames = TVideo4L2Capture::bufferCount + 2;
    int countedFrames = 8;
    // A camera that sends no frame for this long ends the check.
    int frameTimeoutMilliseconds = 3000;

protected:
    void closeEvent(QCloseEvent* e) override;
    void reject() override;

private:
    // --- steps, on the GUI thread ---
    void beginStep(int exposure);
    void frameArrived();
    void noFrames();
    // The camera window released the camera (disconnected, another chosen).
    void cameraReleased();
    // Ends a running check: the camera put back, the verdict given (judged)
    // or the reason shown.
    void finish(const QString& reason, bool judged);
    // Puts the camera's exposure settings back; false when it is gone.
    bool restoreCamera();
    void useDecoding();
    void showPlot();
    bool stripChanged() const;

    Tkmokno* cam_;
    QPointer<TVideo4L2Capture> camera_;  // the camera being checked; null once released
    QMetaObject::Connection cameraGone_;
    std::optional<ExposureSeries> series_;  // while running
    std::vector<LinearityPoint> done_;      // the points of the last check
    std::optional<std::int32_t> savedMode_;  // V4L2_CID_EXPOSURE_AUTO as it was, where the camera has it
    std::int32_t savedExposure_ = 0;
    int exposure_ = 0;
    int framesToSettle_ = 0;
    int framesCounted_ = 0;
    CodeHistogram codes_{};
    std::optional<StripIdentity> strip_;  // what the check's first frame showed
    QTimer* watchdog_ = nullptr;
    std::optional<LinearityVerdict> verdict_;
    QImage plot_;
    bool placed_ = false;
};

}  // namespace varno
