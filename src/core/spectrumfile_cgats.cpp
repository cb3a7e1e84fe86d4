// CGATS spectral files as colour-management tools write them (".sp",
// ".ti3", ".cgats"): keyword lines, a data format naming the fields, and
// the data, one set (a measured sample) after another:
//
//     SPECTRAL_START_NM "380"
//     SPECTRAL_END_NM "730"
//     NUMBER_OF_FIELDS 37
//     BEGIN_DATA_FORMAT
//     SAMPLE_ID SPEC_380 SPEC_390 ... SPEC_730
//     END_DATA_FORMAT
//     NUMBER_OF_SETS 2
//     BEGIN_DATA
//     1 0.0512 0.0538 ...
//     END_DATA
//
// Each set is one spectrum; its wavelengths come from the spectral fields'
// names (SPEC_380, SPECTRAL_380, SPECTRAL_NM380, nm380, NM_380) or, where the file gives
// them, from SPECTRAL_START_NM and SPECTRAL_END_NM, which the names only
// round (a 3.33 nm step is written SPEC_383, SPEC_387 ...).
#include "core/spectrumfile_text.h"

#include <QFileInfo>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <numeric>
#include <optional>
#include <string_view>

namespace varno::spectrumtext {

namespace {

// The text is a view into the line's characters, not a copy, so the lines handed to the parser
// must outlive their words. The line number is kept for each word because a set may run over
// several lines and a message has to name the right one.
struct Word {
    std::string_view text;  // without quotes
    int line = 0;
};

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f'; }

// The line's words: runs without blanks, or strings in double quotes,
// which may hold blanks. An unclosed quote runs to the line's end.
void appendWords(const Line& line, std::vector<Word>& words)
{
    const std::string_view text = line.text;
    std::size_t i = 0;
    for (;;) {
        while (i < text.size() && isSpace(text[i]))
            ++i;
        if (i == text.size())
            return;
        if (text[i] == '"') {
            // A quote opens a string only at the start of a word; inside an unquoted word it is an
            // ordinary character. A pair of quotes with nothing between them still gives a word,
            // an empty one, so it counts as a value and the fields after it keep their places.
            const std::size_t close = text.find('"', i + 1);
            const std::size_t end = close == std::string_view::npos ? text.size() : close;
            words.push_back({text.substr(i + 1, end - i - 1), line.number});
            // Reading goes on right behind the closing quote, with no blank needed: "a"b is two
            // words, a and b.
            i = close == std::string_view::npos ? text.size() : close + 1;
            continue;
        }
        const std::size_t start = i;
        while (i < text.size() && !isSpace(text[i]))
            ++i;
        words.push_back({text.substr(start, i - start), line.number});
    }
}

// Equal but for the case of ASCII letters, folded by hand so that the locale has no say. Keyword
// lookups and field prefixes go through this; the BEGIN_ and END_ markers are compared exactly
// instead.
bool sameWord(std::string_view a, std::string_view b)
{
    return a.size() == b.size()
           && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
                  return (x >= 'a' && x <= 'z' ? char(x - 'a' + 'A') : x) == (y >= 'a' && y <= 'z' ? char(y - 'a' + 'A') : y);
              });
}

bool startsWithWord(std::string_view text, std::string_view prefix)
{
    return text.size() >= prefix.size() && sameWord(text.substr(0, prefix.size()), prefix);
}

// The number a whole word spells, or nothing, whatever the reason it cannot be read. Callers that
// must tell the user the reason call readNumber themselves and keep its Cell.
std::optional<double> numberOf(std::string_view text)
{
    double value = 0.0;
    return readNumber(text, Separator::Spaces, value) == Cell::Number ? std::optional<double>(value) : std::nullopt;
}

