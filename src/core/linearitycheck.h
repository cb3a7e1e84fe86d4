// Which decoding makes a camera's values proportional to the light: the
// strip of a steady lamp measured at several manual exposures, the mean of
// its values under each decoding set against the exposure, and the decoding
// under which those points lie on a straight line named.
//
// A mean is taken of the decoded pixel values (the mean of encoded values
// is not the encoded mean), so the strip's codes are counted first and each
// decoding's mean is worked out from the counts.
#pragma once

#include "core/cameravalues.h"

#include <QString>

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace varno {

// ---------------------------------------------------------------- codes --

// How many channel values of the strip had each code.
using CodeHistogram = std::array<std::uint64_t, 256>;

// Counts count bytes (blue, green, red of pixels side by side) in.
void countCodes(CodeHistogram& codes, const std::uint8_t* bytes, std::size_t count);
// The mean channel value under a decoding, in linear counts; 0 for none.
double meanUnder(const CodeHistogram& codes, CameraDecoding decoding);

// --------------------------------------------------------------- points --

// One exposure's measurement.
struct LinearityPoint {
    double exposure = 0.0;
    std::array<double, 3> means{};  // under each decoding, in the order of allCameraDecodings
    bool clipped = false;           // a channel value at 255: the point tells nothing
};
// The point of the codes counted over the frames taken at one exposure.
LinearityPoint linearityPoint(double exposure, const CodeHistogram& codes);

// -------------------------------------------------------- the exposures --

// The exposures the check steps through: a falling geometric series from
// the camera's present exposure (or higher, when the series would run
// below the control's minimum), each about 0.7 times the last, so that six
// points span about six to one. A clipped point does not count: the series
// goes on down until six points are unclipped, the control's minimum is
// reached or twelve points are taken.
class ExposureSeries {
public:
    static constexpr int wantedPoints = 6;
    static constexpr int maximumPoints = 12;
    static constexpr double ratio = 0.7;

    // The control's present value, range and step.
    ExposureSeries(int current, int minimum, int maximum, int step = 1);

    // The exposure to measure next; none when the series is done.
    std::optional<int> next() const { return next_; }
    // The measurement at next(), which moves the series on.
    void record(const LinearityPoint& point);
    const std::vector<LinearityPoint>& points() const { return points_; }

private:
    int snapped(double value) const;

    int minimum_, maximum_, step_;
    std::optional<int> next_;
    std::vector<LinearityPoint> points_;
    int unclipped_ = 0;
};

// -------------------------------------------------------------- the fit --

// A least-squares line through the points, with an intercept (the dark
// level): mean = intercept + slope × exposure. residual is the root mean
// square of the points' distances from the line as a share of the span of
// their means, so that the decodings' fits compare whatever their scale.
struct LineFit {
    double intercept = 0.0;
    double slope = 0.0;
    double residual = 0.0;
};
// None for fewer than two points, or for points all at one exposure.
std::optional<LineFit> fitLine(const std::vector<double>& x, const std::vector<double>& y);

struct LinearityVerdict {
    enum class Outcome {
        TooFewPoints,  // fewer than minimumPoints unclipped points
        NoResponse,    // the values hardly follow the exposure
        NoFit,         // no decoding brings the points onto a line
        Unclear,       // two decodings fit about alike
        Found,         // decoding is the one (Linear: the camera is linear)
    };
    static constexpr int minimumPoints = 4;
    // A fit whose residual is above this share of the means' span is no
    // straight line: a camera's values 2.2-encoded are about 3 % off one
    // taken as they are, the wrong one of sRGB and Rec. 709 0.6 to 1 %,
    // the right one under 0.2 %.
    static constexpr double straightLimit = 0.015;
    // The best fit is only named when the next best is this many times as
    // far off.
    static constexpr double clearFactor = 2.0;

    Outcome outcome = Outcome::TooFewPoints;
    CameraDecoding decoding = CameraDecoding::Linear;  // Found: the one; NoFit, Unclear: the closest
    CameraDecoding runnerUp = CameraDecoding::Linear;  // Unclear: the one as close
    std::array<LineFit, 3> fits{};                     // in the order of allCameraDecodings (Found .. Unclear)
    int pointsUsed = 0;
    int pointsClipped = 0;
};

// Judges the points: the clipped ones left out, the rest fitted under each
// decoding.
LinearityVerdict judgeLinearity(const std::vector<LinearityPoint>& points);

// The verdict in words, for the check's window.
QString linearityVerdictText(const LinearityVerdict& verdict);

}  // namespace varno
