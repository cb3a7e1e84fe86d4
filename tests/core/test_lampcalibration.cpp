#include "core/lampcalibration.h"
#include "core/lamplines.h"
#include "core/lampmatch.h"
#include "core/linefinder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>

using namespace varno;

namespace {

struct Line {
    double column;
    double height;
};

struct Render {
    int columns = 717;
    double sigma = 1.1;    // line width in columns
    double noise = 0.0;    // spread of the Gaussian noise
    double clipAt = 1e9;   // values above are cut here, as a saturated sensor does
    double baseline = 6.0;
    unsigned seed = 7;
};

std::vector<double> render(const std::vector<Line>& lines, const Render& r)
{
    std::mt19937 random(r.seed);
    std::normal_distribution<double> gauss(0.0, 1.0);
    std::vector<double> wave(static_cast<std::size_t>(r.columns));
    for (int x = 0; x < r.columns; ++x) {
        double v = r.baseline + 3.0 * std::exp(-0.5 * std::pow((x - 0.45 * r.columns) / (0.2 * r.columns), 2));
        for (const Line& l : lines)
            v += l.height * std::exp(-0.5 * std::pow((x - l.column) / r.sigma, 2));
        if (r.noise > 0.0)
            v += r.noise * gauss(random);
        wave[static_cast<std::size_t>(x)] = std::min(v, r.clipAt);
    }
    return wave;
}

// An instrument whose strip of 717 columns runs linearly from 401 to 851 nm.
constexpr double trueLow = 401.0, trueSpan = 450.0;
constexpr int stripColumns = 717;
double columnOf(double nm) { return (nm - trueLow) * stripColumns / trueSpan; }
double nmOf(double column) { return trueLow + column * trueSpan / stripColumns; }

// A tri-band fluorescent lamp as a webcam sees it: the green mercury line is
// the strongest, the violet one the weakest.
std::vector<Line> fluorescentLamp(double heightScale = 1.0)
{
    const std::vector<std::pair<double, double>> lines{{404.66, 30},  {435.83, 80}, {487.7, 40},
                                                       {542.4, 50},   {546.07, 160}, {576.96, 35},
                                                       {579.07, 40},  {611.6, 120}};
    std::vector<Line> out;
    for (const auto& [nm, h] : lines)
        out.push_back({columnOf(nm), h * heightScale});
    return out;
}

std::vector<Line> neonLamp(const std::vector<double>& nm)
{
    std::vector<Line> out;
    for (std::size_t k = 0; k < nm.size(); ++k)
        out.push_back({columnOf(nm[k]), 40.0 + 70.0 * static_cast<double>((k * 7) % 5) / 4.0});
    return out;
}

// Bright light whose tops lie just outside the strip at both ends.
std::vector<Line> withEdgeLight(std::vector<Line> lines)
{
    lines.push_back({-0.3, 200.0});
    lines.push_back({stripColumns - 0.6, 200.0});
    return lines;
}

RoughScale roughScale(double shiftNm, double spanFactor)
{
    RoughScale s;
    s.nmAtFirstColumn = trueLow + shiftNm;
    s.nmPerColumn = trueSpan * spanFactor / stripColumns;
    s.columns = stripColumns;
    return s;
}

const std::vector<double>& fluorescentNm() { return lampLineList(LampKind::fluorescent).nm; }

// ------------------------------------------------------------ line finding --

TEST(LineFinder, CentresLinesBetweenColumnsPointedOrClipped)
{
    struct Case {
        const char* what;
        double column;
        double height;
        double clipAt;
        double noise;
    };
    const Case cases[] = {
        {"on a column", 200.0, 100.0, 1e9, 0.0},
        {"a quarter past", 200.25, 100.0, 1e9, 0.0},
        {"half-way", 200.5, 100.0, 1e9, 0.0},
        {"three quarters past", 200.75, 100.0, 1e9, 0.0},
        {"clipped flat over five columns", 300.3, 600.0, 255.0, 0.0},
        {"clipped, with noise", 300.7, 600.0, 255.0, 0.7},
        {"noisy", 120.4, 60.0, 1e9, 0.7},
    };
    for (const Case& c : cases) {
        Render r;
        r.noise = c.noise;
        r.clipAt = c.clipAt;
        const std::vector<FoundLine> found = findLines(render({{c.column, c.height}}, r));
        ASSERT_EQ(found.size(), 1u) << c.what;
        EXPECT_NEAR(found[0].column, c.column, 0.1) << c.what;
    }
}

TEST(LineFinder, KeepsWeakNeighboursButNotNoiseOrShoulderWiggles)
{
    Render r;
    r.noise = 0.5;
    // A weak line six columns from a strong one stays a line of its own.
    std::vector<FoundLine> found = findLines(render({{300.0, 200.0}, {294.1, 50.0}}, r));
    ASSERT_EQ(found.size(), 2u);
    EXPECT_NEAR(found[0].column, 294.1, 0.3);
    EXPECT_NEAR(found[1].column, 300.0, 0.1);

    // A broad line with noise on its flanks: the wiggles there are no lines.
    r.sigma = 6.0;
    found = findLines(render({{400.0, 200.0}}, r));
    ASSERT_EQ(found.size(), 1u);
    EXPECT_NEAR(found[0].column, 400.0, 0.5);

    // Noise alone, on a smooth continuum, holds no line.
    EXPECT_TRUE(findLines(render({}, r)).empty());
}

TEST(LineFinder, LinesAtTheStripEdges)
{
    struct Case {
        const char* what;
        double column;
        bool found;
    };
    const Case cases[] = {
        {"second column", 1.3, true},
        {"one before the last", stripColumns - 2.2, true},
        {"cut by the first column", -0.4, false},
        {"cut by the last column", stripColumns - 0.6, false},
        {"beyond the strip", -3.0, false},
    };
    for (const Case& c : cases) {
        Render r;
        r.sigma = 0.8;
        const std::vector<FoundLine> found = findLines(render({{c.column, 100.0}, {350.0, 100.0}}, r));
        const bool edgeLine = std::any_of(found.begin(), found.end(), [](const FoundLine& f) {
            return f.column < 10.0 || f.column > stripColumns - 10.0;
        });
        EXPECT_EQ(edgeLine, c.found) << c.what;
        if (c.found && edgeLine) {
            EXPECT_NEAR(found.front().column < 10.0 ? found.front().column : found.back().column, c.column, 0.15)
                << c.what;
        }
    }
    // Waves too short for a line, and ones holding no number, are no trouble.
    for (const std::vector<double>& wave :
         {std::vector<double>{}, std::vector<double>{5.0}, std::vector<double>{1.0, 9.0},
          std::vector<double>{1.0, 9.0, NAN, 9.0, 1.0}, std::vector<double>{1.0, 9.0, INFINITY, 9.0, 1.0},
          std::vector<double>{-7.8e298, -7.8e298, 1e-279, 6e-137, 1e-279, 9e-280, 9e-280}})
        EXPECT_TRUE(findLines(wave).empty());
}

TEST(LineFinder, OneLineForEachRaggedOrClippedFlatTop)
{
    // Slit images eleven columns wide whose tops carry several maxima: a
    // ripple, two equal clipped columns apart, a dip short of half height.
    struct Case {
        const char* what;
        std::vector<double> top;  // the values across the top, from its left edge
        double centre;            // of the top's columns
    };
    const Case cases[] = {
        {"rippled", {90, 100, 94, 99, 92, 97, 100, 93, 98, 95, 91}, 5.0},
        {"clipped at two places", {80, 255, 255, 250, 240, 238, 245, 255, 255, 230, 90}, 5.0},
        {"dip to four fifths", {100, 180, 200, 190, 170, 162, 175, 195, 200, 170, 100}, 5.0},
    };
    for (const Case& c : cases) {
        std::vector<double> wave(200, 5.0);
        const std::size_t left = 100;
        for (std::size_t k = 0; k < c.top.size(); ++k)
            wave[left + k] = c.top[k];
        wave[left - 1] = 40.0;  // steep edges, a column of slope each side
        wave[left + c.top.size()] = 40.0;
        const std::vector<FoundLine> found = findLines(wave);
        ASSERT_EQ(found.size(), 1u) << c.what;
        EXPECT_NEAR(found[0].column, static_cast<double>(left) + c.centre, 0.5) << c.what;
    }
}

TEST(LineFinder, SearchWaveIsTheFilteredOneOnceItHoldsAnything)
{
    xdata data(4);
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i][slotMean] = 10.0 + static_cast<double>(i);
    EXPECT_EQ(lampSearchWave(data, 3), (std::vector<double>{10.0, 11.0, 12.0}));
    data[1][slotFiltered] = 4.0;
    EXPECT_EQ(lampSearchWave(data, 3), (std::vector<double>{0.0, 4.0, 0.0}));
    // A strip wider than the spectrum reads only what is there.
    EXPECT_EQ(lampSearchWave(data, 9).size(), 4u);
}