// The wavelength a spectral field's name gives: SPEC_380, SPECTRAL_380,
// SPECTRAL_NM380, NM_380, nm380.
std::optional<double> fieldWavelength(std::string_view name)
{
    // Set once either kind of prefix has been removed. Without it a field named by a bare number,
    // such as 380, would pass for a wavelength.
    bool spectral = false;
    for (std::string_view prefix : {std::string_view("SPECTRAL_"), std::string_view("SPEC_")})
        if (startsWithWord(name, prefix)) {
            name.remove_prefix(prefix.size());
            spectral = true;
            break;
        }
    // Runs on what the first loop left, so SPECTRAL_NM380 loses both prefixes. NM_ has to be tried
    // before NM: the other way round NM_380 would leave _380, which is no number.
    for (std::string_view prefix : {std::string_view("NM_"), std::string_view("NM")})
        if (startsWithWord(name, prefix)) {
            name.remove_prefix(prefix.size());
            spectral = true;
            break;
        }
    if (!spectral)
        return std::nullopt;
    const std::optional<double> nm = numberOf(name);
    // The remainder must be a number above zero in full, so a name such as SPEC_TYPE is an
    // ordinary field.
    return nm && *nm > 0.0 ? nm : std::nullopt;
}

// A name without its underscores, in upper case: SAMPLE_NAME, SampleName.
bool isFieldNamed(std::string_view name, std::string_view wanted)
{
    // The wanted name has to be given in the same form, upper case and without underscores, or
    // nothing matches.
    std::string plain;
    for (char c : name)
        if (c != '_')
            plain += c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c;
    return plain == wanted;
}

struct Keyword {
    std::string_view value;
    int line = 0;
};

// One table: its keywords, its data format and its sets.
struct Table {
    // In the file's order, from before the data format as well as from between the format and the
    // data, where NUMBER_OF_SETS usually stands.
    std::vector<std::pair<std::string_view, Keyword>> keywords;
    std::vector<Word> fields;
    // 0 until BEGIN_DATA_FORMAT is met, which is how BEGIN_DATA finds out that its table has no
    // format yet.
    int formatLine = 0;
    int dataLine = 0;
    int endLine = 0;
    // Flat, without regard to the file's line breaks: field f of set s is at s * width + f, where
    // width is the number of fields.
    std::vector<Word> data;  // every value, set after set

    std::optional<Keyword> keyword(std::string_view name) const
    {
        // Where a keyword is repeated within the table, the first one counts.
        for (const auto& [key, value] : keywords)
            if (sameWord(key, name))
                return value;
        return std::nullopt;
    }
};

}  // namespace

bool isCgatsText(const std::vector<Line>& lines)
{
    return std::any_of(lines.begin(), lines.end(),
                       [](const Line& line) { return trimmed(line.text) == "BEGIN_DATA_FORMAT"; });
}

