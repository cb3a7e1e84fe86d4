/*
 * Turns the bytes of a text file into wavelengths with named intensity columns, and later fits
 * such values to the columns and intensity range of a graph. readSpectrumFile fetches the bytes
 * and hands them to parseSpectrumText, which rejects what is not plain text and then tries the
 * known layouts in a fixed order, from the most clearly marked to the least. A layout's reader
 * gives back a whole spectrum or a refusal with file name, line and reason, not a partly read
 * result. Resampling and scaling work on the finished vectors and keep missing values as gaps.
 * Calls share nothing but constant lists of headings.
 */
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

namespace {

using namespace spectrumtext;

// Control bytes other than the white space of text: a picture, a program,
// a compressed file, UTF-16 text.
bool isBinaryByte(unsigned char c) { return c < 0x20 && c != '\t' && c != '\n' && c != '\r' && c != '\v' && c != '\f'; }

// The program's own exports, known by their headers.
const QStringList& textExportHeadings()
{
    // Compared as a whole and in order. spectrumText writes this line behind a ';', which the
    // header search takes off before it splits the line.
    static const QStringList headings = {QStringLiteral("px"), QStringLiteral("nm"),   QStringLiteral("B"),
                                         QStringLiteral("G"),  QStringLiteral("R"),    QStringLiteral("mean"),
                                         QStringLiteral("Max"), QStringLiteral("Filtered")};
    return headings;
}

// Runs parallel to textExportHeadings: the same index gives the name the column gets in the
// result. An empty name marks a column that carries no intensities, so both lists have to change
// together.
const QStringList& textExportNames()
{
    static const QStringList names = {QString(),          QString(),           QStringLiteral("blue"),
                                      QStringLiteral("green"), QStringLiteral("red"), QStringLiteral("mean"),
                                      QStringLiteral("max"),   QStringLiteral("filtered")};
    return names;
}

// These headings serve as column names too, so there is no second list. They have to stay equal to
// the header row spectrumCsv writes; with one word different, the file would still be read, but as
// Kind::Other with numbered intensity names.
const QStringList& csvExportHeadings()
{
    static const QStringList headings = {
        QStringLiteral("nm"),  QStringLiteral("blue"),     QStringLiteral("green"),
        QStringLiteral("red"), QStringLiteral("mean"),     QStringLiteral("max"),
        QStringLiteral("filtered"), QStringLiteral("dark"), QStringLiteral("blank"),
        QStringLiteral("transmittance"), QStringLiteral("absorbance")};
    return headings;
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
    // Until a row is found, each line proposes its own separator. The first row's choice then
    // holds for the header and all later rows, so a title above the data cannot decide it.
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
    // Handed out before the rows are checked, so that after a refusal further down
    // parseSpectrumText still knows where to try the other layout.
    firstRow = first;
    separatorFound = separator;
    const int firstLine = lines[first].number;
    const std::size_t width = fields.size();  // the first row's, split above

    // The header: the nearest line above, text or comment (without its
    // mark), that splits as the rows do.
    std::vector<QString> headings;
    int headerLine = 0;
    std::vector<std::string_view> names;
    // The condition tests i before lowering it, so the walk runs from first - 1 up to the top of
    // the file and does nothing when the data start on the first line.
    for (std::size_t i = first; i-- > 0;) {
        std::string_view candidate = lines[i].text;
        const std::string_view content = trimmed(candidate);
        if (content.empty())
            continue;
        if (content.front() == '#' || content.front() == ';')
            candidate = content.substr(1);
        // A title or remark with another number of fields is passed over and the search goes on
        // upwards. If nothing fits, headings stays empty and headerLine 0, which the code below
        // takes as a file without a header.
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
    // Comments and blank lines may stand between rows, but a single row of another width or with
    // an unreadable cell refuses the whole file.
    for (std::size_t i = first; i < lines.size(); ++i) {
        const Line& line = lines[i];
        if (isCommentOrBlank(line.text))
            continue;
        const bool whole = splitFields(line.text, separator, fields);
        if (!whole || fields.size() != width)
            return fail(line.number, tooManyFieldsText(fields.size(), whole, firstLine, width, "first row"));
        // Stored by column. An empty cell still adds an entry without a value, so index r means
        // the same row in every column and in rowLines.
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
    // One row gives no direction for the wavelengths and nothing to interpolate between; the check
    // below also reads nm[1].
    if (rowLines.size() < 2)
        return fail(firstLine, QStringLiteral("a spectrum needs at least two rows; the file has one"));

    SpectrumFile spectrum;
    spectrum.fileName = QFileInfo(fileName).fileName();
    const QStringList headingList(headings.begin(), headings.end());
    // Separator and headings must both match. An export saved again with another separator is read
    // as an ordinary file.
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
    // Still equal to width means that no heading names a wavelength, or that there is no header.
    // The first column is then taken, unless its heading says that it counts pixels or rows.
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
        // The first two rows set the direction for the rest. With 700, 690, 695 the direction is
        // falling, and the third row is refused because 695 is not below 690. Equal neighbours
        // such as 500, 500 are refused too, which keeps the division in resampleOntoColumns from
        // being by zero.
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
            // The index is in range: this kind is set only when the headings equal the export's
            // list, so width is the length of both lists.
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
            // A column without a single value is dropped before the counter moves on, so the
            // numbered names run without gaps over the columns kept.
            if (std::none_of(cells[c].begin(), cells[c].end(), [](const SpectrumValue& v) { return v.has_value(); }))
                continue;
            ++intensities;
            column.name = intensityName(intensities);
            column.heading = c < headings.size() && !headings[c].trimmed().isEmpty() ? headings[c].trimmed()
                                                                                     : column.name;
            // The first wavelength heading was taken as the scale above, so one met here belongs
            // to a further wavelength column, which is kept as data and marked.
            column.ownScale = c < headings.size() && isWavelengthHeading(headings[c]);
            break;
        }
        }
        // Moving is possible because cells[c] is not read again; the wavelength column, which nm
        // refers to, was skipped at the top of the loop.
        column.values = std::move(cells[c]);
        spectrum.columns.push_back(std::move(column));
    }
    if (spectrum.columns.empty())
        return fail(firstLine, QStringLiteral("no column of intensities beside the wavelengths"));
    // Comes after all columns are in place, because values and wavelengths are matched by row.
    // resampleOntoColumns searches the wavelengths by bisection and needs them rising.
    turnRoundIfFalling(spectrum);

