// A fixed-pitch font that really is one on any machine.
#pragma once

#include <QFont>
#include <QStringView>

namespace varno {

// DejaVu Sans Mono, which the program's package depends on, at the size of
// the system's fixed font; where it is missing, the system's fixed font or
// the "Monospace" family, whichever really sets every character of
// numbers and units on the same advance. The system's fixed font alone is
// not enough: fontconfig may name a font for it that it does not flag as
// monospaced, or one that is not.
QFont fixedPitchFont();

// Whether every character of text advances by the same width in font.
bool advancesAlike(const QFont& font, QStringView text);

// The characters the windows set in a fixed-pitch font: digits, signs,
// separators and the letters of units and channels.
inline constexpr QStringView fixedPitchSample = u"0123456789 .,:-+%KMGRB";

}  // namespace varno
