#include "core/spectrumfile.h"

#include "core/regularfile.h"
#include "core/spectrumfile_text.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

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

}  // namespace spectrumtext

namespace {

using namespace spectrumtext;

// --------------------------------------------------------------- the text --

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f'; }

// Control bytes other than the white space of text: a picture, a program,
// a compressed file, UTF-16 text.
bool isBinaryByte(unsigned char c) { return c < 0x20 && c != '\t' && c != '\n' && c != '\r' && c != '\v' && c != '\f'; }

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

// The program's own exports, known by their headers.
const QStringList& textExportHeadings()
{
    static const QStringList headings = {QStringLiteral("px"), QStringLiteral("nm"),   QStringLiteral("B"),
                                         QStringLiteral("G"),  QStringLiteral("R"),    QStringLiteral("mean"),
                                         QStringLiteral("Max"), QStringLiteral("Filtered")};
    return headings;
}

const QStringList& textExportNames()
{
    static const QStringList names = {QString(),          QString(),           QStringLiteral("blue"),
                                      QStringLiteral("green"), QStringLiteral("red"), QStringLiteral("mean"),
                                      QStringLiteral("max"),   QStringLiteral("filtered")};
    return names;
}

const QStringList& csvExportHeadings()
{
    static const QStringList headings = {
        QStringLiteral("nm"),  QStringLiteral("blue"),     QStringLiteral("green"),
        QStringLiteral("red"), QStringLiteral("mean"),     QStringLiteral("max"),
        QStringLiteral("filtered"), QStringLiteral("dark"), QStringLiteral("blank"),
        QStringLiteral("transmittance"), QStringLiteral("absorbance")};
    return headings;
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

// ----------------------------------------------- a spectrum per row --

// A header of wavelengths over rows of spectra: label fields (a name, a
// time, an index, or nothing), then three or more wavelengths rising or
// falling strictly (two would make a header of any two-column row).
struct WavelengthHeader {
    std::size_t labels = 0;
    std::vector<double> wavelengths;
};

std::optional<WavelengthHeader> wavelengthHeaderOf(const std::vector<std::string_view>& fields, Separator separator)
{
    WavelengthHeader header;
    double value = 0.0;
    while (header.labels < fields.size() && readNumber(fields[header.labels], separator, value) != Cell::Number)
        ++header.labels;
    if (fields.size() - header.labels < 3)
        return std::nullopt;
    for (std::size_t c = header.labels; c < fields.size(); ++c) {
        if (readNumber(fields[c], separator, value) != Cell::Number)
            return std::nullopt;
        header.wavelengths.push_back(value);
    }
    if (!isMonotonic(header.wavelengths))
        return std::nullopt;
    return header;
}

// A row under such a header: the labels anything, then numbers or empty
// fields, at least one number.
bool isSpectrumRow(const std::vector<std::string_view>& fields, std::size_t labels, Separator separator)
{
    bool any = false;
    double value = 0.0;
    for (std::size_t c = labels; c < fields.size(); ++c) {
        const Cell cell = readNumber(fields[c], separator, value);
        if (cell == Cell::Number)
            any = true;
        else if (cell != Cell::Empty)
            return false;
    }
    return any;
}

// The next line after i that is neither a comment nor blank.
std::size_t nextContentLine(const std::vector<Line>& lines, std::size_t i)
{
    for (++i; i < lines.size(); ++i)
        if (!isCommentOrBlank(lines[i].text))
            return i;
    return lines.size();
}

// The line of a named header of wavelengths ("sample,380,390,...") with a
// row of a spectrum below it, searched before the first row of numbers;
// lines.size() when there is none. Labels that name a wavelength column
// ("nm,1,2,3") head columns, not rows.
std::size_t labelledWavelengthHeader(const std::vector<Line>& lines, Separator& separator)
{
    std::vector<std::string_view> fields;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (isCommentOrBlank(lines[i].text))
            continue;
        const Separator s = separatorOf(trimmed(lines[i].text));
        if (!splitFields(lines[i].text, s, fields))
            continue;
        if (isRow(fields, s))
            return lines.size();
        const std::optional<WavelengthHeader> header = wavelengthHeaderOf(fields, s);
        if (!header)
            continue;
        bool named = false;
        bool columnsNamed = false;
        for (std::size_t c = 0; c < header->labels; ++c) {
            const QString label = headingText(fields[c]).trimmed();
            named = named || !label.isEmpty();
            columnsNamed = columnsNamed || isWavelengthHeading(label);
        }
        if (!named || columnsNamed)
            continue;
        const std::size_t width = fields.size();
        const std::size_t next = nextContentLine(lines, i);
        if (next == lines.size())
            continue;
        const std::size_t labels = header->labels;
        if (splitFields(lines[next].text, s, fields) && fields.size() == width && isSpectrumRow(fields, labels, s)) {
            separator = s;
            return i;
        }
    }
    return lines.size();
}

SpectrumFileResult readSpectrumRows(const std::vector<Line>& lines, std::size_t headerIndex, Separator separator,
                                    const QString& fileName)
{
    const auto fail = [&](int line, const QString& reason) { return refusal(fileName, line, reason); };
    std::vector<std::string_view> fields;
    splitFields(lines[headerIndex].text, separator, fields);
    const std::optional<WavelengthHeader> header = wavelengthHeaderOf(fields, separator);
    if (!header)
        return fail(lines[headerIndex].number, QStringLiteral("no header of wavelengths"));
    const std::size_t width = fields.size();
    const std::size_t labels = header->labels;
    const int headerLine = lines[headerIndex].number;
    std::vector<QString> labelHeadings;
    for (std::size_t c = 0; c < labels; ++c)
        labelHeadings.push_back(headingText(fields[c]).trimmed());

    SpectrumFile spectrum;
    spectrum.fileName = QFileInfo(fileName).fileName();
    spectrum.wavelengths = header->wavelengths;
    int rows = 0;
    for (std::size_t i = headerIndex + 1; i < lines.size(); ++i) {
        const Line& line = lines[i];
        if (isCommentOrBlank(line.text))
            continue;
        const bool whole = splitFields(line.text, separator, fields);
        if (!whole || fields.size() != width)
            return fail(line.number, tooManyFieldsText(fields.size(), whole, headerLine, width, "header"));
        SpectrumFileColumn column;
        bool any = false;
        for (std::size_t c = labels; c < width; ++c) {
            double value = 0.0;
            const Cell cell = readNumber(fields[c], separator, value);
            if (cell == Cell::Number)
                column.values.emplace_back(value);
            else if (cell == Cell::Empty)
                column.values.emplace_back();
            else
                return fail(line.number, cellProblem(cell, fields[c]));
            any = any || cell == Cell::Number;
        }
        ++rows;
        if (!any)
            continue;  // a row left empty, as an empty column is left out
        if (spectrum.columns.size() == std::size_t(maxSpectrumFileColumns))
            return fail(line.number, QStringLiteral("more than %1 spectra in one file").arg(maxSpectrumFileColumns));
        // The row's label: a name as it stands, a bare number (a time, an
        // index) after its column's heading.
        QStringList parts;
        for (std::size_t c = 0; c < labels; ++c) {
            const QString text = headingText(fields[c]).trimmed();
            if (text.isEmpty())
                continue;
            double value = 0.0;
            const bool number = readNumber(fields[c], separator, value) == Cell::Number;
            parts << (number && !labelHeadings[c].isEmpty() ? labelHeadings[c] + QLatin1Char(' ') + text : text);
        }
        column.name = intensityName(int(spectrum.columns.size()) + 1);
        column.heading = parts.isEmpty() ? QStringLiteral("Row %1").arg(rows) : parts.join(QLatin1Char(' '));
        spectrum.columns.push_back(std::move(column));
    }
    if (spectrum.columns.empty())
        return fail(headerLine, QStringLiteral("no row of values below the header of wavelengths"));
    // The newest of a recording, the last of a list.
    spectrum.drawnColumn = int(spectrum.columns.size()) - 1;
    turnRoundIfFalling(spectrum);
    SpectrumFileResult result;
    result.spectrum = std::move(spectrum);
    return result;
}

// ----------------------------------------------- a spectrum per column --

// The columns of numbers below their header; firstRow and separator tell
// the caller where the first row was found (lines.size() for none).
SpectrumFileResult readSpectrumColumns(const std::vector<Line>& lines, const QString& fileName,
                                       std::size_t& firstRow, Separator& separatorFound)
{
    const auto fail = [&](int line, const QString& reason) { return refusal(fileName, line, reason); };

    std::vector<std::string_view> fields;
    std::size_t first = lines.size();
    firstRow = lines.size();
    Separator separator = Separator::Spaces;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const Line& line = lines[i];
        if (isCommentOrBlank(line.text))
            continue;
        const Separator s = separatorOf(trimmed(line.text));
        if (splitFields(line.text, s, fields) && isRow(fields, s)) {
            first = i;
            separator = s;
            break;
        }
    }
    if (first == lines.size())
        return fail(0, QStringLiteral("no line holds two or more numbers"));
    firstRow = first;
    separatorFound = separator;
    const int firstLine = lines[first].number;
    const std::size_t width = fields.size();  // the first row's, split above

