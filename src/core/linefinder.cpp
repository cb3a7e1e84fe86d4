#include "core/linefinder.h"

#include <algorithm>
#include <cmath>

namespace varno {

std::vector<double> lampSearchWave(const xdata& data, int width)
{
    const int n = std::clamp(width, 0, static_cast<int>(data.size()));
    std::vector<double> wave(static_cast<std::size_t>(n));
    const bool filtered = std::any_of(data.begin(), data.begin() + n,
                                      [](const TSpectrumColumn& c) { return c[slotFiltered] != 0.0; });
    const int slot = filtered ? slotFiltered : slotMean;
    for (int i = 0; i < n; ++i)
        wave[static_cast<std::size_t>(i)] = data[static_cast<std::size_t>(i)][static_cast<std::size_t>(slot)];
    return wave;
}

namespace {

// The noise of a wave, from the spread of its column-to-column steps, which
// lines barely disturb.
double waveNoise(std::span<const double> wave)
{
    if (wave.size() < 3)
        return 0.0;
    std::vector<double> steps(wave.size() - 1);
    for (std::size_t i = 0; i + 1 < wave.size(); ++i)
        steps[i] = std::abs(wave[i + 1] - wave[i]);
    const auto mid = steps.begin() + static_cast<std::ptrdiff_t>(steps.size() / 2);
    std::nth_element(steps.begin(), mid, steps.end());
    // The median absolute step of Gaussian noise is 0.954 of its spread
    // (1.4826 × 0.6745 × √2); the spread of one column is that over √2.
    return 1.4826 * *mid / std::sqrt(2.0);
}

struct Valleys {
    std::size_t left, right;  // columns of the lowest values before higher ground
};

// Walks out from the top on each side until the wave rises above the top or
// the search ends, and keeps the lowest column met.
Valleys valleysOf(std::span<const double> w, std::size_t first, std::size_t last, int search)
{
    const double top = w[first];
    Valleys v{first, last};
    const std::size_t reach = static_cast<std::size_t>(std::max(search, 1));
    for (std::size_t k = first, steps = 0; k > 0 && steps < reach; ++steps) {
        --k;
        if (w[k] > top)
            break;
        if (w[k] < w[v.left])
            v.left = k;
    }
    for (std::size_t k = last, steps = 0; k + 1 < w.size() && steps < reach; ++steps) {
        ++k;
        if (w[k] > top)
            break;
        if (w[k] < w[v.right])
            v.right = k;
    }
    return v;
}

// Where the wave crosses level between the top and a valley, interpolated
// between the two columns on either side of the crossing.
double crossing(std::span<const double> w, std::size_t top, std::size_t valley, double level)
{
    const int step = valley < top ? -1 : 1;
    std::size_t k = top;
    while (k != valley) {
        const std::size_t next = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(k) + step);
        if (w[next] <= level) {
            const double t = (w[k] - level) / (w[k] - w[next]);
            return static_cast<double>(k) + step * t;
        }
        k = next;
    }
    return static_cast<double>(valley);
}

}  // namespace

std::vector<FoundLine> findLines(std::span<const double> w, const LineFinderSettings& settings)
{
    std::vector<FoundLine> found;
    const std::size_t n = w.size();
    if (n < 3)
        return found;
    // Counts of 8-bit pixels, however filtered, stay far inside this; beyond
    // it differences of values lose their meaning.
    constexpr double largestValue = 1.0e9;
    for (double v : w)
        if (!(std::abs(v) <= largestValue))
            return found;

    struct Candidate {
        std::size_t first, last;  // the top columns (more than one on a flat top)
        Valleys valleys;
        double prominence;
    };
    std::vector<Candidate> candidates;
    for (std::size_t i = 1; i + 1 < n;) {
        std::size_t last = i;
        while (last + 1 < n && w[last + 1] == w[i])
            ++last;
        const bool maximum = w[i - 1] < w[i] && last + 1 < n && w[last + 1] < w[i];
        if (maximum) {
            const Valleys v = valleysOf(w, i, last, settings.valleySearch);
            candidates.push_back({i, last, v, w[i] - std::max(w[v.left], w[v.right])});
        }
        i = last + 1;
    }
    if (candidates.empty())
        return found;

    double strongest = 0.0;
    for (const Candidate& c : candidates)
        strongest = std::max(strongest, c.prominence);
    const double threshold = std::max({settings.minSignalToNoise * waveNoise(w),
                                       settings.minShareOfStrongest * strongest, settings.minProminence});

    for (const Candidate& c : candidates) {
        if (c.prominence < threshold)
            continue;
        const std::size_t i = c.first;
        const double top = w[i];
        const double left = w[i - 1], right = w[c.last + 1];
        const double half = top - 0.5 * c.prominence;
        const double leftHalf = crossing(w, i, c.valleys.left, half);
        const double rightHalf = crossing(w, c.last, c.valleys.right, half);
        double centre;
        // Two top columns within a twentieth of the line's height of each
        // other: the top is flat or the line sits between them, and the
        // half-height crossings tell its centre better than a parabola.
        const bool flat = c.last > c.first || std::max(left, right) >= top - 0.05 * c.prominence;
        if (flat) {
            centre = 0.5 * (leftHalf + rightHalf);
        } else {
            // A line's profile is close to a Gaussian, whose logarithm is a
            // parabola: through the logarithms of the three top columns above
            // the lower valley the centre comes out without the parabola's
            // pull towards the top column. Where a column is not above the
            // valley the plain parabola serves.
            const double base = std::min(w[c.valleys.left], w[c.valleys.right]);
            double l = left - base, t = top - base, r = right - base;
            if (l > 0.0 && r > 0.0) {
                l = std::log(l);
                t = std::log(t);
                r = std::log(r);
            } else {
                l = left;
                t = top;
                r = right;
            }
            centre = static_cast<double>(i) + 0.5 * (l - r) / (l - 2.0 * t + r);
        }
        if (!std::isfinite(centre))
            continue;
        // Within the top's own columns and half a column beyond, as any
        // peak's centre must be; rounding cannot carry it further.
        centre = std::clamp(centre, static_cast<double>(i) - 0.5, static_cast<double>(c.last) + 0.5);
        found.push_back({centre, top, c.prominence, rightHalf - leftHalf});
    }
    return found;
}

}  // namespace varno
