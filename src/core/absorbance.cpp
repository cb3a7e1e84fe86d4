#include "core/absorbance.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace varno {

namespace {

// log10 of a positive, finite, normal x, to about 1e-12: the absorbance of
// every column of every frame, where std::log10 alone would cost as much as
// the rest of the frame's spectrum. x = m · 2^e with m in [√½, √2), and
// ln m = 2 atanh(s), s = (m − 1) / (m + 1), |s| < 0.172, by its series.
[[gnu::always_inline]] inline double fastLog10(double x)
{
    std::uint64_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    // Without a branch: which half m falls in is as good as random from
    // one column to the next, and a mispredicted jump costs more than the
    // whole logarithm.
    constexpr std::uint64_t mantissaMask = 0x000FFFFFFFFFFFFFull;
    constexpr std::uint64_t sqrt2Mantissa = 0x6A09E667F3BCDull;  // √2 = 1.6A09E667F3BCD × 2^0
    const std::uint64_t mantissa = bits & mantissaMask;
    const std::uint64_t upper = mantissa > sqrt2Mantissa ? 1 : 0;
    const int e = static_cast<int>((bits >> 52) & 0x7FF) - 1023 + static_cast<int>(upper);
    bits = mantissa | ((0x3FFull - upper) << 52);  // m in [√½, √2)
    double m;
    std::memcpy(&m, &bits, sizeof m);
    const double s = (m - 1.0) / (m + 1.0);
    const double s2 = s * s;
    const double series =
        s * (2.0 + s2 * (2.0 / 3 + s2 * (2.0 / 5 + s2 * (2.0 / 7 + s2 * (2.0 / 9 + s2 * (2.0 / 11 + s2 * (2.0 / 13)))))));
    constexpr double log10e = 0.43429448190325182765;
    constexpr double log10of2 = 0.30102999566398119521;
    return series * log10e + e * log10of2;
}

// One column; inlined into the curve's loop, which runs for every column of
// every frame while a blank is stored.
inline RatioColumn columnRatio(double sample, double reference)
{
    RatioColumn r;
    // Also false for a NaN, so nothing undefined gets through.
    if (!(reference >= minimumBlankLevel) || !(std::abs(sample) <= std::numeric_limits<double>::max())
        || !(reference <= std::numeric_limits<double>::max()))
        return r;
    r.transmittance = sample / reference;
    r.transmittanceDefined = true;
    if (r.transmittance > 0.0) {
        // Below the smallest normal double the fast logarithm does not
        // hold; no camera comes near it.
        r.absorbance = r.transmittance >= std::numeric_limits<double>::min() ? -fastLog10(r.transmittance)
                                                                             : -std::log10(r.transmittance);
        r.absorbanceDefined = true;
    }
    return r;
}

}  // namespace

RatioColumn ratioOf(double sample, double blank, double dark) { return columnRatio(sample, blank - dark); }

void ratioCurve(const xdata& spectrum, int columns, const StoredSpectrum& dark, const StoredSpectrum& blank,
                std::vector<RatioColumn>& out)
{
    columns = std::max(columns, 0);
    out.resize(static_cast<std::size_t>(columns));
    int n = 0;
    if (blank.stored()) {
        n = std::min({columns, static_cast<int>(spectrum.size()), blank.columns()});
        const bool withDark = dark.stored() && dark.columns() >= n;
        const double* b = blank.bgr.data();
        const double* d = withDark ? dark.bgr.data() : nullptr;
        for (int k = 0; k < n; ++k, b += 3) {
            // The mean slot's own factor (StoredSpectrum::mean), so that a
            // spectrum equal to the blank has a transmittance of exactly 1.
            double reference = (b[0] + b[1] + b[2]) * 0.333333333;
            if (d != nullptr) {
                reference -= (d[0] + d[1] + d[2]) * 0.333333333;
                d += 3;
            }
            out[static_cast<std::size_t>(k)] = columnRatio(spectrum[static_cast<std::size_t>(k)][slotMean], reference);
        }
    }
    std::fill(out.begin() + n, out.end(), RatioColumn{});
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