    // The header: the nearest line above, text or comment (without its
    // mark), that splits as the rows do.
    std::vector<QString> headings;
    int headerLine = 0;
    std::vector<std::string_view> names;
    for (std::size_t i = first; i-- > 0;) {
        std::string_view candidate = lines[i].text;
        const std::string_view content = trimmed(candidate);
        if (content.empty())
            continue;
        if (content.front() == '#' || content.front() == ';')
            candidate = content.substr(1);
        if (!splitFields(candidate, separator, names) || names.size() != width)
            continue;
        if (isRow(names, separator))
            continue;  // a commented-out row
        for (std::string_view name : names)
            headings.push_back(headingText(name));
        headerLine = lines[i].number;
        break;
    }

    // The rows.
    std::vector<std::vector<SpectrumValue>> cells(width);
    std::vector<int> rowLines;
    for (std::size_t i = first; i < lines.size(); ++i) {
        const Line& line = lines[i];
        if (isCommentOrBlank(line.text))
            continue;
        const bool whole = splitFields(line.text, separator, fields);
        if (!whole || fields.size() != width)
            return fail(line.number, tooManyFieldsText(fields.size(), whole, firstLine, width, "first row"));
        for (std::size_t c = 0; c < width; ++c) {
            double value = 0.0;
            const Cell cell = readNumber(fields[c], separator, value);
            if (cell == Cell::Number)
                cells[c].emplace_back(value);
            else if (cell == Cell::Empty)
                cells[c].emplace_back();
            else
                return fail(line.number, cellProblem(cell, fields[c]));
        }
        rowLines.push_back(line.number);
    }
    if (rowLines.size() < 2)
        return fail(firstLine, QStringLiteral("a spectrum needs at least two rows; the file has one"));

