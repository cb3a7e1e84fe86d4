// What the readers of the spectrum file formats share: lines, fields and
// numbers read whatever the locale, headings, and the refusal naming the line.
#include "core/spectrumfile_text.h"

#include <QStringDecoder>
#include <QStringList>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string>

namespace varno {

// ------------------------------------------------- what the readers share --

namespace spectrumtext {

SpectrumFileResult refusal(const QString& fileName, int line, const QString& reason)
{
    SpectrumFileResult result;
    if (line > 0)
        result.error =
            QStringLiteral("Unable to read spectrum file \"%1\": line %2: %3").arg(fileName).arg(line).arg(reason);
    else
        result.error = QStringLiteral("Unable to read spectrum file \"%1\": %2").arg(fileName, reason);
    result.line = line;
    return result;
}

std::string_view trimmed(std::string_view s, bool tabs)
{
    const auto blank = [tabs](char c) { return c == ' ' || c == '\v' || c == '\f' || (tabs && c == '\t'); };
    while (!s.empty() && blank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && blank(s.back()))
        s.remove_suffix(1);
    return s;
}

bool isCommentOrBlank(std::string_view line)
{
    const std::string_view content = trimmed(line);
    return content.empty() || content.front() == '#' || content.front() == ';';
}

std::vector<Line> linesOf(std::string_view text)
{
    std::vector<Line> lines;
    int number = 1;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\n' && text[i] != '\r')
            continue;
        lines.push_back({text.substr(start, i - start), number++});
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            ++i;
        start = i + 1;
    }
    if (start < text.size())
        lines.push_back({text.substr(start), number});
    return lines;
}

namespace {

std::string_view withoutQuotes(std::string_view field)
{
    if (field.size() >= 2 && field.front() == '"' && field.back() == '"')
        return trimmed(field.substr(1, field.size() - 2));
    return field;
}

}  // namespace

// from_chars knows no locale.
Cell readNumber(std::string_view field, Separator separator, double& value)
{
    field = withoutQuotes(field);
    if (field.empty())
        return Cell::Empty;
    if (field.front() == '+') {
        field.remove_prefix(1);
        if (field.empty() || field.front() == '-' || field.front() == '+')
            return Cell::NotANumber;
    }
    // Numbers longer than this are no measurement.
    char buffer[128];
    if (field.size() >= sizeof buffer)
        return Cell::NotANumber;
    std::memcpy(buffer, field.data(), field.size());
    if (separator == Separator::Semicolon || separator == Separator::Tab) {
        char* comma = static_cast<char*>(std::memchr(buffer, ',', field.size()));
        if (comma && !std::memchr(buffer, '.', field.size())
            && !std::memchr(comma + 1, ',', field.size() - std::size_t(comma + 1 - buffer)))
            *comma = '.';
    }
    const char* const end = buffer + field.size();
    const auto [stop, ec] = std::from_chars(buffer, end, value, std::chars_format::general);
    if (ec == std::errc::result_out_of_range)
        return Cell::OutOfRange;
    if (ec != std::errc() || stop != end)
        return Cell::NotANumber;
    return std::isfinite(value) ? Cell::Number : Cell::NotFinite;
}

QString shown(std::string_view field)
{
    // Long enough to recognise, short enough for a message box.
    constexpr std::size_t most = 40;
    QString text = QString::fromUtf8(field.data(), qsizetype(std::min(field.size(), most)));
    if (field.size() > most)
        text += QStringLiteral("...");
    return text;
}

QString cellProblem(Cell cell, std::string_view field)
{
    switch (cell) {
    case Cell::NotFinite:
        return QStringLiteral("\"%1\" is not a finite number").arg(shown(field));
    case Cell::OutOfRange:
        return QStringLiteral("\"%1\" is out of range").arg(shown(field));
    default:
        return QStringLiteral("\"%1\" is not a number").arg(shown(field));
    }
}

QString headingText(std::string_view field)
{
    field = withoutQuotes(field);
    // Another program's header may be in Latin-1 ("Wellenlänge").
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8(QByteArrayView(field.data(), qsizetype(field.size())));
    if (utf8.hasError())
        text = QString::fromLatin1(field.data(), qsizetype(field.size()));
    return text;
}

namespace {

// --------------------------------------------------------------- the text --

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f'; }

}  // namespace

Separator separatorOf(std::string_view line)
{
    if (line.find(';') != std::string_view::npos)
        return Separator::Semicolon;
    if (line.find('\t') != std::string_view::npos)
        return Separator::Tab;
    if (line.find(',') != std::string_view::npos)
        return Separator::Comma;
    return Separator::Spaces;
}

// The line's fields, each trimmed; false when there are more than the
// largest number of columns (the fields then hold the first ones only).
bool splitFields(std::string_view line, Separator separator, std::vector<std::string_view>& fields)
{
    fields.clear();
    if (separator == Separator::Spaces) {
        std::size_t i = 0;
        for (;;) {
            while (i < line.size() && isBlank(line[i]))
                ++i;
            if (i == line.size())
                return true;
            const std::size_t start = i;
            while (i < line.size() && !isBlank(line[i]))
                ++i;
            if (fields.size() == std::size_t(maxSpectrumFileColumns))
                return false;
            fields.push_back(line.substr(start, i - start));
        }
    }
    const char mark = separator == Separator::Semicolon ? ';' : separator == Separator::Tab ? '\t' : ',';
    // Tabs inside a field are white space unless they separate fields.
    const bool tabsAreBlank = separator != Separator::Tab;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = line.find(mark, start);
        if (fields.size() == std::size_t(maxSpectrumFileColumns))
            return false;
        fields.push_back(trimmed(line.substr(start, end == std::string_view::npos ? line.npos : end - start),
                                 tabsAreBlank));
        if (end == std::string_view::npos)
            return true;
        start = end + 1;
    }
}

