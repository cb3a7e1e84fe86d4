#include "core/lampmatch.h"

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

// How near a peak's fitted wavelength must come to a lamp line, in nm, for
// the rough first fits and for the refined ones. Both grow with the
// dispersion so that a coarse instrument is not held to a fine one's limits.
double searchTolerance(double nmPerColumn) { return std::max(1.5, 3.0 * std::abs(nmPerColumn)); }
double assignTolerance(double nmPerColumn) { return std::max(0.6, 1.5 * std::abs(nmPerColumn)); }
// The largest residual a calibration may keep: one column, at least half a
// nanometre.
double residualLimit(double nmPerColumn) { return std::max(0.5, std::abs(nmPerColumn)); }
// Of the strongest peaks inside the lamp's range, this many are checked;
// at least half of them must lie on or right beside a lamp line.
constexpr std::size_t strongPeaksChecked = 6;
constexpr int maxRefinements = 10;

// The lamp line nearest to nm and the distance to the next nearest.
struct Nearest {
    std::size_t index = 0;
    double distance = 0.0;
    double runnerUp = 0.0;
};

Nearest nearestLine(const std::vector<double>& lines, double nm)
{
    const auto it = std::lower_bound(lines.begin(), lines.end(), nm);
    const std::size_t hi = static_cast<std::size_t>(it - lines.begin());
    Nearest best{0, INFINITY, INFINITY};
    for (std::size_t k = hi >= 2 ? hi - 2 : 0; k < std::min(hi + 2, lines.size()); ++k) {
        const double d = std::abs(lines[k] - nm);
        if (d < best.distance) {
            best.runnerUp = best.distance;
            best = {k, d, best.runnerUp};
        } else if (d < best.runnerUp) {
            best.runnerUp = d;
        }
    }
    return best;
}

struct Assignment {
    std::size_t peak;
    std::size_t line;
    double distance;
    friend bool operator==(const Assignment& a, const Assignment& b) { return a.peak == b.peak && a.line == b.line; }
};

// Each peak to the one lamp line near its fitted wavelength; a peak with a
// second line within twice the tolerance could be either, or a blend of
// both, and is left out. Each line keeps its nearest peak only.
std::vector<Assignment> assign(const std::vector<FoundLine>& peaks, const std::vector<double>& lines,
                               const ColumnFit& fit)
{
    std::vector<Assignment> byLine(lines.size(), {0, 0, INFINITY});
    for (std::size_t p = 0; p < peaks.size(); ++p) {
        const double tol = assignTolerance(fit.slopeAt(peaks[p].column));
        const Nearest n = nearestLine(lines, fit.nmAt(peaks[p].column));
        if (n.distance <= tol && n.runnerUp > 2.0 * tol && n.distance < byLine[n.index].distance)
            byLine[n.index] = {p, n.index, n.distance};
    }
    std::vector<Assignment> out;
    for (const Assignment& a : byLine)
        if (std::isfinite(a.distance))
            out.push_back(a);
    std::sort(out.begin(), out.end(), [](const Assignment& a, const Assignment& b) { return a.peak < b.peak; });
    return out;
}

// Solves the normal equations of a least-squares polynomial by Gaussian
// elimination with partial pivoting; false when they are singular.
bool solve(std::array<std::array<double, 4>, 3>& m, int size, std::array<double, 3>& x)
{
    for (int c = 0; c < size; ++c) {
        int pivot = c;
        for (int r = c + 1; r < size; ++r)
            if (std::abs(m[r][c]) > std::abs(m[pivot][c]))
                pivot = r;
        if (std::abs(m[pivot][c]) < 1e-12)
            return false;
        std::swap(m[c], m[pivot]);
        for (int r = c + 1; r < size; ++r) {
            const double f = m[r][c] / m[c][c];
            for (int k = c; k <= size; ++k)
                m[r][k] -= f * m[c][k];
        }
    }
    for (int r = size - 1; r >= 0; --r) {
        double s = m[r][size];
        for (int k = r + 1; k < size; ++k)
            s -= m[r][k] * x[k];
        x[r] = s / m[r][r];
    }
    return true;
}

