// What `varno --record` costs per spectrum at 1,920 columns: one row
// formatted (the time and 1,920 values), and appended to the file the way
// the recorder does it (written to the system at once, forced to the disk
// at most once a second), and for comparison forced to the disk with every
// row; the feed's JSON message of the same spectrum; and the whole work of
// one recorded frame at 1920 × 1080 (the frame pipeline, the values, the
// row). Against one copy of a 1920 × 1080 frame; the table after the run
// sets each against the 33.3 ms a frame lasts at 30 frames per second.
#include "core/framepipeline.h"
#include "core/mqttfeed.h"
#include "core/sharedstate.h"
#include "core/spectrumrecorder.h"
#include "benchmain.h"

#include <benchmark/benchmark.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

using namespace varno;

namespace {

using bench::RecordingReporter;

constexpr int frameWidth = 1920;
constexpr int frameHeight = 1080;
constexpr int columns = 1920;
constexpr int rows = 50;

std::vector<std::uint8_t> makeFrame()
{
    std::vector<std::uint8_t> frame(static_cast<std::size_t>(frameWidth) * frameHeight * 3);
    for (std::size_t i = 0; i < frame.size(); ++i)
        frame[i] = static_cast<std::uint8_t>((i * 131) >> 5);
    return frame;
}

// A lamp's spectrum on the 0..255 scale, with a camera's noise in its last
// digits.
std::vector<double> spectrumValues()
{
    std::vector<double> v(columns);
    for (int k = 0; k < columns; ++k)
        v[static_cast<std::size_t>(k)] = 40.0 + 180.0 * std::exp(-std::pow((k - 900.0) / 300.0, 2)) + 0.37 * (k % 7);
    return v;
}

std::vector<double> wavelengths()
{
    std::vector<double> nm(columns);
    for (int k = 0; k < columns; ++k)
        nm[static_cast<std::size_t>(k)] = 395.0 + 285.0 * k / columns;
    return nm;
}

// The file in the working folder (the build folder), not in /tmp, which
// may be a RAM disk where forcing to the disk costs nothing.
QString benchFolderTemplate() { return QDir::currentPath() + QStringLiteral("/bench-recording-XXXXXX"); }

void formatRow(benchmark::State& state)
{
    const std::vector<double> v = spectrumValues();
    std::string row;
    const varno::bench::LoopClock clock;
    for (auto _ : state) {
        row.clear();
        appendRecordingRow(row, recordingTimeText(QDateTime::currentDateTime()), 12.5, v.data(), v.size(), 3);
        benchmark::DoNotOptimize(row.data());
    }
    state.counters["bytes"] = static_cast<double>(row.size());
    state.counters["x_memcpy"] = clock.secondsPerIteration(state)
                                 / varno::bench::copySeconds(static_cast<std::size_t>(frameWidth) * frameHeight * 3);
}

// everyRow: fdatasync after every row, as a recorder without the
// once-a-second rule would.
void appendRow(benchmark::State& state, bool everyRow)
{
    const std::vector<double> v = spectrumValues();
    QTemporaryDir dir(benchFolderTemplate());
    RecordingFile file;
    if (!file.open(dir.filePath(QStringLiteral("bench.csv")), "# bench\n", recordingColumnLine(wavelengths())).ok()) {
        state.SkipWithError("cannot create the file");
        return;
    }
    std::string row;
    const QByteArray path = QFile::encodeName(dir.filePath(QStringLiteral("bench.csv")));
    const varno::bench::LoopClock clock;
    for (auto _ : state) {
        row.clear();
        appendRecordingRow(row, recordingTimeText(QDateTime::currentDateTime()), 12.5, v.data(), v.size(), 3);
        if (!file.append(row.data(), row.size()).ok()) {
            state.SkipWithError("cannot write the file");
            break;
        }
        if (everyRow) {
            // The same descriptor's data, as the recorder's sync forces it.
            const int fd = ::open(path.constData(), O_WRONLY | O_CLOEXEC);
            ::fdatasync(fd);
            ::close(fd);
        }
    }
    file.close();
    state.counters["x_memcpy"] = clock.secondsPerIteration(state)
                                 / varno::bench::copySeconds(static_cast<std::size_t>(frameWidth) * frameHeight * 3);
}

void feedMessage(benchmark::State& state)
{
    const std::vector<double> v = spectrumValues();
    const std::vector<double> nm = wavelengths();
    SpectrumMessage m;
    m.time = recordingTimeText(QDateTime::currentDateTime());
    m.camera = QStringLiteral("HD Web Camera");
    m.quantity = QStringLiteral("intensity");
    m.nm = nm;
    m.values = v;
    QByteArray json;
    const varno::bench::LoopClock clock;
    for (auto _ : state) {
        json = spectrumMessageJson(m);
        benchmark::DoNotOptimize(json.data());
    }
    state.counters["bytes"] = static_cast<double>(json.size());
    state.counters["x_memcpy"] = clock.secondsPerIteration(state)
                                 / varno::bench::copySeconds(static_cast<std::size_t>(frameWidth) * frameHeight * 3);
}

// One frame as the recorder handles it when it records every frame.
void recordFrame(benchmark::State& state)
{
    const std::vector<std::uint8_t> frame = makeFrame();
    resetSharedState();
    stripWidth = columns;
    stripHeight = rows;
    stripLeft = 0;
    stripTop = frameHeight / 2 - rows / 2;
    resizeSharedArrays();
    const FramePipelineIO io;
    processFrame(frame.data(), frameWidth, frameHeight, io);
    QTemporaryDir dir(benchFolderTemplate());
    std::vector<double> nm(columns);
    for (int k = 0; k < columns; ++k)
        nm[static_cast<std::size_t>(k)] = 395.0 + 285.0 * k / columns;
    RecordingFile file;
    if (!file.open(dir.filePath(QStringLiteral("bench.csv")), "# bench\n", recordingColumnLine(nm)).ok()) {
        state.SkipWithError("cannot create the file");
        return;
    }
    std::vector<double> values;
    std::string row;
    const varno::bench::LoopClock clock;
    for (auto _ : state) {
        processFrame(frame.data(), frameWidth, frameHeight, io);
        recordedValues(RecordedQuantity::Intensity, stripWidth, values);
        row.clear();
        appendRecordingRow(row, recordingTimeText(QDateTime::currentDateTime()), 12.5, values.data(), values.size(), 3);
        if (!file.append(row.data(), row.size()).ok()) {
            state.SkipWithError("cannot write the file");
            break;
        }
    }
    file.close();
    state.counters["x_memcpy"] = clock.secondsPerIteration(state) / varno::bench::copySeconds(frame.size());
    resetSharedState();
}

void frameCopy(benchmark::State& state) { varno::bench::copyEachIteration(state, makeFrame()); }

// The table's times: the CPU time per iteration beside the wall clock's,
// of a single run or the median of repetitions.
class CpuReporter : public RecordingReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            if (run.error_occurred)
                continue;
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (run.run_type == Run::RT_Iteration || median) {
                cpu_[run.run_name.str()] = run.GetAdjustedCPUTime();
                wall_[run.run_name.str()] = run.GetAdjustedRealTime();
            }
        }
        RecordingReporter::ReportRuns(runs);
    }
    double cpu(const std::string& name) const { return find(cpu_, name); }
    double wall(const std::string& name) const { return find(wall_, name); }

