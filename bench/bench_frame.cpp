// One camera frame's whole work on the GUI thread, with the program's own
// windows: the frame handler (frame rate, live picture, strip, spectrum,
// strip preview), the redraw request it posts (graph and waterfall), and in
// the "painted" variants the repaint of every window that changed. Each
// benchmark reports its time as a multiple of one memcpy of the same frame
// taken in the same run (counter x_memcpy), for a 1070 × 50 strip at
// 1280 × 720 and 1920 × 1080.
//
// With the live window on, the capture thread makes the live picture of
// each frame before it hands the frame over; that work is done here on the
// same thread just before the frame handler, timed apart and reported on
// its own (counter capture_x_memcpy), not in x_memcpy: it moved to the
// capture thread, it did not vanish.
#include "capture/video4l2capture.h"
#include "capture/virtualcamera.h"
#include "core/sharedstate.h"
#include "core/windowmessages.h"
#include "gui/camerawindow.h"
#include "gui/livevideowindow.h"
#include "gui/mainwindow.h"

#include "benchmain.h"
#include "programwindows.h"

#include <benchmark/benchmark.h>

#include <QAction>
#include <QCoreApplication>
#include <QEvent>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

using namespace varno;

namespace {

using bench::benchStripHeight;
using bench::benchStripWidth;
using bench::sizeName;
using Size = bench::FrameSize;
constexpr const auto& sizes = bench::frameSizes;

// A rainbow with a few bright lines across the middle rows, dark elsewhere,
// so that the graph has a fill, peaks and saturation marks to draw.
std::vector<std::uint8_t> makeFrame(Size s)
{
    std::vector<std::uint8_t> frame(static_cast<std::size_t>(s.width) * s.height * 3, 6);
    for (int y = s.height / 2 - 40; y < s.height / 2 + 40; ++y)
        for (int x = 0; x < s.width; ++x) {
            double v = 30.0;
            for (const auto& [centre, height] : {std::pair{0.2, 220.0}, {0.45, 255.0}, {0.55, 160.0}, {0.8, 90.0}})
                v += height * std::exp(-0.5 * std::pow((x - centre * s.width) / 5.0, 2));
            std::uint8_t* p = frame.data() + (static_cast<std::size_t>(y) * s.width + x) * 3;
            const double t = static_cast<double>(x) / s.width;
            p[0] = static_cast<std::uint8_t>(std::min(255.0, v * (1.0 - t)));
            p[1] = static_cast<std::uint8_t>(std::min(255.0, v * (1.0 - std::abs(t - 0.5))));
            p[2] = static_cast<std::uint8_t>(std::min(255.0, v * t));
        }
    return frame;
}

// Counts paint events of the pictures that can change with a frame.
class PaintCounter : public QObject {
public:
    int paints = 0;
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

// The windows as the program starts them, a 1070 × 50 strip across the
// middle of frames of size s, the usual switches on, the live window open
// or closed.
class ProgramWindows {
public:
    ProgramWindows(Size s, bool live) : size_(s)
    {
        resetSharedState();
        liveRefreshInterval = 0;
        virtualCameraRequested = false;
        videoWidth = s.width;
        videoHeight = s.height;
        window_ = std::make_unique<Thlokno>();
        window_->askTerminate = [] { return true; };
        window_->show();
        settle();
        cam_ = kmokno;
        // The camera window's start-up chose its own resolution.
        videoWidth = s.width;
        videoHeight = s.height;
        capture_.setWidth(s.width);
        capture_.setHeight(s.height);

        // A first frame fits the strip controls to the frame size.
        frame_ = makeFrame(s);
        cam_->MFraImg(&capture_, frame_.data());
        settle();
        bench::useBenchStrip(*window_, *cam_, s.width, s.height);
        if (live) {
            cam_->livevideowindmn->setChecked(true);
            cam_->livevideowindmnClick();
        }
        settle();
        for (QObject* o : {static_cast<QObject*>(kamLivef->MVidImg), static_cast<QObject*>(window_->GrafIM),
                           static_cast<QObject*>(window_->fallIMG), static_cast<QObject*>(window_->stripIMG)})
            o->installEventFilter(&paints_);
        // A few frames so that the running averages and the caches settle.
        for (int i = 0; i < 5; ++i)
            frame(true);
    }