bool fitPolynomial(const std::vector<double>& columns, const std::vector<double>& nm, int degree, ColumnFit& fit)
{
    const std::size_t n = columns.size();
    if (n < static_cast<std::size_t>(degree) + 1)
        return false;
    const auto [lo, hi] = std::minmax_element(columns.begin(), columns.end());
    ColumnFit f;
    f.degree = degree;
    f.centre = 0.5 * (*lo + *hi);
    f.scale = std::max(0.5 * (*hi - *lo), 1.0);
    const int size = degree + 1;
    std::array<std::array<double, 4>, 3> m{};
    for (std::size_t i = 0; i < n; ++i) {
        const double t = (columns[i] - f.centre) / f.scale;
        const std::array<double, 3> powers{1.0, t, t * t};
        for (int r = 0; r < size; ++r) {
            for (int c = 0; c < size; ++c)
                m[r][c] += powers[r] * powers[c];
            m[r][size] += powers[r] * nm[i];
        }
    }
    if (!solve(m, size, f.coefficients))
        return false;
    fit = f;
    return true;
}

double squaredResiduals(const std::vector<double>& x, const std::vector<double>& y, const ColumnFit& fit)
{
    double sum = 0.0;
    for (std::size_t i = 0; i < x.size(); ++i)
        sum += (y[i] - fit.nmAt(x[i])) * (y[i] - fit.nmAt(x[i]));
    return sum;
}

// Least squares on the assigned lines. A quadratic needs five lines, must
// keep the wavelengths rising over the whole strip, and must explain clearly
// more than a straight line does: the centres of the lines are good to about
// a twentieth of a column, and a bend fitted into that scatter would grow
// fast beyond the outermost lines.
ColumnFit refit(const std::vector<FoundLine>& peaks, const std::vector<double>& lines,
                const std::vector<Assignment>& assigned, int columns, const ColumnFit& previous)
{
    std::vector<double> x, y;
    for (const Assignment& a : assigned) {
        x.push_back(peaks[a.peak].column);
        y.push_back(lines[a.line]);
    }
    ColumnFit linear = previous;
    if (!fitPolynomial(x, y, 1, linear) || !(linear.slopeAt(0.0) > 0.0))
        return previous;
    ColumnFit quadratic;
    if (assigned.size() >= 5 && fitPolynomial(x, y, 2, quadratic) && quadratic.slopeAt(0.0) > 0.0
        && quadratic.slopeAt(columns - 1.0) > 0.0) {
        const double centring = 0.05 * linear.slopeAt(linear.centre);
        const double rssLinear = squaredResiduals(x, y, linear);
        const double rssQuadratic = squaredResiduals(x, y, quadratic);
        const double variance =
            std::max(rssQuadratic / static_cast<double>(x.size() - 3), centring * centring);
        if ((rssLinear - rssQuadratic) / variance > 10.0)
            return quadratic;
    }
    return linear;
}

}  // namespace

