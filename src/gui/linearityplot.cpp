#include "gui/linearityplot.h"

#include "core/graphview.h"

#include <QFontMetrics>
#include <QPainter>
#include <QStringList>

#include <algorithm>
#include <array>
#include <optional>

namespace varno {

namespace {

constexpr int leftMargin = 48;
constexpr int rightMargin = 10;
constexpr int topMargin = 20;
constexpr int bottomMargin = 28;

QString axisNumber(double v, double step) { return QString::number(v, 'f', decimalsOfStep(step)); }

}  // namespace

QImage drawLinearityPlot(const std::vector<LinearityPoint>& points, QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, true);
    const QRectF area(leftMargin, topMargin, size.width() - leftMargin - rightMargin,
                      size.height() - topMargin - bottomMargin);
    if (area.width() < 10 || area.height() < 10)
        return image;

    double xHigh = 0.0, yHigh = 0.0;
    for (const LinearityPoint& pt : points) {
        xHigh = std::max(xHigh, pt.exposure);
        for (double m : pt.means)
            yHigh = std::max(yHigh, m);
    }
    const AxisRange xRange{0.0, xHigh > 0.0 ? xHigh * 1.05 : 1.0};
    const AxisRange yRange{0.0, yHigh > 0.0 ? yHigh * 1.08 : 1.0};
    const auto at = [&](double x, double y) {
        return QPointF(area.left() + x / xRange.high * area.width(), area.bottom() - y / yRange.high * area.height());
    };

    // Grid and scale.
    const QFontMetrics metrics(p.font());
    p.setPen(QColor(220, 220, 220));
    const double xStep = gridStep(xRange, 6);
    const double yStep = gridStep(yRange, 5);
    for (double x : gridValues(xRange, xStep)) {
        p.setPen(QColor(220, 220, 220));
        p.drawLine(at(x, 0.0), at(x, yRange.high));
        p.setPen(Qt::black);
        const QString label = axisNumber(x, xStep);
        p.drawText(QPointF(at(x, 0.0).x() - metrics.horizontalAdvance(label) / 2.0, area.bottom() + metrics.ascent() + 2),
                   label);
    }
    for (double y : gridValues(yRange, yStep)) {
        p.setPen(QColor(220, 220, 220));
        p.drawLine(at(0.0, y), at(xRange.high, y));
        p.setPen(Qt::black);
        const QString label = axisNumber(y, yStep);
        p.drawText(QPointF(area.left() - 4 - metrics.horizontalAdvance(label), at(0.0, y).y() + metrics.ascent() / 2.0),
                   label);
    }
    p.setPen(Qt::black);
    p.drawRect(area);
    const QString xTitle = QStringLiteral("exposure");
    p.drawText(QPointF(area.right() - metrics.horizontalAdvance(xTitle), size.height() - 2), xTitle);
    p.drawText(QPointF(2, metrics.ascent() + 1), QStringLiteral("mean (counts)"));

    // Each decoding's points and its line.
    std::vector<double> x;
    std::array<std::vector<double>, 3> y;
    for (const LinearityPoint& pt : points) {
        if (pt.clipped)
            continue;
        x.push_back(pt.exposure);
        for (std::size_t i = 0; i < y.size(); ++i)
            y[i].push_back(pt.means[i]);
    }
    QStringList legend;
    for (std::size_t i = 0; i < allCameraDecodings.size(); ++i) {
        const QColor colour = linearityColours[i];
        p.setPen(QPen(colour, 1.5));
        const std::optional<LineFit> fit = fitLine(x, y[i]);
        if (fit) {
            p.save();
            p.setClipRect(area);
            p.drawLine(at(0.0, fit->intercept), at(xRange.high, fit->intercept + fit->slope * xRange.high));
            p.restore();
        }
        for (const LinearityPoint& pt : points) {
            const QPointF c = at(pt.exposure, pt.means[i]);
            if (pt.clipped) {
                p.drawLine(c + QPointF(-3, -3), c + QPointF(3, 3));
                p.drawLine(c + QPointF(-3, 3), c + QPointF(3, -3));
            } else {
                p.setBrush(colour);
                p.drawEllipse(c, 3.0, 3.0);
                p.setBrush(Qt::NoBrush);
            }
        }
        QString entry = cameraDecodingCaption(allCameraDecodings[i]);
        if (fit)
            entry += QString::asprintf("  %.2f %%", fit->residual * 100.0);
        legend << entry;
    }

    // The legend where the fewest points and line stretches lie under it:
    // a corner, else halfway up a side (the top left corner first, as the
    // lines rise to the right).
    const int lineHeight = metrics.height();
    int width = 0;
    for (const QString& entry : legend)
        width = std::max(width, metrics.horizontalAdvance(entry));
    const QSizeF boxSize(width + 34, lineHeight * static_cast<int>(legend.size()) + 6);
    std::vector<QPointF> marks;
    for (std::size_t i = 0; i < allCameraDecodings.size(); ++i) {
        for (const LinearityPoint& pt : points)
            marks.push_back(at(pt.exposure, pt.means[i]));
        if (const std::optional<LineFit> fit = fitLine(x, y[i]))
            for (int step = 0; step <= 40; ++step) {
                const double e = xRange.high * step / 40.0;
                marks.push_back(at(e, fit->intercept + fit->slope * e));
            }
    }
    QRectF box;
    std::size_t fewest = marks.size() + 1;
    const double left = area.left() + 6, right = area.right() - 6 - boxSize.width();
    const double top = area.top() + 6, bottom = area.bottom() - 6 - boxSize.height();
    const double middle = (top + bottom) / 2.0;
    for (const QPointF place : {QPointF(left, top), QPointF(right, bottom), QPointF(right, top), QPointF(left, bottom),
                                QPointF(right, middle), QPointF(left, middle)}) {
        const QRectF candidate(place, boxSize);
        const auto under = static_cast<std::size_t>(
            std::ranges::count_if(marks, [&](const QPointF& m) { return candidate.adjusted(-4, -4, 4, 4).contains(m); }));
        if (under < fewest) {
            fewest = under;
            box = candidate;
        }
    }
    p.setPen(QColor(160, 160, 160));
    p.setBrush(Qt::white);
    p.drawRect(box);
    p.setBrush(Qt::NoBrush);
    for (int i = 0; i < legend.size(); ++i) {
        const double baseline = box.top() + 3 + lineHeight * i + metrics.ascent();
        const double middle = box.top() + 3 + lineHeight * i + lineHeight / 2.0;
        p.setPen(QPen(linearityColours[i], 2.0));
        p.drawLine(QPointF(box.left() + 5, middle), QPointF(box.left() + 23, middle));
        p.setPen(Qt::black);
        p.drawText(QPointF(box.left() + 28, baseline), legend[i]);
    }
    return image;
}

}  // namespace varno
