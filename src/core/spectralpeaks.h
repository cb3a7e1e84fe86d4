// Peaks of a spectrum: the narrow source's peak wavelength, centroid and
// full width at half maximum on the 1 nm grid, and the table of the shown
// curve's peaks with their centres finer than a column.
#pragma once

#include "core/colorimetry.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <span>
#include <vector>

namespace varno {

// The top of a peak whose highest column is m (values v(0) .. v(columns - 1)):
// a flat top (a clipped line) is centred on its run of equal columns, up to
// 16 either side; a pointed one by the parabola through its three top
// columns, at most half a column off. A level stretch that does not fall
// off on both sides is no top. The graph's peak marks and the peak table
// share this rule.
struct PeakTop {
    bool top = true;
    double centre = 0.0;  // in columns
    int column = 0;       // the column the mark stands on
};

template <typename Value>
PeakTop peakTopOf(const Value& v, int m, int columns)
{
    PeakTop place{true, static_cast<double>(m), m};
    constexpr int widestTop = 16;
    int runEnd = m;
    while (runEnd + 1 < columns && runEnd - m < widestTop && v(runEnd + 1) == v(m))
        ++runEnd;
    int runStart = m;
    while (runStart > 0 && m - runStart < widestTop && v(runStart - 1) == v(m))
        --runStart;
    if (runEnd > runStart) {
        const bool top = runStart > 0 && runEnd + 1 < columns && v(runStart - 1) < v(m) && v(runEnd + 1) < v(m);
        if (!top)
            return {false, static_cast<double>(m), m};
        place.centre = 0.5 * (runStart + runEnd);
        place.column = static_cast<int>(std::nearbyint(place.centre));
    } else if (m > 0 && m + 1 < columns) {
        const double a = v(m - 1), b = v(m), c = v(m + 1);
        const double bend = a - 2.0 * b + c;
        if (bend < 0.0)
            place.centre = m + std::clamp(0.5 * (a - c) / bend, -0.5, 0.5);
    }
    return place;
}

// A narrow source on the grid (a LED, a laser, a lamp's line).
struct NarrowSource {
    bool found = false;  // false: no positive value
    double peakNm = 0.0;      // the highest point, by the parabola through it and its neighbours
    double centroidNm = 0.0;  // Σ λ·S / Σ S over the positive values
    std::optional<double> fwhmNm;  // the highest peak's width where it falls to half; none where it does not
};
NarrowSource narrowSourceOf(const GridSpectrum& s);

struct PeakRow {
    double centreNm = 0.0;
    std::optional<double> fwhmNm;  // none where the peak does not fall to half its height before a valley
    double area = 0.0;    // ∫ value dλ from valley to valley, value·nm
    double height = 0.0;  // value at the top column
};

// The peaks of a curve (values at the wavelengths nm, ascending, one per
// column), in ascending order: maxima standing at least minShare of the
// curve's highest value above the higher of their two valleys. A peak's
// valley on either side is its lowest point before the curve climbs again
// by that much or above the top. A maximum at the first or last column is
// left out: it may go on beyond the curve.
std::vector<PeakRow> peakTableOf(std::span<const double> values, std::span<const double> nm, double minShare = 0.05);

}  // namespace varno
