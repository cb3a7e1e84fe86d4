// The program as a user runs it: the simulated camera streams 1920 × 1080
// frames at 30 per second into the program's windows with the live window
// open, and the GUI thread's CPU time (user and system, from the thread's
// stat file under /proc) is divided by the frames it handled. Reported in
// milliseconds per frame and as a multiple of one memcpy of such a frame
// taken in the same run (counter x_memcpy). The run lasts
// VARNO_STREAM_SECONDS seconds (10 unless set).
//
// The same run with the live window closed shows the live window's share,
// and the GUI thread's CPU time inside the live picture's own repaints is
// reported apart (paint_x_memcpy): that repaint writes every pixel of the
// window's 32-bit picture, 8 MB at 1920 × 1080, on every frame.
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
#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QFile>
#include <QPaintEvent>

#include <time.h>
#include <unistd.h>

#include <memory>
#include <optional>

using namespace varno;

namespace {

using bench::processCpuSeconds;
using bench::runFor;
using bench::runUntil;
using bench::settle;

constexpr int frameWidth = bench::frameSizes[1].width;
constexpr int frameHeight = bench::frameSizes[1].height;

// User plus system time of one thread in clock ticks: fields 14 and 15 of
// <procRoot>/self/task/<tid>/stat, counted after the command name, which
// may itself hold spaces and parentheses.
std::optional<long long> threadTicks(const QString& procRoot, long tid)
{
    QFile f(procRoot + QStringLiteral("/self/task/%1/stat").arg(tid));
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray text = f.readAll();
    const int end = text.lastIndexOf(')');
    if (end < 0)
        return std::nullopt;
    const QList<QByteArray> fields = text.mid(end + 2).split(' ');
    // fields[0] is field 3 (the state).
    if (fields.size() < 13)
        return std::nullopt;
    bool okUser = false, okSystem = false;
    const long long user = fields[11].toLongLong(&okUser);
    const long long system = fields[12].toLongLong(&okSystem);
    if (!okUser || !okSystem)
        return std::nullopt;
    return user + system;
}

// Times the GUI thread's CPU inside one widget's paint events by handling
// them itself: the widget's own event handler runs from here and the
// ordinary delivery is stopped.
class PaintClock : public QObject {
public:
    double seconds = 0.0;

protected:
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (e->type() != QEvent::Paint)
            return false;
        const double t0 = bench::threadSeconds();
        static_cast<QObject*>(watched)->event(e);
        seconds += bench::threadSeconds() - t0;
        return true;
    }
};

void streamFullHd(benchmark::State& state, bool liveWindow)
{
    const int seconds = bench::streamSeconds(10);
    auto window = bench::startProgram(true);
    Tkmokno* cam = kmokno;
    if (cam == nullptr || cam->DevCB->count() == 0) {
        state.SkipWithError("the camera window lists no simulated camera");
        return;
    }
    cam->show();
    const bool sized = bench::chooseResolution(*cam, frameWidth, frameHeight);
    frameRate = 30;
    postMessage(cam, CameraRequest::ConnectOrDisconnect);
    settle();
    if (!sized || !runUntil([&] { return cam->framesHandled >= 5; }, 10000)) {
        state.SkipWithError("no 1920 × 1080 frames arrived");
        return;
    }
    bench::useBenchStrip(*window, *cam, frameWidth, frameHeight);
    PaintClock paintClock;
    if (liveWindow) {
        postMessage(cam, CameraRequest::ToggleLiveWindow);
        settle();
        kamLivef->MVidImg->installEventFilter(&paintClock);
    }
    // The live picture is first refreshed one second after the window opens.
    runFor(1500);
    paintClock.seconds = 0.0;

    const long tid = static_cast<long>(gettid());
    const QString proc = QStringLiteral("/proc");
    std::uint64_t frames = 0;
    long long ticks = 0;
    double threadSeconds = 0.0;
    double processSeconds = 0.0;
    double wallSeconds = 0.0;
    for (auto _ : state) {
        const std::uint64_t frames0 = cam->framesHandled;
        const std::optional<long long> ticks0 = threadTicks(proc, tid);
        const double clock0 = bench::threadSeconds();
        const double process0 = processCpuSeconds();
        QElapsedTimer wall;
        wall.start();
        runFor(seconds * 1000);
        const std::optional<long long> ticks1 = threadTicks(proc, tid);
        threadSeconds += bench::threadSeconds() - clock0;
        processSeconds += processCpuSeconds() - process0;
        wallSeconds += static_cast<double>(wall.elapsed()) * 1e-3;
        frames += cam->framesHandled - frames0;
        if (!ticks0 || !ticks1) {
            state.SkipWithError("the GUI thread's stat file could not be read");
            break;
        }
        ticks += *ticks1 - *ticks0;
    }
    // At the size the window shows it, on a screen too small for the frame.
    const int reduction = kamLivef != nullptr ? kamLivef->reduction() : 1;
    const bool live = kamLivef != nullptr && kamLivef->isVisible()
                      && kamLivef->picture().size() == QSize(frameWidth / reduction, frameHeight / reduction);
    window->close();
    window.reset();
    QCoreApplication::processEvents();
    resetSharedState();
    if (live != liveWindow) {
        state.SkipWithError(liveWindow ? "the live window was not open at the size shown"
                                       : "the live window was open");
        return;
    }
    if (frames == 0) {
        state.SkipWithError("no frames during the measurement");
        return;
    }
    const double copy = bench::copySeconds(std::size_t{frameWidth} * frameHeight * 3);
    const double perFrame = static_cast<double>(ticks) / static_cast<double>(sysconf(_SC_CLK_TCK))
                            / static_cast<double>(frames);
    state.counters["ms_per_frame"] = perFrame * 1e3;
    state.counters["x_memcpy"] = perFrame / copy;
    state.counters["thread_clock_ms_per_frame"] = threadSeconds / static_cast<double>(frames) * 1e3;
    // Every thread, the capture thread's making of the live picture and the
    // simulated camera's drawing of its frames among them.
    state.counters["process_ms_per_frame"] = processSeconds / static_cast<double>(frames) * 1e3;
    state.counters["fps"] = static_cast<double>(frames) / wallSeconds;
    state.counters["memcpy_us"] = copy * 1e6;
    if (liveWindow) {
        state.counters["shown_1_in"] = reduction;
        state.counters["paint_x_memcpy"] = paintClock.seconds / static_cast<double>(frames) / copy;
    }
}

void BM_StreamFullHdLive(benchmark::State& state) { streamFullHd(state, true); }
void BM_StreamFullHdLiveClosed(benchmark::State& state) { streamFullHd(state, false); }
BENCHMARK(BM_StreamFullHdLive)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_StreamFullHdLiveClosed)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) { return varno::bench::runBenchmarks(argc, argv); }