LampMatchResult matchLampLines(const std::vector<FoundLine>& peaks, const std::vector<double>& lineNmIn,
                               const RoughScale& scale)
{
    LampMatchResult result;
    result.peaksFound = static_cast<int>(peaks.size());
    result.residualLimitNm = residualLimit(scale.nmPerColumn);
    result.fault = LampMatchFault::tooFewLines;

    std::vector<double> lines;
    for (double nm : lineNmIn)
        if (std::isfinite(nm))
            lines.push_back(nm);
    std::sort(lines.begin(), lines.end());
    lines.erase(std::unique(lines.begin(), lines.end()), lines.end());

    const int columns = std::max(scale.columns, 2);
    if (lines.size() < static_cast<std::size_t>(minMatchedLines) || peaks.size() < 2 || !(scale.nmPerColumn > 0.0))
        return result;

    // The strongest peaks, in column order.
    std::vector<FoundLine> search = peaks;
    std::stable_sort(search.begin(), search.end(),
                     [](const FoundLine& a, const FoundLine& b) { return a.prominence > b.prominence; });
    if (search.size() > static_cast<std::size_t>(maxSearchPeaks))
        search.resize(maxSearchPeaks);
    std::sort(search.begin(), search.end(),
              [](const FoundLine& a, const FoundLine& b) { return a.column < b.column; });

    // Every pair of peaks against every pair of lines, within the rough
    // scale's limits; the best straight line by the truncated squared error
    // of all search peaks.
    const double slopeLow = scale.nmPerColumn * (1.0 - scale.maxSpanError);
    const double slopeHigh = scale.nmPerColumn * (1.0 + scale.maxSpanError);
    const double lastColumn = columns - 1.0;
    const double tol = searchTolerance(scale.nmPerColumn);
    double bestCost = INFINITY;
    double bestOffset = 0.0, bestSlope = 0.0;
    for (std::size_t i = 0; i < search.size(); ++i) {
        for (std::size_t j = i + 1; j < search.size(); ++j) {
            const double dx = search[j].column - search[i].column;
            if (dx < 1.0)
                continue;
            for (std::size_t a = 0; a < lines.size(); ++a) {
                for (std::size_t b = a + 1; b < lines.size(); ++b) {
                    const double slope = (lines[b] - lines[a]) / dx;
                    if (slope < slopeLow)
                        continue;
                    if (slope > slopeHigh)
                        break;  // farther lines only steepen it
                    const double offset = lines[a] - slope * search[i].column;
                    if (std::abs(offset - scale.nmAtFirstColumn) > scale.maxShiftNm)
                        continue;
                    double cost = 0.0;
                    for (const FoundLine& p : search) {
                        const double d = std::min(nearestLine(lines, offset + slope * p.column).distance, tol);
                        cost += d * d;
                        if (cost >= bestCost)
                            break;
                    }
                    if (cost < bestCost) {
                        bestCost = cost;
                        bestOffset = offset;
                        bestSlope = slope;
                    }
                }
            }
        }
    }
    if (!std::isfinite(bestCost))
        return result;

    ColumnFit fit;
    fit.degree = 1;
    fit.coefficients = {bestOffset, bestSlope, 0.0};
    std::vector<Assignment> assigned;
    for (int round = 0; round < maxRefinements; ++round) {
        std::vector<Assignment> next = assign(peaks, lines, fit);
        if (next.size() < 2 || (round > 0 && next == assigned))
            break;
        assigned = std::move(next);
        fit = refit(peaks, lines, assigned, columns, fit);
    }
    assigned = assign(peaks, lines, fit);

    result.fit = fit;
    result.residualLimitNm = residualLimit(fit.slopeAt(0.5 * lastColumn));
    for (const Assignment& a : assigned) {
        const double column = peaks[a.peak].column;
        const double residual = lines[a.line] - fit.nmAt(column);
        result.lines.push_back({column, lines[a.line], residual});
        result.largestResidualNm = std::max(result.largestResidualNm, std::abs(residual));
    }
    // Three chance peaks line up with three of a lamp's lines more often
    // than not; a lamp that is really there shows most of its lines. Lines
    // closer together than the instrument's line width show as one.
    std::vector<double> widths;
    for (const FoundLine& p : peaks)
        widths.push_back(p.width);
    std::nth_element(widths.begin(), widths.begin() + static_cast<std::ptrdiff_t>(widths.size() / 2), widths.end());
    const double lineWidth = widths[widths.size() / 2];
    double previousColumn = -INFINITY;
    for (double nm : lines) {
        const double column = fit.columnOf(nm, lastColumn);
        if (column < 0.0 || column > lastColumn)
            continue;
        if (column - previousColumn >= 1.2 * lineWidth)
            ++result.linesExpected;
        previousColumn = column;
    }
    if (assigned.size() < static_cast<std::size_t>(minMatchedLines)
        || 2 * assigned.size() < static_cast<std::size_t>(result.linesExpected))
        return result;

    // A lamp that is not there can still line up three chance peaks; the
    // strongest peaks of the real lamp are its lines.
    std::vector<const FoundLine*> strong;
    const double lowNm = lines.front(), highNm = lines.back();
    for (const FoundLine& p : peaks) {
        const double nm = fit.nmAt(p.column);
        const double near = 2.0 * assignTolerance(fit.slopeAt(p.column));
        if (nm >= lowNm - near && nm <= highNm + near)
            strong.push_back(&p);
    }
    std::stable_sort(strong.begin(), strong.end(),
                     [](const FoundLine* a, const FoundLine* b) { return a->prominence > b->prominence; });
    if (strong.size() > strongPeaksChecked)
        strong.resize(strongPeaksChecked);
    const auto onLine = std::count_if(strong.begin(), strong.end(), [&](const FoundLine* p) {
        return nearestLine(lines, fit.nmAt(p->column)).distance <= 2.0 * assignTolerance(fit.slopeAt(p->column));
    });
    if (2 * static_cast<std::size_t>(onLine) < strong.size()) {
        result.fault = LampMatchFault::strongPeaksUnmatched;
        return result;
    }
    result.fault = result.largestResidualNm > result.residualLimitNm ? LampMatchFault::residualsTooLarge
                                                                      : LampMatchFault::none;
    return result;
}