// ---------------------------------------------------------------- matching --

struct MatchCase {
    const char* what;
    std::vector<Line> lamp;
    std::vector<double> listNm;
    Render render;
    double shiftNm, spanFactor;
    std::size_t leastLines;
};

void expectCalibrated(const MatchCase& c)
{
    const std::vector<FoundLine> peaks = findLines(render(c.lamp, c.render));
    const LampMatchResult m = matchLampLines(peaks, c.listNm, roughScale(c.shiftNm, c.spanFactor));
    ASSERT_EQ(m.fault, LampMatchFault::none) << c.what << ": " << lampMatchText(m).toStdString();
    EXPECT_GE(m.lines.size(), c.leastLines) << c.what;
    for (const MatchedLine& l : m.lines) {
        EXPECT_NEAR(l.column, columnOf(l.lineNm), 0.25) << c.what << " " << l.lineNm;
        EXPECT_LE(std::abs(l.residual), m.largestResidualNm) << c.what;
    }
    // The fit, not only the lines, is right over the whole strip.
    for (double column : {0.0, 100.0, 358.0, 500.0, stripColumns - 1.0})
        EXPECT_NEAR(m.fit.nmAt(column), nmOf(column), 0.3) << c.what << " column " << column;
    EXPECT_TRUE(lampMatchText(m).startsWith(QStringLiteral(" %1 lamp lines matched, largest residual ")
                                                .arg(m.lines.size())))
        << lampMatchText(m).toStdString();
}

