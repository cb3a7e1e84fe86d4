#include "core/linearitycheck.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace varno {

namespace {

// A mean that rises by less than this over the exposures (in counts, the
// values taken as they are) did not follow the exposure: too little to
// tell a curve from the noise.
constexpr double minimumRise = 1.0;

QString percent(double share) { return QString::asprintf("%.2f %%", share * 100.0); }

QString quoted(CameraDecoding d) { return QLatin1Char('"') + cameraDecodingCaption(d) + QLatin1Char('"'); }

}  // namespace

// ---------------------------------------------------------------- codes --

void countCodes(CodeHistogram& codes, const std::uint8_t* bytes, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i)
        ++codes[bytes[i]];
}

double meanUnder(const CodeHistogram& codes, CameraDecoding decoding)
{
    const std::array<double, 256>& table = decodingTable(decoding);
    double sum = 0.0;
    std::uint64_t n = 0;
    for (std::size_t code = 0; code < codes.size(); ++code) {
        sum += static_cast<double>(codes[code]) * table[code];
        n += codes[code];
    }
    return n > 0 ? sum / static_cast<double>(n) : 0.0;
}

LinearityPoint linearityPoint(double exposure, const CodeHistogram& codes)
{
    LinearityPoint p;
    p.exposure = exposure;
    for (std::size_t i = 0; i < allCameraDecodings.size(); ++i)
        p.means[i] = meanUnder(codes, allCameraDecodings[i]);
    p.clipped = codes[255] > 0;
    return p;
}

// -------------------------------------------------------- the exposures --

ExposureSeries::ExposureSeries(int current, int minimum, int maximum, int step)
    : minimum_(minimum), maximum_(std::max(minimum, maximum)), step_(std::max(step, 1))
{
    int first = snapped(std::clamp(current, minimum_, maximum_));
    // Six points below the present exposure would run under the minimum:
    // the series starts as high as it needs to (within the range), and a
    // clipped top point only moves it on down.
    const double span = std::pow(ratio, wantedPoints - 1);
    if (first * span < minimum_)
        first = snapped(std::min<double>(maximum_, std::ceil(minimum_ / span)));
    next_ = first;
}

int ExposureSeries::snapped(double value) const
{
    const double steps = std::nearbyint((value - minimum_) / step_);
    const double v = minimum_ + steps * step_;
    return static_cast<int>(std::clamp<double>(v, minimum_, maximum_));
}

void ExposureSeries::record(const LinearityPoint& point)
{
    if (!next_)
        return;
    points_.push_back(point);
    if (!point.clipped)
        ++unclipped_;
    const int last = *next_;
    next_.reset();
    if (unclipped_ >= wantedPoints || static_cast<int>(points_.size()) >= maximumPoints)
        return;
    int lower = snapped(last * ratio);
    if (lower >= last)
        lower = last - step_;
    if (lower >= minimum_)
        next_ = lower;
}

// -------------------------------------------------------------- the fit --

std::optional<LineFit> fitLine(const std::vector<double>& x, const std::vector<double>& y)
{
    const std::size_t n = std::min(x.size(), y.size());
    if (n < 2)
        return std::nullopt;
    double mx = 0.0, my = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        mx += x[i];
        my += y[i];
    }
    mx /= static_cast<double>(n);
    my /= static_cast<double>(n);
    double sxx = 0.0, sxy = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        sxx += (x[i] - mx) * (x[i] - mx);
        sxy += (x[i] - mx) * (y[i] - my);
    }
    if (!(sxx > 0.0))
        return std::nullopt;
    LineFit fit;
    fit.slope = sxy / sxx;
    fit.intercept = my - fit.slope * mx;
    double squares = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        const double r = y[i] - (fit.intercept + fit.slope * x[i]);
        squares += r * r;
    }
    const auto [lowest, highest] = std::minmax_element(y.begin(), y.begin() + static_cast<std::ptrdiff_t>(n));
    const double span = *highest - *lowest;
    const double rms = std::sqrt(squares / static_cast<double>(n));
    fit.residual = span > 0.0 ? rms / span : (rms > 0.0 ? std::numeric_limits<double>::infinity() : 0.0);
    return fit;
}

