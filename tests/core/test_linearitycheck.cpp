#include "core/linearitycheck.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

using namespace varno;

namespace {

// ------------------------------------------------------- a synthetic camera

// How a camera turns light (a share of full scale) into its value.
using Encoding = std::function<double(double)>;

double srgbEncoded(double l) { return l <= 0.0031308 ? 12.92 * l : 1.055 * std::pow(l, 1.0 / 2.4) - 0.055; }
double rec709Encoded(double l) { return l < 0.018 ? 4.5 * l : 1.099 * std::pow(l, 0.45) - 0.099; }
double powerEncoded(double l) { return std::pow(l, 1.0 / 2.2); }

// A steady lamp's strip: 900 channel values of every brightness from the
// dark level 6 up to 226 counts at exposure 250, each proportional to the
// exposure above the dark, encoded and rounded to 8 bits, clipped at 255.
CodeHistogram stripCodes(double exposure, const Encoding& encode)
{
    CodeHistogram codes{};
    for (int i = 0; i < 900; ++i) {
        const double light = 6.0 + 220.0 * i / 899.0 * exposure / 250.0;
        const double share = std::min(light / 255.0, 1.0);
        const double value = std::nearbyint(encode(share) * 255.0);
        ++codes[static_cast<std::size_t>(std::clamp(value, 0.0, 255.0))];
    }
    return codes;
}

std::vector<LinearityPoint> measured(const std::vector<double>& exposures, const Encoding& encode)
{
    std::vector<LinearityPoint> points;
    for (double e : exposures)
        points.push_back(linearityPoint(e, stripCodes(e, encode)));
    return points;
}

// The series the check steps through from exposure 250.
const std::vector<double> sixExposures{250, 175, 122, 85, 59, 41};

using Outcome = LinearityVerdict::Outcome;

// --------------------------------------------------------------- codes

TEST(LinearityCodes, MeansAreOfTheDecodedValues)
{
    CodeHistogram codes{};
    const std::uint8_t bytes[] = {0, 128, 128, 255, 20, 21};
    countCodes(codes, bytes, std::size(bytes));
    EXPECT_EQ(codes[128], 2u);
    EXPECT_EQ(codes[7], 0u);
    for (CameraDecoding d : allCameraDecodings) {
        double sum = 0.0;
        for (std::uint8_t b : bytes)
            sum += decodedValue(d, b);
        EXPECT_NEAR(meanUnder(codes, d), sum / 6.0, 1e-12) << cameraDecodingCaption(d).toStdString();
    }
    // Not the decoded mean code: (0 + 255) / 2 decodes to 55 under sRGB,
    // the mean of the two decoded values is 127.5.
    CodeHistogram ends{};
    ends[0] = 1;
    ends[255] = 1;
    EXPECT_DOUBLE_EQ(meanUnder(ends, CameraDecoding::Srgb), 127.5);
    EXPECT_EQ(meanUnder(CodeHistogram{}, CameraDecoding::Srgb), 0.0);

    const LinearityPoint p = linearityPoint(100.0, codes);
    EXPECT_TRUE(p.clipped);
    EXPECT_EQ(p.means[1], meanUnder(codes, CameraDecoding::Srgb));
    EXPECT_EQ(p.means[2], meanUnder(codes, CameraDecoding::Rec709));
    codes[255] = 0;
    EXPECT_FALSE(linearityPoint(100.0, codes).clipped);
}

// ------------------------------------------------------------- the fit

TEST(LinearityFit, LeastSquaresLineWithItsResidualAsAShareOfTheSpan)
{
    const std::optional<LineFit> exact = fitLine({1, 2, 3, 4}, {7, 9, 11, 13});
    ASSERT_TRUE(exact);
    EXPECT_DOUBLE_EQ(exact->slope, 2.0);
    EXPECT_DOUBLE_EQ(exact->intercept, 5.0);
    EXPECT_NEAR(exact->residual, 0.0, 1e-15);

    // Residuals +1, −1, −1, +1 about the line 1.5: RMS 1 over a span of 2.
    const std::optional<LineFit> bent = fitLine({0, 1, 2, 3}, {2.5, 0.5, 0.5, 2.5});
    ASSERT_TRUE(bent);
    EXPECT_NEAR(bent->slope, 0.0, 1e-15);
    EXPECT_NEAR(bent->intercept, 1.5, 1e-15);
    EXPECT_NEAR(bent->residual, 0.5, 1e-15);

    EXPECT_FALSE(fitLine({1}, {1}));
    EXPECT_FALSE(fitLine({2, 2, 2}, {1, 2, 3}));
}

// ---------------------------------------------------------- the verdict

TEST(LinearityVerdict, NamesTheDecodingThatStraightensTheCamerasValues)
{
    struct Case {
        const char* camera;
        Encoding encode;
        CameraDecoding expected;
    };
    const Case cases[] = {
        {"linear", [](double l) { return l; }, CameraDecoding::Linear},
        {"sRGB-encoded", srgbEncoded, CameraDecoding::Srgb},
        {"Rec. 709-encoded", rec709Encoded, CameraDecoding::Rec709},
        // A plain power of 1/2.2 is closest to sRGB, the standard built
        // round it.
        {"encoded with exponent 1/2.2", powerEncoded, CameraDecoding::Srgb},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.camera);
        const LinearityVerdict v = judgeLinearity(measured(sixExposures, c.encode));
        EXPECT_EQ(v.outcome, Outcome::Found);
        EXPECT_EQ(v.decoding, c.expected);
        EXPECT_EQ(v.pointsUsed, 6);
        EXPECT_EQ(v.pointsClipped, 0);
        const LineFit& named = v.fits[static_cast<std::size_t>(c.expected)];
        EXPECT_LT(named.residual, 0.005);
        EXPECT_GT(named.slope, 0.0);
        // The intercept is the dark level the strip's values rest on.
        EXPECT_NEAR(named.intercept, 6.0, 0.6);
    }
}

