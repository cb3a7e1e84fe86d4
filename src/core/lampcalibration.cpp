/*
 * Turns a lamp spectrum into a wavelength calibration. currentRoughScale reads the shared state to
 * give a starting scale; calibrateFromLamp works from its arguments, passing found lines through
 * matching, pairs and table rows to a curve. Each refusal returns early with a reason in text and
 * may leave earlier results filled in, so callers must test accepted first.
 */
#include "core/lampcalibration.h"

#include "core/sharedstate.h"
#include "core/wavelength.h"

#include <algorithm>
#include <cmath>

namespace varno {

RoughScale currentRoughScale(bool useCurve)
{
    // At least 1, because it is the divisor below and a one-column strip would give 0.
    const int last = std::max(stripWidth - 1, 1);
    bool curve = useCurve;
    // The negated comparison also rejects NaN ends, which a plain "less or equal" test would let
    // through.
    if (curve && !(ColumnToNm(last, true) > ColumnToNm(0, true)))
        curve = false;  // a curve never generated, or one that falls, says nothing
    RoughScale s;
    s.nmAtFirstColumn = ColumnToNm(0, curve);
    s.nmPerColumn = (ColumnToNm(last, curve) - s.nmAtFirstColumn) / last;
    s.columns = stripWidth;
    return s;
}

LampCalibration calibrateFromLamp(std::span<const double> wave, const std::vector<double>& lineNm,
                                  const RoughScale& scale, int width, int low, int high)
{
    LampCalibration c;
    c.match = matchLampLines(findLines(wave), lineNm, scale);
    c.pairs = lampCalibrationPairs(c.match, width, calibrationTableRows - 1);
    if (c.match.fault != LampMatchFault::none) {
        c.text = lampMatchText(c.match);
        return c;
    }
    if (c.pairs.empty()) {
        c.text = QStringLiteral("The lines fit, but not into wavelengths the pair table can hold.");
        return c;
    }
    // The curve is generated from these text cells, so it sees wavelengths rounded to 0.001 nm:
    // 546.0744 becomes 546.074.
    for (const LampPair& p : c.pairs)
        c.rows.push_back({QString::number(p.pixel), QString::asprintf("%.3f", p.nm)});

    CalibrationInput in;
    in.rows = c.rows;
    in.lowNm = low;
    in.highNm = high;
    in.stripWidth = width;
    in.smooth = false;
    c.curve = generateCalibrationCurve(in);
    if (c.curve.fault != CalibrationFault::none) {
        c.text = QStringLiteral("The lines fit, but not into wavelengths the pair table can hold.");
        return c;
    }
    // Generate starts the curve at lowNm and ends it at highNm, the rough
    // range the match has just corrected; the fit knows the true ends.
    c.curve.curve[0] = c.match.fit.nmAt(0.0);
    // Covers the column after the strip and two more, as far as the curve reaches: width 1280 sets
    // 1280 to 1282.
    for (int i = width; i <= width + 2 && i < static_cast<int>(c.curve.curve.size()); ++i)
        c.curve.curve[static_cast<std::size_t>(i)] = c.match.fit.nmAt(i);
    // Rounds to the nearest whole nanometre, where a bare cast would turn 399.8 into 399.
    c.lowNm = static_cast<int>(std::nearbyint(c.match.fit.nmAt(0.0)));
    c.highNm = static_cast<int>(std::nearbyint(c.match.fit.nmAt(width)));
    c.accepted = true;
    c.text = lampMatchText(c.match);
    return c;
}

}  // namespace varno