QString tooManyFieldsText(std::size_t found, bool whole, int firstLine, std::size_t width, const char* first)
{
    const QString count = whole ? QString::number(found) : QStringLiteral("more than %1").arg(maxSpectrumFileColumns);
    return QStringLiteral("%1 fields where the %2 (line %3) has %4")
        .arg(count, QLatin1String(first))
        .arg(firstLine)
        .arg(width);
}

// Whether the fields make a row: each a number or empty (not in a file
// separated by spaces, where no field can be), at least two numbers.
bool isRow(const std::vector<std::string_view>& fields, Separator separator)
{
    int numbers = 0;
    double value = 0.0;
    for (std::string_view field : fields) {
        const Cell cell = readNumber(field, separator, value);
        if (cell == Cell::Number)
            ++numbers;
        else if (cell != Cell::Empty)
            return false;
    }
    return numbers >= 2;
}

namespace {

// The first word of a heading, in lower case: "Wavelength (nm)" and
// "wavelength_nm" are "wavelength".
QString firstWord(const QString& heading)
{
    QString word;
    for (QChar c : heading.trimmed()) {
        if (!c.isLetter())
            break;
        word += c.toLower();
    }
    return word;
}

}  // namespace

bool isWavelengthHeading(const QString& heading)
{
    static const std::array<QString, 7> names = {
        QStringLiteral("nm"),     QStringLiteral("wavelength"), QStringLiteral("wavelengths"),
        QStringLiteral("lambda"), QStringLiteral("\u03bb"),     QStringLiteral("wl"),
        QStringLiteral("wellenl\u00e4nge")};
    if (std::find(names.begin(), names.end(), firstWord(heading)) != names.end())
        return true;
    // Any quantity in nm: "true_nm", "Peak (nm)", "lamp [nm]".
    const QString lower = heading.trimmed().toLower();
    return lower.size() > 3
           && (lower.endsWith(QStringLiteral("_nm")) || lower.endsWith(QStringLiteral("(nm)"))
               || lower.endsWith(QStringLiteral("[nm]")));
}

bool isIndexHeading(const QString& heading)
{
    static const std::array<QString, 5> names = {QStringLiteral("px"), QStringLiteral("pixel"),
                                                 QStringLiteral("pixels"), QStringLiteral("index"),
                                                 QStringLiteral("idx")};
    if (std::find(names.begin(), names.end(), firstWord(heading)) != names.end())
        return true;
    // Only as the whole heading: "Column 2" may well head a spectrum.
    static const std::array<QString, 3> whole = {QStringLiteral("column"), QStringLiteral("col"),
                                                 QStringLiteral("row")};
    return std::find(whole.begin(), whole.end(), heading.trimmed().toLower()) != whole.end();
}


QString intensityName(int number)
{
    return number == 1 ? QStringLiteral("intensity") : QStringLiteral("intensity %1").arg(number);
}

// Strictly rising or strictly falling; false for fewer than two values.
bool isMonotonic(const std::vector<double>& values)
{
    if (values.size() < 2)
        return false;
    const bool rising = values[1] > values[0];
    for (std::size_t i = 1; i < values.size(); ++i)
        if (rising ? !(values[i] > values[i - 1]) : !(values[i] < values[i - 1]))
            return false;
    return true;
}

// Wavelengths that fall are turned round with the values of every column.
void turnRoundIfFalling(SpectrumFile& spectrum)
{
    if (spectrum.wavelengths.size() < 2 || spectrum.wavelengths[1] > spectrum.wavelengths[0])
        return;
    std::reverse(spectrum.wavelengths.begin(), spectrum.wavelengths.end());
    for (SpectrumFileColumn& column : spectrum.columns)
        std::reverse(column.values.begin(), column.values.end());
}

}  // namespace spectrumtext

}  // namespace varno