LinearityVerdict judgeLinearity(const std::vector<LinearityPoint>& points)
{
    using Outcome = LinearityVerdict::Outcome;
    LinearityVerdict v;
    std::vector<double> exposures;
    std::array<std::vector<double>, 3> means;
    for (const LinearityPoint& p : points) {
        if (p.clipped) {
            ++v.pointsClipped;
            continue;
        }
        exposures.push_back(p.exposure);
        for (std::size_t i = 0; i < means.size(); ++i)
            means[i].push_back(p.means[i]);
    }
    v.pointsUsed = static_cast<int>(exposures.size());
    if (v.pointsUsed < LinearityVerdict::minimumPoints) {
        v.outcome = Outcome::TooFewPoints;
        return v;
    }
    for (std::size_t i = 0; i < means.size(); ++i) {
        const std::optional<LineFit> fit = fitLine(exposures, means[i]);
        if (!fit) {
            // All at one exposure: nothing followed it.
            v.outcome = Outcome::NoResponse;
            return v;
        }
        v.fits[i] = *fit;
    }
    const auto [lowest, highest] = std::minmax_element(exposures.begin(), exposures.end());
    const double rise = v.fits[0].slope * (*highest - *lowest);
    if (!(rise >= minimumRise)) {
        v.outcome = Outcome::NoResponse;
        return v;
    }

    std::array<std::size_t, 3> order{0, 1, 2};
    std::ranges::stable_sort(order, {}, [&](std::size_t i) { return v.fits[i].residual; });
    const LineFit& best = v.fits[order[0]];
    const LineFit& second = v.fits[order[1]];
    v.decoding = allCameraDecodings[order[0]];
    v.runnerUp = allCameraDecodings[order[1]];
    if (!(best.residual <= LinearityVerdict::straightLimit) || !(best.slope > 0.0))
        v.outcome = Outcome::NoFit;
    else if (!(second.residual >= LinearityVerdict::clearFactor * best.residual))
        v.outcome = Outcome::Unclear;
    else
        v.outcome = Outcome::Found;
    return v;
}

QString linearityVerdictText(const LinearityVerdict& v)
{
    using Outcome = LinearityVerdict::Outcome;
    const auto residualOf = [&](CameraDecoding d) { return v.fits[static_cast<std::size_t>(d)].residual; };
    switch (v.outcome) {
    case Outcome::TooFewPoints:
        if (v.pointsClipped > 0)
            return QStringLiteral("Too few exposures without clipping (%1 of at least %2): lower the gain or "
                                  "dim the lamp, then check again.")
                .arg(v.pointsUsed)
                .arg(LinearityVerdict::minimumPoints);
        return QStringLiteral("Too few exposures to judge (%1 of at least %2): the camera's exposure range "
                              "is too narrow.")
            .arg(v.pointsUsed)
            .arg(LinearityVerdict::minimumPoints);
    case Outcome::NoResponse:
        return QStringLiteral("The strip's values hardly changed with the exposure: put the strip on the "
                              "lamp's light (or raise the gain), then check again.");
    case Outcome::NoFit:
        return QStringLiteral("Under no decoding do the values lie on a straight line (the closest, %1, is "
                              "%2 off): keep the lamp steady and automatic gain off, then check again.")
            .arg(quoted(v.decoding), percent(residualOf(v.decoding)));
    case Outcome::Unclear:
        return QStringLiteral("%1 and %2 fit about alike (%3 and %4 off a straight line): the check cannot "
                              "tell them apart. Check again on a brighter strip.")
            .arg(quoted(v.decoding), quoted(v.runnerUp), percent(residualOf(v.decoding)),
                 percent(residualOf(v.runnerUp)));
    case Outcome::Found:
        break;
    }
    if (v.decoding == CameraDecoding::Linear)
        return QStringLiteral("The camera is linear: its values lie on a straight line as they are (%1 off). "
                              "Keep \"Linear\".")
            .arg(percent(residualOf(v.decoding)));
    return QStringLiteral("Decoded as %1 the values lie on a straight line (%2 off; as they are, %3): the "
                          "camera encodes them, choose %1.")
        .arg(quoted(v.decoding), percent(residualOf(v.decoding)), percent(residualOf(CameraDecoding::Linear)));
}

}  // namespace varno
