#include "core/lightreport.h"

#include <QStringList>

#include <charconv>
#include <cmath>
#include <cstdio>

namespace varno {

// ------------------------------------------------------ the column measured --

namespace {

int valueCount(const SpectrumFileColumn& c)
{
    int n = 0;
    for (const SpectrumValue& v : c.values)
        n += v.has_value() ? 1 : 0;
    return n;
}

// What a spectrum needs.
constexpr int fewestValues = 2;

const SpectrumFileColumn* named(const SpectrumFile& file, const QString& name)
{
    for (const SpectrumFileColumn& c : file.columns)
        if (c.name == name)
            return &c;
    for (const SpectrumFileColumn& c : file.columns)
        if (c.heading == name)
            return &c;
    return nullptr;
}

QString columnList(const SpectrumFile& file)
{
    QStringList names;
    for (const SpectrumFileColumn& c : file.columns)
        names << (c.heading == c.name ? QStringLiteral("\"%1\"").arg(c.name)
                                      : QStringLiteral("\"%1\" (headed \"%2\")").arg(c.name, c.heading));
    return names.join(QStringLiteral(", "));
}

}  // namespace

MeasuredColumn measuredColumnOf(const SpectrumFile& file, const QString& wanted)
{
    MeasuredColumn m;
    if (!wanted.isEmpty()) {
        m.column = named(file, wanted);
        m.name = wanted;
        if (m.column == nullptr)
            m.error = QStringLiteral("no column \"%1\"; the file has %2").arg(wanted, columnList(file));
        return m;
    }
    // The power column is the light as it was, where the export could
    // undo the camera's response; the mean is what it saw.
    const QString power = QStringLiteral("power");
    if (const SpectrumFileColumn* c = named(file, power); c != nullptr && valueCount(*c) >= fewestValues)
        return {c, power, {}};
    if (file.kind != SpectrumFile::Kind::Other) {
        const QString mean = QStringLiteral("mean");
        if (const SpectrumFileColumn* c = file.column(mean); c != nullptr && valueCount(*c) >= fewestValues)
            return {c, mean, {}};
    }
    for (const SpectrumFileColumn& c : file.columns)
        if (!c.ownScale)
            return {&c, c.name, {}};
    return {&file.columns.front(), file.columns.front().name, {}};
}

// --------------------------------------------------------------- JSON text --

QByteArray jsonString(const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    QByteArray out;
    out.reserve(utf8.size() + 2);
    out += '"';
    for (const char ch : utf8) {
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (c < 0x20) {
                char escape[8];
                std::snprintf(escape, sizeof escape, "\\u%04x", c);
                out += escape;
            } else {
                out += ch;
            }
        }
    }
    out += '"';
    return out;
}

namespace {

// The largest double written in full is 309 digits long.
constexpr int numberBuffer = 400;

QByteArray withoutNegativeZero(const char* first, const char* last)
{
    QByteArray text(first, last - first);
    if (text.startsWith('-') && text.indexOf(QByteArray("e")) < 0) {
        bool allZero = true;
        for (qsizetype i = 1; i < text.size(); ++i)
            allZero = allZero && (text[i] == '0' || text[i] == '.');
        if (allZero)
            text.remove(0, 1);
    }
    return text;
}

}  // namespace

QByteArray jsonFixed(double value, int decimals)
{
    if (!std::isfinite(value))
        return QByteArrayLiteral("null");
    char buffer[numberBuffer];
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    if (r.ec != std::errc())
        return QByteArrayLiteral("null");
    return withoutNegativeZero(buffer, r.ptr);
}

QByteArray jsonSignificant(double value, int digits)
{
    if (!std::isfinite(value))
        return QByteArrayLiteral("null");
    char buffer[numberBuffer];
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, digits);
    if (r.ec != std::errc())
        return QByteArrayLiteral("null");
    return withoutNegativeZero(buffer, r.ptr);
}

namespace {

class JsonObject {
public:
    JsonObject& raw(const char* key, const QByteArray& value)
    {
        text_ += text_.size() == 1 ? "\"" : ", \"";
        text_ += key;
        text_ += "\": ";
        text_ += value;
        return *this;
    }
    JsonObject& fixed(const char* key, double value, int decimals) { return raw(key, jsonFixed(value, decimals)); }
    template <typename Optional>
    JsonObject& fixed(const char* key, const Optional& value, int decimals)
    {
        return raw(key, value ? jsonFixed(*value, decimals) : QByteArrayLiteral("null"));
    }
    QByteArray close() { return text_ + '}'; }

private:
    QByteArray text_{"{"};
};

const QByteArray null = QByteArrayLiteral("null");

}  // namespace