    SpectrumFile spectrum;
    spectrum.fileName = QFileInfo(fileName).fileName();
    const QStringList headingList(headings.begin(), headings.end());
    if (separator == Separator::Tab && headingList == textExportHeadings())
        spectrum.kind = SpectrumFile::Kind::TextExport;
    else if (separator == Separator::Comma && headingList == csvExportHeadings())
        spectrum.kind = SpectrumFile::Kind::CsvExport;

    // The wavelength column: the first the header names so, wherever it
    // stands.
    std::size_t wavelengthColumn = width;
    for (std::size_t c = 0; c < headings.size(); ++c)
        if (isWavelengthHeading(headings[c])) {
            wavelengthColumn = c;
            break;
        }
    if (wavelengthColumn == width) {
        if (!headings.empty() && isIndexHeading(headings[0]))
            return fail(headerLine, QStringLiteral("no wavelength column: the first column holds pixels or an index"));
        wavelengthColumn = 0;
    }
    // Rising, or falling throughout (a spectrometer that writes red first).
    const std::vector<SpectrumValue>& nm = cells[wavelengthColumn];
    spectrum.wavelengths.reserve(nm.size());
    for (std::size_t r = 0; r < nm.size(); ++r) {
        if (!nm[r])
            return fail(rowLines[r], QStringLiteral("the row has no wavelength"));
        if (r > 0) {
            const bool falling = *nm[1] < *nm[0];
            if (falling ? !(*nm[r] < *nm[r - 1]) : !(*nm[r] > *nm[r - 1]))
                return fail(rowLines[r], QStringLiteral("wavelengths must %1 from row to row (%2 nm after %3 nm)")
                                             .arg(falling ? QStringLiteral("fall") : QStringLiteral("rise"))
                                             .arg(*nm[r], 0, 'g', 10)
                                             .arg(*nm[r - 1], 0, 'g', 10));
        }
        spectrum.wavelengths.push_back(*nm[r]);
    }