TEST(LinearityVerdict, ClippedPointsAreLeftOut)
{
    // The two brightest exposures clip the strip's top: judged on the rest.
    std::vector<double> exposures{400, 330};
    exposures.insert(exposures.end(), sixExposures.begin(), sixExposures.end());
    const std::vector<LinearityPoint> points = measured(exposures, powerEncoded);
    ASSERT_TRUE(points[0].clipped && points[1].clipped && !points[2].clipped);
    const LinearityVerdict v = judgeLinearity(points);
    EXPECT_EQ(v.outcome, Outcome::Found);
    EXPECT_EQ(v.decoding, CameraDecoding::Srgb);
    EXPECT_EQ(v.pointsUsed, 6);
    EXPECT_EQ(v.pointsClipped, 2);

    // With them the line would bend.
    std::vector<LinearityPoint> unmarked = points;
    for (LinearityPoint& p : unmarked)
        p.clipped = false;
    EXPECT_NE(judgeLinearity(unmarked).outcome, Outcome::Found);
}

TEST(LinearityVerdict, RefusesToJudgeWhatCannotBeJudged)
{
    // Three points are too few to see a curve in, clipped ones not counted.
    const LinearityVerdict few = judgeLinearity(measured({400, 330, 250, 175, 122}, powerEncoded));
    EXPECT_EQ(few.outcome, Outcome::TooFewPoints);
    EXPECT_EQ(few.pointsUsed, 3);
    EXPECT_EQ(few.pointsClipped, 2);
    EXPECT_TRUE(linearityVerdictText(few).startsWith(QStringLiteral("Too few exposures without clipping (3 of")));
    EXPECT_TRUE(linearityVerdictText(judgeLinearity(measured({250, 175, 122}, powerEncoded)))
                    .startsWith(QStringLiteral("Too few exposures to judge (3 of")));
    EXPECT_EQ(judgeLinearity({}).outcome, Outcome::TooFewPoints);

    // A camera that ignores the exposure: the same strip at every one.
    std::vector<LinearityPoint> flat;
    for (double e : sixExposures)
        flat.push_back(linearityPoint(e, stripCodes(250, powerEncoded)));
    EXPECT_EQ(judgeLinearity(flat).outcome, Outcome::NoResponse);
    // And one that darkens as the exposure grows.
    std::vector<LinearityPoint> falling;
    for (double e : sixExposures)
        falling.push_back(linearityPoint(300 - e, stripCodes(e, powerEncoded)));
    EXPECT_EQ(judgeLinearity(falling).outcome, Outcome::NoResponse);
}

// Points made to measure: the mean under each decoding a function of the
// exposure.
std::vector<LinearityPoint> madePoints(const std::array<std::function<double(double)>, 3>& mean)
{
    std::vector<LinearityPoint> points;
    for (double e : sixExposures) {
        LinearityPoint p;
        p.exposure = e;
        for (std::size_t i = 0; i < 3; ++i)
            p.means[i] = mean[i](e);
        points.push_back(p);
    }
    return points;
}

