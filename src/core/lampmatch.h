// Assigning the lines found in a spectrum to a lamp's known wavelengths,
// trusting the current wavelength scale only roughly, and the fit from
// strip column to wavelength that the assignment gives.
#pragma once

#include "core/linefinder.h"

#include <QString>

#include <array>
#include <vector>

namespace varno {

// The wavelength scale in use when matching starts: a straight line over the
// strip. The matcher accepts scales whose wavelength at the first column or
// in the strip's middle is within maxShiftNm of it, whose mean nm per column
// over the lamp's lines is within a fifth of its, and whose nm per column at
// either end of the strip is between half and 1.6 times its (a range off by
// 30 nm, a span off by 10 % and a webcam's bend are found; more freedom
// would let chance peaks line up with a lamp's lines).
struct RoughScale {
    double nmAtFirstColumn = 400.0;
    double nmPerColumn = 0.6;
    int columns = 1;
    double maxShiftNm = 40.0;
};

// Strip column to wavelength: a polynomial of degree 1 or 2 in the column,
// centred and scaled so that the fit stays well conditioned on wide strips.
struct ColumnFit {
    int degree = 1;
    double centre = 0.0, scale = 1.0;
    std::array<double, 3> coefficients{};  // of t = (column - centre) / scale

    double nmAt(double column) const;
    double slopeAt(double column) const;  // nm per column
    // The column of a wavelength within 0 .. lastColumn, -1 below that
    // range and lastColumn + 1 above it; the fit must rise over the range.
    double columnOf(double nm, double lastColumn) const;
};

struct MatchedLine {
    double column = 0.0;    // the found line's centre
    double lineNm = 0.0;    // the lamp's wavelength it was assigned
    double residual = 0.0;  // lineNm minus the fit at column
};

constexpr int minMatchedLines = 3;

enum class LampMatchFault {
    none,
    tooFewLines,           // fewer than minMatchedLines lines, or than two thirds of the lamp's
                           // lines the strip should show apart, could be assigned; or the
                           // lines rest on phosphor groups: fewer than two single lines, or
                           // only minMatchedLines with a group among them
    strongPeaksUnmatched,  // the strongest peak, or more than a third of the few strongest, is no
                           // line of the lamp
    residualsTooLarge,     // the assigned lines scatter too far about the fit
};

struct LampMatchResult {
    LampMatchFault fault = LampMatchFault::none;
    std::vector<MatchedLine> lines;  // ascending column; also filled on a refusal, for the message
    ColumnFit fit;
    int peaksFound = 0;
    int linesExpected = 0;  // the lamp's lines (and groups) the fit puts in the strip, those the
                            // instrument blends left out
    int linesNeeded = minMatchedLines;  // the fewest lines the fit may rest on; one more
                                        // than were matched when they rest on groups
    double largestResidualNm = 0.0;  // the largest |residual|; on a refusal for residuals, that of
                                     // the line furthest beyond its limit
    double residualLimitNm = 0.0;    // the limit of that same line (a single line's, or a group's
                                     // with its range on top)
};

// Deterministic. Every tolerance follows the instrument's line width in nm
// (the median width of the strongest peaks), so the same light sampled by
// more columns is judged alike. Lines closer than most of a line width are
// a blend: no line to match, but a peak on them is the lamp's. Phosphor
// groups (linePeakRange) may peak anywhere in their range. Of the strongest
// peaks, every two and every three are tried against every two and three
// lines, giving straight and bent scales that keep to the rough scale's
// freedom and a webcam's curvature; the one that puts the strong peaks on
// lines best (each peak counting by the square root of its strength) is
// refined by weighted least squares on the lines it assigns, bent once four
// lines clearly ask for it. A peak another line could claim is left out.
// Three lines are enough only when all three are single lines, and more
// need two single lines among them.
LampMatchResult matchLampLines(const std::vector<FoundLine>& peaks, const std::vector<double>& lineNm,
                               const RoughScale& scale);

// One row of the pair table made from a match: a whole column and the fit's
// wavelength there, so the table keeps what the centres finer than a column
// told. residualNm is the matched line's residual, NaN for the rows that
// carry the fit out to the strip's first and last columns and those that
// keep the curve on a bent fit between lines far apart.
struct LampPair {
    int pixel = 0;
    double nm = 0.0;
    double residualNm = 0.0;
};

// The pairs of a successful match, ascending, at most maxPairs of them (the
// table's limit); the matched lines closest to the middle go first when
// some must be left out, and pairs from the fit are added where the straight
// segments between pairs would miss a bent fit by more than 0.1 nm, while
// there is room. Empty for a refusal, when maxPairs leaves no room
// for a line beside the pairs at the strip's ends, and when the fit would put
// a wavelength below 1 nm or let it fall from one pair to the next.
std::vector<LampPair> lampCalibrationPairs(const LampMatchResult& result, int stripWidth, int maxPairs);

// The user's text for a refusal, or for success the status text
// " 8 lamp lines matched, largest residual 0.04 nm".
QString lampMatchText(const LampMatchResult& result);

}  // namespace varno
