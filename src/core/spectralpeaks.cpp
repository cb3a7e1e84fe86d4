#include "core/spectralpeaks.h"

#include <cmath>
#include <cstddef>

namespace varno {

namespace {

// Where a falling straight piece from (x0, y0) to (x1, y1) crosses level.
double crossing(double x0, double y0, double x1, double y1, double level)
{
    return y0 == y1 ? x0 : x0 + (level - y0) / (y1 - y0) * (x1 - x0);
}

}  // namespace

NarrowSource narrowSourceOf(const GridSpectrum& s)
{
    NarrowSource r;
    std::size_t m = 0;
    double sum = 0.0, moment = 0.0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] > s[m])
            m = i;
        if (s[i] > 0.0) {
            sum += s[i];
            moment += s[i] * (gridFirstNm + static_cast<double>(i));
        }
    }
    if (!(s[m] > 0.0))
        return r;
    r.found = true;
    r.centroidNm = moment / sum;
    const int columns = static_cast<int>(s.size());
    const PeakTop top = peakTopOf([&](int i) { return s[static_cast<std::size_t>(i)]; }, static_cast<int>(m), columns);
    r.peakNm = gridFirstNm + top.centre;
    const double half = 0.5 * s[m];
    std::size_t lo = m, hi = m;
    while (lo > 0 && s[lo - 1] > half)
        --lo;
    while (hi + 1 < s.size() && s[hi + 1] > half)
        ++hi;
    if (lo > 0 && hi + 1 < s.size()) {
        const double left = crossing(static_cast<double>(lo), s[lo], static_cast<double>(lo - 1), s[lo - 1], half);
        const double right = crossing(static_cast<double>(hi), s[hi], static_cast<double>(hi + 1), s[hi + 1], half);
        r.fwhmNm = right - left;
    }
    return r;
}

std::vector<PeakRow> peakTableOf(std::span<const double> values, std::span<const double> nm, double minShare)
{
    std::vector<PeakRow> rows;
    const int n = static_cast<int>(std::min(values.size(), nm.size()));
    if (n < 3)
        return rows;
    const auto v = [&](int i) { return values[static_cast<std::size_t>(i)]; };
    double highest = v(0);
    for (int i = 1; i < n; ++i)
        highest = std::max(highest, v(i));
    if (!(highest > 0.0) || !std::isfinite(highest))
        return rows;
    const double minProminence = minShare * highest;
    const auto nmAt = [&](double column) {
        const int i = std::clamp(static_cast<int>(std::floor(column)), 0, n - 2);
        const double t = column - i;
        return nm[static_cast<std::size_t>(i)] + t * (nm[static_cast<std::size_t>(i) + 1] - nm[static_cast<std::size_t>(i)]);
    };

    for (int i = 1; i + 1 < n; ++i) {
        // A top: higher than the column before it and not lower than the
        // one after; a level top is taken at its first column.
        if (!(v(i) > v(i - 1) && v(i) >= v(i + 1)))
            continue;
        int end = i;
        while (end + 1 < n && v(end + 1) == v(i))
            ++end;
        if (end + 1 >= n || !(v(end + 1) < v(i)))
            continue;
        // Valleys: on either side the lowest point before the curve climbs
        // again by a peak's worth (minProminence) or above this top, so
        // that noise on a flank does not cut the peak short and a
        // neighbouring peak is not taken in. Both sides are walked step by
        // step together: a ripple on a flank is given up as soon as its
        // uphill side ends, before the downhill side is walked to its foot.
        struct Walk {
            int at, low, step;
            bool done;
        };
        Walk sides[2] = {{i, i, -1, false}, {end, end, 1, false}};
        bool tooLow = false;
        while (!tooLow && !(sides[0].done && sides[1].done)) {
            for (Walk& w : sides) {
                if (w.done)
                    continue;
                const int k = w.at + w.step;
                if (k < 0 || k >= n || v(k) > v(i) || v(k) > v(w.low) + minProminence) {
                    w.done = true;
                    tooLow = v(i) - v(w.low) < minProminence;
                    if (tooLow)
                        break;
                    continue;
                }
                w.at = k;
                if (v(k) < v(w.low))
                    w.low = k;
            }
        }
        if (tooLow)
            continue;
        const int left = sides[0].low, right = sides[1].low;
        // The graph's rule for the top; a level top wider than the graph
        // looks (a long clipped stretch) is centred on its run all the same.
        const double centre = end > i ? 0.5 * (i + end) : peakTopOf(v, i, n).centre;
        PeakRow row;
        row.height = v(i);
        row.centreNm = nmAt(centre);
        const double half = 0.5 * v(i);
        int lo = i, hi = end;
        while (lo > left && v(lo - 1) > half)
            --lo;
        while (hi < right && v(hi + 1) > half)
            ++hi;
        // Both sides fall to half the height before their valleys.
        if (lo > left && hi < right) {
            const auto at = [&](int k) { return nm[static_cast<std::size_t>(k)]; };
            row.fwhmNm = crossing(at(hi), v(hi), at(hi + 1), v(hi + 1), half) - crossing(at(lo), v(lo), at(lo - 1), v(lo - 1), half);
        }
        for (int k = left; k < right; ++k)
            row.area += 0.5 * (v(k) + v(k + 1)) * (nm[static_cast<std::size_t>(k) + 1] - nm[static_cast<std::size_t>(k)]);
        rows.push_back(row);
        i = end;
    }
    return rows;
}

}  // namespace varno
