// The JSON line `varno --measure` prints for a spectrum file: keys in their
// order, numbers at the window's precision whatever the locale, null where a
// number is not defined, file names escaped, the column measured, a file's
// export measured as the live spectrum it was saved from.
#include "core/lightreport.h"
#include "core/sharedstate.h"
#include "core/spectrumexport.h"
#include "core/wavelength.h"
#include "cieilluminants_testdata.h"
#include "commalocale.h"
#include "ordinaryuser.h"
#include "syntheticspectrum.h"

#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

inline void PrintTo(const QByteArray& bytes, std::ostream* os) { *os << '"' << bytes.toStdString() << '"'; }
inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

using namespace varno;

namespace {

const QStringList keyOrder = {
    QStringLiteral("file"),        QStringLiteral("column"),        QStringLiteral("x"),
    QStringLiteral("y"),           QStringLiteral("u_prime"),       QStringLiteral("v_prime"),
    QStringLiteral("cct_K"),       QStringLiteral("duv"),           QStringLiteral("ra"),
    QStringLiteral("r"),           QStringLiteral("cri_valid"),     QStringLiteral("outside_share"),
    QStringLiteral("peak_nm"),     QStringLiteral("centroid_nm"),   QStringLiteral("fwhm_nm"),
    QStringLiteral("dominant_nm"), QStringLiteral("purity"),        QStringLiteral("peaks"),
};

QJsonObject parsed(const QByteArray& line)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(line, &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString() << " in " << line.data();
    EXPECT_TRUE(doc.isObject());
    return doc.object();
}

// The keys of the line's top-level object in the order they stand.
QStringList keysInOrder(const QByteArray& line)
{
    QStringList keys;
    int depth = 0;
    bool inString = false;
    QByteArray current;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (inString) {
            if (c == '\\') {
                current += line[++i];
            } else if (c == '"') {
                inString = false;
                if (depth == 1 && i + 1 < line.size() && line[i + 1] == ':')
                    keys << QString::fromUtf8(current);
            } else {
                current += c;
            }
        } else if (c == '"') {
            inString = true;
            current.clear();
        } else if (c == '{' || c == '[') {
            ++depth;
        } else if (c == '}' || c == ']') {
            --depth;
        }
    }
    return keys;
}

// The text of one value of the line, as written.
QByteArray rawValue(const QByteArray& line, const char* key)
{
    const QRegularExpression re(QStringLiteral("\"%1\": (\\[[^\\]]*\\]|[^,}]*)").arg(QLatin1String(key)));
    const QRegularExpressionMatch m = re.match(QString::fromUtf8(line));
    return m.hasMatch() ? m.captured(1).toUtf8() : QByteArray("<missing>");
}

// A CSV as the program exports it, every channel the same curve.
QByteArray csvExportOf(const std::vector<double>& nm, const std::vector<double>& values)
{
    QByteArray out = "# VARNO spectrum\n# Device: test\n"
                     "nm,blue,green,red,mean,max,filtered,dark,blank,transmittance,absorbance\n";
    for (std::size_t i = 0; i < nm.size(); ++i) {
        const QByteArray v = QByteArray::number(values[i], 'f', 5);
        out += QByteArray::number(nm[i], 'f', 2) + ',' + v + ',' + v + ',' + v + ',' + v + ',' + v + ',' + v +
               ",,,,\n";
    }
    return out;
}

// Another program's two columns.
QByteArray twoColumns(const std::vector<double>& nm, const std::function<double(double)>& f)
{
    QByteArray out = "Wavelength,Intensity\n";
    for (double w : nm)
        out += QByteArray::number(w, 'f', 1) + ',' + QByteArray::number(f(w), 'g', 10) + '\n';
    return out;
}

std::vector<double> evenNm(double first, double last, double step)
{
    std::vector<double> nm;
    for (int i = 0; first + i * step <= last + 1e-9; ++i)
        nm.push_back(first + i * step);
    return nm;
}