TEST(LampMatch, CalibratesFromARoughScale)
{
    const std::vector<double> neonNm = lampLineList(LampKind::neon).nm;
    Render plain;
    Render noisy;
    noisy.noise = 1.0;
    Render clipped = noisy;
    clipped.clipAt = 120.0;  // the green mercury line and the europium line are cut flat
    Render wide;
    wide.sigma = 2.2;  // the mercury doublet blends into one peak
    const MatchCase cases[] = {
        {"20 nm low, 5 % narrow", fluorescentLamp(), fluorescentNm(), plain, -20.0, 0.95, 8},
        {"30 nm high, 10 % wide", fluorescentLamp(), fluorescentNm(), plain, 30.0, 1.10, 8},
        {"30 nm low, 10 % narrow", fluorescentLamp(), fluorescentNm(), plain, -30.0, 0.90, 8},
        {"with noise", fluorescentLamp(), fluorescentNm(), noisy, -20.0, 0.95, 7},
        {"strongest lines clipped", fluorescentLamp(2.0), fluorescentNm(), clipped, -20.0, 0.95, 7},
        {"doublet unresolved", fluorescentLamp(), fluorescentNm(), wide, 10.0, 1.05, 5},
        {"strong light cut by both strip edges", withEdgeLight(fluorescentLamp()), fluorescentNm(), noisy, -20.0,
         0.95, 7},
        {"three laser pointers", {{columnOf(405.0), 90}, {columnOf(532.0), 150}, {columnOf(650.0), 120}},
         {405.0, 532.0, 650.0}, noisy, -20.0, 0.95, 3},
        {"neon glow lamp", neonLamp(neonNm), neonNm, plain, 25.0, 0.93, 15},
        {"neon with noise", neonLamp(neonNm), neonNm, noisy, -25.0, 1.07, 12},
    };
    for (const MatchCase& c : cases)
        expectCalibrated(c);
}

TEST(LampMatch, UnresolvedDoubletIsLeftOut)
{
    Render wide;
    wide.sigma = 2.2;
    const LampMatchResult m =
        matchLampLines(findLines(render(fluorescentLamp(), wide)), fluorescentNm(), roughScale(-20.0, 0.95));
    ASSERT_EQ(m.fault, LampMatchFault::none) << lampMatchText(m).toStdString();
    for (const MatchedLine& l : m.lines)
        EXPECT_TRUE(l.lineNm < 570.0 || l.lineNm > 590.0) << l.lineNm;
}

TEST(LampMatch, RefusesWhatItCannotTrust)
{
    struct Case {
        const char* what;
        std::vector<Line> lamp;
        std::vector<double> listNm;
        Render render;
        LampMatchFault fault;
        const char* textStart;
    };
    Render noisy;
    noisy.noise = 1.0;
    std::vector<Line> randomLines;
    std::mt19937 random(11);
    for (int k = 0; k < 9; ++k)
        randomLines.push_back({std::uniform_real_distribution<double>(20.0, 690.0)(random),
                               std::uniform_real_distribution<double>(40.0, 160.0)(random)});
    const Case cases[] = {
        {"no lamp at all", {}, fluorescentNm(), noisy, LampMatchFault::tooFewLines, "No lines found"},
        {"two lines only", {{columnOf(435.83), 80.0}, {columnOf(546.07), 160.0}}, fluorescentNm(), noisy,
         LampMatchFault::tooFewLines, "Only "},
        {"a typed list of two laser lines", fluorescentLamp(), {532.0, 650.0}, noisy,
         LampMatchFault::tooFewLines, "Only "},
        {"neon lamp, fluorescent list", neonLamp(lampLineList(LampKind::neon).nm), fluorescentNm(), noisy,
         LampMatchFault::tooFewLines, ""},
        {"lines of some other light", randomLines, fluorescentNm(), noisy, LampMatchFault::tooFewLines, ""},
    };
    for (const Case& c : cases) {
        const LampMatchResult m =
            matchLampLines(findLines(render(c.lamp, c.render)), c.listNm, roughScale(-20.0, 0.95));
        EXPECT_NE(m.fault, LampMatchFault::none) << c.what;
        if (*c.textStart != '\0') {
            EXPECT_EQ(m.fault, c.fault) << c.what;
            EXPECT_TRUE(lampMatchText(m).startsWith(QString::fromUtf8(c.textStart)))
                << c.what << ": " << lampMatchText(m).toStdString();
        }
    }
}