// Works in two stages. The loop collects one table at a time and stops at the END_DATA of the
// first whose format has a spectral field; what follows that line is not read. Then the table's
// counts are checked against its keywords, the wavelengths are settled and sorted, and the sets
// are turned into columns in that order. The first problem refuses the whole file.
SpectrumFileResult parseCgatsSpectra(const std::vector<Line>& lines, const QString& fileName)
{
    const auto fail = [&](int line, const QString& reason) { return refusal(fileName, line, reason); };

    // The tables, read up to the first with spectral fields.
    enum class Part { Keywords, Format, Data };
    Part part = Part::Keywords;
    Table table;
    // Kept outside the table because the table is reset between tables, while the message about
    // missing spectral fields names the first format of the file.
    int firstFormatLine = 0;
    bool found = false;
    std::vector<Word> words;
    for (const Line& line : lines) {
        const std::string_view content = trimmed(line.text);
        if (content.empty() || content.front() == '#')
            continue;
        words.clear();
        appendWords(line, words);
        if (words.empty())
            continue;
        if (part == Part::Keywords) {
            const std::string_view key = words.front().text;
            if (key == "BEGIN_DATA_FORMAT") {
                part = Part::Format;
                table.formatLine = line.number;
                firstFormatLine = firstFormatLine == 0 ? line.number : firstFormatLine;
            } else if (key == "BEGIN_DATA") {
                if (table.formatLine == 0)
                    return fail(line.number, QStringLiteral("BEGIN_DATA before BEGIN_DATA_FORMAT"));
                part = Part::Data;
                table.dataLine = line.number;
            } else if (key != "KEYWORD") {
                // A keyword without a value is stored with an empty one. KEYWORD lines are passed
                // over, as they declare a further keyword's name and give it no value.
                table.keywords.push_back({key, {words.size() > 1 ? words[1].text : std::string_view(), line.number}});
            }
            continue;
        }
        if (part == Part::Format) {
            for (const Word& w : words) {
                // Back to keywords, not on to the data: more keywords may stand before BEGIN_DATA.
                // The field names themselves may be spread over several lines.
                if (w.text == "END_DATA_FORMAT") {
                    part = Part::Keywords;
                    break;
                }
                table.fields.push_back(w);
            }
            continue;
        }
        bool ended = false;
        for (const Word& w : words) {
            if (w.text == "END_DATA") {
                ended = true;
                break;
            }
            table.data.push_back(w);
        }
        if (!ended)
            continue;
        table.endLine = line.number;
        if (std::any_of(table.fields.begin(), table.fields.end(),
                        [](const Word& w) { return fieldWavelength(w.text).has_value(); })) {
            found = true;
            break;
        }
        // Keywords go with the table too, so that a count given for one table is not held against
        // the next.
        table = Table();  // a table without spectra: the next may hold them
        part = Part::Keywords;
    }
    // The part in which the lines ran out tells which closing marker is absent.
    if (!found) {
        if (part == Part::Format)
            return fail(table.formatLine, QStringLiteral("BEGIN_DATA_FORMAT without END_DATA_FORMAT"));
        if (part == Part::Data)
            return fail(table.dataLine, QStringLiteral("BEGIN_DATA without END_DATA"));
        return fail(firstFormatLine,
                    QStringLiteral("the CGATS data format has no spectral fields (SPEC_380 ... or nm380 ...)"));
    }

    const std::size_t width = table.fields.size();
    // The keyword may be absent, but if given it must agree with the names counted. The comparison
    // is between numbers, so 37 and 37.0 are the same.
    if (const std::optional<Keyword> n = table.keyword("NUMBER_OF_FIELDS")) {
        const std::optional<double> count = numberOf(n->value);
        if (!count || *count != double(width))
            return fail(n->line, QStringLiteral("NUMBER_OF_FIELDS is %1, the data format (line %2) names %3 fields")
                                     .arg(shown(n->value))
                                     .arg(table.formatLine)
                                     .arg(width));
    }
    // width is at least 1 here, since the table was chosen for having a spectral field. With 37
    // fields and 80 values the remainder is 6: two whole sets and 6 values over. A value lost in
    // the middle shifts all that follow, so the message can only point to the end of the data.
    if (table.data.size() % width != 0)
        return fail(table.endLine, QStringLiteral("the last set has %1 values where the data format has %2 fields")
                                       .arg(table.data.size() % width)
                                       .arg(width));
    const std::size_t sets = table.data.size() / width;
    if (const std::optional<Keyword> n = table.keyword("NUMBER_OF_SETS")) {
        const std::optional<double> count = numberOf(n->value);
        if (!count || *count != double(sets))
            return fail(n->line, QStringLiteral("NUMBER_OF_SETS is %1, the data (line %2) holds %3 sets")
                                     .arg(shown(n->value))
                                     .arg(table.dataLine)
                                     .arg(sets));
    }
    if (sets == 0)
        return fail(table.dataLine, QStringLiteral("the CGATS data holds no sets"));
    if (sets > std::size_t(maxSpectrumFileColumns))
        return fail(table.dataLine, QStringLiteral("more than %1 spectra in one file").arg(maxSpectrumFileColumns));

    // The spectral fields and their wavelengths.
    std::vector<std::size_t> spectral;
    // Runs parallel to spectral: nm[j] is the wavelength of field spectral[j].
    std::vector<double> nm;
    for (std::size_t f = 0; f < width; ++f)
        if (const std::optional<double> w = fieldWavelength(table.fields[f].text)) {
            spectral.push_back(f);
            nm.push_back(*w);
        }
    // Two fields are also what keeps the number of steps below from being zero.
    if (spectral.size() < 2)
        return fail(table.formatLine, QStringLiteral("a spectrum needs at least two spectral fields; the data format "
                                                     "has one"));
    if (const std::optional<Keyword> bands = table.keyword("SPECTRAL_BANDS")) {
        const std::optional<double> count = numberOf(bands->value);
        if (!count || *count != double(spectral.size()))
            return fail(bands->line, QStringLiteral("SPECTRAL_BANDS is %1, the data format (line %2) has %3 "
                                                    "spectral fields")
                                         .arg(shown(bands->value))
                                         .arg(table.formatLine)
                                         .arg(spectral.size()));
    }
    const std::optional<Keyword> start = table.keyword("SPECTRAL_START_NM");
    const std::optional<Keyword> end = table.keyword("SPECTRAL_END_NM");
    // Both ends are needed; with one alone the wavelengths from the names stand.
    if (start && end) {
        const std::optional<double> from = numberOf(start->value);
        const std::optional<double> to = numberOf(end->value);
        if (!from)
            return fail(start->line, cellProblem(Cell::NotANumber, start->value));
        if (!to)
            return fail(end->line, cellProblem(Cell::NotANumber, end->value));
        if (*to == *from)
            return fail(end->line, QStringLiteral("SPECTRAL_END_NM is SPECTRAL_START_NM"));
        const double steps = double(spectral.size() - 1);
        // Spread evenly by the fields' places in the format, not by their names. From 380 to 730
        // with 106 fields there are 105 steps of 3.33 nm, so the second field lies at 383.33 where
        // its name says 383. The last takes the end value itself, free of rounding.
        for (std::size_t j = 0; j < nm.size(); ++j)
            nm[j] = j + 1 == nm.size() ? *to : *from + (*to - *from) * (double(j) / steps);
    }
    // Rising, whatever order the fields stand in.
    std::vector<std::size_t> order(spectral.size());
    // Sorts indices instead of the wavelengths, so that nm and spectral stay parallel. Fields at
    // 730, 720 and 710 give the order 2, 1, 0.
    std::iota(order.begin(), order.end(), std::size_t(0));
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return nm[a] < nm[b]; });
    // After sorting, equal wavelengths are neighbours, as SPEC_380 and nm380 in one format would
    // be. The result must rise strictly, since resampling interpolates between neighbouring rows.
    for (std::size_t j = 1; j < order.size(); ++j)
        if (!(nm[order[j]] > nm[order[j - 1]]))
            return fail(table.formatLine, QStringLiteral("two spectral fields at %1 nm").arg(nm[order[j]], 0, 'g', 10));

    // A set's name: its SAMPLE_NAME, else its SAMPLE_ID.
    std::optional<std::size_t> nameField;
    std::optional<std::size_t> idField;
    for (std::size_t f = 0; f < width; ++f) {
        if (!nameField && isFieldNamed(table.fields[f].text, "SAMPLENAME"))
            nameField = f;
        if (!idField && isFieldNamed(table.fields[f].text, "SAMPLEID"))
            idField = f;
    }

    SpectrumFile spectrum;
    spectrum.fileName = QFileInfo(fileName).fileName();
    for (std::size_t j : order)
        spectrum.wavelengths.push_back(nm[j]);
    for (std::size_t s = 0; s < sets; ++s) {
        // Stays within the data, whose size was found above to be exactly sets times width.
        const Word* set = table.data.data() + s * width;
        SpectrumFileColumn column;
        for (std::size_t j : order) {
            // Taken in the sorted order, so that value and wavelength share an index in the
            // result.
            const Word& w = set[spectral[j]];
            double value = 0.0;
            const Cell cell = readNumber(w.text, Separator::Spaces, value);
            // Anything but a number refuses the file, an empty quoted value included; a spectrum
            // from here has no gaps, unlike a column of a CSV file.
            if (cell != Cell::Number)
                return fail(w.line, cellProblem(cell, w.text));
            column.values.emplace_back(value);
        }
        column.name = s == 0 ? QStringLiteral("intensity") : QStringLiteral("intensity %1").arg(s + 1);
        QString label = nameField ? headingText(set[*nameField].text).trimmed() : QString();
        if (label.isEmpty() && idField) {
            // An identifier 7 becomes "Sample 7", while a SAMPLE_NAME that is a number is shown as
            // it stands.
            label = headingText(set[*idField].text).trimmed();
            // A bare number is a count, not a name.
            if (!label.isEmpty() && numberOf(set[*idField].text))
                label = QStringLiteral("Sample ") + label;
        }
        column.heading = label.isEmpty() ? QStringLiteral("Set %1").arg(s + 1) : label;
        spectrum.columns.push_back(std::move(column));
    }
    // The kind and the drawn column keep their defaults: another program's file, with its first
    // set drawn.
    SpectrumFileResult result;
    result.spectrum = std::move(spectrum);
    return result;
}

}  // namespace varno::spectrumtext