double gaussian(double nm, double centre, double fwhm)
{
    return std::exp(-4.0 * std::log(2.0) * (nm - centre) * (nm - centre) / (fwhm * fwhm));
}

// Illuminant A from the CIE's 1 nm table, every fifth row.
QByteArray illuminantAExport()
{
    std::vector<double> nm, value;
    for (std::size_t i = 0; i < testdata::illuminantA.size(); i += 5) {
        nm.push_back(testdata::illuminantFirstNm + static_cast<double>(i));
        value.push_back(testdata::illuminantA[i]);
    }
    return csvExportOf(nm, value);
}

QByteArray reportLine(const QByteArray& text, const QString& file = QStringLiteral("a.csv"),
                      const QString& column = QString())
{
    const LightReport r = lightReportOf(parseSpectrumText(text, file), file, column);
    EXPECT_TRUE(r.reason.isEmpty()) << r.reason.toStdString();
    return r.line;
}

}  // namespace

// ------------------------------------------------------------ the JSON line --

TEST(LightReport, IlluminantAFromAnExportAsJsonAtTheWindowsPrecision)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("illuminant A.csv"));
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(illuminantAExport());
    out.close();

    const LightReport report = lightReportOfFile(file, QString());
    ASSERT_TRUE(report.reason.isEmpty()) << report.reason.toStdString();
    const QByteArray& line = report.line;
    EXPECT_FALSE(line.contains('\n'));
    EXPECT_EQ(keysInOrder(line), keyOrder);
    const QJsonObject o = parsed(line);
    EXPECT_EQ(o.value(QStringLiteral("file")).toString(), file);
    EXPECT_EQ(o.value(QStringLiteral("column")).toString(), QStringLiteral("mean"));

    // CIE 15: x, y 0.44757, 0.40745; 2856 K on the locus; a perfect
    // rendering of the Planckian reference.
    EXPECT_EQ(rawValue(line, "x"), "0.4476");
    EXPECT_EQ(rawValue(line, "y"), "0.4074");
    EXPECT_NEAR(o.value(QStringLiteral("cct_K")).toDouble(), 2856.0, 2.0);
    EXPECT_NEAR(o.value(QStringLiteral("ra")).toDouble(), 100.0, 0.05);
    const QJsonArray r = o.value(QStringLiteral("r")).toArray();
    ASSERT_EQ(r.size(), 15);
    for (const QJsonValue& ri : r)
        EXPECT_NEAR(ri.toDouble(), 100.0, 0.05);
    EXPECT_TRUE(o.value(QStringLiteral("cri_valid")).toBool());
    EXPECT_EQ(rawValue(line, "outside_share"), "0.0000");
    // A rises to the end of the table: its highest point is there, it does
    // not fall to half, and a maximum at the end is no peak of the table.
    EXPECT_EQ(rawValue(line, "peak_nm"), "830.0");
    EXPECT_EQ(rawValue(line, "fwhm_nm"), "null");
    EXPECT_EQ(rawValue(line, "peaks"), "[]");

    // Each number as many decimals as the window shows.
    const struct {
        const char* key;
        const char* pattern;
    } precision[] = {
        {"x", "0\\.\\d{4}"},           {"y", "0\\.\\d{4}"},           {"u_prime", "0\\.\\d{4}"},
        {"v_prime", "0\\.\\d{4}"},     {"cct_K", "\\d{4}"},           {"duv", "-?0\\.\\d{4}"},
        {"ra", "\\d+\\.\\d"},          {"outside_share", "0\\.\\d{4}"}, {"peak_nm", "\\d+\\.\\d"},
        {"centroid_nm", "\\d+\\.\\d"}, {"dominant_nm", "5\\d\\d\\.\\d"}, {"purity", "0\\.\\d{3}"},
        {"r", "\\[(\\d+\\.\\d, ){14}\\d+\\.\\d\\]"},
    };
    for (const auto& p : precision)
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^%1$").arg(QLatin1String(p.pattern)))
                        .match(QString::fromUtf8(rawValue(line, p.key)))
                        .hasMatch())
            << p.key << ": " << rawValue(line, p.key).data();
}

