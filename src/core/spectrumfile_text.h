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

// The CGATS reader: whether the text is a CGATS file (a BEGIN_DATA_FORMAT
// line), and its spectra.
bool isCgatsText(const std::vector<Line>& lines);
SpectrumFileResult parseCgatsSpectra(const std::vector<Line>& lines, const QString& fileName);

}  // namespace varno::spectrumtext
