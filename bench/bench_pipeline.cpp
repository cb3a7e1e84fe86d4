// Cost of one frame through the pipeline with every per-frame switch on,
// against copying the same frame once, for the two usual camera sizes.
#include "core/framepipeline.h"
#include "core/sharedstate.h"
#include "benchmain.h"

#include <benchmark/benchmark.h>

#include <QImage>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

using namespace varno;

namespace {

using bench::RecordingReporter;
using bench::benchStripHeight;
using bench::benchStripWidth;
using bench::sizeName;
using Size = bench::FrameSize;
constexpr const auto& sizes = bench::frameSizes;

std::vector<std::uint8_t> makeFrame(Size s)
{
    std::vector<std::uint8_t> frame(static_cast<std::size_t>(s.width) * s.height * 3);
    for (std::size_t i = 0; i < frame.size(); ++i)
        frame[i] = static_cast<std::uint8_t>((i * 131) >> 5);
    return frame;
}

void prepareState(Size s, bool line)
{
    resetSharedState();
    liveRefreshInterval = 0;
    stripWidth = benchStripWidth;
    stripHeight = line ? 1 : benchStripHeight;
    stripType = line ? 1 : 0;
    stripLeft = (s.width - benchStripWidth) / 2;
    stripTop = s.height / 2 - benchStripHeight / 2;
    subtractNoise = true;
    totaliserActive = true;
    // A line rising by 50 rows across the strip, as a tilted grating gives.
    for (int k = 0; k < benchStripWidth; ++k) {
        const std::int64_t row = stripTop + benchStripHeight - 1 - (k * benchStripHeight) / benchStripWidth;
        lineOffsets[static_cast<std::size_t>(k)] = (row * s.width + stripLeft + k) * 3;
    }
    resizeSharedArrays();
}

void pipeline(benchmark::State& state, Size s, bool line, bool live, QImage::Format liveFormat)
{
    const std::vector<std::uint8_t> frame = makeFrame(s);
    prepareState(s, line);
    // As the main window holds it: the frame's own 24-bit pixels.
    QImage preview(stripWidth, line ? 4 : stripHeight, QImage::Format_BGR888);
    preview.fill(Qt::black);
    QImage livePicture(s.width, s.height, liveFormat);
    livePicture.fill(Qt::black);

    FramePipelineIO io;
    io.horizontalFilter = true;
    io.peakDetect = true;
    io.previewStrip = true;
    io.stripPreview = &preview;
    io.liveVideo = live;
    io.livePicture = &livePicture;
    io.setVideoInfo = [](const QString& text) { benchmark::DoNotOptimize(text.size()); };
    io.setWidthMaximum = [](int w) { benchmark::DoNotOptimize(w); };
    const varno::bench::LoopClock clock;
    for (auto _ : state) {
        // Every frame counts as due, whatever the clock's resolution.
        liveRefreshDue = lastFrameTick - 1;
        processFrame(frame.data(), s.width, s.height, io);
        benchmark::DoNotOptimize(spectrum.data());
        benchmark::ClobberMemory();
    }
    state.counters["x_memcpy"] = clock.secondsPerIteration(state) / varno::bench::copySeconds(frame.size());
    // mainWnd and totaliserWnd are null: nothing is queued.
    resetSharedState();
}

void frameCopy(benchmark::State& state, Size s) { bench::copyEachIteration(state, makeFrame(s)); }

}  // namespace

int main(int argc, char** argv)
{
    for (Size s : sizes) {
        const std::string n = sizeName(s);
        benchmark::RegisterBenchmark(("memcpy_frame/" + n).c_str(), frameCopy, s)
            ->Unit(benchmark::kMicrosecond);
        const QImage::Format rgb32 = QImage::Format_RGB32;
        benchmark::RegisterBenchmark(("pipeline_strip/" + n).c_str(), pipeline, s, false, false, rgb32)
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark(("pipeline_line/" + n).c_str(), pipeline, s, true, false, rgb32)
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark(("pipeline_strip_live/" + n).c_str(), pipeline, s, false, true, rgb32)
            ->Unit(benchmark::kMicrosecond);
        // A live picture that keeps the frame's 24-bit pixels, as the pipeline
        // still accepts one.
        benchmark::RegisterBenchmark(("pipeline_strip_live24/" + n).c_str(), pipeline, s, false, true,
                                     QImage::Format_BGR888)
            ->Unit(benchmark::kMicrosecond);
    }

    RecordingReporter reporter;
    if (const int failed = varno::bench::runBenchmarks(argc, argv, &reporter))
        return failed;

    std::printf("\n%-32s %12s %18s\n", "per frame", "us", "x one frame copy");
    for (Size s : sizes) {
        const std::string n = sizeName(s);
        const auto base = reporter.microseconds.find("memcpy_frame/" + n);
        if (base == reporter.microseconds.end() || base->second <= 0.0)
            continue;
        for (const char* kind : {"pipeline_strip/", "pipeline_line/", "pipeline_strip_live/", "pipeline_strip_live24/"}) {
            const auto it = reporter.microseconds.find(kind + n);
            if (it != reporter.microseconds.end())
                std::printf("%-32s %12.1f %18.2f\n", it->first.c_str(), it->second,
                            it->second / base->second);
        }
    }
    return 0;
}
