#include "core/absorbance.h"

#include <algorithm>
#include <cmath>

namespace varno {

RatioColumn ratioOf(double sample, double blank, double dark)
{
    RatioColumn r;
    const double reference = blank - dark;
    // Also false for a NaN, so nothing undefined gets through.
    if (!(reference >= minimumBlankLevel) || !std::isfinite(sample) || !std::isfinite(reference))
        return r;
    r.transmittance = sample / reference;
    r.transmittanceDefined = std::isfinite(r.transmittance);
    if (r.transmittanceDefined && r.transmittance > 0.0) {
        r.absorbance = -std::log10(r.transmittance);
        r.absorbanceDefined = std::isfinite(r.absorbance);
        if (!r.absorbanceDefined)
            r.absorbance = 0.0;
    }
    if (!r.transmittanceDefined)
        r.transmittance = 0.0;
    return r;
}

void ratioCurve(const xdata& spectrum, int columns, const StoredSpectrum& dark, const StoredSpectrum& blank,
                std::vector<RatioColumn>& out)
{
    columns = std::max(columns, 0);
    out.assign(static_cast<std::size_t>(columns), RatioColumn{});
    if (!blank.stored())
        return;
    const int n = std::min({columns, static_cast<int>(spectrum.size()), blank.columns()});
    const bool withDark = dark.stored() && dark.columns() >= n;
    for (int k = 0; k < n; ++k)
        out[static_cast<std::size_t>(k)] =
            ratioOf(spectrum[static_cast<std::size_t>(k)][slotMean], blank.mean(k), withDark ? dark.mean(k) : 0.0);
}

std::vector<int> absorptionMaxima(const std::vector<RatioColumn>& curve, int halfWidth, double minimum,
                                  double prominence)
{
    std::vector<int> found;
    const int n = static_cast<int>(curve.size());
    halfWidth = std::max(halfWidth, 1);
    if (n < 3)
        return found;
    // Running sums of the defined values and their count: the smoothed
    // curve in one pass, undefined columns left out of every mean.
    std::vector<double> sum(static_cast<std::size_t>(n) + 1, 0.0);
    std::vector<int> defined(static_cast<std::size_t>(n) + 1, 0);
    for (int k = 0; k < n; ++k) {
        const RatioColumn& c = curve[static_cast<std::size_t>(k)];
        sum[k + 1] = sum[k] + (c.absorbanceDefined ? c.absorbance : 0.0);
        defined[k + 1] = defined[k] + (c.absorbanceDefined ? 1 : 0);
    }
    std::vector<double> smooth(static_cast<std::size_t>(n), 0.0);
    std::vector<char> valid(static_cast<std::size_t>(n), 0);
    for (int k = 0; k < n; ++k) {
        if (!curve[static_cast<std::size_t>(k)].absorbanceDefined)
            continue;
        const int lo = std::max(k - halfWidth, 0), hi = std::min(k + halfWidth, n - 1);
        const int m = defined[hi + 1] - defined[lo];
        smooth[k] = (sum[hi + 1] - sum[lo]) / m;
        valid[k] = 1;
    }
    for (int k = 0; k < n;) {
        if (!valid[k] || smooth[k] < minimum) {
            ++k;
            continue;
        }
        // A run of equal values is one candidate, judged as a whole.
        int end = k;
        while (end + 1 < n && valid[end + 1] && smooth[end + 1] == smooth[k])
            ++end;
        const int lo = std::max(k - halfWidth, 0), hi = std::min(end + halfWidth, n - 1);
        bool top = true;
        for (int i = lo; i <= hi && top; ++i)
            if (valid[i] && (i < k || i > end) && smooth[i] > smooth[k])
                top = false;
        // Beside a gap or at the strip's end the curve may rise further
        // where it is not known: no top.
        if (k == 0 || end == n - 1 || !valid[k - 1] || !valid[end + 1])
            top = false;
        if (top) {
            // Prominence: how far the curve falls on either side before it
            // rises above this top again (or ends); the smaller fall counts.
            // A side with nothing lower (the end of the strip) gives none.
            double leftLow = smooth[k], rightLow = smooth[k];
            for (int i = k - 1; i >= 0 && !(valid[i] && smooth[i] > smooth[k]); --i)
                if (valid[i])
                    leftLow = std::min(leftLow, smooth[i]);
            for (int i = end + 1; i < n && !(valid[i] && smooth[i] > smooth[k]); ++i)
                if (valid[i])
                    rightLow = std::min(rightLow, smooth[i]);
            if (smooth[k] - std::max(leftLow, rightLow) >= prominence)
                found.push_back((k + end) / 2);
        }
        k = end + 1;
    }
    return found;
}

}  // namespace varno
