#include "gui/spectrumgraph.h"
#include "gui/spectrumgraph_drawing.h"

#include "core/absorbance.h"
#include "core/spectralpeaks.h"
#include "core/wavelength.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPolygon>

#include <algorithm>
#include <cmath>
#include <optional>

namespace varno {

using graphdrawing::pix;
using graphdrawing::strokeCurve;
using graphdrawing::vline;

double peakMeasure(const xdata& d, int l)
{
    const double p = d[l][slotPeak];
    const double mean =
        0.25 * (d[l - 2][slotPeak] + d[l - 1][slotPeak] + d[l + 1][slotPeak] + d[l + 2][slotPeak]);
    return p * p - mean * mean;
}

bool isPeak(const xdata& d, int l)
{
    const double p = d[l][slotPeak];
    return p > d[l - 2][slotPeak] && p > d[l - 1][slotPeak] && p > d[l + 1][slotPeak]
           && p > d[l + 2][slotPeak] && peakMeasure(d, l) > 5.0;
}

PeakPlace placePeak(const xdata& d, int l, int columns, int slot)
{
    // The peak wave is smoothed in place from left to right, which moves
    // its tops a column or two to the left of the line: the mark goes to
    // the top of the wave the graph shows, a few columns either side.
    constexpr int reach = 3;
    const auto v = [&](int i) { return d[static_cast<std::size_t>(i)][static_cast<std::size_t>(slot)]; };
    const int first = std::max(l - reach, 0), last = std::min(l + reach, columns - 1);
    int m = l;
    for (int i = first; i <= last; ++i)
        if (v(i) > v(m) || (v(i) == v(m) && std::abs(i - l) < std::abs(m - l)))
            m = i;
    const PeakTop top = peakTopOf(v, m, columns);
    // A level stretch that is no top: the mark stays where the peak was
    // detected.
    if (!top.top)
        return {l, static_cast<double>(l)};
    return {top.column, top.centre};
}

double nmAtFraction(double column, bool useCurve)
{
    const int i = static_cast<int>(std::floor(column));
    const double t = column - i;
    const double here = ColumnToNm(i, useCurve);
    return t == 0.0 ? here : here + t * (ColumnToNm(i + 1, useCurve) - here);
}

void drawPeakMarks(QImage& image, GraphCanvas& canvas, const GraphSwitches& sw)
{
    if (!sw.peakDetect || sw.doubleSize || sw.wavelengths)
        return;
    // A peak's column at its place in the view; none outside it.
    const HorizontalScale scale = horizontalScale(sw);
    const auto xOf = [&](double column) -> std::optional<int> {
        const int x = pix(scale.xOf(column));
        if (x < 0 || x >= scale.plotWidth)
            return std::nullopt;
        return graphLeft + x;
    };
    const int columns = stripWidth;
    if (spectrum.size() <= static_cast<std::size_t>(std::max(columns, 0)))
        return;
    const auto yOf = [&](double v) { return sw.relative ? graphBaseY - pix(v * verticalZoom) : levelY(sw, v); };

    QPainter p(&image);
    const QFontMetrics fm(canvas.font);
    const int halfHeight = static_cast<int>(0.5 * fm.height());  // of "000": one line's height
    const auto label = [&](int x, double centre) {
        const QString text = QString::asprintf(" %.1f", nmAtFraction(centre, sw.useCalibrationCurve));
        const QPoint at(x - halfHeight, fm.horizontalAdvance(text) + 5);
        p.save();
        // Turned by 90°: the text runs upwards from its start point.
        p.translate(at);
        p.rotate(-90);
        p.setFont(canvas.font);
        p.setPen(canvas.fontColor);
        p.drawText(0, fm.ascent(), text);
        p.restore();
        if (canvas.writtenTexts != nullptr)
            canvas.writtenTexts->push_back({text, at, true});
    };

    // In the ratio modes the peaks are the sample's absorption maxima
    // (transmittance minima), broad bands as well as narrow ones: the
    // intensity's line finder looks for the lamp's emission lines instead.
    if (sw.mode != GraphMode::Intensity && blankSpectrum.stored()
        && ratioWave.size() >= static_cast<std::size_t>(columns)) {
        const GraphMode mode = sw.mode;
        for (int x : absorptionMaxima(ratioWave, std::max(3, columns / 60))) {
            const RatioColumn& c = ratioWave[static_cast<std::size_t>(x)];
            const int y0 = ratioY(sw, mode == GraphMode::Transmittance ? c.transmittance : c.absorbance);
            const std::optional<int> at = xOf(x);
            if (!at)
                continue;
            vline(p, *at, y0, 10, peakMarkColour);
            label(*at, x);
        }
        return;
    }
    const bool coloured = colourizeSlot > 0 && colourizeSlot <= slotPeak;
    const int shown = coloured ? colourizeSlot : slotFiltered;
    for (int l = 2; l <= columns - 3; ++l) {
        if (!isPeak(spectrum, l))
            continue;
        const PeakPlace place = placePeak(spectrum, l, columns, shown);
        const int x = place.column;
        const std::optional<int> at = xOf(x);
        if (!at)
            continue;
        const int y0 = coloured ? yOf(spectrum[x][colourizeSlot]) : graphBaseY;
        vline(p, *at, y0, 10, peakMarkColour);
        label(*at, place.centre);
    }

    if (showPeakWave) {
        QPolygon poly;
        poly << QPoint(graphLeft + pix(scale.xOf(scale.range.low)), yOf(spectrum[0][slotPeak]));
        for (int l = 2; l <= columns - 3; ++l)
            poly << QPoint(graphLeft + pix(scale.xOf(l - 1)), yOf(peakMeasure(spectrum, l)));
        strokeCurve(p, image, poly, peakWaveColour, 1);
    }
}

}  // namespace varno
