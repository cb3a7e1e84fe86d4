// What a lamp match gives the user: the pair table it fills and the text
// that tells how it went or why it was refused.
#include "core/lampmatch.h"

#include <algorithm>
#include <cmath>

namespace varno {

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
    // The curve runs straight from pair to pair; where the fit bends, pairs
    // taken from the fit in between keep the curve on it, the widest miss
    // first, while the table has room.
    constexpr double chordMissNm = 0.1;
    while (pairs.size() < static_cast<std::size_t>(maxPairs)) {
        std::size_t widest = 0;
        double miss = chordMissNm;
        for (std::size_t k = 1; k < pairs.size(); ++k) {
            if (pairs[k].pixel - pairs[k - 1].pixel < 2)
                continue;
            const int mid = (pairs[k].pixel + pairs[k - 1].pixel) / 2;
            const double t = static_cast<double>(mid - pairs[k - 1].pixel) / (pairs[k].pixel - pairs[k - 1].pixel);
            const double m = std::abs(result.fit.nmAt(mid) - (pairs[k - 1].nm * (1.0 - t) + pairs[k].nm * t));
            if (m > miss) {
                miss = m;
                widest = k;
            }
        }
        if (widest == 0)
            break;
        const int mid = (pairs[widest].pixel + pairs[widest - 1].pixel) / 2;
        pairs.insert(pairs.begin() + static_cast<std::ptrdiff_t>(widest), LampPair{mid, result.fit.nmAt(mid), NAN});
    }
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
                                 matched, r.peaksFound, std::max(r.linesNeeded, (2 * r.linesExpected + 2) / 3));
    case LampMatchFault::strongPeaksUnmatched:
        return QStringLiteral("The strongest peaks of the spectrum are not lines of this lamp. Check the lamp "
                              "choice, and that the wavelength range is within about 30 nm of the truth.");
    case LampMatchFault::residualsTooLarge:
        return QString::asprintf("The lines found do not fit the lamp's wavelengths closely enough: largest "
                                 "residual %.2f nm, at most %.2f nm allowed. Lower the exposure if lines are "
                                 "clipped into wide flat blocks, and check the lamp choice.",
                                 r.largestResidualNm, r.residualLimitNm);
    }
    return {};
}

}  // namespace varno
