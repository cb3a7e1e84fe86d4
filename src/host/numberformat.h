// Numbers scaled by a decimal prefix letter (K, M, G ... and m, µ, n ...),
// as the totaliser shows its sums of pixel values.
#pragma once

#include <QString>

namespace varno {

// printf pattern for one double, e.g. "%9.3f" (the start value) or "%.2f ".
// Always formatted with '.' as the decimal separator. A pattern that is not
// one floating-point conversion is not used; the start value takes its place.
extern QString prefixFormat;

constexpr const char* defaultPrefixFormat = "%9.3f";

// The value scaled into 1 .. 999 where a prefix allows it, formatted with
// prefixFormat and followed by the prefix letter (a blank when unscaled).
QString formatWithPrefix(double value);

// A sum of pixel values as the totaliser shows it: scaled by a prefix with
// two decimals, then a blank and the letter ("25.50 M", "999.00  "). Sets
// prefixFormat to "%.2f " first, every time, so that whatever another caller
// left there never shows up in the totals.
QString totalText(double total);

// A channel's noise floor with one decimal and the channel's letter
// ("12.3 R"), '.' as the decimal separator.
QString noiseFloorText(double floor, char channel);

}  // namespace varno
