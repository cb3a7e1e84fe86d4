// The path of a real webcam's frames: the program's windows connect, as they
// do by default, through the real libv4l2 to a camera answered at the
// system-call level (the libv4l2 tests' syscall() routing), which sends
// Motion-JPEG (quality 85, 4:2:2, as webcams send) or YUYV at 1280 × 720 or
// 1920 × 1080 and 30 frames per second. Measured: the whole process's CPU
// time per frame handled, every thread, less the simulated camera's own
// drawing and compressing of its frames (a real camera does that in its
// hardware), with the live window closed and open (on a 1600 × 1200 screen,
// where 1920 × 1080 is shown at half size).
//
// Reported as a ratio (x_decode) to libjpeg-turbo's full-frame decode of one
// of the camera's frames to 24-bit BGR timed in the same run; for YUYV to
// libv4lconvert's conversion of one frame to BGR24 (x_libv4l2). Each case
// runs with the program converting the camera's own format (own=1) and
// with libv4l2 converting every frame as it once did (own=0). The run lasts
// VARNO_STREAM_SECONDS seconds (8 unless set).
#include "systemcallshim.h"

#include "capture/mjpegencoder.h"
#include "capture/simulatedcamera.h"
#include "capture/spectrumscene.h"
#include "capture/video4l2capture.h"
#include "capture/virtualcamera.h"
#include "core/sharedstate.h"
#include "core/windowmessages.h"
#include "gui/camerawindow.h"
#include "gui/livevideowindow.h"
#include "gui/mainwindow.h"

#include "benchmain.h"
#include "programwindows.h"
#include "jpegreference.h"
#include "offscreenscreen.h"

#include <benchmark/benchmark.h>

#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>

#include <jpeglib.h>

#include <linux/videodev2.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <vector>

using namespace varno;