    // The other columns.
    int intensities = 0;
    for (std::size_t c = 0; c < width; ++c) {
        if (c == wavelengthColumn)
            continue;
        SpectrumFileColumn column;
        switch (spectrum.kind) {
        case SpectrumFile::Kind::TextExport:
            column.name = textExportNames()[qsizetype(c)];
            if (column.name.isEmpty())
                continue;  // the pixel column
            column.heading = headings[c];
            break;
        case SpectrumFile::Kind::CsvExport:
            column.name = column.heading = headings[c];
            break;
        case SpectrumFile::Kind::Other: {
            if (c < headings.size() && isIndexHeading(headings[c]))
                continue;
            if (std::none_of(cells[c].begin(), cells[c].end(), [](const SpectrumValue& v) { return v.has_value(); }))
                continue;
            ++intensities;
            column.name = intensityName(intensities);
            column.heading = c < headings.size() && !headings[c].trimmed().isEmpty() ? headings[c].trimmed()
                                                                                     : column.name;
            column.ownScale = c < headings.size() && isWavelengthHeading(headings[c]);
            break;
        }
        }
        column.values = std::move(cells[c]);
        spectrum.columns.push_back(std::move(column));
    }
    if (spectrum.columns.empty())
        return fail(firstLine, QStringLiteral("no column of intensities beside the wavelengths"));
    turnRoundIfFalling(spectrum);

    SpectrumFileResult result;
    result.spectrum = std::move(spectrum);
    return result;
}

}  // namespace

const SpectrumFileColumn* SpectrumFile::column(const QString& name) const
{
    for (const SpectrumFileColumn& c : columns)
        if (c.name == name)
            return &c;
    return nullptr;
}

// ------------------------------------------------------------- the parser --

SpectrumFileResult parseSpectrumText(const QByteArray& bytes, const QString& fileName)
{
    const auto fail = [&](int line, const QString& reason) { return refusal(fileName, line, reason); };

    std::string_view text(bytes.constData(), std::size_t(bytes.size()));
    if (text.empty())
        return fail(0, QStringLiteral("the file is empty"));
    if (text.size() >= 2 && (text.substr(0, 2) == "\xFF\xFE" || text.substr(0, 2) == "\xFE\xFF"))
        return fail(1, QStringLiteral("UTF-16 text is not read; save the file as UTF-8 or ASCII text"));
    if (text.substr(0, 3) == "\xEF\xBB\xBF")
        text.remove_prefix(3);

    const std::vector<Line> lines = linesOf(text);
    for (const Line& line : lines)
        for (char c : line.text)
            if (isBinaryByte(static_cast<unsigned char>(c)))
                return fail(line.number, QStringLiteral("the file holds binary data, not text"));

    if (isCgatsText(lines))
        return parseCgatsSpectra(lines, fileName);

    Separator separator = Separator::Spaces;
    if (const std::size_t header = labelledWavelengthHeader(lines, separator); header < lines.size())
        return readSpectrumRows(lines, header, separator, fileName);

    std::size_t firstRow = lines.size();
    SpectrumFileResult columns = readSpectrumColumns(lines, fileName, firstRow, separator);
    if (columns.ok() || firstRow == lines.size())
        return columns;
    // A header of nothing but wavelengths is told from a first row only by
    // the columns below it not being a spectrum.
    std::vector<std::string_view> fields;
    splitFields(lines[firstRow].text, separator, fields);
    if (!wavelengthHeaderOf(fields, separator))
        return columns;
    SpectrumFileResult rows = readSpectrumRows(lines, firstRow, separator, fileName);
    return rows.ok() ? rows : columns;
}