TEST(LinearityVerdict, NamesNoneWhereNoneIsStraightOrTwoAreAlike)
{
    // A camera whose gain follows the light: every decoding bends.
    const LinearityVerdict none = judgeLinearity(madePoints({[](double e) { return 10 * std::sqrt(e); },
                                                             [](double e) { return 3 * std::sqrt(e); },
                                                             [](double e) { return 4 * std::sqrt(e); }}));
    EXPECT_EQ(none.outcome, Outcome::NoFit);
    EXPECT_TRUE(linearityVerdictText(none).startsWith(QStringLiteral("Under no decoding")));

    // Two decodings off a line by the same wobble: either could be right.
    const auto wobble = [](double e) { return std::fmod(e, 2.0) == 0.0 ? 0.4 : -0.4; };
    const LinearityVerdict alike = judgeLinearity(madePoints({[](double e) { return 50 + 2 * std::pow(e, 0.6); },
                                                              [&](double e) { return 6 + 0.5 * e + wobble(e); },
                                                              [&](double e) { return 5 + 0.48 * e + wobble(e); }}));
    EXPECT_EQ(alike.outcome, Outcome::Unclear);
    EXPECT_NE(alike.decoding, CameraDecoding::Linear);
    EXPECT_NE(alike.runnerUp, CameraDecoding::Linear);
    EXPECT_NE(alike.decoding, alike.runnerUp);
    // Half the wobble on one of them names it.
    const LinearityVerdict clear = judgeLinearity(madePoints({[](double e) { return 50 + 2 * std::pow(e, 0.6); },
                                                              [&](double e) { return 6 + 0.5 * e + wobble(e) / 2.5; },
                                                              [&](double e) { return 5 + 0.48 * e + wobble(e); }}));
    EXPECT_EQ(clear.outcome, Outcome::Found);
    EXPECT_EQ(clear.decoding, CameraDecoding::Srgb);
}

TEST(LinearityVerdict, TextsNameTheDecoding)
{
    const LinearityVerdict linear = judgeLinearity(measured(sixExposures, [](double l) { return l; }));
    EXPECT_TRUE(linearityVerdictText(linear).startsWith(QStringLiteral("The camera is linear")));
    const LinearityVerdict srgb = judgeLinearity(measured(sixExposures, srgbEncoded));
    EXPECT_TRUE(linearityVerdictText(srgb).startsWith(QStringLiteral("Decoded as \"sRGB\" the values lie on a straight line")))
        << linearityVerdictText(srgb).toStdString();
}

// --------------------------------------------------------- the exposures

std::vector<int> walk(ExposureSeries series, const std::function<bool(int)>& clippedAt)
{
    std::vector<int> taken;
    while (const std::optional<int> e = series.next()) {
        taken.push_back(*e);
        LinearityPoint p;
        p.exposure = *e;
        p.clipped = clippedAt(*e);
        series.record(p);
    }
    return taken;
}

TEST(LinearityExposures, StepDownFromThePresentExposure)
{
    const auto never = [](int) { return false; };
    struct Case {
        const char* what;
        int current, minimum, maximum, step;
        std::function<bool(int)> clipped;
        std::vector<int> expected;
    };
    const Case cases[] = {
        {"six points, each 0.7 times the last (122.5 to even)", 250, 3, 2047, 1, never, {250, 175, 122, 85, 59, 41}},
        {"clipped points do not count", 250, 3, 2047, 1, [](int e) { return e > 150; },
         {250, 175, 122, 85, 59, 41, 29, 20}},
        {"on the control's step", 250, 0, 2000, 10, never, {250, 180, 130, 90, 60, 40}},
        {"too close to the minimum: started higher", 5, 3, 2047, 1, never, {18, 13, 9, 6, 4, 3}},
        {"a present value past the range", 5000, 1, 300, 1, never, {300, 210, 147, 103, 72, 50}},
        {"a higher minimum moves the start up", 250, 100, 2047, 1, never, {595, 416, 291, 204, 143, 100}},
        {"a range too narrow for six", 5, 3, 8, 1, never, {8, 6, 4, 3}},
        {"everything clipped: twelve at most", 2000, 1, 2047, 1, [](int) { return true; },
         {2000, 1400, 980, 686, 480, 336, 235, 165, 115, 81, 57, 40}},
        {"adjacent steps at the bottom", 3, 1, 2047, 1, never, {6, 4, 3, 2, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(walk(ExposureSeries(c.current, c.minimum, c.maximum, c.step), c.clipped), c.expected);
    }
}

}  // namespace