TEST(LampMatch, StrongestPeakOffTheLampsLinesIsRefusedThoughTheRestFit)
{
    // Every line of the lamp where it belongs, and the strongest peak of all
    // at 520 nm, where the lamp has none: five of the six strongest are the
    // lamp's, so only the strongest peak's own rule can refuse.
    std::vector<Line> lamp = fluorescentLamp();
    lamp.push_back({columnOf(520.0), 400.0});
    for (const auto& [shift, span] : {std::pair{-20.0, 0.95}, std::pair{0.0, 1.0}, std::pair{30.0, 1.1}}) {
        const LampMatchResult m =
            matchLampLines(findLines(render(lamp, Render{})), fluorescentNm(), roughScale(shift, span));
        EXPECT_EQ(m.fault, LampMatchFault::strongPeaksUnmatched) << shift << ": " << lampMatchText(m).toStdString();
        EXPECT_EQ(lampMatchText(m),
                  QStringLiteral("The strongest peaks of the spectrum are not lines of this lamp. Check the lamp "
                                 "choice, and that the wavelength range is within about 30 nm of the truth."));
    }
}

TEST(LampMatch, ScatteredLinesAreRefusedWithTheirResidual)
{
    // Lines that match one by one but scatter about any smooth scale: every
    // other one sits more than a column to the right, the rest to the left.
    for (double offset : {1.0, 1.4}) {
        std::vector<Line> lamp = fluorescentLamp();
        for (std::size_t k = 0; k < lamp.size(); ++k)
            lamp[k].column += k % 2 == 0 ? offset : -offset;
        const LampMatchResult m =
            matchLampLines(findLines(render(lamp, Render{})), fluorescentNm(), roughScale(0, 1));
        ASSERT_EQ(m.fault, LampMatchFault::residualsTooLarge) << offset << ": " << lampMatchText(m).toStdString();
        EXPECT_GT(m.largestResidualNm, m.residualLimitNm);
        EXPECT_EQ(lampMatchText(m),
                  QString::asprintf("The lines found do not fit the lamp's wavelengths closely enough: largest "
                                    "residual %.2f nm, at most %.2f nm allowed. Lower the exposure if lines are "
                                    "clipped into wide flat blocks, and check the lamp choice.",
                                    m.largestResidualNm, m.residualLimitNm));
    }
}

TEST(LampMatch, PairsRiseAndKeepTheMiddleLinesWhenTheTableIsFull)
{
    const std::vector<double>& neon = lampLineList(LampKind::neon).nm;
    const LampMatchResult m =
        matchLampLines(findLines(render(neonLamp(neon), Render{})), neon, roughScale(10.0, 1.05));
    ASSERT_EQ(m.fault, LampMatchFault::none);
    struct Case {
        int maxPairs;
        std::size_t pairs;
    };
    for (const Case c : {Case{49, m.lines.size() + 2}, Case{10, 10}, Case{3, 3}}) {
        const std::vector<LampPair> pairs = lampCalibrationPairs(m, stripColumns, c.maxPairs);
        ASSERT_EQ(pairs.size(), c.pairs) << c.maxPairs;
        // The fit carried to both ends of the strip, with no residual there.
        EXPECT_EQ(pairs.front().pixel, 0);
        EXPECT_EQ(pairs.back().pixel, stripColumns - 1);
        EXPECT_TRUE(std::isnan(pairs.front().residualNm) && std::isnan(pairs.back().residualNm));
        for (std::size_t k = 1; k < pairs.size(); ++k) {
            EXPECT_GT(pairs[k].pixel, pairs[k - 1].pixel);
            EXPECT_GT(pairs[k].nm, pairs[k - 1].nm);
        }
        for (const LampPair& p : pairs)
            EXPECT_EQ(p.nm, m.fit.nmAt(p.pixel));
        if (c.maxPairs == 3) {  // the one line left is from the middle of the list
            EXPECT_NEAR(pairs[1].nm, neon[neon.size() / 2], 8.0);
        }
    }
    // Room for the ends alone is room for no line at all.
    for (int maxPairs : {1, 2})
        EXPECT_TRUE(lampCalibrationPairs(m, stripColumns, maxPairs).empty()) << maxPairs;

    // A refused match gives no pairs.
    LampMatchResult refused = m;
    refused.fault = LampMatchFault::residualsTooLarge;
    EXPECT_TRUE(lampCalibrationPairs(refused, stripColumns, 49).empty());
}

// ------------------------------------------------- real instruments' ways --

