// What the absorbance measurement adds to each frame: the dark spectrum
// taken from every channel, the averaging ring and the transmittance and
// absorbance curve, at 1920 × 1080 with a 1,900-column strip. Reported
// against one copy of the frame and against the frame pipeline without them.
#include "core/absorbance.h"
#include "core/frameaverager.h"
#include "core/framepipeline.h"
#include "core/sharedstate.h"
#include "benchmain.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

using namespace varno;

namespace {

using bench::RecordingReporter;

// The strip must fit the frame: 1,900 of 1,920 columns leaves a margin of 10 on each side, and 50
// rows is also the divisor that turns a column's sum into a mean level.
constexpr int frameWidth = 1920;
constexpr int frameHeight = 1080;
constexpr int columns = 1900;
constexpr int rows = 50;

// Fills the frame with a fixed pattern, so that every run works on the same bytes. Byte 1 is 131
// >> 5 = 4, byte 2 is 8, and the cast keeps the low eight bits; the pattern repeats after 8,192
// bytes.
std::vector<std::uint8_t> makeFrame()
{
    std::vector<std::uint8_t> frame(static_cast<std::size_t>(frameWidth) * frameHeight * 3);
    for (std::size_t i = 0; i < frame.size(); ++i)
        frame[i] = static_cast<std::uint8_t>((i * 131) >> 5);
    return frame;
}

// Holds three values per column, interleaved as blue, green and red, in levels per pixel rather
// than row sums. parts() indexes it as 3 * k.
StoredSpectrum flat(double level)
{
    StoredSpectrum s;
    s.frames = 16;
    s.bgr.assign(3 * static_cast<std::size_t>(columns), level);
    return s;
}

// withMeasurement: a dark and a blank stored, the spectrum averaged over
// `frames` frames. Without it, the pipeline as it was before them.
void pipeline(benchmark::State& state, bool withMeasurement)
{
    const std::vector<std::uint8_t> frame = makeFrame();
    // The strip and the stored spectra are shared globals, so what an earlier benchmark left is
    // cleared before the geometry is set; the arrays are resized only after that.
    resetSharedState();
    stripWidth = columns;
    stripHeight = rows;
    // Centres the strip: left (1920 - 1900) / 2 = 10, top 540 - 25 = 515.
    stripLeft = (frameWidth - columns) / 2;
    stripTop = frameHeight / 2 - rows / 2;
    resizeSharedArrays();
    FramePipelineIO io;
    io.horizontalFilter = true;
    io.peakDetect = true;
    // The first frame sets what the spectra belong to.
    processFrame(frame.data(), frameWidth, frameHeight, io);
    if (withMeasurement) {
        // The range is read only in this branch, because the run without measurement is registered
        // with no argument.
        averageFrames = static_cast<int>(state.range(0));
        darkSpectrum = flat(6.0);
        // Both spectra take the identity as it stands after the first frame, so this must stay
        // below that processFrame call.
        darkSpectrum.identity = frameIdentity;
        blankSpectrum = flat(120.0);
        blankSpectrum.identity = frameIdentity;
    }
    const varno::bench::LoopClock clock;
    for (auto _ : state) {
        processFrame(frame.data(), frameWidth, frameHeight, io);
        benchmark::DoNotOptimize(spectrum.data());
        benchmark::DoNotOptimize(ratioWave.data());
        benchmark::ClobberMemory();
    }
    // Without a curve of full width the timing would not include the work it is named for, so the
    // run is reported as an error.
    if (withMeasurement && ratioWave.size() != static_cast<std::size_t>(columns))
        state.SkipWithError("no absorbance curve");
    state.counters["x_memcpy"] = clock.secondsPerIteration(state) / varno::bench::copySeconds(frame.size());
    resetSharedState();
}

// The three parts on their own.
void parts(benchmark::State& state)
{
    const std::size_t count = 3 * static_cast<std::size_t>(columns);
    std::vector<std::uint32_t> sums(count);
    // Values stay below 12,000, within the 50 * 255 = 12,750 that 50 rows of bytes can sum to.
    for (std::size_t i = 0; i < count; ++i)
        sums[i] = static_cast<std::uint32_t>((i * 37) % 12000);
    FrameAverager averager;
    averager.setLength(static_cast<int>(state.range(0)));
    xdata columnsData(columns + 1);
    const StoredSpectrum dark = flat(6.0);
    const StoredSpectrum blank = flat(120.0);
    std::vector<RatioColumn> curve;
    const varno::bench::LoopClock clock;
    for (auto _ : state) {
        // The averager returns means of row sums, three per column, which is why the pointer
        // advances by 3 and each value is still divided by rows. Sum 1000 is the green of column
        // 333: 1000 / 50 - 6 = 14.
        const double* means = averager.add(sums.data(), count);
        for (int k = 0; k < columns; ++k, means += 3) {
            const double* d = dark.bgr.data() + 3 * static_cast<std::size_t>(k);
            auto& c = columnsData[static_cast<std::size_t>(k)];
            c[slotBlue] = means[0] / rows - d[0];
            c[slotGreen] = means[1] / rows - d[1];
            c[slotRed] = means[2] / rows - d[2];
            c[slotMean] = (c[slotBlue] + c[slotGreen] + c[slotRed]) * 0.333333333;
        }
        // Needs the dark already subtracted from every column, so it runs after the loop above.
        ratioCurve(columnsData, columns, dark, blank, curve);
        benchmark::DoNotOptimize(curve.data());
        benchmark::ClobberMemory();
    }
    // Divides by a copy of the whole frame, though only column sums are handled here, so that the
    // figure compares directly with the pipeline's.
    state.counters["x_memcpy"] = clock.secondsPerIteration(state)
                                 / varno::bench::copySeconds(static_cast<std::size_t>(frameWidth) * frameHeight * 3);
}

void frameCopy(benchmark::State& state) { varno::bench::copyEachIteration(state, makeFrame()); }

}  // namespace

