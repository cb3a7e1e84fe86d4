#include "core/lampmatch.h"

#include "core/lamplines.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace varno {

double ColumnFit::nmAt(double column) const
{
    const double t = (column - centre) / scale;
    return coefficients[0] + t * (coefficients[1] + t * coefficients[2]);
}

double ColumnFit::columnOf(double nm, double lastColumn) const
{
    // The fit rises over the strip, so bisection finds the one column.
    double lo = 0.0, hi = lastColumn;
    if (nm < nmAt(lo))
        return -1.0;
    if (nm > nmAt(hi))
        return lastColumn + 1.0;
    for (int i = 0; i < 60; ++i) {
        const double mid = 0.5 * (lo + hi);
        (nmAt(mid) < nm ? lo : hi) = mid;
    }
    return 0.5 * (lo + hi);
}

double ColumnFit::slopeAt(double column) const
{
    const double t = (column - centre) / scale;
    return (coefficients[1] + 2.0 * t * coefficients[2]) / scale;
}

namespace {

// The largest residual a sharp line may keep: a column, a quarter of the
// line's width, at least half a nanometre.
double residualLimit(double nmPerColumn, double lineWidthNm)
{
    return std::max({0.5, std::abs(nmPerColumn), 0.25 * lineWidthNm});
}
// Of the strongest peaks inside the lamp's range, this many are checked;
// at least two thirds of them, the strongest among them, must lie on a lamp
// line (or on lines the instrument blends).
constexpr std::size_t strongPeaksChecked = 6;
constexpr int maxRefinements = 10;
// Peaks that take part in the search for the scale, strongest first.
constexpr std::size_t searchPeaks = 14;
// Bent scales are searched through three lines at a time only for lists up
// to this long (the lamps' lists are far shorter); beyond, the search would
// take too long and straight scales are tried.
constexpr std::size_t maxAnchorsForBends = 40;
// Lines (or groups) with less than this share of the instrument's line
// width between them show as one peak.
constexpr double blendShare = 0.5;
// A curved scale's nm per column may change across the strip by this much
// of the rough scale's at either end.
constexpr double slopeLowest = 0.5, slopeHighest = 1.6;
// Over the columns of the lamp's lines the mean nm per column is this close
// to the rough scale's (a span off by 10 % plus the bend of a curved scale).
constexpr double spanFreedom = 0.2;

// A listed line as the instrument may show it: a single line, a phosphor's
// group (a range where its peak may lie), or lines too close for the
// instrument to part, which are no line to match but explain a peak.
struct Feature {
    double nm = 0.0;           // the listed wavelength, the blend's middle
    double low = 0.0, high = 0.0;  // where its peak may lie
    bool blend = false;
    double spread() const { return std::max(nm - low, high - nm); }
    double distance(double at) const { return at < low ? low - at : at > high ? at - high : 0.0; }
};

std::vector<Feature> featuresOf(const std::vector<double>& lines, double lineWidthNm)
{
    std::vector<Feature> out;
    for (double nm : lines) {
        const LinePeakRange r = linePeakRange(nm);
        Feature f{nm, std::min(r.low, nm), std::max(r.high, nm), false};
        // A group's light fills its range, so what parts it from the next
        // line is the gap between them.
        if (!out.empty() && f.low - out.back().high < blendShare * lineWidthNm) {
            Feature& b = out.back();
            b.low = std::min(b.low, f.low);
            b.high = std::max(b.high, f.high);
            b.nm = 0.5 * (b.low + b.high);
            b.blend = true;
            continue;
        }
        out.push_back(f);
    }
    return out;
}

struct Scale {
    // nm = a + b·u + c·u² with u = column − centre
    double a = 0.0, b = 0.0, c = 0.0, centre = 0.0;
    double nmAt(double column) const
    {
        const double u = column - centre;
        return a + u * (b + u * c);
    }
    double slopeAt(double column) const { return b + 2.0 * c * (column - centre); }
};

struct Context {
    const std::vector<FoundLine>* peaks;
    std::vector<Feature> features;
    std::vector<double> weight;  // of each peak: the square root of its share of the strongest
    double lineWidthNm = 1.0;
    double nmPerColumn = 1.0;
    double lastColumn = 1.0;
    double measureNm = 0.3;      // how well a sharp line's centre is known
    double searchTolNm() const { return std::max({1.5, 2.0 * nmPerColumn, 0.6 * lineWidthNm}); }
    double assignTolNm() const { return std::max({0.8, 1.0 * nmPerColumn, 0.35 * lineWidthNm}); }
};

// Whether a scale keeps to what a webcam instrument can be, given the rough
// scale the user set.
bool plausible(const Scale& s, const RoughScale& rough, double lastColumn, double firstLine, double lastLine)
{
    const double r = rough.nmPerColumn;
    const double s0 = s.slopeAt(0.0), s1 = s.slopeAt(lastColumn);
    if (!(s0 >= slopeLowest * r && s0 <= slopeHighest * r && s1 >= slopeLowest * r && s1 <= slopeHighest * r))
        return false;
    // Within the rough scale's freedom at its first column or in the
    // strip's middle: a span set 10 % wide moves the middle by half of
    // that, a strongly bent scale moves the first column.
    const double mid = 0.5 * lastColumn;
    if (!(std::abs(s.nmAt(0.0) - rough.nmAtFirstColumn) <= rough.maxShiftNm
          || std::abs(s.nmAt(mid) - (rough.nmAtFirstColumn + r * mid)) <= rough.maxShiftNm))
        return false;
    if (lastLine - firstLine >= 1.0) {
        const double mean = (s.nmAt(lastLine) - s.nmAt(firstLine)) / (lastLine - firstLine);
        if (std::abs(mean / r - 1.0) > spanFreedom)
            return false;
    }
    return true;
}

// The feature whose range lies nearest to nm (features ascend and do not
// overlap), by bisection.
std::size_t nearestFeature(const std::vector<Feature>& features, double nm)
{
    const auto it = std::lower_bound(features.begin(), features.end(), nm,
                                     [](const Feature& f, double v) { return f.high < v; });
    std::size_t k = static_cast<std::size_t>(it - features.begin());
    if (k == features.size())
        return k - 1;
    if (k > 0 && features[k - 1].distance(nm) < features[k].distance(nm))
        --k;
    return k;
}

// How well a scale puts the strong peaks on the lamp's lines: each line
// takes the best of the peaks near it, a peak counting by its strength and
// its closeness.
double score(const Context& ctx, const std::vector<std::size_t>& search, const Scale& s)
{
    const std::vector<FoundLine>& peaks = *ctx.peaks;
    const double tol = ctx.searchTolNm();
    std::array<std::pair<std::size_t, double>, searchPeaks> gains{};
    std::size_t count = 0;
    for (std::size_t p : search) {
        const double nm = s.nmAt(peaks[p].column);
        const std::size_t k = nearestFeature(ctx.features, nm);
        const double d = ctx.features[k].distance(nm);
        if (d < tol)
            gains[count++] = {k, ctx.weight[p] * (1.0 - (d / tol) * (d / tol))};
    }
    double total = 0.0;
    for (std::size_t i = 0; i < count; ++i) {
        bool best = true;
        for (std::size_t j = 0; j < count && best; ++j)
            if (j != i && gains[j].first == gains[i].first
                && (gains[j].second > gains[i].second || (gains[j].second == gains[i].second && j < i)))
                best = false;
        if (best)
            total += gains[i].second;
    }
    return total;
}

struct Assignment {
    std::size_t peak;
    std::size_t feature;
    friend bool operator==(const Assignment& a, const Assignment& b)
    {
        return a.peak == b.peak && a.feature == b.feature;
    }
};

// The wavelengths a peak covers down to half its height on a scale.
struct Span {
    double low, high;
};
Span spanOf(const FoundLine& p, const Scale& s)
{
    const double half = 0.5 * std::max(p.width, 0.0);
    return {s.nmAt(p.column - half), s.nmAt(p.column + half)};
}

// Whether a peak could be either of two listed lines, or both: it covers
// more than one of them, or another lies as near as the line it is closest to.
bool spansTwo(const Context& ctx, const Scale& s, std::size_t p)
{
    const FoundLine& peak = (*ctx.peaks)[p];
    const Span span = spanOf(peak, s);
    const double nm = s.nmAt(peak.column);
    const double claim = 2.0 * ctx.assignTolNm();
    int covered = 0, near = 0;
    for (const Feature& f : ctx.features) {
        if (f.low <= span.high && f.high >= span.low)
            ++covered;
        if (f.distance(nm) < claim)
            ++near;
    }
    return covered >= 2 || near >= 2;
}

// Each single line or group to its best peak near the scale: strength and
// closeness weighed as in the search. A peak that two features could claim
// is left out, and blends take no peak.
std::vector<Assignment> assign(const Context& ctx, const Scale& s, double tolNm)
{
    const std::vector<FoundLine>& peaks = *ctx.peaks;
    std::vector<char> either(peaks.size());
    for (std::size_t p = 0; p < peaks.size(); ++p)
        either[p] = spansTwo(ctx, s, p) ? 1 : 0;
    std::vector<Assignment> out;
    for (std::size_t k = 0; k < ctx.features.size(); ++k) {
        const Feature& f = ctx.features[k];
        if (f.blend)
            continue;
        double best = 0.0;
        std::size_t bestPeak = peaks.size();
        for (std::size_t p = 0; p < peaks.size(); ++p) {
            const double nm = s.nmAt(peaks[p].column);
            const double d = f.distance(nm);
            if (d >= tolNm)
                continue;
            if (either[p] != 0)
                continue;
            const double g = ctx.weight[p] * (1.0 - (d / tolNm) * (d / tolNm));
            if (g > best) {
                best = g;
                bestPeak = p;
            }
        }
        if (bestPeak < peaks.size())
            out.push_back({bestPeak, k});
    }
    std::sort(out.begin(), out.end(), [&](const Assignment& a, const Assignment& b) { return a.peak < b.peak; });
    out.erase(std::unique(out.begin(), out.end(), [](const Assignment& a, const Assignment& b) { return a.peak == b.peak; }),
              out.end());
    return out;
}

// Weighted least squares of degree 1 or 2 about centre; false when singular.
bool fitScale(const std::vector<double>& x, const std::vector<double>& y, const std::vector<double>& w, int degree,
              double centre, Scale& out)
{
    const int size = degree + 1;
    std::array<std::array<double, 4>, 3> m{};
    for (std::size_t i = 0; i < x.size(); ++i) {
        const double u = x[i] - centre;
        const std::array<double, 3> powers{1.0, u, u * u};
        for (int r = 0; r < size; ++r) {
            for (int c = 0; c < size; ++c)
                m[r][c] += w[i] * powers[r] * powers[c];
            m[r][size] += w[i] * powers[r] * y[i];
        }
    }
    // Gaussian elimination with partial pivoting.
    std::array<double, 3> sol{};
    for (int c = 0; c < size; ++c) {
        int pivot = c;
        for (int r = c + 1; r < size; ++r)
            if (std::abs(m[r][c]) > std::abs(m[pivot][c]))
                pivot = r;
        if (!(std::abs(m[pivot][c]) > 1e-300))
            return false;
        std::swap(m[c], m[pivot]);
        for (int r = c + 1; r < size; ++r) {
            const double f = m[r][c] / m[c][c];
            for (int k = c; k <= size; ++k)
                m[r][k] -= f * m[c][k];
        }
    }
    for (int r = size - 1; r >= 0; --r) {
        double v = m[r][size];
        for (int k = r + 1; k < size; ++k)
            v -= m[r][k] * sol[static_cast<std::size_t>(k)];
        sol[static_cast<std::size_t>(r)] = v / m[r][r];
    }
    if (!std::all_of(sol.begin(), sol.end(), [](double v) { return std::isfinite(v); }))
        return false;
    out = Scale{sol[0], sol[1], degree == 2 ? sol[2] : 0.0, centre};
    return true;
}

double chiSquare(const std::vector<double>& x, const std::vector<double>& y, const std::vector<double>& w,
                 const Scale& s)
{
    double sum = 0.0;
    for (std::size_t i = 0; i < x.size(); ++i)
        sum += w[i] * (y[i] - s.nmAt(x[i])) * (y[i] - s.nmAt(x[i]));
    return sum;
}

// The scale through the assigned lines, each weighed by how well its peak
// tells its wavelength (a group's peak far less than a single line's). A
// bend needs four lines, must explain clearly more than a straight line
// does and must keep to a webcam's plausible curvature.
bool refit(const Context& ctx, const std::vector<Assignment>& assigned, const RoughScale& rough, Scale& scale)
{
    const std::vector<FoundLine>& peaks = *ctx.peaks;
    std::vector<double> x, y, w;
    for (const Assignment& a : assigned) {
        const Feature& f = ctx.features[a.feature];
        x.push_back(peaks[a.peak].column);
        y.push_back(f.nm);
        const double sigma = std::hypot(ctx.measureNm, f.spread());
        w.push_back(1.0 / (sigma * sigma));
    }
    if (x.size() < 2)
        return false;
    const auto [lo, hi] = std::minmax_element(x.begin(), x.end());
    const double centre = 0.5 * (*lo + *hi);
    Scale linear;
    if (!fitScale(x, y, w, 1, centre, linear) || !(linear.b > 0.0))
        return false;
    scale = linear;
    Scale quadratic;
    if (x.size() >= 4 && fitScale(x, y, w, 2, centre, quadratic)
        && plausible(quadratic, rough, ctx.lastColumn, *lo, *hi)) {
        const double gain = chiSquare(x, y, w, linear) - chiSquare(x, y, w, quadratic);
        if (gain > 6.0)
            scale = quadratic;
    }
    return true;
}

}  // namespace