// A webcam instrument as the real ones are: its own dispersion (often bent),
// its own line shape (a wide slit gives flat-topped boxes with a ragged top,
// a bright line clips) and the phosphors' groups as they really are, several
// lines each, so that a coarse instrument sees their joint peak where it is.
struct Instrument {
    int columns = 640;
    std::function<double(double)> nmAt;  // rising over the strip
    double fwhmNm = 2.5;                 // of a single line
    bool box = false;                    // flat-topped slit image instead of a Gaussian
    double clipAt = 1e9;
    double noise = 0.4;
    unsigned seed = 5;
};

struct Emission {
    double nm, height;
};

// A tri-band lamp with its phosphors' neighbouring lines: terbium's groups
// round 487.7 and 542.4 nm (their lines to the red are what moves a coarse
// instrument's peak to 489-490 and into the green mercury line), europium's
// lines at 587.6, 593.4, 599.7 and 631 nm beside 611.6.
std::vector<Emission> realLamp(double scale = 1.0)
{
    std::vector<Emission> e{{404.66, 40},  {435.83, 110}, {486.2, 20},   {487.7, 45},  {489.9, 35},
                            {491.6, 15},   {542.4, 45},   {543.6, 30},   {544.9, 20},  {546.07, 150},
                            {576.96, 35},  {579.07, 40},  {587.6, 35},   {593.4, 15},  {599.7, 12},
                            {611.6, 130},  {625.7, 12},   {631.1, 18}};
    for (Emission& x : e)
        x.height *= scale;
    return e;
}

// The column of nm on an instrument, by bisection of its rising scale.
double columnOn(const Instrument& in, double nm)
{
    double lo = -200.0, hi = in.columns + 200.0;
    for (int i = 0; i < 80; ++i) {
        const double mid = 0.5 * (lo + hi);
        (in.nmAt(mid) < nm ? lo : hi) = mid;
    }
    return 0.5 * (lo + hi);
}

std::vector<double> record(const Instrument& in, const std::vector<Emission>& lamp)
{
    std::mt19937 random(in.seed);
    std::normal_distribution<double> gauss(0.0, 1.0);
    std::vector<double> wave(static_cast<std::size_t>(in.columns));
    for (int x = 0; x < in.columns; ++x) {
        // Each column gathers the light of its own width in nm.
        const double nm = in.nmAt(x);
        double v = 4.0;
        for (const Emission& e : lamp) {
            const double d = nm - e.nm;
            if (in.box) {
                // A flat top a line width across with soft edges, rippled
                // by the sensor's fixed pattern.
                const double edge = 0.5 * in.fwhmNm;
                const double t = std::clamp((edge + 0.25 * in.fwhmNm - std::abs(d)) / (0.5 * in.fwhmNm), 0.0, 1.0);
                v += e.height * t * (1.0 + 0.06 * std::sin(2.3 * x));
            } else {
                const double sigma = in.fwhmNm / 2.3548;
                v += e.height * std::exp(-0.5 * d * d / (sigma * sigma));
            }
        }
        v += in.noise * gauss(random);
        wave[static_cast<std::size_t>(x)] = std::min(v, in.clipAt);
    }
    return wave;
}

RoughScale spoiled(const Instrument& in, double shiftNm, double spanFactor)
{
    // The straight line through the scale's ends, shifted and narrowed.
    const double last = in.columns - 1.0;
    RoughScale s;
    s.nmPerColumn = (in.nmAt(last) - in.nmAt(0.0)) / last * spanFactor;
    s.nmAtFirstColumn = in.nmAt(0.0) + shiftNm;
    s.columns = in.columns;
    return s;
}

Instrument linearInstrument(int columns, double firstNm, double lastNm, double fwhmNm)
{
    Instrument in;
    in.columns = columns;
    in.nmAt = [=](double c) { return firstNm + (lastNm - firstNm) * c / (columns - 1.0); };
    in.fwhmNm = fwhmNm;
    return in;
}

// The calibration the window would make from a recorded wave, judged at
// the mercury and europium lines (where the truth is sharp).
void expectCalibration(const char* what, const Instrument& in, const std::vector<double>& wave, bool mustAccept,
                       double withinNm)
{
    for (const auto& [shift, span] : {std::pair{-15.0, 0.95}, std::pair{30.0, 1.0}, std::pair{-25.0, 1.08}}) {
        const LampCalibration c =
            calibrateFromLamp(wave, fluorescentNm(), spoiled(in, shift, span), in.columns, 400, 700);
        if (mustAccept) {
            ASSERT_TRUE(c.accepted) << what << " " << shift << ": " << c.text.toStdString();
        }
        if (!c.accepted)
            continue;
        for (double nm : {404.66, 435.83, 546.07, 611.6}) {
            const double column = columnOn(in, nm);
            if (column < 1.0 || column > in.columns - 2.0)
                continue;
            const auto i = static_cast<std::size_t>(column);
            const double t = column - static_cast<double>(i);
            const double calibrated = c.curve.curve[i] * (1.0 - t) + c.curve.curve[i + 1] * t;
            EXPECT_NEAR(calibrated, nm, withinNm) << what << ", rough scale " << shift << " nm, x" << span;
        }
    }
}