int main(int argc, char** argv)
{
    benchmark::RegisterBenchmark("memcpy_frame/1920x1080", frameCopy)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("pipeline_today/1900x50", pipeline, false)->Unit(benchmark::kMicrosecond);
    // Each argument is appended to the name, giving for example pipeline_absorbance/1900x50/16;
    // the table below looks results up by exactly these strings.
    benchmark::RegisterBenchmark("pipeline_absorbance/1900x50", pipeline, true)
        ->Arg(1)
        ->Arg(16)
        ->Arg(32)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("dark_average_curve/1900", parts)
        ->Arg(1)
        ->Arg(16)
        ->Arg(32)
        ->Unit(benchmark::kMicrosecond);

    RecordingReporter reporter;
    if (const int failed = varno::bench::runBenchmarks(argc, argv, &reporter))
        return failed;

    const auto us = [&](const std::string& name) { return reporter.us(name); };
    const double copy = us("memcpy_frame/1920x1080");
    const double today = us("pipeline_today/1900x50");
    // Both times are divisors in the table, so without a positive value for each the table is left
    // out and the program still ends with 0.
    if (copy <= 0.0 || today <= 0.0)
        return 0;
    std::printf("\n%-36s %10s %12s %16s\n", "per frame", "us", "x memcpy", "x pipeline");
    std::printf("%-36s %10.1f %12.3f %16.3f\n", "pipeline_today/1900x50", today, today / copy, 1.0);
    for (const char* n : {"1", "16", "32"}) {
        const std::string with = std::string("pipeline_absorbance/1900x50/") + n;
        const std::string part = std::string("dark_average_curve/1900/") + n;
        // The last column is relative to the plain pipeline: 1.2 for the full pipeline means a
        // fifth more time per frame, while 0.2 for the separate parts means a fifth of its time.
        std::printf("%-36s %10.1f %12.3f %16.3f\n", with.c_str(), us(with), us(with) / copy, us(with) / today);
        std::printf("%-36s %10.1f %12.3f %16.3f\n", part.c_str(), us(part), us(part) / copy, us(part) / today);
    }
    return 0;
}
