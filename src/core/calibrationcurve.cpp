#include "core/calibrationcurve.h"

#include <QLocale>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace varno {

double cosineBlend(double a, double b, double t)
{
    const double m = (1.0 - std::cos(std::numbers::pi * t)) / 2.0;
    return a * (1.0 - m) + b * m;
}

void cleanCalibrationTable(std::vector<CalibrationRow>& rows)
{
    for (auto it = rows.end(); it != rows.begin();) {
        --it;
        it->pixel.replace(QLatin1Char(','), QLatin1Char('.'));
        it->nm.replace(QLatin1Char(','), QLatin1Char('.'));
        if (it->pixel.isEmpty() || it->nm.isEmpty())
            it = rows.erase(it);
    }
}

namespace {

// The C locale reads a point whatever the user's locale is; group separators
// would let "1,000" through as a thousand, so they are refused.
QLocale numberLocale()
{
    QLocale c = QLocale::c();
    c.setNumberOptions(QLocale::RejectGroupSeparator);
    return c;
}

// Writes only inside the curve, whatever the table or the strip width say.
void put(CalibrationCurve& curve, long long index, double value)
{
    if (index >= 0 && index < static_cast<long long>(curve.size()))
        curve[static_cast<std::size_t>(index)] = value;
}

double at(const CalibrationCurve& curve, long long index)
{
    if (index >= 0 && index < static_cast<long long>(curve.size()))
        return curve[static_cast<std::size_t>(index)];
    return 0.0;
}

}  // namespace

int calibrationPixelOf(const QString& cell)
{
    bool ok = false;
    const int v = numberLocale().toInt(cell.trimmed(), &ok);
    return ok ? v : -1;
}

double calibrationNmOf(const QString& cell)
{
    bool ok = false;
    const double v = numberLocale().toDouble(cell.trimmed(), &ok);
    return ok && std::isfinite(v) ? v : -1.0;
}

CalibrationResult generateCalibrationCurve(const CalibrationInput& in)
{
    CalibrationResult res;
    const int count = static_cast<int>(in.rows.size());
    const auto refuse = [&res](CalibrationFault fault, int row) {
        res.fault = fault;
        res.row = row;
        return res;
    };

    // Every row is judged before anything is written, so a refused table
    // leaves the old curve in use.
    int previousPixel = -1;
    double previousNm = 0.0;
    for (int i = 1; i <= count; ++i) {
        const int pixel = calibrationPixelOf(in.rows[i - 1].pixel);
        const double nm = calibrationNmOf(in.rows[i - 1].nm);
        if (pixel < 0 || nm < 1.0)
            return refuse(CalibrationFault::incorrectData, i);
        // Curve segments run from one pair to the next; a pixel that does not
        // move on would make a segment run backwards over written columns.
        if (i > 1 && pixel <= previousPixel)
            return refuse(CalibrationFault::pixelsNotIncreasing, i);
        // A grating spreads wavelengths one way only, so a falling
        // wavelength is a typing error rather than a real calibration.
        if (i > 1 && nm <= previousNm)
            return refuse(CalibrationFault::wavelengthsNotIncreasing, i);
        previousPixel = pixel;
        previousNm = nm;
        // The first pair sets the ranges: a start value of a million would
        // stand in for the smallest wavelength of a table beyond it.
        if (i == 1) {
            res.minPixel = res.maxPixel = pixel;
            res.minNm = res.maxNm = nm;
        }
        res.maxPixel = std::max(res.maxPixel, static_cast<double>(pixel));
        res.minPixel = std::min(res.minPixel, static_cast<double>(pixel));
        res.minNm = std::min(res.minNm, nm);
        res.maxNm = std::max(res.maxNm, nm);
    }
    if (count == 0)
        return refuse(CalibrationFault::noPairs, 1);

    CalibrationCurve& curve = res.curve;
    curve.fill(0.0);
    if (res.maxPixel >= calibrationPixelLimit)
        return refuse(CalibrationFault::tooManyPixels, 0);

    const double low = in.lowNm;
    const double high = in.highNm;
    const double minNm = res.minNm;
    const auto blend = [&in](double from, double to, double t) {
        const double linear = to * t + (1.0 - t) * from;
        return in.smooth ? 0.4 * cosineBlend(from, to, t) + 0.6 * linear : linear;
    };

    // A pair at column 0 is met there like any other; without one the
    // curve starts at lowNm.
    put(curve, 0, std::nearbyint(res.minPixel) == 0.0 ? minNm : low);

    // From column 0 up to the first pair, which is the table's smallest
    // pixel and smallest wavelength.
    const int p0 = static_cast<int>(std::nearbyint(res.minPixel));
    for (int p = 1; p <= p0; ++p)
        put(curve, p, blend(low - minNm, 0.0, static_cast<double>(p) / p0) + minNm);

    res.pairCount = count;
    res.pixels.assign(static_cast<std::size_t>(count) + 1, 0);
    res.pixels[1] = calibrationPixelOf(in.rows[0].pixel);

    // Pair to pair, wavelengths taken relative to the smallest.
    int h = p0;
    double g = 0.0;
    for (int k = 2; k <= count; ++k) {
        const int m = calibrationPixelOf(in.rows[k - 1].pixel);
        const double r = calibrationNmOf(in.rows[k - 1].nm) - minNm;
        res.pixels[static_cast<std::size_t>(k)] = m;
        for (int p = h + 1; p <= m; ++p)
            put(curve, p, blend(g, r, static_cast<double>(p - h) / (m - h)) + minNm);
        g = r;
        h = m;
    }

    // From the last pair to the last column, towards highNm.
    const long long last = static_cast<long long>(in.stripWidth) - 1;
    // Columns past the curve's end are not written anyway; not visiting them
    // keeps an absurd strip width from costing time.
    const long long lastWritten = std::min(last, static_cast<long long>(curve.size()) - 1);
    if (last > h) {
        const double span = static_cast<double>(last - h);
        if (in.smooth) {
            const double top = high - minNm;
            for (long long p = h + 1; p <= lastWritten; ++p)
                put(curve, p, blend(g, top, static_cast<double>(p - h) / span) + minNm);
        } else {
            // Stepped from the last pair's value, as a running sum.
            const double step = (high - at(curve, h)) / span;
            for (long long p = h + 1; p <= lastWritten; ++p)
                put(curve, p, at(curve, p - 1) + step);
        }
    }

    // The spare column and the two entries beyond it, which the graph and the
    // plot read as the end of the scale.
    for (long long p = in.stripWidth; p <= static_cast<long long>(in.stripWidth) + 2; ++p)
        put(curve, p, high);
    return res;
}

}  // namespace varno
