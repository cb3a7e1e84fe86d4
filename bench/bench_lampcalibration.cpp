// Line finding and matching on a 3,000-column strip of a fluorescent lamp
// with noise, and of the neon lamp with its many lines: both must stay far
// below one frame's time (33 ms at 30 frames a second).
#include "core/lamplines.h"
#include "core/lampmatch.h"
#include "core/linefinder.h"
#include "benchmain.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

using namespace varno;

namespace {

constexpr int columns = 3000;
// The strip runs from 380 to 780 nm; the scale the user set is 25 nm low
// and 6 % narrow.
constexpr double lowNm = 380.0, spanNm = 400.0;

std::vector<double> lampWave(const std::vector<double>& lineNm, unsigned seed)
{
    std::mt19937 random(seed);
    std::normal_distribution<double> noise(0.0, 0.8);
    std::vector<double> wave(columns, 6.0);
    const double sigma = 3.0;  // lines a few columns wide on such a fine strip
    for (std::size_t k = 0; k < lineNm.size(); ++k) {
        const double centre = (lineNm[k] - lowNm) * columns / spanNm;
        const double height = 40.0 + 25.0 * static_cast<double>(k % 5);
        for (int x = std::max(0, static_cast<int>(centre) - 20); x < std::min(columns, static_cast<int>(centre) + 20);
             ++x)
            wave[static_cast<std::size_t>(x)] += height * std::exp(-0.5 * std::pow((x - centre) / sigma, 2));
    }
    for (double& v : wave)
        v += noise(random);
    return wave;
}

RoughScale roughScale()
{
    RoughScale s;
    s.nmAtFirstColumn = lowNm - 25.0;
    s.nmPerColumn = spanNm * 0.94 / columns;
    s.columns = columns;
    return s;
}

void findAndMatch(benchmark::State& state, LampKind kind)
{
    const std::vector<double>& lines = lampLineList(kind).nm;
    const std::vector<double> wave = lampWave(lines, 3);
    std::size_t matched = 0;
    for (auto _ : state) {
        const LampMatchResult m = matchLampLines(findLines(wave), lines, roughScale());
        matched = m.lines.size();
        benchmark::DoNotOptimize(m.fit);
    }
    state.counters["matched"] = static_cast<double>(matched);
}

void findOnly(benchmark::State& state)
{
    const std::vector<double> wave = lampWave(lampLineList(LampKind::fluorescent).nm, 3);
    for (auto _ : state)
        benchmark::DoNotOptimize(findLines(wave));
}

}  // namespace

BENCHMARK_CAPTURE(findAndMatch, fluorescent, LampKind::fluorescent)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(findAndMatch, neon, LampKind::neon)->Unit(benchmark::kMicrosecond);
BENCHMARK(findOnly)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) { return varno::bench::runBenchmarks(argc, argv); }