// --------------------------------------------------------------- the file --

SpectrumFileResult readSpectrumFile(const QString& fileName)
{
    const QByteArray path = QFile::encodeName(fileName);
    const auto fail = [&](const QString& reason) { return refusal(fileName, 0, reason); };
    const auto failWithErrno = [&](int error) { return fail(QString::fromLocal8Bit(std::strerror(error))); };
    const auto failTooLarge = [&] {
        return fail(QStringLiteral("the file is larger than %1 MiB; a spectrum is far smaller")
                        .arg(maxSpectrumFileSize / (1024 * 1024)));
    };

    const RegularFileRead read = readRegularFile(path, maxSpectrumFileSize);
    switch (read.outcome) {
    case RegularFileRead::Outcome::Read: break;
    case RegularFileRead::Outcome::SystemError: return failWithErrno(read.error);
    case RegularFileRead::Outcome::NotRegular: return fail(QStringLiteral("not a regular file"));
    case RegularFileRead::Outcome::TooLarge: return failTooLarge();
    }
    const QByteArray& bytes = read.bytes;
    return parseSpectrumText(bytes, fileName);
}

// ------------------------------------------------------ on the graph's scale --

std::vector<SpectrumValue> resampleOntoColumns(const std::vector<double>& wavelengths,
                                               const std::vector<SpectrumValue>& values,
                                               const std::vector<double>& columnWavelengths)
{
    std::vector<SpectrumValue> out(columnWavelengths.size());
    const std::size_t n = wavelengths.size();
    if (n < 2 || values.size() != n)
        return out;
    for (std::size_t i = 0; i < columnWavelengths.size(); ++i) {
        const double x = columnWavelengths[i];
        // Also false for a NaN.
        if (!(x >= wavelengths.front() && x <= wavelengths.back()))
            continue;
        // The first row above x; x on a row is that row's value.
        const std::size_t above =
            std::size_t(std::upper_bound(wavelengths.begin(), wavelengths.end(), x) - wavelengths.begin());
        const std::size_t below = above - 1;
        const SpectrumValue& v0 = values[below];
        if (x == wavelengths[below]) {
            out[i] = v0;
            continue;
        }
        const SpectrumValue& v1 = values[above];
        if (!v0 || !v1)
            continue;
        const double t = (x - wavelengths[below]) / (wavelengths[above] - wavelengths[below]);
        // Exact at the rows and never outside the two values, even for
        // values near the largest double.
        out[i] = std::lerp(*v0, *v1, t);
    }
    return out;
}

IntensityScale intensityScaleOfColumns(const std::vector<const std::vector<SpectrumValue>*>& columns)
{
    bool any = false;
    double lowest = 0.0;
    double highest = 0.0;
    for (const std::vector<SpectrumValue>* values : columns)
        for (const SpectrumValue& v : *values) {
            if (!v)
                continue;
            lowest = any ? std::min(lowest, *v) : *v;
            highest = any ? std::max(highest, *v) : *v;
            any = true;
        }
    IntensityScale scale;
    if (!any || (lowest >= 0.0 && highest <= 255.0))
        return scale;
    scale.low = std::min(0.0, lowest);
    scale.high = std::max(255.0, highest);
    return scale;
}

IntensityScale intensityScaleOf(const std::vector<SpectrumValue>& values) { return intensityScaleOfColumns({&values}); }

std::vector<SpectrumValue> normalisedIntensity(const std::vector<SpectrumValue>& values)
{
    const IntensityScale scale = intensityScaleOf(values);
    std::vector<SpectrumValue> out(values.size());
    for (std::size_t i = 0; i < values.size(); ++i)
        if (values[i])
            out[i] = scale.apply(*values[i]);
    return out;
}

}  // namespace varno
