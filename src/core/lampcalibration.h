// One lamp calibration from start to end, without a window: the lines of a
// spectrum matched to a lamp's wavelengths, the pair table made from the
// match and the curve generated from it. The calibration window runs this
// and shows the outcome; the accuracy check over recorded spectra runs the
// very same steps.
#pragma once

#include "core/calibrationcurve.h"
#include "core/lampmatch.h"

#include <QString>

#include <span>
#include <vector>

namespace varno {

// The scale the user sees now, as the matcher's starting point: the curve
// when useCurve is set and the curve rises over the strip, the linear range
// otherwise. Reads stripWidth, lowNm, highNm and calCurve.
RoughScale currentRoughScale(bool useCurve);

struct LampCalibration {
    bool accepted = false;
    QString text;  // the status text when accepted, the reason when refused
    LampMatchResult match;
    std::vector<LampPair> pairs;
    std::vector<CalibrationRow> rows;  // the pair table's new cells
    CalibrationResult curve;           // generated from rows, its ends taken from the fit
    int lowNm = 0, highNm = 0;         // the fit's ends as a linear range (column 0 and column stripWidth)
};

// Finds the lines in wave (one value per strip column), matches them to
// lineNm from scale, and when the match holds builds the table and the
// curve, without smoothing, from lowNm and highNm as Generate would.
LampCalibration calibrateFromLamp(std::span<const double> wave, const std::vector<double>& lineNm,
                                  const RoughScale& scale, int stripWidth, int lowNm, int highNm);

}  // namespace varno
