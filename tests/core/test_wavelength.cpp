#include "core/sharedstate.h"
#include "core/wavelength.h"

#include <QLocale>
#include <gtest/gtest.h>

#include <clocale>

using namespace varno;

namespace {

class WavelengthScale : public ::testing::Test {
protected:
    void SetUp() override { resetSharedState(); }
    void TearDown() override { resetSharedState(); }
};

TEST_F(WavelengthScale, LinearScaleRunsFromLowNmToHighNm)
{
    lowNm = 400;
    highNm = 850;
    stripWidth = 900;
    struct Case {
        int column;
        double nm;
    };
    for (const Case& c : {Case{0, 400.0}, Case{450, 625.0}, Case{899, 849.5}, Case{900, 850.0},
                          Case{-10, 395.0}, Case{1000, 900.0}})
        EXPECT_DOUBLE_EQ(ColumnToNm(c.column, false), c.nm) << c.column;
    // Column 0 is lowNm exactly, not up to rounding.
    EXPECT_EQ(ColumnToNm(0, false), 400.0);
}

TEST_F(WavelengthScale, LinearScaleIgnoresTheCurveAndFollowsReversedRanges)
{
    calCurve.fill(123.0);
    lowNm = 700;
    highNm = 400;
    stripWidth = 600;
    EXPECT_DOUBLE_EQ(ColumnToNm(0, false), 700.0);
    EXPECT_DOUBLE_EQ(ColumnToNm(300, false), 550.0);
}

TEST_F(WavelengthScale, CalibrationCurveIsLookedUpByColumn)
{
    for (int i = 0; i < lineOffsetCount; ++i)
        calCurve[static_cast<std::size_t>(i)] = 350.0 + 0.25 * i;
    struct Case {
        int column;
        double nm;
    };
    for (const Case& c : {Case{0, 350.0}, Case{10, 352.5}, Case{3002, 350.0 + 0.25 * 3002},
                          // No curve left of the strip nor past the end of the table.
                          Case{-1, 0.0}, Case{-5000, 0.0}, Case{3003, 0.0}, Case{100000, 0.0}})
        EXPECT_EQ(ColumnToNm(c.column, true), c.nm) << c.column;
}

TEST_F(WavelengthScale, CurveNotYetGeneratedGivesZero)
{
    EXPECT_EQ(ColumnToNm(10, true), 0.0);
}

TEST(WavelengthColour, EdgesOfTheColourRanges)
{
    struct Case {
        int nm;
        Rgb rgb;
    };
    const Case cases[] = {
        {379, {0, 0, 0}},     {380, {97, 0, 97}},    {400, {131, 0, 181}},  {440, {0, 0, 255}},
        {465, {0, 146, 255}}, {490, {0, 255, 255}},  {510, {0, 255, 0}},    {580, {255, 255, 0}},
        {600, {255, 190, 0}}, {645, {255, 0, 0}},    {700, {255, 0, 0}},    {701, {253, 0, 0}},
        {780, {97, 0, 0}},    {781, {0, 0, 0}},      {-100000, {0, 0, 0}},  {100000, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        const Rgb got = WavelengthToRgb(c.nm);
        EXPECT_EQ(got, c.rgb) << c.nm << " nm gave (" << int(got.r) << ", " << int(got.g) << ", "
                              << int(got.b) << ")";
    }
}

TEST(WavelengthColour, VisibleRangeIsNeverBlackAndOutsideAlwaysIs)
{
    for (int nm = 300; nm <= 850; ++nm) {
        const Rgb c = WavelengthToRgb(nm);
        const bool black = c.r == 0 && c.g == 0 && c.b == 0;
        EXPECT_EQ(black, nm < 380 || nm > 780) << nm;
    }
}

TEST(WavelengthColour, GammaComponent)
{
    struct Case {
        double c, f;
        int byte;
    };
    for (const Case& k : {Case{0.0, 1.0, 0}, Case{1.0, 0.0, 0}, Case{1.0, 1.0, 255},
                          Case{0.5, 1.0, 146}, Case{1.0, 0.3, 97}})
        EXPECT_EQ(GammaComponent(k.c, k.f), k.byte) << k.c << " " << k.f;
}

TEST_F(WavelengthScale, PixelsPerNanometre)
{
    struct Case {
        int width, low, high;
        const char* text;
    };
    for (const Case& c : {Case{900, 400, 850, "2.00 px/nm"}, Case{1000, 400, 700, "3.33 px/nm"},
                          Case{640, 700, 380, "-2.00 px/nm"},
                          // Equal ends: no finite ratio to show.
                          Case{640, 500, 500, "--- px/nm"}}) {
        stripWidth = c.width;
        lowNm = c.low;
        highNm = c.high;
        EXPECT_EQ(pxPerNmText(), QString::fromLatin1(c.text)) << c.width << " " << c.low;
    }
}

TEST_F(WavelengthScale, PixelsPerNanometreUsesPointWhateverTheLocale)
{
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    stripWidth = 1000;
    lowNm = 400;
    highNm = 700;
    const QString text = pxPerNmText();
    std::setlocale(LC_NUMERIC, "C");
    QLocale::setDefault(saved);
    EXPECT_EQ(text, QStringLiteral("3.33 px/nm"));
}

}  // namespace
