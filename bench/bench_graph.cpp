// One redraw of the spectrum graph for a 1070-column strip in each of its
// three variants, with the coloured fill, the grid, every curve, the cursor
// and the peak marks on; one history push; one curve drawn by the painter
// and by the curve drawer; and, for scale, a plain copy of the graph image's
// bytes. Each redraw also reports its time as a multiple
// of one copy of its own image taken in the same run (counter x_memcpy).
#include "core/polylinedrawer.h"
#include "core/sharedstate.h"
#include "gui/historyring.h"
#include "gui/spectrumgraph.h"

#include "benchmain.h"

#include <QImage>
#include <QPainter>
#include <QPen>
#include <QPolygon>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

namespace {

constexpr int columns = 1070;

double lamp(int i)
{
    // A few sharp lines on a weak continuum.
    double v = 8.0;
    for (const auto& [centre, height] : {std::pair{85, 180.0}, {370, 250.0}, {480, 120.0},
                                         {540, 200.0}, {760, 40.0}})
        v += height * std::exp(-0.5 * std::pow((i - centre) / 6.0, 2));
    return v;
}

// The lamp spectrum, with a camera's noise on it (sigma 3) when noisy.
void prepareState(bool noisy = false)
{
    varno::resetSharedState();
    varno::stripWidth = columns;
    varno::stripHeight = 5;
    varno::resizeSharedArrays();
    std::mt19937 random(5);
    std::normal_distribution<double> noise(0.0, 3.0);
    for (int i = 0; i <= columns; ++i) {
        const double v = std::clamp(lamp(i) + (noisy ? noise(random) : 0.0), 0.0, 255.0);
        auto& c = varno::spectrum[i];
        c = {0.6 * v, v, 0.8 * v, 0.8 * v, v, 0.9 * v, 0.9 * v};
        varno::relativeBase[i].fill(0.3 * v);
        varno::referenceWave[i] = std::nearbyint(0.5 * v);
    }
    varno::colourizeSlot = varno::slotFiltered;
    varno::cursorX = varno::graphLeft + 400;
    varno::graphMouseX = varno::graphLeft + 600;
    varno::showPeakWave = true;
    varno::stripPixelCount = columns * 5;
}

varno::GraphSwitches everythingOn()
{
    varno::GraphSwitches sw;
    sw.peakDetect = true;
    sw.gridLines = true;
    sw.whiteGraph = true;
    sw.showMean = sw.showReference = sw.showBlue = sw.showGreen = sw.showRed = true;
    sw.showMax = sw.showFiltered = true;
    return sw;
}

QImage graphImageFor(const varno::GraphSwitches& sw)
{
    varno::GraphLayoutInput in;
    in.doubleSize = sw.doubleSize;
    in.relative = sw.relative;
    in.stripWidth = columns;
    in.verticalZoom = 1.0;
    const varno::GraphLayout l = varno::computeGraphLayout(in);
    varno::graphBaseY = l.graphBaseY;
    varno::verticalZoom = l.verticalZoom;
    QImage image(l.grafWidth, l.grafHeight, QImage::Format_RGB32);
    image.fill(Qt::black);
    return image;
}

void redraw(benchmark::State& state, bool relative, bool doubleSize, bool everything = true, bool noisy = false)
{
    prepareState(noisy);
    // Otherwise the view the program starts with: the filtered curve over
    // the coloured fill and the grid.
    varno::GraphSwitches sw = everything ? everythingOn() : varno::GraphSwitches{};
    if (!everything) {
        varno::cursorX = varno::noCursor;
        varno::showPeakWave = false;
    }
    sw.relative = relative;
    sw.doubleSize = doubleSize;
    QImage image = graphImageFor(sw);
    varno::GraphCanvas canvas;
    const varno::bench::LoopClock clock;
    for (auto _ : state) {
        const varno::GraphTexts t = varno::redrawGraph(image, canvas, sw);
        benchmark::DoNotOptimize(t.status);
        benchmark::ClobberMemory();
    }
    state.counters["px"] = image.width() * image.height();
    // Against a copy of this variant's own image.
    state.counters["x_memcpy"] = clock.secondsPerIteration(state)
                                 / varno::bench::copySeconds(static_cast<std::size_t>(image.sizeInBytes()));
}

void BM_RedrawNormal(benchmark::State& state) { redraw(state, false, false); }
void BM_RedrawDoubleSize(benchmark::State& state) { redraw(state, false, true); }
void BM_RedrawRelative(benchmark::State& state) { redraw(state, true, false); }
void BM_RedrawStartView(benchmark::State& state) { redraw(state, false, false, false); }
// Everything on, over a spectrum with a camera's noise on it.
void BM_RedrawNoisy(benchmark::State& state) { redraw(state, false, false, true, true); }

// One curve of the normal-size graph as the graph builds it: the lamp
// spectrum (argument 0), or the same with a camera's noise on it (1), where
// few neighbouring columns share their level.
QPolygon benchCurve(bool noisy)
{
    std::mt19937 random(5);
    std::normal_distribution<double> noise(0.0, 3.0);
    QPolygon poly;
    const int base = 270;
    poly << QPoint(varno::graphLeft, base - static_cast<int>(std::nearbyint(lamp(0))));
    for (int i = 0; i < columns; ++i) {
        const double v = std::clamp(lamp(i) + (noisy ? noise(random) : 0.0), 0.0, 255.0);
        poly << QPoint(varno::graphLeft + i, base - static_cast<int>(std::nearbyint(v)));
    }
    return poly;
}

QImage curveImage()
{
    QImage image(columns + 40, 300, QImage::Format_RGB32);
    image.fill(Qt::white);
    return image;
}

// Arguments: pen width, noisy.
void BM_CurvePainter(benchmark::State& state)
{
    const QPolygon poly = benchCurve(state.range(1) != 0);
    QImage image = curveImage();
    const QPen pen(QColor(160, 160, 160), static_cast<int>(state.range(0)));
    for (auto _ : state) {
        QPainter p(&image);
        p.setPen(pen);
        p.drawPolyline(poly);
        p.end();
        benchmark::ClobberMemory();
    }
}

// Argument: noisy.
void BM_CurveDrawer(benchmark::State& state)
{
    const QPolygon poly = benchCurve(state.range(0) != 0);
    QImage image = curveImage();
    for (auto _ : state) {
        benchmark::DoNotOptimize(varno::drawThinPolyline(image, poly, qRgb(160, 160, 160)));
        benchmark::ClobberMemory();
    }
}

// The wide pen through the painter in strips of columns, the graph's way
// with its mean curve where the curve drawer declines. Argument: noisy.
void BM_CurvePainterInStrips(benchmark::State& state)
{
    const QPolygon poly = benchCurve(state.range(0) != 0);
    QImage image = curveImage();
    const QPen pen(QColor(160, 160, 160), 2);
    for (auto _ : state) {
        QPainter p(&image);
        varno::drawPolylineInStrips(p, poly, pen);
        p.end();
        benchmark::ClobberMemory();
    }
}

// The mean curve's wide pen written straight into the rows, as the graph
// draws it. Argument: noisy.
void BM_WideCurveDrawer(benchmark::State& state)
{
    const QPolygon poly = benchCurve(state.range(0) != 0);
    QImage image = curveImage();
    for (auto _ : state) {
        benchmark::DoNotOptimize(varno::drawWidePolyline(image, poly, qRgb(160, 160, 160), 2));
        benchmark::ClobberMemory();
    }
}

void BM_HistoryPush(benchmark::State& state)
{
    prepareState();
    QImage fall(columns, 50, QImage::Format_RGB32);
    fall.fill(QColor(3, 3, 3));
    for (auto _ : state) {
        varno::pushHistory(fall, false);
        benchmark::ClobberMemory();
    }
}

// The yardstick: copying the bytes of a normal-size graph image.
void BM_MemcpyGraphImage(benchmark::State& state)
{
    varno::GraphSwitches sw;
    const QImage image = graphImageFor(sw);
    std::vector<uchar> target(static_cast<std::size_t>(image.sizeInBytes()));
    for (auto _ : state) {
        std::memcpy(target.data(), image.constBits(), target.size());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * target.size()));
}

BENCHMARK(BM_RedrawNormal)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RedrawDoubleSize)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RedrawRelative)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RedrawStartView)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RedrawNoisy)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CurvePainter)->ArgsProduct({{1, 2}, {0, 1}})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CurveDrawer)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CurvePainterInStrips)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WideCurveDrawer)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HistoryPush)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MemcpyGraphImage)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) { return varno::bench::runBenchmarks(argc, argv); }
