// The wavelength scale of the strip columns and the display colour of a
// wavelength.
#pragma once

#include <QString>

#include <cstdint>

namespace varno {

// Wavelength in nm of a strip column. With the calibration curve the column
// is looked up in calCurve (0.0 for columns the curve does not cover);
// otherwise it lies on the straight line from lowNm at column 0 to highNm at
// column stripWidth, extrapolated outside the strip.
double ColumnToNm(int column, bool useCalibrationCurve);

struct Rgb {
    std::uint8_t r, g, b;
    friend bool operator==(const Rgb&, const Rgb&) = default;
};

// Display colour of a whole-nanometre wavelength; black outside 380..780.
Rgb WavelengthToRgb(int nm);

// round(255 × (c × f)^0.8) as a byte; 0 when c is exactly 0.
std::uint8_t GammaComponent(double c, double f);

// "%.2f px/nm" with stripWidth / (highNm − lowNm), always on the linear
// range. Equal ends have no finite ratio and give "--- px/nm".
QString pxPerNmText();

}  // namespace varno
