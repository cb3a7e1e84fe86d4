#include "core/calibrationcurve.h"

#include <QLocale>
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <numbers>
#include <random>

using namespace varno;

namespace {

using Rows = std::vector<CalibrationRow>;

CalibrationRow row(const char* pixel, const char* nm) { return {QString::fromUtf8(pixel), QString::fromUtf8(nm)}; }

// The table the window starts with, on the first-start strip of 717 columns
// from 400 to 850 nm.
CalibrationInput startTable(bool smooth)
{
    CalibrationInput in;
    in.rows = {row("10", "400"), row("24", "424")};
    in.lowNm = 400;
    in.highNm = 850;
    in.stripWidth = 717;
    in.smooth = smooth;
    return in;
}

TEST(CosineBlend, RunsFromAToBLevelAtBothEnds)
{
    EXPECT_EQ(cosineBlend(3.0, 7.0, 0.0), 3.0);
    EXPECT_EQ(cosineBlend(3.0, 7.0, 1.0), 7.0);
    EXPECT_DOUBLE_EQ(cosineBlend(3.0, 7.0, 0.5), 5.0);
    EXPECT_DOUBLE_EQ(cosineBlend(3.0, 7.0, 0.25), 3.0 + 4.0 * (1.0 - std::cos(std::numbers::pi / 4)) / 2.0);
    // Level ends: a small step in t moves the value far less than a straight line would.
    EXPECT_LT(cosineBlend(0.0, 1.0, 1e-3), 1e-5);
    EXPECT_GT(cosineBlend(0.0, 1.0, 1.0 - 1e-3), 1.0 - 1e-5);
}

TEST(CalibrationCurveGenerate, StartTableWithoutSmoothing)
{
    const CalibrationResult res = generateCalibrationCurve(startTable(false));
    ASSERT_EQ(res.fault, CalibrationFault::none);
    const CalibrationCurve& c = res.curve;
    EXPECT_EQ(c[0], 400.0);
    EXPECT_EQ(c[5], 400.0);  // the lead-in is level: lowNm is the first pair's wavelength
    EXPECT_EQ(c[10], 400.0);
    EXPECT_EQ(c[17], 412.0);
    EXPECT_EQ(c[24], 424.0);
    // A straight line from the last pair to highNm at the last column.
    EXPECT_NEAR(c[716], 850.0, 1e-9);
    EXPECT_NEAR(c[370], 424.0 + 346.0 * 426.0 / 692.0, 1e-9);
    for (std::size_t i = 717; i <= 719; ++i)
        EXPECT_EQ(c[i], 850.0) << i;
    EXPECT_EQ(c[720], 0.0);
    EXPECT_EQ(res.pairCount, 2);
    EXPECT_EQ(res.pixels, (std::vector<int>{0, 10, 24}));
    EXPECT_EQ(res.minPixel, 10.0);
    EXPECT_EQ(res.maxPixel, 24.0);
    EXPECT_EQ(res.minNm, 400.0);
    EXPECT_EQ(res.maxNm, 424.0);
}

TEST(CalibrationCurveGenerate, SmoothingKeepsThePairsAndBlendsFortyPerCentCosine)
{
    CalibrationInput in = startTable(false);
    in.rows = {row("10", "410"), row("24", "424"), row("300", "600")};  // a lead-in that is not level
    const CalibrationResult plain = generateCalibrationCurve(in);
    in.smooth = true;
    const CalibrationResult smooth = generateCalibrationCurve(in);
    ASSERT_EQ(plain.fault, CalibrationFault::none);
    ASSERT_EQ(smooth.fault, CalibrationFault::none);
    for (std::size_t pair : {10u, 24u, 300u})
        EXPECT_DOUBLE_EQ(smooth.curve[pair], plain.curve[pair]) << pair;

    // Segment by segment, relative to the smallest wavelength (410).
    struct Segment {
        int from, to;
        double a, b;
    };
    for (const Segment& s : {Segment{0, 10, 400.0 - 410.0, 0.0}, Segment{10, 24, 0.0, 14.0},
                             Segment{24, 300, 14.0, 190.0}, Segment{300, 716, 190.0, 440.0}}) {
        for (int p = s.from + 1; p < s.to; ++p) {
            const double t = static_cast<double>(p - s.from) / (s.to - s.from);
            const double linear = s.b * t + (1.0 - t) * s.a;
            EXPECT_NEAR(smooth.curve[static_cast<std::size_t>(p)] - plain.curve[static_cast<std::size_t>(p)],
                        0.4 * (cosineBlend(s.a, s.b, t) - linear), 1e-9)
                << "column " << p;
        }
    }
    EXPECT_EQ(smooth.curve[717], 850.0);
}

TEST(CalibrationTableCleanUp, CommasBecomePointsAndRowsWithAnEmptyCellGo)
{
    Rows rows = {row("10", "404,5"), row("", "500"), row("20,0", ""), row("30", "1,5e2"), row("", "")};
    cleanCalibrationTable(rows);
    EXPECT_EQ(rows, (Rows{row("10", "404.5"), row("30", "1.5e2")}));
    EXPECT_EQ(calibrationNmOf(rows[0].nm), 404.5);
}

TEST(CalibrationTableCleanUp, NumbersAreReadWithAPointWhateverTheLocale)
{
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    struct Case {
        const char* text;
        int pixel;
        double nm;
    };
    for (const Case& c : {Case{"404.5", -1, 404.5}, Case{" 12 ", 12, 12.0}, Case{"1e3", -1, 1000.0},
                          Case{"1,000", -1, -1.0}, Case{"404,5", -1, -1.0}, Case{"nan", -1, -1.0},
                          Case{"inf", -1, -1.0}, Case{"-7", -7, -7.0}, Case{"99999999999", -1, 99999999999.0},
                          Case{"0x10", -1, -1.0}, Case{"", -1, -1.0}}) {
        EXPECT_EQ(calibrationPixelOf(QString::fromUtf8(c.text)), c.pixel) << c.text;
        EXPECT_EQ(calibrationNmOf(QString::fromUtf8(c.text)), c.nm) << c.text;
    }
    QLocale::setDefault(before);
}

// Tables that are refused, with the row named; only a pixel past the curve's
// room gets through the check, and it clears the curve.
TEST(CalibrationCurveGenerate, RefusedTablesNameTheirRow)
{
    struct Case {
        const char* what;
        Rows rows;
        CalibrationFault fault;
        int row;
    };
    const Case cases[] = {
        {"pixel with a fraction", {row("10", "400"), row("12.5", "410")}, CalibrationFault::incorrectData, 2},
        {"negative pixel", {row("-3", "400")}, CalibrationFault::incorrectData, 1},
        {"pixel not a number", {row("10", "400"), row("ab", "410")}, CalibrationFault::incorrectData, 2},
        {"wavelength below 1", {row("10", "0.5")}, CalibrationFault::incorrectData, 1},
        {"wavelength not a number", {row("10", "400"), row("20", "x"), row("5", "300")},
         CalibrationFault::incorrectData, 2},
        {"no pair at all", {}, CalibrationFault::noPairs, 1},
        {"pixels falling", {row("10", "400"), row("30", "450"), row("20", "500")},
         CalibrationFault::pixelsNotIncreasing, 3},
        {"pixel repeated", {row("10", "400"), row("10", "450")}, CalibrationFault::pixelsNotIncreasing, 2},
        {"wavelengths falling", {row("10", "500"), row("30", "450")}, CalibrationFault::wavelengthsNotIncreasing,
         2},
        {"wavelength repeated", {row("10", "500"), row("30", "600"), row("40", "600")},
         CalibrationFault::wavelengthsNotIncreasing, 3},
        {"pixel 3000", {row("10", "400"), row("3000", "900")}, CalibrationFault::tooManyPixels, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CalibrationInput in = startTable(false);
        in.rows = c.rows;
        const CalibrationResult res = generateCalibrationCurve(in);
        EXPECT_EQ(res.fault, c.fault);
        EXPECT_EQ(res.row, c.row);
        for (double v : res.curve)
            ASSERT_EQ(v, 0.0);
    }
}

TEST(CalibrationCurveGenerate, LastPixelBelowTheLimitIsWrittenAndTheEndStaysInTheCurve)
{
    CalibrationInput in = startTable(false);
    in.rows = {row("10", "400"), row("2999", "900")};
    in.stripWidth = 3000;
    const CalibrationResult res = generateCalibrationCurve(in);
    ASSERT_EQ(res.fault, CalibrationFault::none);
    EXPECT_NEAR(res.curve[2999], 900.0, 1e-9);
    EXPECT_EQ(res.curve[3000], 850.0);
    EXPECT_EQ(res.curve[3002], 850.0);

    // Pairs beyond a narrow strip: nothing is led out, and the three end
    // entries follow the strip.
    in.stripWidth = 100;
    const CalibrationResult narrow = generateCalibrationCurve(in);
    ASSERT_EQ(narrow.fault, CalibrationFault::none);
    EXPECT_EQ(narrow.curve[100], 850.0);
    EXPECT_EQ(narrow.curve[102], 850.0);
    EXPECT_NEAR(narrow.curve[2999], 900.0, 1e-9);
}

// Random tables of every kind of cell, on strips of any width, sanitizers
// watching: nothing may be written outside the curve, and a table that is
// taken meets each of its pairs inside the strip.
TEST(CalibrationCurveGenerate, RandomTablesStayInsideTheCurve)
{
    std::mt19937 rng(20261215);
    const auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); };
    // Per cent of cells drawn from the odd kinds; most tables get few or none,
    // so that many are taken and the curve is built from them.
    int oddness = 0;
    const auto kind = [&] { return pick(100) < oddness ? pick(6) : 6; };
    const auto pixelCell = [&](int previous) -> QString {
        switch (kind()) {
        case 0: return QString();
        case 1: return QStringLiteral("1e308");
        case 2: return QString::number(-pick(100));
        case 3: return QStringLiteral("abc");
        case 4: return QString::number(previous + 2900 + pick(200));
        case 5: return QString::number(pick(3100));
        default: return QString::number(previous);
        }
    };
    const auto nmCell = [&](double previous) -> QString {
        switch (kind()) {
        case 0: return QString();
        case 1: return QStringLiteral("1e300");
        case 2: return QStringLiteral("-12,5");
        case 3: return QStringLiteral("n/a");
        case 4: return QString::number(pick(2000) * 0.37, 'f', 2);
        default: return QString::number(previous + pick(10) * 0.05, 'g', 10);
        }
    };
    const int widths[] = {1, 2, 717, 2999, 3000, 0, -4, 3003, 100000};
    int taken = 0;
    for (int n = 0; n < 3000; ++n) {
        CalibrationInput in;
        oddness = std::array{0, 1, 3, 30, 100}[static_cast<std::size_t>(pick(5))];
        int pixel = pick(40);
        double nm = 300.0 + pick(200);
        const int rows = pick(50);
        for (int r = 0; r < rows; ++r) {
            in.rows.push_back({pixelCell(pixel), nmCell(nm)});
            pixel += 1 + pick(80);
            nm += 1.0 + pick(50);
        }
        cleanCalibrationTable(in.rows);
        in.stripWidth = widths[pick(std::size(widths))];
        in.lowNm = pick(1200) - 100;
        in.highNm = pick(1200) - 100;
        in.smooth = pick(2) == 1;
        const CalibrationResult res = generateCalibrationCurve(in);
        SCOPED_TRACE(n);
        if (res.fault == CalibrationFault::none) {
            ++taken;
            ASSERT_EQ(res.pairCount, static_cast<int>(in.rows.size()));
            ASSERT_EQ(res.pixels.size(), in.rows.size() + 1);
            for (std::size_t k = 1; k <= in.rows.size(); ++k) {
                const int p = res.pixels[k];
                ASSERT_EQ(p, calibrationPixelOf(in.rows[k - 1].pixel));
                if (p > 0 && p < in.stripWidth) {
                    ASSERT_NEAR(res.curve[static_cast<std::size_t>(p)], calibrationNmOf(in.rows[k - 1].nm),
                                1e-9 * std::abs(calibrationNmOf(in.rows[k - 1].nm)))
                        << "pair " << k << " of " << in.rows.size() << " width " << in.stripWidth << " low "
                        << in.lowNm << " high " << in.highNm << " smooth " << in.smooth << " first "
                        << in.rows[0].pixel.toStdString() << " " << in.rows[0].nm.toStdString();
                }
            }
        } else if (res.fault != CalibrationFault::tooManyPixels) {
            ASSERT_GE(res.row, 1);
            ASSERT_LE(res.row, std::max<int>(1, static_cast<int>(in.rows.size())));
            ASSERT_TRUE(res.pixels.empty());
        }
    }
    // The generator must reach the curve's code, not only the refusals.
    EXPECT_GT(taken, 300);
}

}  // namespace
