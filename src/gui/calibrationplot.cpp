#include "gui/calibrationplot.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QPolygon>

#include <algorithm>
#include <cmath>

namespace varno {

namespace {

// A residual as the plot writes it: "+0.04", "-0.12".
QString residualText(double nm) { return QString::asprintf("%+.2f", nm); }

// A plot taller than this would only be blank panel; wider spans are cut.
constexpr int maxPlotHeight = 2000;

// Rounded to the nearest pixel, halves to even; kept within reach of an int
// so that wild curve values (from a hand-edited configuration) stay harmless.
int px(double v)
{
    if (!std::isfinite(v))
        return 0;
    return static_cast<int>(std::nearbyint(std::clamp(v, -1.0e6, 1.0e6)));
}

int plotColumns(int stripWidth) { return std::clamp(stripWidth, 1, maxStripWidth); }

double entry(const CalibrationCurve& curve, long long i)
{
    return i >= 0 && i < static_cast<long long>(curve.size()) ? curve[static_cast<std::size_t>(i)] : 0.0;
}

}  // namespace

CalibrationPlotGeometry calibrationPlotGeometry(const CalibrationCurve& curve, int stripWidth,
                                                int statusBarHeight)
{
    const int columns = plotColumns(stripWidth);
    CalibrationPlotGeometry g;
    g.h = std::clamp(px(entry(curve, columns) - entry(curve, 0)) + 2, 2, maxPlotHeight);
    g.panelHeight = g.h + 50;
    g.panelWidth = columns + 44;
    g.clientHeight = g.panelHeight + 2 * plotPanelTop + statusBarHeight + 20;
    g.clientWidth = plotPanelLeft + g.panelWidth + plotPanelTop;
    return g;
}


QImage drawCalibrationPlot(const CalibrationCurve& curve, int stripWidth, const std::vector<int>& pairPixels,
                           std::vector<GraphText>* written, const std::vector<double>* residuals)
{
    const int columns = plotColumns(stripWidth);
    const CalibrationPlotGeometry g = calibrationPlotGeometry(curve, columns, 0);
    const int h = g.h;
    const double minNm = curve[0];

    QImage image(g.panelWidth, g.panelHeight, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    QFont font = p.font();
    font.setPointSize(8);
    p.setFont(font);
    const int ascent = QFontMetrics(font).ascent();
    const auto text = [&](const QString& s, int x, int y) {
        p.drawText(x, y + ascent, s);  // (x, y) is the text's top-left corner
        if (written != nullptr)
            written->push_back({s, QPoint(x, y)});
    };

    p.setPen(plotPixelColour);
    text(QStringLiteral("pixel"), 41, h + 20);
    for (int i = 1; i <= 19; ++i) {
        const double column = i * columns * 0.05;
        text(QString::number(px(column)), px(column + 41), h + 20);
    }

    // Wavelengths from the top down, one every 5 % of the height, each at
    // the row where the curve reaches it (one pixel per nm above minNm at
    // row h). Read off the curve at shares of the width instead, they would
    // stand where a straight curve has them, tens of nm off a bent one.
    p.setPen(plotNmColour);
    text(QStringLiteral("nm"), 10, h);
    if (std::isfinite(minNm)) {
        for (int j = 1; j <= 19; ++j) {
            const double nm = std::nearbyint(minNm + h - px(j * h * 0.05));
            text(QString::number(px(nm)), 10, px(h - (nm - minNm)));
        }
    }

    QPolygon line;
    line << QPoint(40, h);
    for (int c = 0; c <= columns - 2; ++c)
        line << QPoint(c + 41, px(h - (curve[static_cast<std::size_t>(c)] - minNm)));
    p.setPen(QPen(plotCurveColour, 1));
    p.drawPolyline(line);

    p.setPen(QPen(plotPairColour, 1));
    p.setBrush(Qt::white);
    const int lineHeight = QFontMetrics(font).height();
    int lastResidualX = -1000;
    bool lastResidualAbove = false;
    for (std::size_t k = 1; k < pairPixels.size(); ++k) {
        const int pixel = pairPixels[k];
        if (pixel < 0 || pixel >= static_cast<int>(curve.size()))
            continue;
        const double d = curve[static_cast<std::size_t>(pixel)] - minNm;
        // The box's far corner is exclusive: five pixels square.
        const int top = px(h - (d + 1));
        const int bottom = px(h - (d - 4));
        p.drawEllipse(QRect(pixel + 38, top, 4, bottom - top - 1));
        if (residuals != nullptr && k < residuals->size() && std::isfinite((*residuals)[k])) {
            const QString s = residualText((*residuals)[k]);
            const int length = QFontMetrics(font).horizontalAdvance(s);
            // Upward text starts at its foot; its line of text lies to the
            // right of x, so half a line back centres it on the circle.
            const int x = pixel + 40 - ascent / 2;
            const int footAbove = top - 4;
            // Close neighbours take turns above and below their circles so
            // that their texts do not run into each other.
            const bool crowded = lastResidualX > -1000 && x - lastResidualX < lineHeight;
            bool above = footAbove - length >= 0;
            if (crowded && lastResidualAbove)
                above = false;
            const QPoint at(x, above ? footAbove : bottom + 4 + length);
            lastResidualX = x;
            lastResidualAbove = above;
            p.save();
            p.setPen(plotResidualColour);
            p.translate(at);
            p.rotate(-90);
            p.drawText(0, ascent, s);
            p.restore();
            if (written != nullptr)
                written->push_back({s, at, true});
        }
    }
    return image;
}

QSize shownPlotSize(const QSize& plot, const QSize& room)
{
    return QSize(std::clamp(room.width(), 1, std::max(plot.width(), 1)),
                 std::clamp(room.height(), 1, std::max(plot.height(), 1)));
}

int plotImageX(int x, int shownWidth, int imageWidth)
{
    if (shownWidth <= 0 || shownWidth == imageWidth)
        return x;
    return static_cast<int>(std::floor((x + 0.5) * imageWidth / shownWidth));
}

QString calibrationReadout(const CalibrationCurve& curve, int x)
{
    const int column = x - 43;
    if (x <= 42 || column >= static_cast<int>(curve.size()))
        return {};
    return QString::asprintf(" pixel %d  :  %.2f nm", column, curve[static_cast<std::size_t>(column)]);
}

}  // namespace varno
