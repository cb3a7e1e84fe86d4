#include "core/viewcommands.h"

#include <algorithm>
#include <cmath>

namespace varno {

double zoomedIn(double zoom) { return std::min(zoom + verticalZoomStep, maximumVerticalZoom); }

double zoomedOut(double zoom)
{
    const double next = zoom - verticalZoomStep;
    return next >= minimumVerticalZoom ? next : std::min(zoom, minimumVerticalZoom);
}

double clampVerticalZoom(double zoom)
{
    if (std::isnan(zoom))
        return 1.0;
    return std::min(zoom, maximumVerticalZoom);
}

std::optional<double> fixedZoomForKey(QChar key)
{
    switch (key.unicode()) {
    case '0':
        return 0.5;
    case '1':
        return 1.0;
    case '2':
        return 2.0;
    case '3':
        return 3.0;
    default:
        return std::nullopt;
    }
}

QString zoomText(double zoom) { return QString::number(zoom, 'g', 15); }

QString zoomLevelCaption(double zoom)
{
    return QStringLiteral("Zoom : ") + zoomText(zoom) + QStringLiteral(" / 1");
}

QString zoomStatusText(double zoom) { return QStringLiteral(" Vertical Zoom: ") + zoomText(zoom); }

int clampHistoryLine(int line) { return std::clamp(line, firstHistoryLine, lastHistoryLine); }

int steppedHistoryLine(int line, int step) { return clampHistoryLine(line + step); }

int cursorAtClick(int x, int graphLeft) { return x < graphLeft ? noCursor : x; }

void takeReferenceWave(const xdata& source, int slot)
{
    const int columns = std::min({static_cast<int>(stripWidth), static_cast<int>(source.size()),
                                  static_cast<int>(referenceWave.size())});
    for (int i = 0; i < columns; ++i)
        referenceWave[i] = std::nearbyint(source[i][slot]);
}

QString cpuHelpCaption(double load, bool haveSensor, double temperature)
{
    if (haveSensor)
        return QString::asprintf("%5.1f%% %5.1f", load, temperature) + QStringLiteral("°C  &Help");
    return QString::asprintf("%5.1f%%  &Help", load);
}

}  // namespace varno
