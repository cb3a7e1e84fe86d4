#include "benchmain.h"

#include <QApplication>
#include <QCoreApplication>

#include <time.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace varno::bench {

void copyEachIteration(benchmark::State& state, const std::vector<std::uint8_t>& frame)
{
    std::vector<std::uint8_t> copy(frame.size());
    for (auto _ : state) {
        std::memcpy(copy.data(), frame.data(), frame.size());
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
    }
}

double threadSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + 1e-9 * static_cast<double>(ts.tv_nsec);
}

int runBenchmarks(int argc, char** argv, benchmark::BenchmarkReporter* reporter)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // The windows' diagnostics (the platform's, the host monitor's) would
    // break up the table.
    if (qEnvironmentVariableIsEmpty("VARNO_BENCH_MESSAGES"))
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    if (reporter != nullptr)
        benchmark::RunSpecifiedBenchmarks(reporter);
    else
        benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

double copySeconds(std::size_t bytes)
{
    std::vector<unsigned char> from(bytes, 0x5A), to(bytes, 0);
    std::memcpy(to.data(), from.data(), bytes);
    std::vector<double> times;
    for (int i = 0; i < 41; ++i) {
        const double t0 = threadSeconds();
        std::memcpy(to.data(), from.data(), bytes);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
        times.push_back(threadSeconds() - t0);
    }
    std::nth_element(times.begin(), times.begin() + times.size() / 2, times.end());
    return times[times.size() / 2];
}

LoopClock::LoopClock() : start_(threadSeconds()) {}

double LoopClock::secondsPerIteration(const benchmark::State& state) const
{
    const double elapsed = threadSeconds() - start_;
    return state.iterations() > 0 ? elapsed / static_cast<double>(state.iterations()) : 0.0;
}

double processCpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + 1e-9 * static_cast<double>(ts.tv_nsec);
}

void runFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

void settle()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

}  // namespace varno::bench
