/*
 * Checks how measured spectra are read from text and files and then put on the graph. Tables of
 * sample text run through parseSpectrumText: spectra in columns, spectra in rows, CGATS data, the
 * CSV export, and text that must be refused with its line. The round trip tests write a text
 * export from shared state, read it back with readSpectrumFile and resample it after the scale has
 * changed, so their fixture resets that state before and after. Further tests hand
 * readSpectrumFile files of awkward size, kind or permission, and the last ones check resampling
 * and intensity scaling on plain vectors.
 */
#include "core/sharedstate.h"
#include "core/spectrumexport.h"
#include "core/spectrumfile.h"
#include "core/wavelength.h"
#include "commalocale.h"
#include "ordinaryuser.h"
#include "specialfiles.h"
#include "syntheticspectrum.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

// Googletest finds this through argument-dependent lookup, so it has to stay in the global
// namespace beside QString and not move into the anonymous one below. Failed comparisons then
// print the text itself.
static void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

using namespace varno;
using namespace varno::testsupport;

namespace {

using Values = std::vector<SpectrumValue>;
// Stands for an empty cell in the expected values, which is not the same as a measured 0.
constexpr std::nullopt_t none = std::nullopt;

// ------------------------------------------------------ other programs' files --

struct RefusedCase {
    // Goes into SCOPED_TRACE, so a failure inside the loop names its table entry.
    const char* what;
    QByteArray text;
    int line;            // the line the message names, 0 for none
    const char* reason;  // part of the message
};

// A text with one wavelength per row and what must come out of it. The wavelengths and values are
// given in rising order, even where the text falls.
struct ForeignCase {
    const char* what;
    QByteArray text;
    std::vector<double> wavelengths;
    std::vector<Values> columns;       // in order: intensity, intensity 2 ...
    std::vector<const char*> headings;  // as many as columns
};

const std::vector<ForeignCase>& foreignCases()
{
    // Numbers to follow: "350,1e3" gives 1000 at 350 nm and "-2.5E-1" gives -0.25. With semicolons
    // between fields, "400,25;12,5" is 12.5 at 400.25 nm. The falling rows 700.5, 650.25 and 600
    // with 10, 20 and an empty cell are turned round together, so the values become none, 20, 10.
    // Pixel and index columns vanish from the expected columns, and so does a column without a
    // number.
    static const std::vector<ForeignCase> cases = {
        {"header wavelength,average",
         "wavelength,average\n400.5,12\n401.5,13.25\n402.5,0\n",
         {400.5, 401.5, 402.5}, {{12.0, 13.25, 0.0}}, {"average"}},
        {"header Wavelength,Intensity after comments, CR LF",
         "# Exported 2026-12-16\r\n; another comment\r\nWavelength,Intensity\r\n350,1e3\r\n360,-2.5E-1\r\n",
         {350, 360}, {{1000.0, -0.25}}, {"Intensity"}},
        {"semicolons, comma as decimal point",
         "Wavelength;Intensity\n400,25;12,5\n401,75;1\n",
         {400.25, 401.75}, {{12.5, 1.0}}, {"Intensity"}},
        {"tabs, comma as decimal point, trailing spaces",
         "nm\tcounts \n400,5\t 3,25 \n401\t4\n",
         {400.5, 401}, {{3.25, 4.0}}, {"counts"}},
        {"spaces, no header",
         "  400.0   12\n401.0 13\n\n402.0\t14   \n",
         {400, 401, 402}, {{12.0, 13.0, 14.0}}, {"intensity"}},
        {"header as a comment, spaces",
         "# wavelength intensity\n500 1\n501 +2\n",
         {500, 501}, {{1.0, 2.0}}, {"intensity"}},
        {"lone CR line ends, no header",
         "500,1\r501,2\r",
         {500, 501}, {{1.0, 2.0}}, {"intensity"}},
        {"preamble text lines before the data",
         "Spectrometer XY\nIntegration time: 100 ms\n>>>>>Begin Spectral Data<<<<<\n500.1\t7\n500.2\t8\n",
         {500.1, 500.2}, {{7.0, 8.0}}, {"intensity"}},
        {"wavelength not the first column, a pixel column left out",
         "Pixel,Wavelength (nm),Dark,Sample\n0,400,1,5\n1,401,2,6\n",
         {400, 401}, {{1.0, 2.0}, {5.0, 6.0}}, {"Dark", "Sample"}},
        {"quoted fields, an empty cell, a column without numbers left out",
         "\"lambda [nm]\",\"I\",\"note\"\n\"400\",\"1.5\",\n\"401\",,\n\"402\",\"2\",\n",
         {400, 401, 402}, {{1.5, none, 2.0}}, {"I"}},
        {"Latin-1 header, BOM",
         "\xEF\xBB\xBFWellenl\xE4nge;Intensit\xE4t\n400;1\n401;2\n",
         {400, 401}, {{1.0, 2.0}}, {"Intensit\xC3\xA4t"}},
        {"a commented-out row is no header",
         "#400,0\n401,1\n402,2\n",
         {401, 402}, {{1.0, 2.0}}, {"intensity"}},
        {"a descending export, red first, turned round",
         "Wavelength (nm),Counts\n700.5,10\n650.25,20\n600,\n",
         {600, 650.25, 700.5}, {{none, 20.0, 10.0}}, {"Counts"}},
        {"descending, spaces, no header",
         " 700 1\n600 2\n500 3\n",
         {500, 600, 700}, {{3.0, 2.0, 1.0}}, {"intensity"}},
        {"the first column named in nm wherever it stands; an index column left out, a second one in nm kept",
         "column,intensity,true_nm,published_nm\n0,12,400.5,400\n1,15,401.0,\n2,9,401.5,401.6\n",
         {400.5, 401.0, 401.5}, {{12.0, 15.0, 9.0}, {400.0, none, 401.6}}, {"intensity", "published_nm"}},
        {"index,wavelength,intensity as before",
         "index,wavelength,intensityRaw,intensityNorm\n0,400.1,1200,0.5\n1,400.6,1300,0.6\n",
         {400.1, 400.6}, {{1200.0, 1300.0}, {0.5, 0.6}}, {"intensityRaw", "intensityNorm"}},
        {"a unit in brackets names the column; semicolons",
         "Pixel;Counts;Position [nm]\n0;5;400\n1;6;401\n",
         {400, 401}, {{5.0, 6.0}}, {"Counts"}},
        {"headings of numbers beside a named wavelength column are columns, not rows",
         "nm,1,2,3\n400,5,6,7\n401,8,9,10\n",
         {400, 401}, {{5.0, 8.0}, {6.0, 9.0}, {7.0, 10.0}}, {"1", "2", "3"}},
    };
    return cases;
}

TEST(SpectrumFileText, ReadsOtherProgramsFiles)
{
    for (const ForeignCase& c : foreignCases()) {
        SCOPED_TRACE(c.what);
        const SpectrumFileResult r = parseSpectrumText(c.text, QStringLiteral("/data/lamp.csv"));
        // ASSERT returns from the test, so a refused text also ends the run for the entries after
        // it. Going on would compare an empty spectrum.
        ASSERT_TRUE(r.ok()) << r.error.toStdString();
        EXPECT_EQ(r.spectrum.kind, SpectrumFile::Kind::Other);
        EXPECT_EQ(r.spectrum.fileName, QStringLiteral("lamp.csv"));
        // Compared without a tolerance: a decimal text has to give the same double as the same
        // literal in the table.
        EXPECT_EQ(r.spectrum.wavelengths, c.wavelengths);
        // The loop below indexes both lists with one counter, so a differing size must stop the
        // test here.
        ASSERT_EQ(r.spectrum.columns.size(), c.columns.size());
        for (std::size_t i = 0; i < c.columns.size(); ++i) {
            const SpectrumFileColumn& column = r.spectrum.columns[i];
            // The name comes from the position and not from the file: index 0 is "intensity",
            // index 1 is "intensity 2". What the file calls the column is kept apart in heading.
            EXPECT_EQ(column.name, i == 0 ? QStringLiteral("intensity") : QStringLiteral("intensity %1").arg(i + 1));
            // The table holds UTF-8 whatever the file was written in. In the Latin-1 entry the
            // single byte E4 must come back as the pair C3 A4.
            EXPECT_EQ(column.heading, QString::fromUtf8(c.headings[i]));
            EXPECT_EQ(column.values, c.columns[i]) << "column " << i;
            // Only a further column named in nm keeps a scale of its own.
            EXPECT_EQ(column.ownScale, column.heading.endsWith(QStringLiteral("_nm"))) << "column " << i;
        }
        // With several columns in one file the first is drawn, unlike a file of rows, where the
        // last one is.
        EXPECT_EQ(r.spectrum.drawnColumn, 0);
    }
}

// ----------------------------------------------------- a spectrum per row --

struct RowsCase {
    // Here the wavelengths stand in the header, so a row of the text becomes one spectrum and the
    // row's label cells become its heading.
    const char* what;
    QByteArray text;
    std::vector<double> wavelengths;
    std::vector<Values> spectra;        // one per row, in the file's order
    std::vector<const char*> headings;  // as many as spectra
};

TEST(SpectrumFileText, ReadsASpectrumPerRowUnderAHeaderOfWavelengths)
{
    // In the recording the row "15,,,," yields no spectrum, so four rows give three, while the row
    // at 20 keeps an empty last value. The falling header 700, 600, 500 turns the red tile's 0.8,
    // 0.3, 0.1 into 0.1, 0.3, 0.8. A label that is a number gets its header name in front, as in
    // "time_s 0", while "Apfel" stands alone. In the entry of numbers only, the first column runs
    // 400, 0.5, 0.6, which falls and then rises and so cannot be wavelengths.
    const RowsCase cases[] = {
        {"a recording: times over a header of wavelengths, a row left empty",
         "time_s,380,390,400,410\n0,1,2,3,4\n10,2,3,4,5\n15,,,,\n20,3,4,5,\n",
         {380, 390, 400, 410}, {{1, 2, 3, 4}, {2, 3, 4, 5}, {3, 4, 5, none}},
         {"time_s 0", "time_s 10", "time_s 20"}},
        {"named samples, semicolons, decimal commas, quotes",
         "Probe;400,0;450,5;500,0\nApfel;0,12;0,25;0,5\n\"Birne 2\";0,5;0,4;0,3\n",
         {400, 450.5, 500}, {{0.12, 0.25, 0.5}, {0.5, 0.4, 0.3}}, {"Apfel", "Birne 2"}},
        {"a falling header turned round, tabs, two labels, a preamble",
         "# reflectance of tiles\nid\tname\t700\t600\t500\n1\tred tile\t0.8\t0.3\t0.1\n"
         "2\tblue tile\t0.1\t0.2\t0.7\n",
         {500, 600, 700}, {{0.1, 0.3, 0.8}, {0.7, 0.2, 0.1}}, {"id 1 red tile", "id 2 blue tile"}},
        {"a header of numbers after an empty field",
         ",400,410,420\n1,5,6,7\n2,8,9,10\n",
         {400, 410, 420}, {{5, 6, 7}, {8, 9, 10}}, {"1", "2"}},
        {"a header of numbers only, the columns below no spectrum",
         "400 410 420 430\n0.5 0.6 0.7 0.8\n0.6 0.4 0.3 0.2\n",
         {400, 410, 420, 430}, {{0.5, 0.6, 0.7, 0.8}, {0.6, 0.4, 0.3, 0.2}}, {"Row 1", "Row 2"}},
        {"a single row",
         "sample,400,410,420\nA,1,2,3\n",
         {400, 410, 420}, {{1, 2, 3}}, {"A"}},
    };
    for (const RowsCase& c : cases) {
        SCOPED_TRACE(c.what);
        const SpectrumFileResult r = parseSpectrumText(c.text, QStringLiteral("/data/rows.csv"));
        ASSERT_TRUE(r.ok()) << r.error.toStdString();
        EXPECT_EQ(r.spectrum.kind, SpectrumFile::Kind::Other);
        EXPECT_EQ(r.spectrum.fileName, QStringLiteral("rows.csv"));
        EXPECT_EQ(r.spectrum.wavelengths, c.wavelengths);
        ASSERT_EQ(r.spectrum.columns.size(), c.spectra.size());
        for (std::size_t i = 0; i < c.spectra.size(); ++i) {
            const SpectrumFileColumn& column = r.spectrum.columns[i];
            EXPECT_EQ(column.name, i == 0 ? QStringLiteral("intensity") : QStringLiteral("intensity %1").arg(i + 1));
            EXPECT_EQ(column.heading, QString::fromUtf8(c.headings[i]));
            EXPECT_EQ(column.values, c.spectra[i]) << "row " << i;
            // The spectra of such a file share the header's wavelengths, so none has a scale of
            // its own.
            EXPECT_FALSE(column.ownScale);
        }
        // The newest of a recording.
        EXPECT_EQ(r.spectrum.drawnColumn, int(c.spectra.size()) - 1);
    }
}

// ---------------------------------------------------------- CGATS files --

// As a colour-management tool writes a chart's measurements: keywords
// declared, spectral bands between a start and an end that the fields'
// names round, colorimetric fields beside the spectral ones.
const QByteArray ti3 =
    "CTI3\n"
    "\n"
    "DESCRIPTOR \"Argyll Calibration Target chart information 3\"\n"
    "ORIGINATOR \"Argyll chartread\"\n"
    "CREATED \"Thu Dec 17 10:12:03 2026\"\n"
    "KEYWORD \"DEVICE_CLASS\"\n"
    "DEVICE_CLASS \"OUTPUT\"\n"
    "KEYWORD \"SPECTRAL_BANDS\"\n"
    "SPECTRAL_BANDS \"4\"\n"
    "KEYWORD \"SPECTRAL_START_NM\"\n"
    "SPECTRAL_START_NM \"380.000000\"\n"
    "KEYWORD \"SPECTRAL_END_NM\"\n"
    "SPECTRAL_END_NM \"730.000000\"\n"
    "KEYWORD \"SPECTRAL_NORM\"\n"
    "SPECTRAL_NORM \"100.000000\"\n"
    "\n"
    "NUMBER_OF_FIELDS 8\n"
    "BEGIN_DATA_FORMAT\n"
    "SAMPLE_ID RGB_R XYZ_Y SPEC_380 SPEC_497 SPEC_613 SPEC_730 LAB_L\n"
    "END_DATA_FORMAT\n"
    "\n"
    "NUMBER_OF_SETS 3\n"
    "BEGIN_DATA\n"
    "1 100.00 100.00 88.1 90.2 91.0 89.5 100.0\n"
    "2 100.00 21.26 4.2 3.9 60.3 85.0 53.2\n"
    "3 0.0000 7.220 70.1 30.5 2.1 1.8 32.3\n"
    "END_DATA\n";

// One set between BEGIN_DATA and END_DATA becomes one spectrum, and fields that are not spectral,
// such as RGB_R or LAB_L, must not show up among its values.
TEST(SpectrumFileCgats, ReadsASpectrumPerSet)
{
    struct Case {
        const char* what;
        QByteArray text;
        std::vector<double> wavelengths;
        std::vector<Values> spectra;
        std::vector<const char*> headings;
    };
    // Four bands from 380 to 730 lie 350 / 3 nm apart, at 380, 496.67, 613.33 and 730, so the
    // exact positions win over the rounded names SPEC_497 and SPEC_613. Without those keywords the
    // numbers in the field names count. In the last entry the fields come as 500, 400, 450 with
    // 0.5, 0.4, 0.45, and values and wavelengths are sorted together. Headings come from the
    // sample's name, else its number, else the position of the set.
    const Case cases[] = {
        {"SPEC_ fields between SPECTRAL_START_NM and SPECTRAL_END_NM, numbered samples",
         ti3,
         {380, 380 + 350.0 / 3, 380 + 700.0 / 3, 730},
         {{88.1, 90.2, 91.0, 89.5}, {4.2, 3.9, 60.3, 85.0}, {70.1, 30.5, 2.1, 1.8}},
         {"Sample 1", "Sample 2", "Sample 3"}},
        {"nm fields, tabs, named samples with blanks, no keywords for the bands, CR LF",
         "CGATS.17\r\nORIGINATOR\t\"i1Profiler\"\r\n# measured twice\r\nNUMBER_OF_FIELDS\t6\r\n"
         "BEGIN_DATA_FORMAT\r\nSampleID\tSAMPLE_NAME\tnm400\tnm450\tnm500\tnm550\r\nEND_DATA_FORMAT\r\n"
         "NUMBER_OF_SETS\t2\r\nBEGIN_DATA\r\n1\t\"Patch A1\"\t0.0512\t0.0623\t0.1205\t0.3391\r\n"
         "2\t\"Patch A2\"\t0.7100\t0.6543\t0.4102\t0.2201\r\nEND_DATA\r\n",
         {400, 450, 500, 550},
         {{0.0512, 0.0623, 0.1205, 0.3391}, {0.71, 0.6543, 0.4102, 0.2201}},
         {"Patch A1", "Patch A2"}},
        {"a spectral file of one set, fields across lines and out of order, a table without spectra first",
         "SPECT\nBEGIN_DATA_FORMAT\nLAB_L LAB_A\nEND_DATA_FORMAT\nBEGIN_DATA\n50 1\nEND_DATA\n"
         "NUMBER_OF_FIELDS 3\nBEGIN_DATA_FORMAT\nSPECTRAL_NM500 SPECTRAL_400\nNM_450\nEND_DATA_FORMAT\n"
         "BEGIN_DATA\n0.5 0.4\n0.45\nEND_DATA\n",
         {400, 450, 500}, {{0.4, 0.45, 0.5}}, {"Set 1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const SpectrumFileResult r = parseSpectrumText(c.text, QStringLiteral("/charts/chart.ti3"));
        ASSERT_TRUE(r.ok()) << r.error.toStdString();
        EXPECT_EQ(r.spectrum.kind, SpectrumFile::Kind::Other);
        EXPECT_EQ(r.spectrum.fileName, QStringLiteral("chart.ti3"));
        ASSERT_EQ(r.spectrum.wavelengths.size(), c.wavelengths.size());
        // The band positions are computed by division and may differ from the table in the last
        // bits, hence a tolerance here but not for the values, which are read straight from the
        // text.
        for (std::size_t i = 0; i < c.wavelengths.size(); ++i)
            EXPECT_NEAR(r.spectrum.wavelengths[i], c.wavelengths[i], 1e-9) << i;
        ASSERT_EQ(r.spectrum.columns.size(), c.spectra.size());
        for (std::size_t i = 0; i < c.spectra.size(); ++i) {
            const SpectrumFileColumn& column = r.spectrum.columns[i];
            EXPECT_EQ(column.name, i == 0 ? QStringLiteral("intensity") : QStringLiteral("intensity %1").arg(i + 1));
            EXPECT_EQ(column.heading, QString::fromUtf8(c.headings[i]));
            EXPECT_EQ(column.values, c.spectra[i]) << "set " << i;
        }
        // The sets of a chart are separate samples, so the first is drawn and not the last as with
        // rows under a header.
        EXPECT_EQ(r.spectrum.drawnColumn, 0);
    }
}

// The entries damage one thing at a time in a text that the test above reads without error, so the
// refusal can only come from that change.
TEST(SpectrumFileCgats, RefusesWhatDoesNotAddUpNamingTheLine)
{
    // Works on a copy, and replace changes every match: "SPEC_" renames the four spectral fields
    // at once but leaves the SPECTRAL_ keywords alone. If a pattern no longer matched, the text
    // would stay valid and ASSERT_FALSE below would report it.
    const auto changed = [](const char* from, const char* to) { return QByteArray(ti3).replace(from, to); };
    // The expected lines count from 1 in ti3 with its blank lines included: NUMBER_OF_SETS is on
    // 22, BEGIN_DATA on 23 and END_DATA on 27. A line added to ti3 moves them. A wrong count is
    // reported where it is declared, while a set cut short is noticed only at END_DATA, after 7 of
    // 8 values.
    const RefusedCase cases[] = {
        {"fewer sets than NUMBER_OF_SETS", changed("NUMBER_OF_SETS 3", "NUMBER_OF_SETS 4"), 22,
         "NUMBER_OF_SETS is 4, the data (line 23) holds 3 sets"},
        {"a set cut short", changed("1.8 32.3\n", "1.8\n"), 27, "the last set has 7 values where the data format has 8 fields"},
        {"NUMBER_OF_FIELDS wrong", changed("NUMBER_OF_FIELDS 8", "NUMBER_OF_FIELDS 9"), 17,
         "NUMBER_OF_FIELDS is 9, the data format (line 18) names 8 fields"},
        {"text for a spectral value", changed("60.3", "n/a"), 25, "\"n/a\" is not a number"},
        {"SPECTRAL_BANDS wrong", changed("SPECTRAL_BANDS \"4\"", "SPECTRAL_BANDS \"36\""), 9,
         "SPECTRAL_BANDS is 36, the data format (line 18) has 4 spectral fields"},
        {"no spectral fields", changed("SPEC_", "DENS_"), 18, "no spectral fields"},
        {"no END_DATA", changed("END_DATA\n", ""), 23, "BEGIN_DATA without END_DATA"},
        {"two fields at one wavelength", "BEGIN_DATA_FORMAT\nnm400 SPEC_400\nEND_DATA_FORMAT\nBEGIN_DATA\n1 2\nEND_DATA\n",
         1, "two spectral fields at 400 nm"},
    };
    for (const RefusedCase& c : cases) {
        SCOPED_TRACE(c.what);
        const SpectrumFileResult r = parseSpectrumText(c.text, QStringLiteral("/data/x.txt"));
        ASSERT_FALSE(r.ok());
        EXPECT_EQ(r.line, c.line);
        EXPECT_TRUE(r.error.contains(QStringLiteral("\": line %1: ").arg(c.line))) << r.error.toStdString();
        EXPECT_TRUE(r.error.contains(QString::fromUtf8(c.reason))) << r.error.toStdString();
        // A refusal must not hand out a half-read spectrum.
        EXPECT_TRUE(r.spectrum.wavelengths.empty());
    }
}

// Covers both the reason and the line a user has to look at. The line is the first one that
// contradicts what came before, such as the third for "401,3" after "401,2".
TEST(SpectrumFileText, RefusesWhatIsNoSpectrumNamingTheLine)
{
    const RefusedCase cases[] = {
        {"empty", "", 0, "the file is empty"},
        {"only comments and blank lines", "# nothing\n\n; here\n", 0, "no line holds two or more numbers"},
        {"one column", "400\n401\n", 0, "no line holds two or more numbers"},
        {"one row", "nm,I\n400,1\n", 2, "at least two rows"},
        {"rising, then falling", "nm,I\n400,1\n401,2\n400.5,3\n", 4, "wavelengths must rise from row to row (400.5 nm after 401 nm)"},
        {"falling, then rising", "402,1\n401,2\n403,3\n", 3, "wavelengths must fall from row to row (403 nm after 401 nm)"},
        {"falling, then a wavelength twice", "402,1\n401,2\n401,3\n", 3, "wavelengths must fall"},
        {"no wavelength column, only an index called column", "column,Intensity\n0,5\n1,6\n", 1, "no wavelength column"},
        {"a spectrum row with text", "time,400,410,420\n0,1,2,3\n1,1,x,3\n", 3, "\"x\" is not a number"},
        {"a spectrum row short", "sample;400;410;420\nA;1;2;3\nB;1;2\n", 3, "3 fields where the header (line 1) has 4"},
        {"a wavelength twice", "400,1\n401,2\n401,3\n", 3, "wavelengths must rise"},
        {"no wavelength column, only pixels", "Pixel,Intensity\n0,5\n1,6\n", 1, "no wavelength column"},
        {"a row without wavelength", "nm,I\n400,1\n,2\n", 3, "no wavelength"},
        {"text where a number belongs", "nm,I\n400,1\n401,abc\n", 3, "\"abc\" is not a number"},
        {"a footer line", "400\t1\n401\t2\nEnd of data\n", 3, "1 fields where the first row (line 1) has 2"},
        {"a row one field short", "400,1,2\n401,2\n", 2, "2 fields where the first row (line 1) has 3"},
        {"NaN", "400,1\n401,nan\n", 2, "\"nan\" is not a finite number"},
        {"infinity", "400,1\n401,-inf\n", 2, "not a finite number"},
        {"beyond a double", "400,1\n401,1e999\n", 2, "\"1e999\" is out of range"},
        {"hexadecimal", "400,1\n401,0x10\n", 2, "not a number"},
        {"comma decimal with space separated fields", "400,5 12,3\n401,5 13,3\n", 0, "no line holds two or more numbers"},
        {"binary after a row", QByteArray("400,1\n401,2\n\x89PNG\x00\x01", 18), 3, "binary data"},
        {"a picture", QByteArray("\x89PNG\r\n\x1a\n\x00\x00\x00\rIHDR", 16), 2, "binary data"},
        {"UTF-16", QByteArray("\xFF\xFE" "4\x00" "0\x00", 6), 1, "UTF-16"},
    };
    for (const RefusedCase& c : cases) {
        SCOPED_TRACE(c.what);
        const SpectrumFileResult r = parseSpectrumText(c.text, QStringLiteral("/data/x.txt"));
        ASSERT_FALSE(r.ok());
        EXPECT_EQ(r.line, c.line);
        EXPECT_TRUE(r.error.startsWith(QStringLiteral("Unable to read spectrum file \"/data/x.txt\": ")))
            << r.error.toStdString();
        if (c.line > 0) {
            EXPECT_TRUE(r.error.contains(QStringLiteral("\": line %1: ").arg(c.line))) << r.error.toStdString();
        }
        EXPECT_TRUE(r.error.contains(QString::fromUtf8(c.reason))) << r.error.toStdString();
        EXPECT_TRUE(r.spectrum.wavelengths.empty());
    }
}

// Too many fields for any spectrum: refused, not gathered.
TEST(SpectrumFileText, RowsWiderThanTheColumnLimitAreRefused)
{
    QByteArray row;
    // Running up to and including the limit gives one number more than is allowed, even before the
    // wavelength in front is counted.
    for (int i = 0; i <= maxSpectrumFileColumns; ++i)
        row.append(QByteArray::number(i)).append(',');
    const QByteArray text = "400,1\n" + QByteArray::number(401) + "," + row + "\n";
    const SpectrumFileResult r = parseSpectrumText(text, QStringLiteral("wide.csv"));
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.line, 2);
    EXPECT_TRUE(r.error.contains(QStringLiteral("more than %1 fields").arg(maxSpectrumFileColumns)))
        << r.error.toStdString();
}

// Numbers never follow the locale: in a locale with a decimal comma strtod
// would read "400.5" as 400 and "1,5" as 1.5.
TEST(SpectrumFileText, NumbersIgnoreTheLocale)
{
    const char* const previous = std::setlocale(LC_NUMERIC, nullptr);
    // Copied at once, because a later setlocale call may overwrite the string the pointer refers
    // to.
    const std::string saved = previous ? previous : "C";
    // Declared outside the block so that the results outlive the changed locale and can be checked
    // after it has been put back.
    SpectrumFileResult points;
    SpectrumFileResult commas;
    bool comma = false;
    {
        const CommaLocale german;
        // Has to be asked while the object above is alive. The answer is only stored, since an
        // ASSERT in here would leave the test before the locale is restored below.
        comma = CommaLocale::commaInCLibrary();
        points = parseSpectrumText("400.5,1.25\n401.5,2\n", QStringLiteral("x"));
        commas = parseSpectrumText("400,5;1,25\n401,5;2\n", QStringLiteral("x"));
    }
    // Comes before the first ASSERT, which may return early and would otherwise leave the other
    // tests in the wrong locale.
    std::setlocale(LC_NUMERIC, saved.c_str());
    // Without a decimal comma in force both texts would be read correctly even by code that
    // follows the locale, so the test would prove nothing.
    ASSERT_TRUE(comma) << "no locale with a decimal comma could be made";
    // Both texts hold the same numbers, once with points and once with commas and semicolons, and
    // must give the same spectrum.
    for (const SpectrumFileResult* r : {&points, &commas}) {
        ASSERT_TRUE(r->ok()) << r->error.toStdString();
        EXPECT_EQ(r->spectrum.wavelengths, (std::vector<double>{400.5, 401.5}));
        EXPECT_EQ(r->spectrum.columns[0].values, (Values{1.25, 2.0}));
    }
}

// ------------------------------------------------------------ the CSV export --

TEST(SpectrumFileText, ReadsTheCsvExportWithItsEmptyCells)
{
    // Rows in the layout of the CSV export, with cells left empty in different places:
    // transmittance and absorbance are missing in the first row, dark and blank as well in the
    // last.
    const QByteArray text =
        "# 2026-12-16T09:12:44+01:00\n"
        "# Device: Virtual spectrometer camera: halogen lamp\n"
        "# Resolution: 1280x720, strip 717x5, averaging 16 frames, calibration curve: no\n"
        "nm,blue,green,red,mean,max,filtered,dark,blank,transmittance,absorbance\n"
        "400.00,1.50,2.00,3.00,2.17,3.00,2.10,0.50,2.20,,\n"
        "400.63,1.75,2.25,3.25,2.42,3.25,2.35,0.50,12.20,15.80,0.80\n"
        "401.26,1.00,2.00,3.00,2.00,3.00,2.00,,,,\n";
    const SpectrumFileResult r = parseSpectrumText(text, QStringLiteral("/tmp/VARNO.csv"));
    ASSERT_TRUE(r.ok()) << r.error.toStdString();
    const SpectrumFile& s = r.spectrum;
    // Recognised as the program's own file, in which columns keep their header names and are not
    // renumbered as "intensity", "intensity 2".
    EXPECT_EQ(s.kind, SpectrumFile::Kind::CsvExport);
    EXPECT_EQ(s.wavelengths, (std::vector<double>{400.0, 400.63, 401.26}));
    QStringList names;
    for (const SpectrumFileColumn& c : s.columns)
        names << c.name;
    EXPECT_EQ(names, QStringLiteral("blue,green,red,mean,max,filtered,dark,blank,transmittance,absorbance").split(','));
    // column() gives a null pointer for a name the file does not have, so this is checked before
    // the first use.
    ASSERT_NE(s.column(QStringLiteral("transmittance")), nullptr);
    // Only the middle row has a number. The empty cells must stay empty and keep their rows, or
    // 15.8 would slide to another wavelength.
    EXPECT_EQ(s.column(QStringLiteral("transmittance"))->values, (Values{none, 15.8, none}));
    EXPECT_EQ(s.column(QStringLiteral("absorbance"))->values, (Values{none, 0.8, none}));
    EXPECT_EQ(s.column(QStringLiteral("dark"))->values, (Values{0.5, 0.5, none}));
    EXPECT_EQ(s.column(QStringLiteral("mean"))->values, (Values{2.17, 2.42, 2.0}));
    // The name given to columns of other programs' files must not exist here.
    EXPECT_EQ(s.column(QStringLiteral("intensity")), nullptr);
}

// Neither stored: the columns are there, empty throughout.
TEST(SpectrumFileText, CsvExportWithoutDarkAndBlankKeepsTheirColumns)
{
    const QByteArray text =
        "nm,blue,green,red,mean,max,filtered,dark,blank,transmittance,absorbance\n"
        "400.00,1,2,3,2,3,2,,,,\n"
        "401.00,1,2,3,2,3,2,,,,\n";
    const SpectrumFileResult r = parseSpectrumText(text, QStringLiteral("a.csv"));
    ASSERT_TRUE(r.ok()) << r.error.toStdString();
    // Eleven header names less nm. In another program's file a column without a number would be
    // dropped, but here the four empty ones have to stay.
    EXPECT_EQ(r.spectrum.columns.size(), 10u);
    EXPECT_EQ(r.spectrum.column(QStringLiteral("blank"))->values, (Values{none, none}));
}

// ----------------------------------------------------------- the text export --

class SpectrumFileRoundTrip : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The spectrum, the wavelength range and the strip are shared by the whole test program,
        // so what an earlier test left there must go first.
        resetSharedState();
        ASSERT_TRUE(dir.isValid());
        // Follows the reset, which would otherwise undo it. The tests below count on the 717
        // columns this gives.
        testsupport::useFirstStartStrip();
    }
    // The tests change the spectrum and one of them the wavelength range, so both are put back for
    // whatever runs next.
    void TearDown() override { resetSharedState(); }

