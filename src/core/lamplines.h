// The emission lines of the lamps a spectrometer can be calibrated with,
// and the list a user types.
#pragma once

#include <QString>

#include <optional>
#include <vector>

namespace varno {

enum class LampKind {
    fluorescent,  // fluorescent tube or compact fluorescent bulb
    neon,         // neon glow lamp (indicator lamps, mains testers)
    typed,        // wavelengths the user types
};

struct LampLineList {
    LampKind kind;
    QString name;                // as the lamp choice lists it
    std::vector<double> nm;      // ascending, nanometres in air
};

// The built-in lists, fluorescent first.
const std::vector<LampLineList>& builtInLampLists();
const LampLineList& lampLineList(LampKind kind);

// Where the peak of a listed line may lie on a webcam spectrometer. A
// phosphor's line is a group of close lines whose joint peak moves with the
// instrument's resolution (terbium's 487.7 nm group peaks anywhere from
// about 487 to 490 nm); a single line's range is its wavelength alone.
struct LinePeakRange {
    double low, high;
};
LinePeakRange linePeakRange(double nm);

// Wavelengths typed by the user: numbers separated by blanks or
// semicolons, a point or a comma as decimal separator. Returns them ascending with
// duplicates dropped, or nothing when a word is not a wavelength between
// 200 and 1200 nm.
std::optional<std::vector<double>> parseTypedLines(const QString& text);

}  // namespace varno