QByteArray lightReportLine(const QString& file, const QString& column, const LightNumbers& numbers,
                           const std::vector<PeakRow>& peaks)
{
    const LightColour& c = numbers.colour;
    const ColourRendering& cri = numbers.rendering;
    const NarrowSource& narrow = numbers.narrow;
    const auto ifLight = [&](double value) { return c.hasLight ? std::optional<double>(value) : std::nullopt; };

    QByteArray r = "[";
    for (std::size_t i = 0; i < cri.r.size(); ++i)
        r += (i == 0 ? "" : ", ") + jsonFixed(cri.r[i], 1);
    r += ']';

    QByteArray peakList = "[";
    for (const PeakRow& p : peaks) {
        JsonObject row;
        row.fixed("nm", p.centreNm, 2)
            .fixed("fwhm_nm", p.fwhmNm, 1)
            .raw("area", jsonSignificant(p.area, 4))
            .raw("height", jsonSignificant(p.height, 4));
        peakList += (peakList.size() == 1 ? "" : ", ") + row.close();
    }
    peakList += ']';

    JsonObject o;
    o.raw("file", jsonString(file))
        .raw("column", jsonString(column))
        .fixed("x", ifLight(c.xy.x), 4)
        .fixed("y", ifLight(c.xy.y), 4)
        .fixed("u_prime", ifLight(c.uv1976.u), 4)
        .fixed("v_prime", ifLight(c.uv1976.v), 4)
        .fixed("cct_K", c.cct, 0)
        .fixed("duv", ifLight(c.duv), 4)
        .raw("ra", cri.computed ? jsonFixed(cri.ra, 1) : null)
        .raw("r", cri.computed ? r : null)
        .raw("cri_valid", cri.computed && cri.valid ? QByteArrayLiteral("true") : QByteArrayLiteral("false"))
        .fixed("outside_share", c.outsideShare, 4)
        .fixed("peak_nm", narrow.found ? std::optional<double>(narrow.peakNm) : std::nullopt, 1)
        .fixed("centroid_nm", narrow.found ? std::optional<double>(narrow.centroidNm) : std::nullopt, 1)
        .fixed("fwhm_nm", narrow.found ? narrow.fwhmNm : std::nullopt, 1)
        .fixed("dominant_nm",
               c.dominant.defined && !c.dominant.complementary ? std::optional<double>(c.dominant.nm)
                                                               : std::nullopt,
               1)
        .fixed("purity", ifLight(c.dominant.purity), 3)
        .raw("peaks", peakList);
    return o.close();
}

// ------------------------------------------------------------------ a file --

namespace {

// The reader's refusal names the file; the command names it once itself.
QString reasonOf(const SpectrumFileResult& read, const QString& file)
{
    const QString prefix = QStringLiteral("Unable to read spectrum file \"%1\": ").arg(file);
    return read.error.startsWith(prefix) ? read.error.mid(prefix.size()) : read.error;
}

}  // namespace

LightReport lightReportOf(const SpectrumFileResult& read, const QString& file, const QString& wantedColumn)
{
    LightReport report;
    if (!read.ok()) {
        report.reason = reasonOf(read, file);
        return report;
    }
    const MeasuredColumn m = measuredColumnOf(read.spectrum, wantedColumn);
    if (m.column == nullptr) {
        report.reason = m.error;
        return report;
    }
    std::vector<double> nm, values;
    for (std::size_t i = 0; i < m.column->values.size(); ++i)
        if (const SpectrumValue& v = m.column->values[i]) {
            nm.push_back(read.spectrum.wavelengths[i]);
            values.push_back(*v);
        }
    if (values.size() < static_cast<std::size_t>(fewestValues)) {
        report.reason = QStringLiteral("the column \"%1\" holds fewer than two values").arg(m.name);
        return report;
    }
    LightNumbersCalculator calculator;
    const LightNumbers& numbers = calculator.compute(nm, values);
    report.line = lightReportLine(file, m.name, numbers, peakTableOf(values, nm));
    return report;
}

LightReport lightReportOfFile(const QString& file, const QString& wantedColumn)
{
    return lightReportOf(readSpectrumFile(file), file, wantedColumn);
}

}  // namespace varno
