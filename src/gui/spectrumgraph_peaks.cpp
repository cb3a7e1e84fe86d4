#include "gui/spectrumgraph.h"
#include "gui/spectrumgraph_drawing.h"

#include "core/wavelength.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPolygon>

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

void drawPeakMarks(QImage& image, GraphCanvas& canvas, const GraphSwitches& sw)
{
    if (!sw.peakDetect || sw.doubleSize)
        return;
    const int columns = stripWidth;
    if (spectrum.size() <= static_cast<std::size_t>(std::max(columns, 0)))
        return;
    const auto yOf = [](double v) { return graphBaseY - pix(v * verticalZoom); };

    QPainter p(&image);
    const QFontMetrics fm(canvas.font);
    const int halfHeight = static_cast<int>(0.5 * fm.height());  // of "000": one line's height
    for (int l = 2; l <= columns - 3; ++l) {
        if (!isPeak(spectrum, l))
            continue;
        const int y0 = colourizeSlot > 0 && colourizeSlot <= slotPeak
                           ? yOf(spectrum[l][colourizeSlot])
                           : graphBaseY;
        vline(p, graphLeft + l, y0, 10, peakMarkColour);
        const QString label = QString::asprintf(" %.1f", ColumnToNm(l, sw.useCalibrationCurve));
        const QPoint at(graphLeft + l - halfHeight, fm.horizontalAdvance(label) + 5);
        p.save();
        // Turned by 90°: the text runs upwards from its start point.
        p.translate(at);
        p.rotate(-90);
        p.setFont(canvas.font);
        p.setPen(canvas.fontColor);
        p.drawText(0, fm.ascent(), label);
        p.restore();
        if (canvas.writtenTexts != nullptr)
            canvas.writtenTexts->push_back({label, at, true});
    }

    if (showPeakWave) {
        QPolygon poly;
        poly << QPoint(graphLeft, yOf(spectrum[0][slotPeak]));
        for (int l = 2; l <= columns - 3; ++l)
            poly << QPoint(graphLeft + l - 1, yOf(peakMeasure(spectrum, l)));
        strokeCurve(p, image, poly, peakWaveColour, 1);
    }
}

}  // namespace varno
