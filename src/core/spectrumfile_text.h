// What the readers of the spectrum file formats share: the file's lines,
// numbers read whatever the locale, field texts for messages and headings,
// and the refusal naming the file and the line.
#pragma once

#include "core/spectrumfile.h"

#include <QString>

#include <string_view>
#include <vector>

namespace varno::spectrumtext {

enum class Separator { Semicolon, Tab, Comma, Spaces };

struct Line {
    std::string_view text;  // without its line end
    int number = 0;         // counted from 1
};

// The file's lines with their numbers; a line end is LF, CR LF or a lone CR.
std::vector<Line> linesOf(std::string_view text);

// Without blanks (and tabs, unless they separate fields) at either end.
std::string_view trimmed(std::string_view s, bool tabs = true);

// A comment line or a blank one.
bool isCommentOrBlank(std::string_view line);

enum class Cell { Number, Empty, NotANumber, NotFinite, OutOfRange };

// A field as a number, with a point as decimal separator whatever the
// locale; a comma stands for the point where the fields are not separated
// by commas themselves. Double quotes around the field are left out.
Cell readNumber(std::string_view field, Separator separator, double& value);

// Why a field is not a number, for the message.
QString cellProblem(Cell cell, std::string_view field);

// A field as the message shows it, cut short when long.
QString shown(std::string_view field);

// A header's or a label's text without its quotes: UTF-8, or Latin-1 where
// it is not UTF-8 ("Wellenl\xe4nge").
QString headingText(std::string_view field);

SpectrumFileResult refusal(const QString& fileName, int line, const QString& reason);

// --- rows and fields of column text ---

// How the fields of a line are separated: semicolon if it holds one, else
// tab, else comma, else spaces.
Separator separatorOf(std::string_view line);
// The line's fields, each trimmed; false when there are more than the
// largest number of columns (the fields then hold the first ones only).
bool splitFields(std::string_view line, Separator separator, std::vector<std::string_view>& fields);
// The refusal of a line with another number of fields than the first row
// (or the header) at firstLine.
QString tooManyFieldsText(std::size_t found, bool whole, int firstLine, std::size_t width, const char* first);
// Whether the fields make a row: each a number or empty (not in a file
// separated by spaces, where no field can be), at least two numbers.
bool isRow(const std::vector<std::string_view>& fields, Separator separator);
// A heading that names pixels or an index ("px", "Index", "column").
bool isIndexHeading(const QString& heading);
// A heading that names wavelengths ("Wavelength (nm)", "true_nm", "λ").
bool isWavelengthHeading(const QString& heading);
// "intensity", "intensity 2" ...: an intensity column's name.
QString intensityName(int number);
// Strictly rising or strictly falling; false for fewer than two values.
bool isMonotonic(const std::vector<double>& values);
// Wavelengths that fall are turned round with the values of every column.
void turnRoundIfFalling(SpectrumFile& spectrum);

// --- a spectrum per row (spectrumfile_rows.cpp) ---

// Whether the fields are a header of wavelengths over rows of spectra:
// label fields, then three or more wavelengths rising or falling strictly.
bool isWavelengthHeader(const std::vector<std::string_view>& fields, Separator separator);
// The line of a named header of wavelengths ("sample,380,390,...") with a
// row of a spectrum below it, searched before the first row of numbers;
// lines.size() when there is none.
std::size_t labelledWavelengthHeader(const std::vector<Line>& lines, Separator& separator);
// One spectrum per row below the header of wavelengths at headerIndex.
SpectrumFileResult readSpectrumRows(const std::vector<Line>& lines, std::size_t headerIndex, Separator separator,
                                    const QString& fileName);

// The CGATS reader: whether the text is a CGATS file (a BEGIN_DATA_FORMAT
// line), and its spectra.
bool isCgatsText(const std::vector<Line>& lines);
SpectrumFileResult parseCgatsSpectra(const std::vector<Line>& lines, const QString& fileName);

}  // namespace varno::spectrumtext