TEST(LightReport, NullWhereANumberIsNotDefined)
{
    const std::vector<double> nm = evenNm(380, 780, 1);
    const struct {
        const char* what;
        std::function<double(double)> light;
        QStringList nulls;
        QStringList numbers;
    } cases[] = {
        // A single LED is a colour: no CCT, so no rendering index.
        {"amber LED", [](double w) { return 100.0 * gaussian(w, 590.0, 15.0); },
         {"cct_K", "ra", "r"},
         {"x", "duv", "peak_nm", "fwhm_nm", "dominant_nm", "purity"}},
        // Blue and red lines: a purple has no dominant wavelength.
        {"purple", [](double w) { return gaussian(w, 450.0, 10.0) + gaussian(w, 650.0, 10.0); },
         {"cct_K", "ra", "r", "dominant_nm"},
         {"x", "purity", "peak_nm"}},
        {"no light", [](double) { return 0.0; },
         {"x", "y", "u_prime", "v_prime", "cct_K", "duv", "ra", "r", "peak_nm", "centroid_nm", "fwhm_nm",
          "dominant_nm", "purity"},
         {"outside_share"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QByteArray line = reportLine(twoColumns(nm, c.light));
        const QJsonObject o = parsed(line);
        EXPECT_EQ(keysInOrder(line), keyOrder);
        EXPECT_EQ(o.value(QStringLiteral("column")).toString(), QStringLiteral("intensity"));
        EXPECT_FALSE(o.value(QStringLiteral("cri_valid")).toBool());
        for (const QString& key : c.nulls)
            EXPECT_TRUE(o.value(key).isNull()) << key.toStdString();
        for (const QString& key : c.numbers)
            EXPECT_TRUE(o.value(key).isDouble()) << key.toStdString();
    }

    // A white too green for its reference: an index, but not a valid one.
    const QJsonObject green = parsed(reportLine(twoColumns(nm, [](double w) {
        return 200.0 * gaussian(w, 452.0, 20.0) + 120.0 * gaussian(w, 565.0, 110.0);
    })));
    EXPECT_TRUE(green.value(QStringLiteral("ra")).isDouble());
    EXPECT_FALSE(green.value(QStringLiteral("cri_valid")).toBool());
}

TEST(LightReport, PeakTableRows)
{
    // Two lines of a lamp and a third too small for the table.
    const std::vector<double> nm = evenNm(400, 700, 0.5);
    const QByteArray line = reportLine(twoColumns(nm, [](double w) {
        return 1000.0 * gaussian(w, 546.074, 3.0) + 300.0 * gaussian(w, 611.6, 4.0) + 20.0 * gaussian(w, 650.0, 4.0);
    }));
    const QByteArray peaks = rawValue(line, "peaks");
    EXPECT_EQ(peaks, "[{\"nm\": 546.07, \"fwhm_nm\": 3.0, \"area\": 3193, \"height\": 998.3}, "
                     "{\"nm\": 611.60, \"fwhm_nm\": 4.0, \"area\": 1363, \"height\": 299.5}]");
    // Four significant digits, an exponent only where the number needs one.
    EXPECT_EQ(jsonSignificant(1234567.0, 4), "1.235e+06");
    EXPECT_EQ(jsonSignificant(0.000123456, 4), "0.0001235");
    EXPECT_EQ(jsonSignificant(12.5, 4), "12.5");
    EXPECT_EQ(jsonSignificant(-0.0, 4), "0");
}

TEST(LightReport, NumbersRoundHalvesToEvenAndNeverWriteNonFinite)
{
    EXPECT_EQ(jsonFixed(0.125, 2), "0.12");
    EXPECT_EQ(jsonFixed(0.375, 2), "0.38");
    EXPECT_EQ(jsonFixed(2856.5, 0), "2856");
    EXPECT_EQ(jsonFixed(-0.00004, 4), "0.0000");
    EXPECT_EQ(jsonFixed(-0.00006, 4), "-0.0001");
    EXPECT_EQ(jsonFixed(std::numeric_limits<double>::quiet_NaN(), 4), "null");
    EXPECT_EQ(jsonFixed(std::numeric_limits<double>::infinity(), 1), "null");
    EXPECT_EQ(jsonSignificant(-std::numeric_limits<double>::infinity(), 4), "null");
    EXPECT_EQ(jsonFixed(1e300, 1).size(), 303);
}

TEST(LightReport, FileNamesAreEscaped)
{
    const QString names[] = {
        QStringLiteral("say \"hi\".csv"),
        QStringLiteral("C:\\spectra\\lamp.csv"),
        QStringLiteral("line\nbreak\ttab\rreturn\b\f.csv"),
        QString::fromUtf8("\x01\x1f\x7f.csv"),
        QString::fromUtf8("Spektren/Glühlampe λ 😀.csv"),
    };
    for (const QString& name : names) {
        EXPECT_EQ(parsed("{\"k\": " + jsonString(name) + "}").value(QStringLiteral("k")).toString(), name);
        const QByteArray line = reportLine(twoColumns(evenNm(400, 700, 1), [](double) { return 1.0; }), name);
        EXPECT_FALSE(line.contains('\n'));
        EXPECT_EQ(parsed(line).value(QStringLiteral("file")).toString(), name);
        EXPECT_EQ(keysInOrder(line), keyOrder) << line.data();
    }
    // JSON allows no control character unescaped, even where a lenient
    // reader takes it.
    EXPECT_EQ(jsonString(QStringLiteral("a\"b\\c\n\x01\x1f\x7f")),
              QByteArray("\"a\\\"b\\\\c\\n\\u0001\\u001f\x7f\""));
    EXPECT_EQ(jsonString(QString::fromUtf8("λ")), QByteArray("\"\xCE\xBB\""));
}

TEST(LightReport, ACommaLocaleChangesNothing)
{
    const QByteArray inC = reportLine(illuminantAExport());
    const QByteArray peaks = reportLine(twoColumns(evenNm(400, 700, 0.5), [](double w) {
        return 1234.5 * gaussian(w, 546.074, 3.0);
    }));
    testsupport::CommaLocale comma;
    EXPECT_EQ(reportLine(illuminantAExport()), inC);
    EXPECT_EQ(reportLine(twoColumns(evenNm(400, 700, 0.5),
                                    [](double w) { return 1234.5 * gaussian(w, 546.074, 3.0); })),
              peaks);
    EXPECT_TRUE(inC.contains("\"x\": 0.4476"));
}

// -------------------------------------------------------- the column chosen --

namespace {

SpectrumFileColumn columnOf(const char* name, std::vector<SpectrumValue> values, const char* heading = nullptr,
                            bool ownScale = false)
{
    SpectrumFileColumn c;
    c.name = QString::fromUtf8(name);
    c.heading = heading ? QString::fromUtf8(heading) : c.name;
    c.values = std::move(values);
    c.ownScale = ownScale;
    return c;
}

}  // namespace

TEST(LightReport, TheColumnMeasured)
{
    const std::vector<SpectrumValue> full = {1.0, 2.0, 3.0};
    const std::vector<SpectrumValue> empty = {{}, {}, {}};
    const std::vector<SpectrumValue> one = {{}, 2.0, {}};
    using Kind = SpectrumFile::Kind;
    const struct {
        const char* what;
        Kind kind;
        std::vector<SpectrumFileColumn> columns;
        const char* wanted;
        const char* chosen;  // the column's name; nullptr: an error
        const char* reported;
    } cases[] = {
        {"export with power", Kind::CsvExport,
         {columnOf("blue", full), columnOf("mean", full), columnOf("response", full), columnOf("power", full)},
         "", "power", "power"},
        {"export, power empty", Kind::CsvExport,
         {columnOf("blue", full), columnOf("mean", full), columnOf("power", empty)}, "", "mean", "mean"},
        {"export, power of one value", Kind::CsvExport,
         {columnOf("blue", full), columnOf("mean", full), columnOf("power", one)}, "", "mean", "mean"},
        {"text export", Kind::TextExport, {columnOf("blue", full), columnOf("green", full), columnOf("mean", full)},
         "", "mean", "mean"},
        {"another program's power heading", Kind::Other,
         {columnOf("intensity", full, "counts"), columnOf("intensity 2", full, "power")}, "", "intensity 2",
         "power"},
        {"another program's file", Kind::Other,
         {columnOf("intensity", full, "published_nm", true), columnOf("intensity 2", full, "Signal"),
          columnOf("intensity 3", full, "mean")},
         "", "intensity 2", "intensity 2"},
        {"chosen by name", Kind::CsvExport, {columnOf("mean", full), columnOf("max", full)}, "max", "max", "max"},
        {"chosen by heading", Kind::Other,
         {columnOf("intensity", full, "A"), columnOf("intensity 2", full, "Intensity (a.u.)")},
         "Intensity (a.u.)", "intensity 2", "Intensity (a.u.)"},
        {"chosen though empty", Kind::CsvExport, {columnOf("mean", full), columnOf("blank", empty)}, "blank",
         "blank", "blank"},
        {"unknown", Kind::Other, {columnOf("intensity", full, "A")}, "power", nullptr, "power"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SpectrumFile file;
        file.kind = c.kind;
        file.wavelengths = {500.0, 550.0, 600.0};
        file.columns = c.columns;
        const MeasuredColumn m = measuredColumnOf(file, QString::fromUtf8(c.wanted));
        EXPECT_EQ(m.name, QString::fromUtf8(c.reported));
        if (c.chosen == nullptr) {
            EXPECT_EQ(m.column, nullptr);
            EXPECT_EQ(m.error, QStringLiteral("no column \"power\"; the file has \"intensity\" (headed \"A\")"));
            continue;
        }
        ASSERT_NE(m.column, nullptr);
        EXPECT_EQ(m.column->name, QString::fromUtf8(c.chosen));
        EXPECT_TRUE(m.error.isEmpty());
    }
}

TEST(LightReport, ReasonsAFileIsNotMeasured)
{
    const QString file = QStringLiteral("/data/lamp.csv");
    const QByteArray export3 = csvExportOf({500.0, 550.0, 600.0}, {1.0, 2.0, 3.0});
    const struct {
        QByteArray text;
        const char* column;
        const char* reason;
    } cases[] = {
        {"", "", "the file is empty"},
        {"nm,value\n500,1\n600,2\n550,3\n", "", "line 4: wavelengths must rise from row to row (550 nm after 600 nm)"},
        {export3, "blank", "the column \"blank\" holds fewer than two values"},
        {"nm,a,b\n500,1,\n550,2,7\n600,3,\n", "b", "the column \"b\" holds fewer than two values"},
        {export3, "Mean", "no column \"Mean\"; the file has \"blue\", \"green\", \"red\", \"mean\", \"max\", "
                          "\"filtered\", \"dark\", \"blank\", \"transmittance\", \"absorbance\""},
    };
    for (const auto& c : cases) {
        const LightReport r = lightReportOf(parseSpectrumText(c.text, file), file, QString::fromUtf8(c.column));
        EXPECT_TRUE(r.line.isEmpty());
        EXPECT_EQ(r.reason, QString::fromUtf8(c.reason));
    }
}

TEST(LightReport, EmptyCellsOfTheColumnAreLeftOut)
{
    // A gap in the measured column: the rows on either side carry the
    // spectrum, as the rows alone do.
    QByteArray gapped = "nm,a,b\n";
    QByteArray whole = "nm,a,b\n";
    for (double w : evenNm(380, 780, 5)) {
        const QByteArray nm = QByteArray::number(w, 'f', 0);
        const QByteArray v = QByteArray::number(100.0 * gaussian(w, 560.0, 80.0) + 20.0 * gaussian(w, 450.0, 20.0));
        gapped += nm + ",1," + (w == 500.0 || w == 505.0 ? QByteArray() : v) + '\n';
        if (w != 500.0 && w != 505.0)
            whole += nm + ",1," + v + '\n';
    }
    EXPECT_EQ(reportLine(gapped, QStringLiteral("f"), QStringLiteral("b")),
              reportLine(whole, QStringLiteral("f"), QStringLiteral("b")));
}

// ----------------------------------------------- the export of a live light --

TEST(LightReport, AnExportGivesTheNumbersOfTheLiveSpectrumItWasSavedFrom)
{
    // A white LED on the live strip: the blue die and the phosphor's band.
    resetSharedState();
    testsupport::useFirstStartStrip();
    std::vector<double> nm, mean;
    for (int i = 0; i < stripWidth; ++i) {
        const double w = ColumnToNm(i, false);
        const double v = 200.0 * gaussian(w, 452.0, 20.0) + 120.0 * gaussian(w, 565.0, 110.0);
        TSpectrumColumn& c = spectrum[static_cast<std::size_t>(i)];
        c.fill(v);
        nm.push_back(w);
        mean.push_back(c[slotMean]);
    }
    LightNumbersCalculator live;
    const QByteArray shown = lightReportLine(QStringLiteral("led.csv"), QStringLiteral("mean"),
                                             live.compute(nm, mean), peakTableOf(mean, nm));
    const QByteArray csv = spectrumCsv(QStringLiteral("cam"), false, QDateTime::currentDateTime());
    resetSharedState();

    const QByteArray measured = reportLine(csv, QStringLiteral("led.csv"));
    const QJsonObject a = parsed(shown), b = parsed(measured);
    ASSERT_TRUE(a.value(QStringLiteral("cct_K")).isDouble());
    ASSERT_TRUE(a.value(QStringLiteral("ra")).isDouble());
    ASSERT_EQ(keysInOrder(measured), keyOrder);
    // The export keeps the wavelengths to 0.01 nm and the values to 0.001:
    // the numbers agree to the last digit shown, give or take one.
    const struct {
        const char* key;
        double lastDigit;
    } numbers[] = {
        {"x", 1e-4},         {"y", 1e-4},         {"u_prime", 1e-4},   {"v_prime", 1e-4},     {"cct_K", 1},
        {"duv", 1e-4},       {"ra", 0.1},         {"outside_share", 1e-4}, {"peak_nm", 0.1},  {"centroid_nm", 0.1},
        {"fwhm_nm", 0.1},    {"dominant_nm", 0.1}, {"purity", 1e-3},
    };
    for (const auto& n : numbers) {
        const QJsonValue va = a.value(QLatin1String(n.key)), vb = b.value(QLatin1String(n.key));
        EXPECT_EQ(va.type(), vb.type()) << n.key;
        EXPECT_LE(std::abs(va.toDouble() - vb.toDouble()), n.lastDigit * 1.001) << n.key;
    }
    const QJsonArray ra = a.value(QStringLiteral("r")).toArray(), rb = b.value(QStringLiteral("r")).toArray();
    ASSERT_EQ(ra.size(), 15);
    ASSERT_EQ(rb.size(), 15);
    for (qsizetype i = 0; i < ra.size(); ++i)
        EXPECT_LE(std::abs(ra[i].toDouble() - rb[i].toDouble()), 0.1001) << "R" << i + 1;
    EXPECT_EQ(a.value(QStringLiteral("cri_valid")), b.value(QStringLiteral("cri_valid")));
    EXPECT_EQ(a.value(QStringLiteral("peaks")).toArray().size(), b.value(QStringLiteral("peaks")).toArray().size());
}
