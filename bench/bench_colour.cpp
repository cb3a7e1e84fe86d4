// The light and colour numbers of a 1,920-column spectrum, as the window
// recomputes them for every shown frame: chromaticity, CCT and Duv, the
// colour rendering index and the narrow-source figures, with the weights of
// an unchanged wavelength scale kept, and with a new scale every frame. The
// peak table of the same curve beside them. Reported against one copy of
// the 1,920 doubles and one pass of the resampling to the 1 nm grid.
#include "core/lightnumbers.h"
#include "core/spectralpeaks.h"
#include "benchmain.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

using namespace varno;

namespace {

using bench::RecordingReporter;

constexpr int columns = 1920;

// A webcam's columns over 395 .. 680 nm on a slightly bent scale.
std::vector<double> cameraNm(double shift = 0.0)
{
    std::vector<double> nm(columns);
    for (int c = 0; c < columns; ++c) {
        const double t = static_cast<double>(c) / (columns - 1);
        nm[static_cast<std::size_t>(c)] = 395.0 + shift + 285.0 * (t + 0.08 * t * (1.0 - t));
    }
    return nm;
}

double gaussian(double nm, double centre, double fwhm)
{
    return std::exp(-4.0 * std::log(2.0) * (nm - centre) * (nm - centre) / (fwhm * fwhm));
}

// A white LED seen by the camera, with a little sensor noise.
std::vector<double> whiteLed(const std::vector<double>& nm)
{
    std::mt19937 random(7);
    std::normal_distribution<double> noise(0.0, 0.3);
    std::vector<double> v(nm.size());
    for (std::size_t i = 0; i < nm.size(); ++i)
        v[i] = 100.0 * (1.2 * gaussian(nm[i], 452, 22) + gaussian(nm[i], 560, 140) + 0.5 * gaussian(nm[i], 625, 45))
               + noise(random);
    return v;
}

void copySpectrum(benchmark::State& state)
{
    const std::vector<double> from = whiteLed(cameraNm());
    std::vector<double> to(from.size());
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), from.size() * sizeof(double));
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
}

void resampleOnce(benchmark::State& state)
{
    const std::vector<double> nm = cameraNm();
    const std::vector<double> v = whiteLed(nm);
    const SpectrumResampler resampler(nm);
    GridSpectrum grid;
    for (auto _ : state) {
        resampler.resample(v, grid);
        benchmark::DoNotOptimize(grid.data());
        benchmark::ClobberMemory();
    }
}

// newScale: the scale moves every frame (a calibration being edited), so
// the weights are made again each time.
void lightNumbers(benchmark::State& state, bool newScale)
{
    const std::vector<double> a = cameraNm(), b = cameraNm(0.5);
    const std::vector<double> v = whiteLed(a);
    LightNumbersCalculator calc;
    calc.compute(a, v);
    bool odd = false;
    double ra = 0.0;
    for (auto _ : state) {
        odd = !odd;
        const LightNumbers& n = calc.compute(newScale && odd ? b : a, v);
        ra = n.rendering.ra;
        benchmark::DoNotOptimize(&n);
        benchmark::ClobberMemory();
    }
    if (!calc.compute(a, v).rendering.computed)
        state.SkipWithError("no colour rendering index");
    state.counters["Ra"] = ra;
}

void peakTable(benchmark::State& state)
{
    const std::vector<double> nm = cameraNm();
    std::vector<double> v = whiteLed(nm);
    for (std::size_t i = 0; i < nm.size(); ++i)
        v[i] += 80.0 * gaussian(nm[i], 436, 2.0) + 120.0 * gaussian(nm[i], 546, 2.5) + 60.0 * gaussian(nm[i], 611, 4.0);
    std::size_t peaks = 0;
    for (auto _ : state) {
        const std::vector<PeakRow> rows = peakTableOf(v, nm);
        peaks = rows.size();
        benchmark::DoNotOptimize(rows.data());
    }
    state.counters["peaks"] = static_cast<double>(peaks);
}

}  // namespace

int main(int argc, char** argv)
{
    benchmark::RegisterBenchmark("memcpy_spectrum/1920", copySpectrum)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("resample/1920", resampleOnce)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("light_numbers/1920/same_scale", lightNumbers, false)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("light_numbers/1920/new_scale", lightNumbers, true)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("peak_table/1920", peakTable)->Unit(benchmark::kMicrosecond);

    RecordingReporter reporter;
    if (const int failed = varno::bench::runBenchmarks(argc, argv, &reporter))
        return failed;

    const auto us = [&](const std::string& name) { return reporter.us(name); };
    const double copy = us("memcpy_spectrum/1920");
    const double resample = us("resample/1920");
    if (copy <= 0.0 || resample <= 0.0)
        return 0;
    std::printf("\n%-34s %10s %12s %14s\n", "per spectrum", "us", "x memcpy", "x resample");
    for (const char* n : {"resample/1920", "light_numbers/1920/same_scale", "light_numbers/1920/new_scale",
                          "peak_table/1920"})
        std::printf("%-34s %10.2f %12.1f %14.1f\n", n, us(n), us(n) / copy, us(n) / resample);
    return 0;
}