// A recording spread over more columns by linear interpolation, as a
// spectrum resampled to another camera's width: the same light, the same
// line widths in nm, more columns per line.
std::vector<double> spread(const std::vector<double>& wave, int columns)
{
    std::vector<double> out(static_cast<std::size_t>(columns));
    const double step = static_cast<double>(wave.size() - 1) / (columns - 1);
    for (int i = 0; i < columns; ++i) {
        const double x = i * step;
        const auto k = std::min(static_cast<std::size_t>(x), wave.size() - 2);
        const double t = x - static_cast<double>(k);
        out[static_cast<std::size_t>(i)] = wave[k] * (1.0 - t) + wave[k + 1] * t;
    }
    return out;
}

// The calibration the window would make, judged at the mercury and
// europium lines (where the truth is sharp) inside the lamp's range.
void expectRightOrRefused(const char* what, const Instrument& in, const std::vector<Emission>& lamp,
                          bool mustAccept, double withinNm, int spreadTo = 0)
{
    const std::vector<double> recorded = record(in, lamp);
    Instrument seen = in;
    if (spreadTo > 0) {
        seen.columns = spreadTo;
        const double factor = (in.columns - 1.0) / (spreadTo - 1.0);
        seen.nmAt = [in, factor](double c) { return in.nmAt(c * factor); };
    }
    expectCalibration(what, seen, spreadTo > 0 ? spread(recorded, spreadTo) : recorded, mustAccept, withinNm);
}

TEST(LampOnRealInstruments, RightOrRefused)
{
    // A Public Lab-like bend: nm per column rises by two thirds across the strip.
    Instrument bent;
    bent.columns = 800;
    bent.nmAt = [](double c) { return 296.6 + 0.655 * c + 0.000356 * c * c; };
    bent.fwhmNm = 4.0;
    Instrument bentClipped = bent;
    bentClipped.box = true;
    bentClipped.clipAt = 150.0;  // mercury's green line and europium's red one cut flat

    // Flat-topped slit images ten columns wide on a fine strip.
    Instrument boxes = linearInstrument(1600, 330.0, 720.0, 2.6);
    boxes.box = true;
    Instrument boxesClipped = boxes;
    boxesClipped.clipAt = 120.0;

    // One coarse instrument sampled at two column densities, 1 and 0.47 nm
    // per column: the groups blend, 542.4 and 546.07 merge.
    const Instrument coarse = linearInstrument(301, 390.0, 690.0, 4.5);
    const Instrument coarseWide = linearInstrument(640, 390.0, 690.0, 4.5);
    const Instrument blurred = linearInstrument(301, 390.0, 690.0, 7.0);
    const Instrument blurredWide = linearInstrument(640, 390.0, 690.0, 7.0);
    // A noisy coarse recording, and the very same numbers spread over 640
    // columns as a resampled spectrum is.
    Instrument noisy = linearInstrument(301, 390.0, 690.0, 5.5);
    noisy.noise = 2.0;

    struct Case {
        const char* what;
        Instrument in;
        std::vector<Emission> lamp;
        double withinNm;
        int spreadTo = 0;  // columns the recording is spread over, 0 for none
    };
    const Case cases[] = {
        {"bent scale", bent, realLamp(), 0.5},
        {"bent scale, clipped flat tops", bentClipped, realLamp(2.0), 0.6},
        {"ragged flat tops", boxes, realLamp(), 0.3},
        {"ragged flat tops, clipped", boxesClipped, realLamp(2.0), 0.3},
        {"coarse, 301 columns", coarse, realLamp(), 0.6},
        {"coarse, 640 columns", coarseWide, realLamp(), 0.6},
        {"coarse and blurred, 301 columns", blurred, realLamp(), 0.8},
        {"coarse and blurred, 640 columns", blurredWide, realLamp(), 0.8},
        {"coarse with noise", noisy, realLamp(), 0.8},
        {"coarse with noise, spread over 640 columns", noisy, realLamp(), 0.8, 640},
    };
    for (const Case& c : cases)
        expectRightOrRefused(c.what, c.in, c.lamp, true, c.withinNm, c.spreadTo);
}

TEST(LampOnRealInstruments, ABumpBesideALineDoesNotTakeItsPlace)
{
    // A small bump ten columns from the violet line, on a flat-topped
    // spectrum: the line, not the bump, is 404.66.
    Instrument boxes = linearInstrument(1600, 330.0, 720.0, 2.6);
    boxes.box = true;
    std::vector<Emission> lamp = realLamp();
    lamp.push_back({404.66 + 10 * 390.0 / 1599.0, 6.0});
    const LampCalibration c = calibrateFromLamp(record(boxes, lamp), fluorescentNm(), spoiled(boxes, -15.0, 0.95),
                                                boxes.columns, 400, 700);
    ASSERT_TRUE(c.accepted) << c.text.toStdString();
    for (const MatchedLine& l : c.match.lines)
        if (l.lineNm == 404.656) {
            EXPECT_NEAR(l.column, columnOn(boxes, 404.66), 1.0);
        }
}

