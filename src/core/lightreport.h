// One spectrum file's light and colour numbers as a line of JSON, as
// `varno --measure` prints them for scripts: the column measured, the
// numbers the "Light and Colour" window shows at the precision it shows
// them, null where a number is not defined, keys in a fixed order.
#pragma once

#include "core/lightnumbers.h"
#include "core/spectralpeaks.h"
#include "core/spectrumfile.h"

#include <QByteArray>
#include <QString>

#include <vector>

namespace varno {

// ------------------------------------------------------ the column measured --

struct MeasuredColumn {
    const SpectrumFileColumn* column = nullptr;  // nullptr: not measurable, error says why
    QString name;                                // as the report names it
    QString error;
};

// wanted empty: "power" where the file has a column of that name (or
// heading) with two values or more, else "mean" of the program's own
// exports, else the first column of intensities (not one on a wavelength
// scale of its own). wanted given: the column of that name, else of that
// heading; an unknown one is an error naming the columns the file has.
MeasuredColumn measuredColumnOf(const SpectrumFile& file, const QString& wanted);

// --------------------------------------------------------------- JSON text --

// text as a JSON string, quotes included: quote, backslash and control
// characters escaped, everything else as UTF-8.
QByteArray jsonString(const QString& text);
// value with decimals digits after a point, whatever the locale; "null"
// where it is not finite. A value that rounds to zero has no minus sign.
QByteArray jsonFixed(double value, int decimals);
// value to digits significant digits (an exponent where it is very large or
// small); "null" where it is not finite.
QByteArray jsonSignificant(double value, int digits);

// The JSON line (without its line end) of one spectrum's numbers:
// {"file": ..., "column": ..., "x": ..., "y": ..., "u_prime": ...,
//  "v_prime": ..., "cct_K": ..., "duv": ..., "ra": ..., "r": [R1 .. R15],
//  "cri_valid": ..., "outside_share": ..., "peak_nm": ..., "centroid_nm": ...,
//  "fwhm_nm": ..., "dominant_nm": ..., "purity": ...,
//  "peaks": [{"nm": ..., "fwhm_nm": ..., "area": ..., "height": ...}, ...]}
// x, y, u′, v′, Duv 4 decimals; CCT whole kelvin; Ra and R1 .. R15 one
// decimal; peak, centroid, FWHM and dominant wavelength one decimal;
// purity 3 decimals; the share outside the covered range 4 decimals; the
// peak table's centre 2 decimals, FWHM one, area and height 4 significant
// digits. Null: the colour numbers without light, the CCT and the
// rendering indices where there is none, the narrow source's numbers
// without a peak, the dominant wavelength of a white or a purple.
QByteArray lightReportLine(const QString& file, const QString& column, const LightNumbers& numbers,
                           const std::vector<PeakRow>& peaks);

// ------------------------------------------------------------------ a file --

struct LightReport {
    QByteArray line;  // the JSON line; empty when the file was not measured
    QString reason;   // why not, for the user (without the file's name)
};

// The report of a read (or refused) file, file as the user named it. The
// measured column's empty cells are left out; fewer than two values left
// is an error.
LightReport lightReportOf(const SpectrumFileResult& read, const QString& file, const QString& wantedColumn);

// The file read as "&Open Spectrum..." reads it, and its report.
LightReport lightReportOfFile(const QString& file, const QString& wantedColumn);

}  // namespace varno