    // Googletest builds a new fixture for each test, so each gets a new folder, which is removed
    // together with the fixture.
    QTemporaryDir dir;
};

// A smooth spectrum: linear interpolation between rows 0.63 nm apart, and
// wavelengths written to a hundredth of a nm, keep within 0.05 levels of it.
double smoothLevel(double nm) { return 120.0 + 100.0 * std::sin(nm / 25.0); }

TEST_F(SpectrumFileRoundTrip, TextExportReadBackExactly)
{
    // The pattern runs from 0 to 1020 / 4 = 255 and differs between neighbouring columns and
    // slots, so a shifted row or swapped columns would show. For i = 1 and slot 2 it is (7 + 62) /
    // 4 = 17.25.
    for (int i = 0; i < stripWidth; ++i)
        for (int slot = slotBlue; slot <= slotFiltered; ++slot)
            // Quarters print exactly with two decimals.
            spectrum[std::size_t(i)][std::size_t(slot)] = ((i * 7 + slot * 31) % 1021) / 4.0;
    const QString name = dir.filePath(QStringLiteral("VARNO-spectra_2026-12-16_09-00-00.txt"));
    // The device name contains the characters that separate fields elsewhere, and must not be
    // taken for part of the table when the file is read back.
    ASSERT_TRUE(writeSpectrumText(name, QStringLiteral("Webcam; with, separators"), false).ok());

    const SpectrumFileResult r = readSpectrumFile(name);
    ASSERT_TRUE(r.ok()) << r.error.toStdString();
    const SpectrumFile& s = r.spectrum;
    EXPECT_EQ(s.kind, SpectrumFile::Kind::TextExport);
    EXPECT_EQ(s.fileName, QStringLiteral("VARNO-spectra_2026-12-16_09-00-00.txt"));
    ASSERT_EQ(s.wavelengths.size(), 717u);
    const char* const names[] = {"blue", "green", "red", "mean", "max", "filtered"};
    ASSERT_EQ(s.columns.size(), 6u);
    // Slots index both the names and the columns read back, so this also holds the export to the
    // order of the slots.
    for (int slot = slotBlue; slot <= slotFiltered; ++slot) {
        const SpectrumFileColumn& column = s.columns[std::size_t(slot)];
        EXPECT_EQ(column.name, QLatin1String(names[slot]));
        // Equality is exact because the levels survive two decimals unrounded.
        for (int i = 0; i < stripWidth; ++i)
            ASSERT_EQ(column.values[std::size_t(i)], spectrum[std::size_t(i)][std::size_t(slot)]) << names[slot] << i;
    }
    // Wavelengths are rounded to hundredths when written, so they may be off by half of one,
    // 0.005. The 1e-9 only allows for floating point error.
    for (int i = 0; i < stripWidth; ++i)
        ASSERT_NEAR(s.wavelengths[std::size_t(i)], ColumnToNm(i, false), 0.005 + 1e-9) << i;
}