    SpectrumFileResult result;
    result.spectrum = std::move(spectrum);
    return result;
}

}  // namespace

// Gives the first column of that name, or nullptr. The pointer leads into columns and is good only
// as long as that vector is not changed.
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
    // Tested before the scan for binary bytes: UTF-16 text holds zero bytes for plain letters and
    // would otherwise be reported as binary data, without the advice on how to save it.
    if (text.size() >= 2 && (text.substr(0, 2) == "\xFF\xFE" || text.substr(0, 2) == "\xFE\xFF"))
        return fail(1, QStringLiteral("UTF-16 text is not read; save the file as UTF-8 or ASCII text"));
    // Left in place, the mark would stick to the first heading or number, and that field would no
    // longer be recognised.
    if (text.substr(0, 3) == "\xEF\xBB\xBF")
        text.remove_prefix(3);

    const std::vector<Line> lines = linesOf(text);
    // Covers every line, comments included, before any layout is tried.
    for (const Line& line : lines)
        for (char c : line.text)
            if (isBinaryByte(static_cast<unsigned char>(c)))
                return fail(line.number, QStringLiteral("the file holds binary data, not text"));

    // This answer and the next are final: once a file is marked as one of these layouts, its
    // refusal is returned and no other reading is tried.
    if (isCgatsText(lines))
        return parseCgatsSpectra(lines, fileName);

    Separator separator = Separator::Spaces;
    if (const std::size_t header = labelledWavelengthHeader(lines, separator); header < lines.size())
        return readSpectrumRows(lines, header, separator, fileName);

    std::size_t firstRow = lines.size();
    SpectrumFileResult columns = readSpectrumColumns(lines, fileName, firstRow, separator);
    // When no row of numbers was found, there is no line to try as a header, and the refusal
    // stands.
    if (columns.ok() || firstRow == lines.size())
        return columns;
    // A header of nothing but wavelengths is told from a first row only by
    // the columns below it not being a spectrum.
    std::vector<std::string_view> fields;
    splitFields(lines[firstRow].text, separator, fields);
    // Take a first row 400, 410, 420 above rows that begin with 0.1 and 0.2: read as columns, the
    // wavelengths fall from 400 to 0.1 and then rise, which is refused. The first row may then be
    // a header of wavelengths.
    if (!isWavelengthHeader(fields, separator))
        return columns;
    SpectrumFileResult rows = readSpectrumRows(lines, firstRow, separator, fileName);
    // If both readings fail, the user is told the reason from the reading by columns.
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
    // Starts with no value anywhere, so each column skipped below stays a gap: outside the
    // measured range, beside a missing value, or all of them when the input has fewer than two
    // rows or unequal lengths.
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
        // Cannot wrap round: x is at least the first wavelength, so above is 1 or more. At the
        // last wavelength above equals n, and the equality test below has to leave the loop before
        // values[above] is read.
        const std::size_t below = above - 1;
        const SpectrumValue& v0 = values[below];
        if (x == wavelengths[below]) {
            out[i] = v0;
            continue;
        }
        const SpectrumValue& v1 = values[above];
        // A gap in the file is not bridged: both neighbours must have a value.
        if (!v0 || !v1)
            continue;
        // For x = 404 between 400 with value 10 and 410 with value 20, t is 0.4 and the result 14.
        const double t = (x - wavelengths[below]) / (wavelengths[above] - wavelengths[below]);
        // Exact at the rows and never outside the two values, even for
        // values near the largest double.
        out[i] = std::lerp(*v0, *v1, t);
    }
    return out;
}

// One range over all the given columns, so that curves drawn together keep their proportions. The
// pointers are followed unchecked and must not be null.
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
    // Values that already lie within 0 to 255, or no values at all, leave the scale at its
    // defaults.
    if (!any || (lowest >= 0.0 && highest <= 255.0))
        return scale;
    // The range is only ever widened from 0 to 255: values from -10 to 100 give -10 to 255, values
    // from 2 to 1000 give 0 to 1000.
    scale.low = std::min(0.0, lowest);
    scale.high = std::max(255.0, highest);
    return scale;
}

IntensityScale intensityScaleOf(const std::vector<SpectrumValue>& values) { return intensityScaleOfColumns({&values}); }

// The scale comes from these values alone, so two spectra passed separately may end up on
// different scales; intensityScaleOfColumns gives a common one. Gaps stay gaps and the length is
// kept.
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
