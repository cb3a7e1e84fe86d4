// The common start of every benchmark program.
#pragma once

#include <benchmark/benchmark.h>

#include <QEventLoop>
#include <QObject>
#include <QTimer>

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace varno::bench {

// The two usual camera sizes and the strip the frame benchmarks cut from
// the middle of their frames.
struct FrameSize {
    int width, height;
};
constexpr FrameSize frameSizes[] = {{1280, 720}, {1920, 1080}};
constexpr int benchStripWidth = 1070;
constexpr int benchStripHeight = 50;

inline std::string sizeName(FrameSize s) { return std::to_string(s.width) + "x" + std::to_string(s.height); }

// Runs the registered benchmarks inside a Qt application (text drawing needs
// one; the offscreen platform unless another is named, so no window shows),
// reporting to reporter when given. Returns the program's exit code.
int runBenchmarks(int argc, char** argv, benchmark::BenchmarkReporter* reporter = nullptr);

// CPU seconds one memcpy of bytes takes here and now: the median of a few
// dozen copies between two buffers already touched. Benchmarks divide their own
// time by it, so that the ratio they report holds on a slower or busier
// machine as well.
double copySeconds(std::size_t bytes);

// The yardstick as a benchmark of its own: frame copied once per
// iteration, printed in the table beside what is divided by it.
void copyEachIteration(benchmark::State& state, const std::vector<std::uint8_t>& frame);

// The calling thread's CPU time in seconds: other programs sharing the
// machine slow the wall clock, not this.
double threadSeconds();

// CPU seconds of the calling thread per iteration, measured around a
// benchmark's loop, for the ratios.
class LoopClock {
public:
    LoopClock();
    double secondsPerIteration(const benchmark::State& state) const;

private:
    double start_;
};

// Prints the usual table and keeps each benchmark's time per iteration (in
// the run's unit) for the ratios printed after the run.
class RecordingReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> microseconds;
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration && !run.error_occurred)
                microseconds[run.benchmark_name()] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    // A recorded time, 0 for a case that did not run (filtered out or failed).
    double us(const std::string& name) const
    {
        const auto it = microseconds.find(name);
        return it == microseconds.end() ? 0.0 : it->second;
    }
};

// The whole process's CPU time in seconds, every thread's.
double processCpuSeconds();

// The event loop as the program runs it, sleeping while there is nothing
// to do, for ms milliseconds or until pred holds (checked every 10 ms).
template <typename Pred>
bool runUntil(Pred pred, int ms)
{
    QEventLoop loop;
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (pred())
            loop.quit();
    });
    check.start(10);
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
    return pred();
}

// The event loop for ms milliseconds.
void runFor(int ms);

// The events already queued, and those they post, handled.
void settle();

}  // namespace varno::bench