LampMatchResult matchLampLines(const std::vector<FoundLine>& peaks, const std::vector<double>& lineNmIn,
                               const RoughScale& rough)
{
    LampMatchResult result;
    result.peaksFound = static_cast<int>(peaks.size());
    result.fault = LampMatchFault::tooFewLines;

    std::vector<double> lines;
    for (double nm : lineNmIn)
        if (std::isfinite(nm))
            lines.push_back(nm);
    std::sort(lines.begin(), lines.end());
    lines.erase(std::unique(lines.begin(), lines.end()), lines.end());

    const int columns = std::max(rough.columns, 2);
    const double lastColumn = columns - 1.0;
    result.residualLimitNm = residualLimit(rough.nmPerColumn, 0.0);
    if (lines.size() < static_cast<std::size_t>(minMatchedLines) || peaks.size() < 2 || !(rough.nmPerColumn > 0.0)
        || !std::isfinite(rough.nmPerColumn) || !std::isfinite(rough.nmAtFirstColumn))
        return result;

    // The instrument's line width in nm, from the strongest peaks: it sets
    // every tolerance, so that a finer sampling of the same light (more
    // columns per nm) is judged alike.
    std::vector<std::size_t> byStrength(peaks.size());
    std::iota(byStrength.begin(), byStrength.end(), 0);
    std::stable_sort(byStrength.begin(), byStrength.end(),
                     [&](std::size_t a, std::size_t b) { return peaks[a].prominence > peaks[b].prominence; });
    std::vector<double> widths;
    for (std::size_t k = 0; k < byStrength.size() && k < 8; ++k)
        widths.push_back(peaks[byStrength[k]].width);
    std::nth_element(widths.begin(), widths.begin() + static_cast<std::ptrdiff_t>(widths.size() / 2), widths.end());
    const double lineWidthColumns = std::max(1.0, std::min(widths[widths.size() / 2], 0.05 * columns));

    Context ctx;
    ctx.peaks = &peaks;
    ctx.nmPerColumn = rough.nmPerColumn;
    ctx.lineWidthNm = lineWidthColumns * rough.nmPerColumn;
    ctx.lastColumn = lastColumn;
    ctx.features = featuresOf(lines, ctx.lineWidthNm);
    ctx.measureNm = std::max({0.1, 0.1 * ctx.lineWidthNm, 0.15 * rough.nmPerColumn});
    const double strongest = peaks[byStrength.front()].prominence;
    for (const FoundLine& p : peaks)
        ctx.weight.push_back(strongest > 0.0 ? std::sqrt(std::max(p.prominence, 0.0) / strongest) : 1.0);

    // The search: every three of the strongest peaks against every three
    // listed lines (single lines and groups), each giving the parabola
    // through them; two of each give straight lines. The best by score.
    std::vector<std::size_t> search(byStrength.begin(),
                                    byStrength.begin() + static_cast<std::ptrdiff_t>(std::min(searchPeaks, peaks.size())));
    std::sort(search.begin(), search.end(), [&](std::size_t a, std::size_t b) { return peaks[a].column < peaks[b].column; });
    std::vector<std::size_t> anchors;  // features a hypothesis may go through
    for (std::size_t k = 0; k < ctx.features.size(); ++k)
        if (!ctx.features[k].blend)
            anchors.push_back(k);
    const double r = rough.nmPerColumn;
    double bestScore = 0.0;
    Scale best;
    bool found = false;
    const auto consider = [&](const Scale& s, double firstColumn, double lastLineColumn) {
        if (!plausible(s, rough, lastColumn, firstColumn, lastLineColumn))
            return;
        const double sc = score(ctx, search, s);
        if (sc > bestScore + 1e-9) {
            bestScore = sc;
            best = s;
            found = true;
        }
    };
    for (std::size_t i = 0; i < search.size(); ++i) {
        const double xi = peaks[search[i]].column;
        for (std::size_t j = i + 1; j < search.size(); ++j) {
            const double xj = peaks[search[j]].column;
            if (xj - xi < 1.0)
                continue;
            for (std::size_t ai = 0; ai < anchors.size(); ++ai) {
                const double yi = ctx.features[anchors[ai]].nm;
                for (std::size_t bi = ai + 1; bi < anchors.size(); ++bi) {
                    const double yj = ctx.features[anchors[bi]].nm;
                    const double sij = (yj - yi) / (xj - xi);
                    if (sij < slopeLowest * r)
                        continue;
                    if (sij > slopeHighest * r)
                        break;
                    consider(Scale{yi, sij, 0.0, xi}, xi, xj);
                    if (anchors.size() > maxAnchorsForBends)
                        continue;  // a long typed list: straight scales only
                    for (std::size_t k = j + 1; k < search.size(); ++k) {
                        const double xk = peaks[search[k]].column;
                        if (xk - xj < 1.0)
                            continue;
                        for (std::size_t ci = bi + 1; ci < anchors.size(); ++ci) {
                            const double yk = ctx.features[anchors[ci]].nm;
                            const double sjk = (yk - yj) / (xk - xj);
                            if (sjk < slopeLowest * r)
                                continue;
                            if (sjk > slopeHighest * r)
                                break;
                            // The parabola through the three points, about xj.
                            const double c = (sjk - sij) / (xk - xi);
                            const double b = sij + c * (xj - xi);
                            consider(Scale{yj, b, c, xj}, xi, xk);
                        }
                    }
                }
            }
        }
    }
    if (!found)
        return result;

    Scale scale = best;
    std::vector<Assignment> assigned;
    const double tol = ctx.assignTolNm();
    for (int round = 0; round < maxRefinements; ++round) {
        std::vector<Assignment> next = assign(ctx, scale, tol);
        if (next.size() < 2 || (round > 0 && next == assigned))
            break;
        assigned = std::move(next);
        if (!refit(ctx, assigned, rough, scale))
            break;
    }
    // The last assignment is as generous as the search: a line that
    // strays from the fit is judged by its residual, not left out.
    assigned = assign(ctx, scale, ctx.searchTolNm());

    // The fit as the rest of the program knows it.
    ColumnFit fit;
    fit.degree = scale.c != 0.0 ? 2 : 1;
    fit.centre = scale.centre;
    fit.scale = 1.0;
    fit.coefficients = {scale.a, scale.b, scale.c};
    result.fit = fit;
    const double sharpLimit = residualLimit(scale.slopeAt(0.5 * lastColumn), ctx.lineWidthNm);
    result.residualLimitNm = sharpLimit;
    bool residualsFit = true;
    double worstExcess = -INFINITY;
    for (const Assignment& a : assigned) {
        const Feature& f = ctx.features[a.feature];
        const double column = peaks[a.peak].column;
        const double residual = f.nm - fit.nmAt(column);
        result.lines.push_back({column, f.nm, residual});
        // A group's peak may lie anywhere in its range. The result reports
        // the line furthest beyond (or least within) its own limit.
        const double limit = sharpLimit + f.spread();
        if (std::abs(residual) > limit)
            residualsFit = false;
        if (std::abs(residual) - limit > worstExcess) {
            worstExcess = std::abs(residual) - limit;
            result.largestResidualNm = std::abs(residual);
            result.residualLimitNm = limit;
        }
    }
    if (residualsFit) {  // all within: the largest residual, beside its line's limit
        result.largestResidualNm = 0.0;
        for (const Assignment& a : assigned) {
            const double r = std::abs(ctx.features[a.feature].nm - fit.nmAt(peaks[a.peak].column));
            if (r >= result.largestResidualNm) {
                result.largestResidualNm = r;
                result.residualLimitNm = sharpLimit + ctx.features[a.feature].spread();
            }
        }
    }

    // A lamp that is really there shows most of its lines: at least two
    // thirds of the single lines and groups the scale puts on the strip.
    // A line inside a peak that covers two cannot be told apart there.
    std::vector<Span> hidden;
    for (std::size_t p = 0; p < peaks.size(); ++p)
        if (spansTwo(ctx, scale, p))
            hidden.push_back(spanOf(peaks[p], scale));
    for (const Feature& f : ctx.features) {
        const double column = fit.columnOf(f.nm, lastColumn);
        const bool inBlend = std::any_of(hidden.begin(), hidden.end(),
                                         [&](const Span& h) { return f.low <= h.high && f.high >= h.low; });
        if (!f.blend && !inBlend && column > 0.0 && column < lastColumn)
            ++result.linesExpected;
    }
    if (assigned.size() < static_cast<std::size_t>(minMatchedLines)
        || 3 * assigned.size() < 2 * static_cast<std::size_t>(result.linesExpected))
        return result;
    // A phosphor group's peak may lie anywhere in a range of some
    // nanometres, so a group checks a fit only loosely: three lines check a
    // straight fit by one line only, and with a group among them (or groups
    // beside a single sharp line) a scale bent by a few nm goes unseen. On a
    // coarse instrument, whose strongest peak blends 542.4 and 546.07, such a
    // fit came out 2 nm wrong mid-strip with residuals under a nanometre.
    const auto single = std::count_if(assigned.begin(), assigned.end(), [&](const Assignment& a) {
        return ctx.features[a.feature].spread() == 0.0;
    });
    const bool restsOnGroups = single < 2
                               || (assigned.size() <= static_cast<std::size_t>(minMatchedLines)
                                   && static_cast<std::size_t>(single) < assigned.size());
    if (restsOnGroups) {
        // More lines would help; the message asks for one more at least.
        result.linesNeeded = std::max(minMatchedLines, static_cast<int>(assigned.size())) + 1;
        return result;
    }

    // The strongest peaks of the real lamp are its lines: the strongest of
    // all, and two thirds of the few next to it, lie on a listed line or on
    // lines the instrument blends.
    std::vector<std::size_t> strong;
    const double lowNm = lines.front(), highNm = lines.back();
    const double near = 2.0 * tol;
    for (std::size_t p : byStrength) {
        const double nm = fit.nmAt(peaks[p].column);
        if (nm >= lowNm - near && nm <= highNm + near && strong.size() < strongPeaksChecked)
            strong.push_back(p);
    }
    const auto onLine = [&](std::size_t p) {
        const double nm = fit.nmAt(peaks[p].column);
        return std::any_of(ctx.features.begin(), ctx.features.end(),
                           [&](const Feature& f) { return f.distance(nm) <= near; });
    };
    const auto onLines = std::count_if(strong.begin(), strong.end(), onLine);
    if (!strong.empty() && (!onLine(strong.front()) || 3 * static_cast<std::size_t>(onLines) < 2 * strong.size())) {
        result.fault = LampMatchFault::strongPeaksUnmatched;
        return result;
    }
    result.fault = residualsFit ? LampMatchFault::none : LampMatchFault::residualsTooLarge;
    return result;
}

}  // namespace varno
