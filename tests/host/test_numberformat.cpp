/*
 * Checks how a number turns into text with a metric prefix letter, and how totals, noise floors,
 * odd patterns and non-finite values come out. The formatter reads its printf-like pattern from
 * the global prefixFormat, so a test sets that first and then compares the returned text. The
 * fixture restores the global afterwards, and one table of sums serves both the general formatter
 * and the totals.
 */
#include "host/numberformat.h"

#include <QLocale>
#include <gtest/gtest.h>

#include <limits>
#include <span>
#include <string>

using namespace varno;

namespace {

// Keeps the global pattern from leaking into the next test, even when a fatal assertion ends one
// early. The locale goes back to C, not to whatever was set before.
class PrefixFormat : public ::testing::Test {
protected:
    void SetUp() override { saved_ = prefixFormat; }
    void TearDown() override
    {
        prefixFormat = saved_;
        QLocale::setDefault(QLocale::c());
    }

private:
    QString saved_;
};

const QString micro = QString(QChar(0x00B5));

TEST_F(PrefixFormat, StartsWithNineWideThreeDecimals)
{
    prefixFormat = QString::fromLatin1(defaultPrefixFormat);
    EXPECT_EQ(prefixFormat, "%9.3f");
    // The width covers the number alone: 1.234 is padded to nine characters and K follows. 12.5
    // needs no prefix, so a blank takes the letter's place.
    EXPECT_EQ(formatWithPrefix(1234.0).toStdString(), "    1.234K");
    EXPECT_EQ(formatWithPrefix(12.5).toStdString(), "   12.500 ");
}

struct PrefixCase {
    double value;
    QString expected;
};

// With the pattern "%.2f ", over the range of the totaliser's sums.
const PrefixCase totaliserRange[] = {
    {0.0, "0.00  "},
    {512.0, "512.00  "},
    {999.0, "999.00  "},
    {1000.0, "1.00 K"},
    {999999.0, "1000.00 K"},
    {1000000.0, "1.00 M"},
    {1234567.0, "1.23 M"},
    {25500000.0, "25.50 M"},
    {1000000000.0, "1000.00 M"},
    {1000000001.0, "1.00 G"},
    {2147483647.0, "2.15 G"},
    {-2500.0, "-2.50 K"},
    {1.0, "1.00  "},
    {0.5, "500.00 m"},
};

// The limits differ: 1000 and 1000000 already move up to K and M, yet 1000000000 stays 1000.00 M
// and 1000000001 becomes 1.00 G. Past Y there is no further letter, so 2.5e27 gives 2500.00 Y,
// while 1e-28 is too small for y and prints unscaled.
TEST_F(PrefixFormat, ScalesByTheFirstFittingPrefix)
{
    const PrefixCase cases[] = {
        // the large prefixes
        {2.5e12, "2.50 T"},
        {2.5e15, "2.50 P"},
        {2.5e18, "2.50 E"},
        {2.5e21, "2.50 Z"},
        {2.5e24, "2.50 Y"},
        {2.5e27, "2500.00 Y"},
        {-2.5e13, "-25.00 T"},
        // the small prefixes
        {2.5e-2, "25.00 m"},
        {2.5e-5, "25.00 " + micro},
        {2.5e-8, "25.00 n"},
        {2.5e-11, "25.00 p"},
        {2.5e-14, "25.00 f"},
        {2.5e-17, "25.00 a"},
        {2.5e-20, "25.00 z"},
        {2.5e-23, "25.00 y"},
        {-2.5e-5, "-25.00 " + micro},
        {1e-28, "0.00  "},
    };
    prefixFormat = "%.2f ";
    using Table = std::span<const PrefixCase>;
    for (const Table table : {Table(totaliserRange), Table(cases)}) {
        for (const auto& c : table) {
            SCOPED_TRACE(c.value);
            EXPECT_EQ(formatWithPrefix(c.value).toStdString(), c.expected.toStdString());
        }
    }
}

TEST_F(PrefixFormat, TotalsAlwaysTwoDecimalsABlankAndTheLetter)
{
    for (const QString& left : {QString::fromLatin1(defaultPrefixFormat), QStringLiteral("%g"),
                                QStringLiteral("%s")}) {
        for (const auto& c : totaliserRange) {
            SCOPED_TRACE(left.toStdString() + " then " + std::to_string(c.value));
            // Whatever another caller left behind, the totals look the same.
            prefixFormat = left;
            EXPECT_EQ(totalText(c.value).toStdString(), c.expected.toStdString());
            // totalText leaves its own pattern in the global, so a later formatWithPrefix call
            // uses it too.
            EXPECT_EQ(prefixFormat, "%.2f ");
        }
    }
}

TEST_F(PrefixFormat, NoiseFloorOneDecimalAndTheChannel)
{
    const struct {
        double floor;
        char channel;
        const char* expected;
    } cases[] = {
        {0.0, 'R', "0.0 R"},
        {0.04, 'G', "0.0 G"},
        {12.24, 'B', "12.2 B"},
        {12.76, 'R', "12.8 R"},
        {255.0, 'G', "255.0 G"},
    };
    // German writes a decimal comma; text built from the default locale would read 12,2 here.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.floor);
        EXPECT_EQ(noiseFloorText(c.floor, c.channel).toStdString(), c.expected);
    }
}

TEST_F(PrefixFormat, PointAsDecimalSeparatorInAnyLocale)
{
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    prefixFormat = "%.2f ";
    EXPECT_EQ(formatWithPrefix(1234567.0).toStdString(), "1.23 M");
}

TEST_F(PrefixFormat, NonFiniteValuesDoNotBreakTheText)
{
    prefixFormat = "%.2f ";
    // Infinity ends at the largest prefix. NaN gets none, hence two blanks: the pattern's own and
    // the one for the missing letter.
    EXPECT_EQ(formatWithPrefix(std::numeric_limits<double>::infinity()).toStdString(), "inf Y");
    EXPECT_EQ(formatWithPrefix(std::numeric_limits<double>::quiet_NaN()).toStdString(), "nan  ");
}

// The value is passed as one double, so %s or %n would take it for a pointer and %*f would expect
// an int first. A doubled percent is literal text and does not count as a conversion. 1500 scales
// to 1.5 with K, which the start pattern shows as 1.500 padded to nine characters.
TEST_F(PrefixFormat, AnyOneFloatingConversionIsUsedElseTheStartPattern)
{
    const struct {
        QString pattern;
        QString expected;  // for 1500
    } cases[] = {
        {"%.1f", "1.5K"},
        {"%-6.1f|", "1.5   |K"},
        {"%+.1e", "+1.5e+00K"},
        {"%g", "1.5K"},
        {"%.1f%%", "1.5%K"},
        {"v=%.1f", "v=1.5K"},
        // not one double: the start pattern instead
        {"", "    1.500K"},
        {"no conversion", "    1.500K"},
        {"%s", "    1.500K"},
        {"%d", "    1.500K"},
        {"%n", "    1.500K"},
        {"%*f", "    1.500K"},
        {"%f %f", "    1.500K"},
        {"%Lf", "    1.500K"},
        {"%.2", "    1.500K"},
        {"%", "    1.500K"},
        {"%99999f", "    1.500K"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pattern.toStdString());
        prefixFormat = c.pattern;
        EXPECT_EQ(formatWithPrefix(1500.0).toStdString(), c.expected.toStdString());
    }
}

}  // namespace
