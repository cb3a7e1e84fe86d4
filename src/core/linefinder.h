// Emission lines in a spectrum: local maxima that stand clear of the noise,
// each with a centre finer than one column.
#pragma once

#include "core/sharedstate.h"

#include <span>
#include <vector>

namespace varno {

struct FoundLine {
    double column = 0.0;      // centre, in columns from the first
    double height = 0.0;      // value at the top column
    double prominence = 0.0;  // height above the higher of the two valleys beside it
    double width = 0.0;       // full width at half the prominence, in columns
};

struct LineFinderSettings {
    double minSignalToNoise = 8.0;    // prominence in units of the noise
    double minShareOfStrongest = 0.02;  // prominence as a share of the strongest line's
    double minProminence = 0.5;       // counts, for noise-free spectra
    int valleySearch = 64;            // columns searched on each side for the valley
    double minShareOfTypicalWidth = 0.35;  // narrower than this share of the median width: a spike
};

// The wave lines are looked for in: the filtered wave where it holds
// anything, else the mean of the three colours. Columns 0 .. width - 1.
std::vector<double> lampSearchWave(const xdata& data, int width);

// Lines in ascending column order. A maximum at the first or last column is
// left out: the line may continue beyond the strip, so its centre is unknown.
// A maximum on the upper part of a stronger line (within 30 % of its
// prominence below its top) belongs to that line, and a line far narrower
// than the spectrum's typical line is a spike. A flat or nearly flat top (a
// clipped line) and a line four or more columns wide at half height are
// centred half-way between the crossings of that upper part; a narrow
// pointed top by a parabola through the logarithms of its three highest
// columns. A wave holding a value that is not a number, or one beyond a
// billion counts, holds no lines.
std::vector<FoundLine> findLines(std::span<const double> wave, const LineFinderSettings& settings = {});

}  // namespace varno