TEST(LampOnRealInstruments, RefusesWhatDoesNotFit)
{
    struct Case {
        const char* what;
        std::vector<Emission> lamp;
    };
    // A lamp whose red line sits 6 nm from europium's: everything else
    // would fit, but the strongest peak of the spectrum is no lamp line.
    std::vector<Emission> shifted = realLamp();
    for (Emission& e : shifted)
        if (e.nm == 611.6)
            e = {617.6, 300.0};
    // Half the lines only: mercury's violet and blue, and a strong line
    // where none is listed.
    const std::vector<Emission> half{{404.66, 60}, {435.83, 110}, {611.6, 90}, {520.0, 200}};
    const Case cases[] = {
        {"strongest peak beside europium", shifted},
        {"half the lines and a stranger", half},
    };
    const Instrument in = linearInstrument(640, 380.0, 700.0, 2.0);
    for (const Case& c : cases) {
        for (const auto& [shift, span] : {std::pair{-15.0, 0.95}, std::pair{30.0, 1.0}}) {
            const LampCalibration cal =
                calibrateFromLamp(record(in, c.lamp), fluorescentNm(), spoiled(in, shift, span), in.columns, 400, 700);
            EXPECT_FALSE(cal.accepted) << c.what << " " << shift;
            EXPECT_NE(cal.match.fault, LampMatchFault::none) << c.what << " " << shift;
            // A refusal leaves nothing to put in the table.
            EXPECT_TRUE(cal.rows.empty()) << c.what;
            EXPECT_FALSE(cal.text.isEmpty()) << c.what;
        }
    }
}

TEST(LampOnRealInstruments, LinesRestingOnPhosphorGroupsAreNotEnough)
{
    // A compact fluorescent lamp kept at 1 nm per column from 390 to 690 nm:
    // lines 4 nm wide, so 542.4 and 546.07 merge into the strongest peak,
    // terbium's group peaks near 489 nm and the mercury doublet is one peak.
    // The scale bends by some nm in the middle. Where the blue mercury line
    // stands 2 nm short of a smooth bend (the scale bends more near the blue
    // end), only the violet line and the phosphors' groups are left to
    // match; where terbium's blue group is missing, the violet and blue lines
    // and europium's group. A straight fit through them put 542 and 546 nm
    // 1.4 to 3 nm off with residuals under a nanometre (or 2 nm, a group's
    // range allowing it).
    const auto lampWith = [](double blueNm, double terbiumBlue) {
        return std::vector<Emission>{
            {404.66, 60},  {blueNm, 110},  {486.2, 20 * terbiumBlue}, {487.7, 45 * terbiumBlue},
            {489.9, 40 * terbiumBlue},     {491.6, 15 * terbiumBlue}, {542.4, 45},  {543.6, 30},
            {544.9, 20},   {546.07, 150},  {576.96, 35}, {579.07, 40}, {587.6, 35}, {593.4, 15},
            {599.7, 12},   {611.6, 130},   {614.0, 20},  {618.0, 15},  {625.7, 12}, {631.1, 18}};
    };
    struct Case {
        const char* what;
        std::vector<Emission> lamp;
        double bendNm;  // in the middle of the strip
        double fwhmNm;
        double shiftNm, spanFactor;  // of the rough scale
    };
    const Case cases[] = {
        {"the violet line, terbium's group and europium's", lampWith(433.83, 1.0), 4.0, 4.0, -15.0, 0.95},
        {"the violet line and three groups, the merged peak taken for terbium's", lampWith(433.83, 1.0), 6.0, 4.0,
         -15.0, 0.95},
        {"the violet and blue lines and europium's group", lampWith(435.83, 0.0), 4.0, 4.0, -15.0, 0.95},
    };
    for (const Case& c : cases) {
        Instrument cfl;
        cfl.columns = 301;
        cfl.nmAt = [bend = c.bendNm](double column) {
            const double u = column / 300.0;
            return 390.0 + 300.0 * u + 4.0 * bend * u * (1.0 - u);
        };
        cfl.fwhmNm = c.fwhmNm;
        const LampCalibration cal = calibrateFromLamp(record(cfl, c.lamp), fluorescentNm(),
                                                      spoiled(cfl, c.shiftNm, c.spanFactor), cfl.columns, 390, 690);
        if (cal.accepted) {  // then right at the mercury lines and the merged peak
            for (double nm : {404.66, 546.07, 542.4, 611.6}) {
                const double column = columnOn(cfl, nm);
                const auto i = static_cast<std::size_t>(column);
                const double t = column - static_cast<double>(i);
                EXPECT_NEAR(cal.curve.curve[i] * (1.0 - t) + cal.curve.curve[i + 1] * t, nm, 0.6) << c.what;
            }
            continue;
        }
        EXPECT_EQ(cal.match.fault, LampMatchFault::tooFewLines) << c.what;
        EXPECT_EQ(cal.text, QString::asprintf("Only %zu of the lamp's lines found among the %d peaks of the "
                                              "spectrum; at least %zu are needed. Check the lamp choice, and that "
                                              "the wavelength range is within about 30 nm of the truth.",
                                              cal.match.lines.size(), cal.match.peaksFound,
                                              cal.match.lines.size() + 1))
            << c.what;
    }
}

