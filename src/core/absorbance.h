// Transmittance and absorbance of the strip's columns from the sample's
// spectrum and the stored dark and blank spectra:
//
//   T = (S − D) / (B − D),   A = −log10 T
//
// S is the spectrum's mean slot, from which the frame pipeline has already
// taken the dark spectrum; D and B are the stored dark and blank.
//
// A column where the blank stands less than minimumBlankLevel above the
// dark has no transmittance: the light there is within a few levels of the
// sensor's own, its noise alone moves the ratio by tens of per cent, and at
// B = D it would divide by zero. Such a column is undefined and left out
// (a gap in the curve, an empty cell in the file), never a NaN, an infinity
// or a spike. A column whose sample is at or below the dark has a
// transmittance (0 or a little less, from noise) but no absorbance.
#pragma once

#include "core/darkblank.h"
#include "core/sharedstate.h"

#include <vector>

namespace varno {

// In levels of the 0..255 scale of the mean of the three channels (the
// strip's rows averaged): about twice a webcam's dark noise in one frame.
constexpr double minimumBlankLevel = 4.0;

// One column: sample is the dark-subtracted mean, blank and dark the stored
// means (dark 0 when none is stored).
RatioColumn ratioOf(double sample, double blank, double dark);

// Every column of the strip (`columns`, at most the spectrum's, blank's and
// dark's) into out, resized to columns. Without a blank every column is
// undefined.
void ratioCurve(const xdata& spectrum, int columns, const StoredSpectrum& dark, const StoredSpectrum& blank,
                std::vector<RatioColumn>& out);

// Absorption maxima: the defined columns whose absorbance, smoothed over
// halfWidth columns either side, is the highest within halfWidth columns
// either side, at least `minimum`, and with a prominence of at least
// `prominence` (the curve falls that far on both sides before it rises
// above the top again). A flat top counts once, at its middle. Broad bands
// of a dye are found as well as narrow lines; noise is not.
std::vector<int> absorptionMaxima(const std::vector<RatioColumn>& curve, int halfWidth, double minimum = 0.05,
                                  double prominence = 0.02);

}  // namespace varno