// Opened again with another wavelength range set, the file lies on the
// spectrum it was taken from at every column it covers.
TEST_F(SpectrumFileRoundTrip, TextExportResampledOntoAnotherScaleLiesOnTheSpectrum)
{
    // Only the mean is compared below, so only that slot gets the smooth curve.
    for (int i = 0; i < stripWidth; ++i)
        spectrum[std::size_t(i)][slotMean] = smoothLevel(ColumnToNm(i, false));
    const QString name = dir.filePath(QStringLiteral("lamp.txt"));
    ASSERT_TRUE(writeSpectrumText(name, QStringLiteral("cam"), false).ok());
    const SpectrumFileResult r = readSpectrumFile(name);
    ASSERT_TRUE(r.ok()) << r.error.toStdString();

    // Now the strip is a third wider in nm and starts lower.
    lowNm = 350;
    // Must not move above the writing of the file: the export has to carry the old wavelengths,
    // and only the strip they are drawn on changes.
    highNm = 950;
    // Taken after the range has changed, so these are the positions of the new strip and not those
    // of the file.
    std::vector<double> columnNm;
    for (int i = 0; i < stripWidth; ++i)
        columnNm.push_back(ColumnToNm(i, false));
    const SpectrumFileColumn* mean = r.spectrum.column(QStringLiteral("mean"));
    ASSERT_NE(mean, nullptr);
    const Values drawn = resampleOntoColumns(r.spectrum.wavelengths, mean->values, columnNm);
    ASSERT_EQ(drawn.size(), columnNm.size());
    int covered = 0;
    for (std::size_t i = 0; i < columnNm.size(); ++i) {
        // The file's first and last wavelengths. With 717 columns over 450 nm from 400, the last
        // row lies at 400 + 716 * 450 / 717 = 849.372, written as 849.37.
        const bool inside = columnNm[i] >= 400.0 && columnNm[i] <= 849.37;
        // Checks both directions: no value outside the file's range, and no gap within it.
        ASSERT_EQ(drawn[i].has_value(), inside) << i << " at " << columnNm[i] << " nm";
        if (inside) {
            ++covered;
            // Sources of the error: interpolation over 0.63 nm adds at most 0.63 * 0.63 / 8 * 0.16
            // = 0.008, a wavelength off by 0.005 nm at the steepest slope of 4 levels per nm adds
            // 0.02, and levels written to two decimals add 0.005. That makes about 0.033, which
            // leaves some room below 0.05.
            EXPECT_NEAR(*drawn[i], smoothLevel(columnNm[i]), 0.05) << i;
        }
    }
    // Makes sure the loop compared something. The new columns are 600 / 717 = 0.84 nm apart, so
    // about 537 of them fall within the file's 449.37 nm.
    EXPECT_GT(covered, 500);
}

