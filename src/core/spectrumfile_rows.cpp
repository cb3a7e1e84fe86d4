// Files of one spectrum per row: a header of wavelengths (after labels such
// as a name or a time) over rows of values, as spectrum databases and
// time-series recordings write them.
#include "core/spectrumfile_text.h"

#include <QFileInfo>
#include <QStringList>

#include <optional>

namespace varno::spectrumtext {

namespace {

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

}  // namespace

bool isWavelengthHeader(const std::vector<std::string_view>& fields, Separator separator)
{
    return wavelengthHeaderOf(fields, separator).has_value();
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

}  // namespace varno::spectrumtext