TEST(LampOnRealInstruments, TheTableCarriesABentFitAndItsEnds)
{
    Instrument bent;
    bent.columns = 800;
    bent.nmAt = [](double c) { return 296.6 + 0.655 * c + 0.000356 * c * c; };
    bent.fwhmNm = 4.0;
    const LampCalibration c =
        calibrateFromLamp(record(bent, realLamp()), fluorescentNm(), spoiled(bent, 30.0, 1.0), bent.columns, 300, 800);
    ASSERT_TRUE(c.accepted) << c.text.toStdString();
    EXPECT_EQ(c.match.fit.degree, 2);
    ASSERT_EQ(c.rows.size(), c.pairs.size());
    EXPECT_LE(c.rows.size(), static_cast<std::size_t>(calibrationTableRows - 1));
    // Between the pairs the curve runs straight, yet keeps to the fit.
    for (int column = 0; column < bent.columns; ++column)
        EXPECT_NEAR(c.curve.curve[static_cast<std::size_t>(column)], c.match.fit.nmAt(column), 0.11) << column;
    // The linear range that follows the fit's ends: column 0 and the column
    // past the last, in whole nanometres.
    EXPECT_EQ(c.lowNm, static_cast<int>(std::nearbyint(c.match.fit.nmAt(0.0))));
    EXPECT_EQ(c.highNm, static_cast<int>(std::nearbyint(c.match.fit.nmAt(bent.columns))));
}

TEST(LampRoughScale, FollowsTheCurveInUseUnlessItDoesNotRise)
{
    const int widthBefore = stripWidth, lowBefore = lowNm, highBefore = highNm;
    const auto curveBefore = calCurve;
    stripWidth = 501;
    lowNm = 400;
    highNm = 900;
    for (std::size_t i = 0; i < calCurve.size(); ++i)
        calCurve[i] = 450.0 + 0.8 * static_cast<double>(i);
    struct Case {
        const char* what;
        bool useCurve;
        double firstNm, nmPerColumn;
    };
    const double linearStep = 500.0 / 501.0;  // the range spans the columns up to the one past the last
    const Case cases[] = {
        {"the linear range", false, 400.0, linearStep},
        {"the curve in use", true, 450.0, 0.8},
    };
    for (const Case& c : cases) {
        const RoughScale s = currentRoughScale(c.useCurve);
        EXPECT_DOUBLE_EQ(s.nmAtFirstColumn, c.firstNm) << c.what;
        EXPECT_NEAR(s.nmPerColumn, c.nmPerColumn, 1e-9) << c.what;
        EXPECT_EQ(s.columns, 501) << c.what;
    }
    // A curve never generated (all zero) says nothing: the range serves.
    calCurve.fill(0.0);
    EXPECT_DOUBLE_EQ(currentRoughScale(true).nmAtFirstColumn, 400.0);
    EXPECT_NEAR(currentRoughScale(true).nmPerColumn, linearStep, 1e-9);
    stripWidth = widthBefore;
    lowNm = lowBefore;
    highNm = highBefore;
    calCurve = curveBefore;
}

// --------------------------------------------------------------- line lists --

TEST(LampLines, ListsAscendWithFluorescentFirst)
{
    ASSERT_FALSE(builtInLampLists().empty());
    EXPECT_EQ(builtInLampLists().front().kind, LampKind::fluorescent);
    for (const LampLineList& list : builtInLampLists())
        EXPECT_TRUE(std::is_sorted(list.nm.begin(), list.nm.end())) << list.name.toStdString();
    const std::vector<double>& neon = lampLineList(LampKind::neon).nm;
    EXPECT_EQ(neon.front(), 585.249);
    EXPECT_EQ(neon.back(), 703.241);
}

TEST(LampLines, TypedLists)
{
    struct Case {
        const char* text;
        std::optional<std::vector<double>> nm;
    };
    const Case cases[] = {
        {"650 532 405", std::vector<double>{405, 532, 650}},
        {" 532,1; 650.5\t405 ", std::vector<double>{405, 532.1, 650.5}},
        {"532 532", std::vector<double>{532}},
        {"", std::vector<double>{}},
        {"532 green", std::nullopt},
        {"532 100", std::nullopt},
        {"532 nan", std::nullopt},
        {"1e3", std::vector<double>{1000}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(parseTypedLines(QString::fromUtf8(c.text)), c.nm) << c.text;
}

}  // namespace