// ----------------------------------------------------------------- the file --

// The system's text for an error, in whatever language the machine speaks.
QString systemText(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

// Has a folder per test but, unlike the round trip fixture, no reset of shared state: these tests
// write their files directly and do not go through the exporter.
class SpectrumFileReading : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    QString path(const QString& name) const { return dir.filePath(name); }
    QTemporaryDir dir;
};

TEST_F(SpectrumFileReading, MissingFileIsRefusedNamingIt)
{
    const SpectrumFileResult r = readSpectrumFile(path(QStringLiteral("gone.txt")));
    ASSERT_FALSE(r.ok());
    // The whole message is compared: the full path and the system's own reason, with no line since
    // nothing was parsed.
    EXPECT_EQ(r.error, QStringLiteral("Unable to read spectrum file \"%1\": %2")
                           .arg(path(QStringLiteral("gone.txt")), systemText(ENOENT)));
}

// A sparse file: 100 MB long without writing 100 MB. Refused from its size,
// before a byte is read (reading would take far longer and much memory).
TEST_F(SpectrumFileReading, LargeFileIsRefusedFromItsSize)
{
    // One size far beyond the limit and one a single byte over it, which pins the boundary from
    // above. Both list entries must be std::int64_t, or the type of the list cannot be deduced.
    for (const std::int64_t size : {std::int64_t(100) * 1000 * 1000, maxSpectrumFileSize + 1}) {
        const QString name = path(QStringLiteral("big%1.csv").arg(size));
        const int fd = ::open(QFile::encodeName(name).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        // Extending an empty file this way leaves a hole that reads as zeros but takes up hardly
        // any disk space.
        ASSERT_EQ(::ftruncate(fd, off_t(size)), 0);
        ::close(fd);
        const SpectrumFileResult r = readSpectrumFile(name);
        ASSERT_FALSE(r.ok());
        // Zeros would be refused as binary data if they were read, so this wording shows that the
        // size was judged first. The 8 MiB is spelled out here and has to follow any change of
        // maxSpectrumFileSize.
        EXPECT_EQ(r.error, QStringLiteral("Unable to read spectrum file \"%1\": "
                                          "the file is larger than 8 MiB; a spectrum is far smaller")
                               .arg(name));
    }
}

// Just below the limit, zeros are binary data: read, and refused for what
// they are.
TEST_F(SpectrumFileReading, FileAtTheLimitIsRead)
{
    const QString name = path(QStringLiteral("zeros"));
    QFile f(name);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Exactly the limit, which is still allowed. Together with the size one byte larger in the
    // test above, this fixes the boundary on both sides.
    ASSERT_TRUE(f.resize(maxSpectrumFileSize));
    f.close();
    const SpectrumFileResult r = readSpectrumFile(name);
    EXPECT_EQ(r.line, 1);
    EXPECT_TRUE(r.error.contains(QStringLiteral("binary data"))) << r.error.toStdString();
}

// Opening a FIFO for reading normally waits until somebody opens it for writing, so a reader that
// does not look at the kind of file first could hang here for good.
TEST_F(SpectrumFileReading, SpecialFilesAreRefusedWithoutBlocking)
{
    for (const SpecialFileCase& c : specialFileCases()) {
        SCOPED_TRACE(c.what);
        // The cases share one folder, so the kind's number keeps their names apart.
        const QString name = path(QStringLiteral("special%1").arg(int(c.kind)));
        ASSERT_TRUE(makeSpecialFile(c.kind, name));
        // Taken after the special file has been made, so a difference later can only come from the
        // reading.
        const QMap<QString, QByteArray> before = regularFilesIn(dir.path());
        SpectrumFileResult r;
        {
            // Limited to the read itself, so the guard is gone before the checks begin.
            FifoHangGuard guard(fifosOf(c.kind, name));
            r = readSpectrumFile(name);
        }
        ASSERT_FALSE(r.ok());
        // A folder gets the system's own reason, while the other kinds share one fixed text.
        const QString expected =
            c.kind == SpecialKind::Folder ? systemText(EISDIR) : QStringLiteral("not a regular file");
        EXPECT_EQ(r.error, QStringLiteral("Unable to read spectrum file \"%1\": %2").arg(name, expected));
        // Refusing must leave the file as it was and not replace it with a regular one.
        EXPECT_TRUE(isStillSpecial(c.kind, name));
        EXPECT_EQ(regularFilesIn(dir.path()), before) << "nothing written";
    }
}

TEST_F(SpectrumFileReading, UnreadableFileIsRefusedWithTheSystemsReason)
{
    const QString name = path(QStringLiteral("locked.txt"));
    QFile f(name);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("400,1\n401,2\n");
    f.close();
    // The owner may write but not read, so opening for reading fails with EACCES for an ordinary
    // user.
    ASSERT_TRUE(f.setPermissions(QFileDevice::WriteOwner));
    // Root's test reads as nobody, who must get to the file.
    ASSERT_TRUE(QFile::setPermissions(dir.path(),
                                      QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                          | QFileDevice::ReadOther | QFileDevice::ExeOther));
    // Put together before the switch of user, so the part that runs as the other user only has to
    // compare.
    const QString expected = QStringLiteral("Unable to read spectrum file \"%1\": %2").arg(name, systemText(EACCES));
    // Root is not held back by file permissions and would simply read the file, hence the switch
    // to an ordinary user. The comparison is boiled down to a number, 0 for the expected message
    // and 1 for another.
    const int refused = testsupport::runAsOrdinaryUser([&] { return readSpectrumFile(name).error == expected ? 0 : 1; });
    // Skipped and not failed, since the refusal cannot be brought about while still root.
    if (refused == testsupport::couldNotDropRoot)
        GTEST_SKIP() << "root could not give up root here";
    EXPECT_EQ(refused, 0) << "expected: " << expected.toStdString();
}

// ------------------------------------------------ on the graph's scale --

TEST(SpectrumResampling, LinearInWavelengthInsideTheFileOnly)
{
    // Uneven steps of 2, 8 and 1 nm, so interpolating by row number and not by wavelength would
    // give wrong values.
    const std::vector<double> nm = {400, 402, 410, 411};
    const Values values = {10, 20, none, 5};
    struct Case {
        double column;
        SpectrumValue expected;
    };
    // At 401.5 nm three quarters of the way from 10 to 20 gives 17.5. A column exactly on a row
    // takes that row's value even if the next is empty, so 402 gives 20 while 403 gives nothing.
    // NaN compares false with everything and needs an answer of its own. The last entry steps back
    // to 400.5, so a search that only moves forward through the rows would miss 12.5.
    const Case cases[] = {
        {399.999, none},  // below: nothing extrapolated
        {400, 10},        // on a row
        {401, 15},
        {401.5, 17.5},
        {402, 20},        // on a row beside an empty one
        {403, none},      // between a value and an empty cell
        {410, none},
        {410.5, none},
        {411, 5},         // the last row
        {411.001, none},
        {std::nan(""), none},
        {400.5, 12.5},    // columns need not rise
    };
    std::vector<double> columns;
    for (const Case& c : cases)
        columns.push_back(c.column);
    const Values out = resampleOntoColumns(nm, values, columns);
    ASSERT_EQ(out.size(), columns.size());
    // Compared exactly, which works because the fractions used, such as a half and three quarters,
    // have exact binary values.
    for (std::size_t i = 0; i < out.size(); ++i)
        EXPECT_EQ(out[i], cases[i].expected) << "at " << columns[i] << " nm";
}

TEST(SpectrumResampling, ExtremeValuesStayBetweenTheirRows)
{
    // The difference between this and its negative is too large for a double, so the usual form a
    // + t * (b - a) would give infinity.
    const double big = std::numeric_limits<double>::max();
    // Halfway between the two extremes is 0, and a quarter and three quarters of the way give
    // minus and plus half of the largest double.
    const Values out = resampleOntoColumns({1, 2, 3}, {big, -big, big}, {1.5, 2.25, 2.75});
    for (const SpectrumValue& v : out) {
        ASSERT_TRUE(v.has_value());
        EXPECT_TRUE(std::isfinite(*v));
    }
    EXPECT_EQ(out[0], 0.0);
}

TEST(SpectrumResampling, MismatchedOrTooShortInputGivesNothing)
{
    // One row spans no interval, so even a column exactly on it stays empty. The result still has
    // one entry per column, which callers can index as usual.
    EXPECT_EQ(resampleOntoColumns({400}, {1}, {400}), (Values{none}));
    // Two wavelengths but one value: there is no telling which row lacks its value, so not even
    // the first column gets one.
    EXPECT_EQ(resampleOntoColumns({400, 401}, {1}, {400, 400.5}), (Values{none, none}));
}

TEST(SpectrumIntensity, NormalisedToTheLiveRangeUnlessAlreadyInIt)
{
    struct Case {
        const char* what;
        Values values;
        Values expected;
    };
    // Values within 0 to 255 stay as they are, even tiny ones. Above that the largest becomes 255
    // with zero kept as the bottom: 13107 * 255 / 65535 = 51, and 510 of 1020 gives 127.5, not 0.
    // A negative minimum becomes the bottom: from -45 to 255 is a span of 300, so 0 moves to 45 /
    // 300 * 255 = 38.25.
    const Case cases[] = {
        {"already in 0..255", {0, 12.5, 255, none}, {0, 12.5, 255, none}},
        {"small values kept", {0.1, 0.9}, {0.1, 0.9}},
        {"a 16-bit camera", {0, 65535, 13107}, {0, 255, 51}},
        {"above, not from zero", {510, 1020}, {127.5, 255}},
        {"dark-subtracted small negatives", {-45, 0, 255}, {0, 38.25, 255}},
        {"nothing defined", {none, none}, {none, none}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Values out = normalisedIntensity(c.values);
        ASSERT_EQ(out.size(), c.expected.size());
        for (std::size_t i = 0; i < out.size(); ++i) {
            // Empty cells must stay empty in their places, and this also makes the dereferencing
            // below valid for both sides.
            ASSERT_EQ(out[i].has_value(), c.expected[i].has_value()) << i;
            if (out[i]) {
                EXPECT_NEAR(*out[i], *c.expected[i], 1e-9) << i;
            }
        }
    }
}

// Several columns of one file on one scale: their proportions stay.
TEST(SpectrumIntensity, OneScaleForSeveralColumns)
{
    const Values a = {0, 100};
    const Values b = {0, 1020};
    // The larger maximum, 1020 in b, sets the factor for both: 255 / 1020 = 0.25, so the 100 in a
    // becomes 25. Scaled by itself, a would keep its 100 and look far too strong beside b.
    const IntensityScale scale = intensityScaleOfColumns({&a, &b});
    EXPECT_DOUBLE_EQ(scale.apply(100), 25.0);
    EXPECT_DOUBLE_EQ(scale.apply(1020), 255.0);
    // On its own this column already lies within 0 to 255, so its scale leaves values alone.
    EXPECT_TRUE(intensityScaleOf(a).keepsValues());
    const double big = std::numeric_limits<double>::max();
    // The span from -big to big overflows a double, yet the ends must still land on 0 and 255 and
    // not turn into NaN or infinity.
    const IntensityScale wide = intensityScaleOf(Values{-big, big});
    EXPECT_DOUBLE_EQ(wide.apply(big), 255.0);
    EXPECT_DOUBLE_EQ(wide.apply(-big), 0.0);
}

}  // namespace