namespace {

using bench::processCpuSeconds;
using bench::runFor;
using bench::runUntil;
using bench::settle;

JpegEncoding webcamEncoding() { return JpegEncoding{JpegEncoding::Chroma::Sub422, 85, 0}; }

// A webcam's sensor grain, which also makes its Motion-JPEG frames the
// size a real webcam's are (about 270 kB at 1920 × 1080): without it the
// simulated lamp's dark frame compresses to a sixth of that and decodes in
// half the time, which would flatter every ratio to the decode.
constexpr double webcamGrain = 6.0;

// One of the camera's frames as it sends it.
QByteArray cameraJpeg(int width, int height)
{
    SpectrumScene scene;
    scene.setSize(width, height);
    scene.setGrain(webcamGrain);
    std::vector<std::uint8_t> bgr(static_cast<std::size_t>(width) * height * 3);
    std::uint64_t generation = 0;
    scene.renderBgr(bgr.data(), 7, generation);
    return encodeJpeg(bgr.data(), width, height, webcamEncoding());
}

template <typename F>
double medianThreadSeconds(F f, int runs)
{
    std::vector<double> t;
    for (int i = 0; i < runs; ++i) {
        const double t0 = bench::threadSeconds();
        f();
        t.push_back(bench::threadSeconds() - t0);
    }
    std::sort(t.begin(), t.end());
    return t[t.size() / 2];
}

// libjpeg-turbo's full decode of the frame to BGR, its defaults.
double fullDecodeSeconds(const QByteArray& jpeg, int width, int height)
{
    std::vector<std::uint8_t> out(static_cast<std::size_t>(width) * height * 3);
    return medianThreadSeconds(
        [&] {
            testsupport::decodeWholeJpeg(jpeg, out);
            benchmark::DoNotOptimize(out.data());
        },
        15);
}

// libv4lconvert's YUYV to BGR24 conversion of one frame (what libv4l2 does
// to every frame of a YUYV camera); 0 when the library is missing.
double libv4lconvertSeconds(const QString& path, int width, int height)
{
    void* lib = dlopen("libv4lconvert.so.0", RTLD_NOW);
    if (lib == nullptr)
        return 0.0;
    using Create = void* (*)(int);
    using Destroy = void (*)(void*);
    using Convert = int (*)(void*, const v4l2_format*, const v4l2_format*, unsigned char*, int, unsigned char*, int);
    const auto create = reinterpret_cast<Create>(dlsym(lib, "v4lconvert_create"));
    const auto destroy = reinterpret_cast<Destroy>(dlsym(lib, "v4lconvert_destroy"));
    const auto convert = reinterpret_cast<Convert>(dlsym(lib, "v4lconvert_convert"));
    double seconds = 0.0;
    const int fd = static_cast<int>(::syscall(SYS_openat, AT_FDCWD, path.toLocal8Bit().constData(), O_RDWR));
    void* data = (create && destroy && convert && fd >= 0) ? create(fd) : nullptr;
    if (data != nullptr) {
        SpectrumScene scene;
        scene.setSize(width, height);
        scene.setGrain(webcamGrain);
        std::vector<std::uint8_t> yuyv(static_cast<std::size_t>(width) * height * 2);
        scene.renderYuyv(yuyv.data(), 7);
        std::vector<std::uint8_t> bgr(static_cast<std::size_t>(width) * height * 3);
        v4l2_format src{};
        src.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        src.fmt.pix.width = static_cast<std::uint32_t>(width);
        src.fmt.pix.height = static_cast<std::uint32_t>(height);
        src.fmt.pix.pixelformat = V4L2_PIX_FMT_YUYV;
        src.fmt.pix.bytesperline = static_cast<std::uint32_t>(width) * 2;
        src.fmt.pix.sizeimage = static_cast<std::uint32_t>(yuyv.size());
        v4l2_format dst = src;
        dst.fmt.pix.pixelformat = V4L2_PIX_FMT_BGR24;
        dst.fmt.pix.bytesperline = static_cast<std::uint32_t>(width) * 3;
        dst.fmt.pix.sizeimage = static_cast<std::uint32_t>(bgr.size());
        seconds = medianThreadSeconds(
            [&] {
                convert(data, &src, &dst, yuyv.data(), static_cast<int>(yuyv.size()), bgr.data(),
                        static_cast<int>(bgr.size()));
            },
            15);
        destroy(data);
    }
    if (fd >= 0)
        ::syscall(SYS_close, fd);
    dlclose(lib);
    return seconds;
}

void cameraPath(benchmark::State& state, std::uint32_t fourcc, bench::FrameSize size, bool liveWindow, bool own)
{
    const int seconds = bench::streamSeconds(8);
    const int width = size.width, height = size.height;
    auto window = bench::startProgram(true);
    Tkmokno* cam = kmokno;
    if (cam == nullptr || cam->DevCB->count() == 0) {
        state.SkipWithError("the camera window lists no simulated camera");
        return;
    }
    cam->show();
    const bool sized = bench::chooseResolution(*cam, width, height);
    // The listed simulated camera becomes a kernel device that speaks only
    // the one format, reached through libv4l2 like a webcam.
    const QString path = cam->devicePath();
    SimulatedCameraRegistry::remove(path);
    SimulatedCameraOptions o;
    o.card = virtualCameraName();
    o.offerBgr3 = false;
    o.offerYuyv = fourcc == V4L2_PIX_FMT_YUYV;
    o.offerMjpeg = fourcc == V4L2_PIX_FMT_MJPEG;
    o.mjpegEncoding = webcamEncoding();
    o.grain = webcamGrain;
    o.sizes = {QSize(width, height)};
    o.frameRates = {30};
    const auto camera = SimulatedCameraRegistry::add(path, o, SimulatedCameraAccess::SystemCalls);
    const QByteArray sample = cameraJpeg(width, height);
    const std::size_t frameBytes = fourcc == V4L2_PIX_FMT_MJPEG ? static_cast<std::size_t>(sample.size())
                                                                : static_cast<std::size_t>(width) * height * 2;
    // The yardstick, timed before the stream starts and again after it
    // ends: on a shared machine one timing alone moves by a fifth.
    const auto timeYardstick = [&] {
        return fourcc == V4L2_PIX_FMT_MJPEG ? fullDecodeSeconds(sample, width, height)
                                            : libv4lconvertSeconds(path, width, height);
    };
    const double yardstickBefore = timeYardstick();
    setOwnFrameConversion(own);
    cam->UseLibV4lmn->setChecked(true);
    frameRate = 30;
    postMessage(cam, CameraRequest::ConnectOrDisconnect);
    settle();
    if (!sized || !runUntil([&] { return cam->framesHandled >= 5; }, 15000)) {
        setOwnFrameConversion(true);
        state.SkipWithError("no frames arrived");
        return;
    }
    bench::useBenchStrip(*window, *cam, width, height);
    if (liveWindow) {
        postMessage(cam, CameraRequest::ToggleLiveWindow);
        settle();
    }
    runFor(1500);

    std::uint64_t frames = 0;
    double cpu = 0.0;
    double gui = 0.0;
    double wall = 0.0;
    const std::uint32_t native = cam->MVid1 != nullptr ? cam->MVid1->NativeFormat() : 0;
    for (auto _ : state) {
        const std::uint64_t frames0 = cam->framesHandled;
        const std::uint64_t offered0 = camera->framesFilled();
        const double cpu0 = processCpuSeconds() - camera->fillingCpuSeconds();
        const double gui0 = bench::threadSeconds();
        QElapsedTimer clock;
        clock.start();
        runFor(seconds * 1000);
        cpu += processCpuSeconds() - camera->fillingCpuSeconds() - cpu0;
        gui += bench::threadSeconds() - gui0;
        wall += static_cast<double>(clock.elapsed()) * 1e-3;
        frames += cam->framesHandled - frames0;
        state.counters["offered_fps"] = static_cast<double>(camera->framesFilled() - offered0) / (static_cast<double>(clock.elapsed()) * 1e-3);
    }
    const int reduction = kamLivef != nullptr ? kamLivef->reduction() : 0;
    const bool live = kamLivef != nullptr && kamLivef->isVisible();
    const std::uint64_t skipped = cam->MVid1 != nullptr ? cam->MVid1->FramesSkipped() : 0;
    window->close();
    window.reset();
    QCoreApplication::processEvents();
    resetSharedState();
    setOwnFrameConversion(true);
    // (libv4lconvert may refuse a device whose stream has ended: then the
    // first timing stands alone.)
    const double yardstickAfter = timeYardstick();
    const double yardstick = yardstickAfter > 0.0 ? (yardstickBefore + yardstickAfter) / 2.0 : yardstickBefore;
    state.counters["yardstick_before_ms"] = yardstickBefore * 1e3;
    state.counters["yardstick_after_ms"] = yardstickAfter * 1e3;
    SimulatedCameraRegistry::remove(path);
    if (live != liveWindow) {
        state.SkipWithError(liveWindow ? "the live window was not open" : "the live window was open");
        return;
    }
    if (frames == 0) {
        state.SkipWithError("no frames during the measurement");
        return;
    }
    const double perFrame = cpu / static_cast<double>(frames);
    state.counters["process_ms_per_frame"] = perFrame * 1e3;
    // The GUI thread's share; the rest is mostly the capture thread's.
    state.counters["gui_ms_per_frame"] = gui / static_cast<double>(frames) * 1e3;
    state.counters["fps"] = static_cast<double>(frames) / wall;
    state.counters["own"] = own && native == fourcc ? 1 : 0;
    state.counters["skipped"] = static_cast<double>(skipped);
    state.counters["frame_kB"] = static_cast<double>(frameBytes) / 1024.0;
    if (liveWindow)
        state.counters["shown_1_in"] = reduction;
    if (yardstick > 0) {
        state.counters[fourcc == V4L2_PIX_FMT_MJPEG ? "x_decode" : "x_libv4l2"] = perFrame / yardstick;
        state.counters[fourcc == V4L2_PIX_FMT_MJPEG ? "decode_ms" : "libv4l2_ms"] = yardstick * 1e3;
    }
}

void BM_CameraPath(benchmark::State& state)
{
    const std::uint32_t fourcc = state.range(0) == 0 ? V4L2_PIX_FMT_MJPEG : V4L2_PIX_FMT_YUYV;
    cameraPath(state, fourcc, bench::frameSizes[state.range(1)], state.range(2) != 0, state.range(3) != 0);
}

// Arguments: format (0 Motion-JPEG, 1 YUYV), size (0 1280 × 720,
// 1 1920 × 1080), live window (0 closed, 1 open), own conversion (0 libv4l2's).
BENCHMARK(BM_CameraPath)
    ->ArgNames({"yuyv", "fullhd", "live", "own"})
    ->ArgsProduct({{0, 1}, {0, 1}, {0, 1}, {0, 1}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

int main(int argc, char** argv)
{
    // 1920 × 1080 fits this screen at half size, as on a 1600 × 1200 monitor.
    QTemporaryDir dir;
    varno::testsupport::useOffscreenScreen(dir, QSize(1600, 1200));
    return varno::bench::runBenchmarks(argc, argv);
}
