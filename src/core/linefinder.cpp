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

// Lines at least this wide at half height, in columns, are centred by their
// half-height crossings.
constexpr double wideLine = 4.0;
// Such lines are centred, and maxima on their tops taken in, over their
// part above this share of their prominence below the top.
constexpr double upperShare = 0.3;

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

    // Strongest first: a maximum on the upper part of a stronger line (a
    // ragged flat top, a clipped top with two equal columns) is part of
    // that line, not a line of its own.
    std::vector<const Candidate*> order;
    for (const Candidate& c : candidates)
        if (c.prominence >= threshold)
            order.push_back(&c);
    std::stable_sort(order.begin(), order.end(),
                     [](const Candidate* a, const Candidate* b) { return a->prominence > b->prominence; });
    struct Extent {
        double left, right;
    };
    std::vector<Extent> taken;
    for (const Candidate* cp : order) {
        const Candidate& c = *cp;
        const std::size_t i = c.first;
        const bool inside = std::any_of(taken.begin(), taken.end(), [&](const Extent& e) {
            return static_cast<double>(c.last) >= e.left && static_cast<double>(i) <= e.right;
        });
        if (inside)
            continue;
        const double top = w[i];
        const double left = w[i - 1], right = w[c.last + 1];
        const double half = top - 0.5 * c.prominence;
        const double leftHalf = crossing(w, i, c.valleys.left, half);
        const double rightHalf = crossing(w, c.last, c.valleys.right, half);
        // The line's upper part, above a weaker neighbour's shoulder that
        // may reach past half its height.
        const double upper = top - upperShare * c.prominence;
        const double leftUpper = crossing(w, i, c.valleys.left, upper);
        const double rightUpper = crossing(w, c.last, c.valleys.right, upper);
        taken.push_back({leftUpper, rightUpper});
        double centre;
        // A flat top, or a line wider than a few columns (a wide slit's
        // image, whose top is rarely smooth), is centred half-way between
        // the crossings of its upper part; so are two top columns within a
        // twentieth of the line's height of each other, where the line sits
        // between them.
        const bool flat = c.last > c.first || std::max(left, right) >= top - 0.05 * c.prominence
                          || rightHalf - leftHalf >= wideLine;
        if (flat) {
            centre = 0.5 * (leftUpper + rightUpper);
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
            // Within the top's own columns and half a column beyond, as any
            // peak's centre must be; rounding cannot carry it further.
            centre = std::clamp(centre, static_cast<double>(i) - 0.5, static_cast<double>(c.last) + 0.5);
        }
        if (!std::isfinite(centre))
            continue;
        found.push_back({centre, top, c.prominence, rightHalf - leftHalf});
    }

    // All lines of one instrument are images of the same slit, so share a
    // width; a maximum far narrower than the typical line is a hot pixel or
    // a noise spike.
    if (found.size() >= 3) {
        std::vector<double> widths;
        for (const FoundLine& f : found)
            widths.push_back(f.width);
        const auto mid = widths.begin() + static_cast<std::ptrdiff_t>(widths.size() / 2);
        std::nth_element(widths.begin(), mid, widths.end());
        const double narrowest = settings.minShareOfTypicalWidth * *mid;
        found.erase(std::remove_if(found.begin(), found.end(),
                                   [narrowest](const FoundLine& f) { return f.width < narrowest; }),
                    found.end());
    }
    std::sort(found.begin(), found.end(), [](const FoundLine& a, const FoundLine& b) { return a.column < b.column; });
    return found;
}

}  // namespace varno
