#include "core/wavelength.h"

#include "core/sharedstate.h"

#include <algorithm>
#include <cmath>

namespace varno {

double ColumnToNm(int column, bool useCalibrationCurve)
{
    if (useCalibrationCurve) {
        // The curve holds lineOffsetCount entries; columns beyond it have no
        // calibrated wavelength, just like columns left of the strip.
        if (column < 0 || column >= static_cast<int>(calCurve.size()))
            return 0.0;
        return calCurve[static_cast<std::size_t>(column)];
    }
    // The step is taken first so that column 0 gives lowNm exactly.
    const double q = static_cast<double>(static_cast<std::int64_t>(highNm) - lowNm)
                     / static_cast<double>(stripWidth);
    return column * q + lowNm;
}

std::uint8_t GammaComponent(double c, double f)
{
    if (c == 0.0)
        return 0;
    // c and f are fractions; keeping their product in 0..1 keeps the power
    // real and the result within a byte.
    const double x = std::clamp(c * f, 0.0, 1.0);
    return static_cast<std::uint8_t>(std::nearbyint(255.0 * std::pow(x, 0.8)));
}

Rgb WavelengthToRgb(int nm)
{
    const double w = nm;
    double r = 0.0, g = 0.0, b = 0.0;
    if (nm < 380) {
    } else if (nm < 440) {
        r = (440.0 - w) / 60.0;
        b = 1.0;
    } else if (nm < 490) {
        g = (w - 440.0) / 50.0;
        b = 1.0;
    } else if (nm < 510) {
        g = 1.0;
        b = (510.0 - w) / 20.0;
    } else if (nm < 580) {
        r = (w - 510.0) / 70.0;
        g = 1.0;
    } else if (nm < 645) {
        r = 1.0;
        g = (645.0 - w) / 65.0;
    } else if (nm <= 780) {
        r = 1.0;
    }

    // The eye's sensitivity falls off towards both ends of the visible range.
    double f = 0.0;
    if (nm >= 380 && nm < 420)
        f = 0.3 + 0.7 * (w - 380.0) / 40.0;
    else if (nm >= 420 && nm <= 700)
        f = 1.0;
    else if (nm > 700 && nm <= 780)
        f = 0.3 + 0.7 * (780.0 - w) / 80.0;

    return Rgb{GammaComponent(r, f), GammaComponent(g, f), GammaComponent(b, f)};
}

QString pxPerNmText()
{
    const std::int64_t range = static_cast<std::int64_t>(highNm) - lowNm;
    if (range == 0)
        return QStringLiteral("--- px/nm");
    return QString::asprintf("%.2f px/nm",
                             static_cast<double>(stripWidth) / static_cast<double>(range));
}

}  // namespace varno
