// The calibration curve: one wavelength per strip column, built from a table
// of pixel/wavelength pairs. Works on the table's cell texts so that what the
// user typed is judged exactly as the window shows it.
#pragma once

#include "core/sharedstate.h"

#include <QString>

#include <array>
#include <vector>

namespace varno {

using CalibrationCurve = std::array<double, lineOffsetCount>;

// The most rows the pair table holds, its header included.
constexpr int calibrationTableRows = 50;
// A pair's pixel must lie below this: the curve has room for three entries
// past the widest strip.
constexpr int calibrationPixelLimit = 3000;

// a·(1 − m) + b·m with m = (1 − cos(π·t)) / 2: a at t = 0, b at t = 1, level
// at both ends.
double cosineBlend(double a, double b, double t);

// One table row below the header: the pixel cell and the wavelength cell.
struct CalibrationRow {
    QString pixel;
    QString nm;
    friend bool operator==(const CalibrationRow&, const CalibrationRow&) = default;
};

// Rewrites every decimal comma as a point and drops the rows with an empty
// cell, as the window does to its grid before reading it.
void cleanCalibrationTable(std::vector<CalibrationRow>& rows);

// A whole number in the C locale, or −1; a finite real number, or −1.0.
int calibrationPixelOf(const QString& cell);
double calibrationNmOf(const QString& cell);

enum class CalibrationFault {
    none,
    incorrectData,             // pixel not a whole number ≥ 0, or wavelength not a number ≥ 1
    noPairs,                   // nothing left to calibrate with
    pixelsNotIncreasing,       // a row's pixel is not beyond the one above
    wavelengthsNotIncreasing,  // a row's wavelength is not beyond the one above
    tooManyPixels,             // a pixel at or past calibrationPixelLimit
};

struct CalibrationInput {
    std::vector<CalibrationRow> rows;  // as cleaned; rows[0] is table row 1
    int lowNm = 400;
    int highNm = 850;
    int stripWidth = 1;
    bool smooth = false;
};

struct CalibrationResult {
    CalibrationFault fault = CalibrationFault::none;
    int row = 0;               // table row (header = 0) that stopped it
    CalibrationCurve curve{};  // the new curve; all zero after tooManyPixels
    std::vector<int> pixels;   // pixel of table row k at index k; index 0 unused
    int pairCount = 0;
    double minPixel = 1000000.0, maxPixel = 0.0;
    double minNm = 1000000.0, maxNm = 0.0;
};

// Builds the curve from the table. A refused table (every fault but
// tooManyPixels) leaves the caller's curve as it was; tooManyPixels clears it.
CalibrationResult generateCalibrationCurve(const CalibrationInput& in);

}  // namespace varno