private:
    static double find(const std::map<std::string, double>& times, const std::string& name)
    {
        const auto it = times.find(name);
        return it == times.end() ? 0.0 : it->second;
    }
    std::map<std::string, double> cpu_;
    std::map<std::string, double> wall_;
};

}  // namespace

int main(int argc, char** argv)
{
    // The files grow by a row (about 15 kB) per iteration: the counts are
    // fixed, so that a run writes some 100 MB at most.
    benchmark::RegisterBenchmark("memcpy_frame/1920x1080", frameCopy)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("format_row/1920", formatRow)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("append_row/1920", appendRow, false)
        ->Iterations(3000)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("append_row_sync_each/1920", appendRow, true)
        ->Iterations(300)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("feed_message/1920", feedMessage)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("record_frame/1920x1080", recordFrame)
        ->Iterations(2000)
        ->Unit(benchmark::kMicrosecond);

    CpuReporter reporter;
    if (const int failed = varno::bench::runBenchmarks(argc, argv, &reporter))
        return failed;

    // CPU time, the calling thread's: on a machine shared with other work
    // the wall clock says more about the others. The wall clock is shown
    // beside it, for the row forced to the disk, which waits for the disk.
    const double copy = reporter.cpu("memcpy_frame/1920x1080");
    if (copy <= 0.0)
        return 0;
    constexpr double frameAt30 = 1e6 / 30.0;
    std::printf("\n%-42s %10s %10s %10s %14s\n", "per spectrum", "CPU us", "wall us", "x memcpy", "CPU % of 33.3 ms");
    for (const char* name : {"format_row/1920", "append_row/1920/iterations:3000",
                             "append_row_sync_each/1920/iterations:300", "feed_message/1920",
                             "record_frame/1920x1080/iterations:2000"}) {
        const double us = reporter.cpu(name);
        if (us > 0.0)
            std::printf("%-42s %10.1f %10.1f %10.3f %14.2f\n", name, us, reporter.wall(name), us / copy,
                        100.0 * us / frameAt30);
    }
    return 0;
}