    ~ProgramWindows()
    {
        window_->close();
        window_.reset();
        QCoreApplication::processEvents();
        resetSharedState();
    }

    bool ready() const
    {
        return cam_ != nullptr && stripWidth == benchStripWidth && stripHeight == benchStripHeight
               && (!cam_->livevideowindmn->isChecked()
                   || kamLivef->picture().size()
                          == QSize(size_.width / kamLivef->reduction(), size_.height / kamLivef->reduction()));
    }

    // One frame: the capture thread's part, then the handler, the redraw it
    // asks for and, when painted, the repaints that follow. Returns the CPU
    // seconds of the capture thread's part.
    double frame(bool painted)
    {
        const double before = bench::threadSeconds();
        capture_.livePictures().prepare(frame_.data(), size_.width, size_.height,
                                        static_cast<std::size_t>(size_.width) * 3, frame_.size());
        const double captureSeconds = bench::threadSeconds() - before;
        // Every frame counts as due, whatever the clock's resolution.
        liveRefreshDue = tickCount() - 1;
        cam_->MFraImg(&capture_, frame_.data());
        QCoreApplication::sendPostedEvents(window_.get(), WindowMessage::typeFor(msgMain));
        if (painted)
            settle();
        return captureSeconds;
    }

    std::uint64_t picturesMade() { return capture_.livePictures().picturesMade(); }

    int paints() const { return paints_.paints; }
    std::size_t frameBytes() const { return frame_.size(); }

private:
    static void settle()
    {
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    }

    Size size_;
    std::unique_ptr<Thlokno> window_;
    Tkmokno* cam_ = nullptr;
    TVideo4L2Capture capture_;
    std::vector<std::uint8_t> frame_;
    PaintCounter paints_;
};

void wholeFrame(benchmark::State& state, Size s, bool live, bool painted)
{
    ProgramWindows windows(s, live);
    if (!windows.ready()) {
        state.SkipWithError(("the strip or the live picture did not take the asked size: strip "
                             + std::to_string(stripWidth) + "x" + std::to_string(stripHeight) + ", live "
                             + std::to_string(kamLivef->picture().width()) + "x"
                             + std::to_string(kamLivef->picture().height()))
                                .c_str());
        return;
    }
    const int paintsBefore = windows.paints();
    const std::uint64_t madeBefore = windows.picturesMade();
    double captureSeconds = 0.0;
    const bench::LoopClock clock;
    for (auto _ : state)
        captureSeconds += windows.frame(painted);
    const auto iterations = static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
    const double capturePerFrame = captureSeconds / iterations;
    const double perFrame = clock.secondsPerIteration(state) - capturePerFrame;
    const double copy = bench::copySeconds(windows.frameBytes());
    state.counters["x_memcpy"] = perFrame / copy;
    state.counters["gui_us"] = perFrame * 1e6;
    state.counters["capture_x_memcpy"] = capturePerFrame / copy;
    state.counters["capture_us"] = capturePerFrame * 1e6;
    // 1 when the capture thread made every frame's live picture, 0 when the
    // live window wants none.
    state.counters["made_ahead"] = static_cast<double>(windows.picturesMade() - madeBefore) / iterations;
    state.counters["memcpy_us"] = copy * 1e6;
    state.counters["paints"] = static_cast<double>(windows.paints() - paintsBefore) / iterations;
}

}  // namespace

int main(int argc, char** argv)
{
    for (Size s : sizes) {
        const std::string n = sizeName(s);
        for (const auto& [name, live, painted] : {std::tuple{"frame_live/", true, false},
                                                  {"frame_live_painted/", true, true},
                                                  {"frame_nolive/", false, false},
                                                  {"frame_nolive_painted/", false, true}})
            benchmark::RegisterBenchmark((name + n).c_str(), wholeFrame, s, live, painted)
                ->Unit(benchmark::kMicrosecond);
    }
    return varno::bench::runBenchmarks(argc, argv);
}
