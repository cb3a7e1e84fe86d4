// Frame delivery from the camera through the capture thread to the frame
// handler on the GUI thread, at 1920 x 1080 BGR, beside the cost of copying
// one such frame.
#include "capture/simulatedcamera.h"
#include "capture/video4l2capture.h"

#include "benchmain.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

constexpr int frameWidth = 1920;
constexpr int frameHeight = 1080;
// The first factor is a std::size_t, so the whole product, 6,220,800 bytes, is computed in that
// type.
constexpr std::size_t frameBytes = std::size_t{frameWidth} * frameHeight * 3;

void BM_DeliverFullHdFrames(benchmark::State& state)
{
    const QString path = QStringLiteral("/varno-bench/camera");
    varno::SimulatedCameraOptions options;
    options.paced = false;  // as fast as buffers come back
    options.sizes = {QSize(frameWidth, frameHeight)};
    varno::SimulatedCameraRegistry::add(path, options);

    // Declared outside the block below because the frame handler holds references to both; they
    // must outlive the capture object.
    std::uint64_t delivered = 0;
    std::uint64_t checksum = 0;
    {
        varno::TVideo4L2Capture capture;
        capture.setWidth(frameWidth);
        capture.setHeight(frameHeight);
        capture.setPixelFormat(varno::uvcpf_BGR24);
        capture.setDevice(path);
        // Reads one byte from the middle of each frame, so the handler touches the data at almost
        // no cost beside the delivery.
        capture.setOnFrame([&](QObject*, const std::uint8_t* frame) {
            checksum += frame[frameBytes / 2];
            ++delivered;
        });
        capture.setActive(true);
        if (capture.Handle() < 0) {
            state.SkipWithError("the simulated camera did not open");
            return;
        }
        // Warm-up: every buffer has been filled once.
        while (delivered < 8)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);

        for (auto _ : state) {
            // Waits for at least one frame more than has arrived so far. If delivery moves from 8
            // to 10 in one pass, the target of 9 is met and the next is 11, so an iteration can
            // cover more than one frame.
            const std::uint64_t target = delivered + 1;
            while (delivered < target)
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        }
        // Capture stops, and its object is destroyed at the end of the block, before the camera is
        // removed from the registry.
        capture.setActive(false);
    }
    benchmark::DoNotOptimize(checksum);
    varno::SimulatedCameraRegistry::remove(path);
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * frameBytes));
    state.counters["frames/s"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                                    benchmark::Counter::kIsRate);
}
// Wall-clock time is used because this thread sleeps while it waits for events; its CPU time would
// leave out the waiting and the capture thread's work.
BENCHMARK(BM_DeliverFullHdFrames)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

void BM_CopyFullHdFrame(benchmark::State& state)
{
    // Both vectors are filled on construction, so their memory has been written once before the
    // first timed copy.
    std::vector<std::uint8_t> src(frameBytes, 7), dst(frameBytes);
    for (auto _ : state) {
        std::memcpy(dst.data(), src.data(), frameBytes);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * frameBytes));
    state.counters["frames/s"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                                    benchmark::Counter::kIsRate);
}
BENCHMARK(BM_CopyFullHdFrame)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return varno::bench::runBenchmarks(argc, argv); }