std::vector<LampPair> lampCalibrationPairs(const LampMatchResult& result, int stripWidth, int maxPairs)
{
    std::vector<LampPair> pairs;
    if (result.fault != LampMatchFault::none || result.lines.empty() || stripWidth < 1 || maxPairs < 1)
        return pairs;
    const int last = stripWidth - 1;
    for (const MatchedLine& l : result.lines) {
        const int pixel = static_cast<int>(std::nearbyint(std::clamp(l.column, 0.0, static_cast<double>(last))));
        if (!pairs.empty() && pixel <= pairs.back().pixel)
            continue;  // two centres in one column: the first stands for both
        pairs.push_back({pixel, result.fit.nmAt(pixel), l.residual});
    }
    // Beyond the outermost lines the table would otherwise bend towards the
    // rough range the user had set; the fit is the better guess there.
    std::vector<LampPair> ends;
    if (pairs.front().pixel > 0)
        ends.push_back({0, result.fit.nmAt(0.0), NAN});
    if (pairs.back().pixel < last)
        ends.push_back({last, result.fit.nmAt(last), NAN});
    if (static_cast<std::size_t>(maxPairs) <= ends.size())
        return {};  // no room for a single line beside the ends
    const std::size_t room = static_cast<std::size_t>(maxPairs) - ends.size();
    while (pairs.size() > room) {
        // Drop alternately from the ends of the line list, keeping the middle.
        if (pairs.size() % 2 == 0)
            pairs.erase(pairs.begin());
        else
            pairs.pop_back();
    }
    pairs.insert(pairs.end(), ends.begin(), ends.end());
    std::sort(pairs.begin(), pairs.end(), [](const LampPair& a, const LampPair& b) { return a.pixel < b.pixel; });
    // The table takes wavelengths from 1 nm, rising from row to row.
    for (std::size_t k = 0; k < pairs.size(); ++k)
        if (!std::isfinite(pairs[k].nm) || pairs[k].nm < 1.0 || (k > 0 && !(pairs[k].nm > pairs[k - 1].nm)))
            return {};
    return pairs;
}

QString lampMatchText(const LampMatchResult& r)
{
    const int matched = static_cast<int>(r.lines.size());
    switch (r.fault) {
    case LampMatchFault::none:
        return QString::asprintf(" %d lamp lines matched, largest residual %.2f nm", matched, r.largestResidualNm);
    case LampMatchFault::tooFewLines:
        if (r.peaksFound == 0)
            return QStringLiteral("No lines found in the spectrum. Is the lamp lit and its light on the strip?");
        return QString::asprintf("Only %d of the lamp's lines found among the %d peaks of the spectrum; at "
                                 "least %d are needed. Check the lamp choice, and that the wavelength range "
                                 "is within about 30 nm of the truth.",
                                 matched, r.peaksFound, std::max(minMatchedLines, (r.linesExpected + 1) / 2));
    case LampMatchFault::strongPeaksUnmatched:
        return QStringLiteral("The strongest peaks of the spectrum are not lines of this lamp. Check the lamp "
                              "choice.");
    case LampMatchFault::residualsTooLarge:
        return QString::asprintf("The lines found do not fit the lamp's wavelengths closely enough: largest "
                                 "residual %.2f nm, at most %.2f nm allowed.",
                                 r.largestResidualNm, r.residualLimitNm);
    }
    return {};
}

}  // namespace varno
