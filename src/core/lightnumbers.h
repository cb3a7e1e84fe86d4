// All the light and colour numbers of one spectrum, as a window shows them
// for every frame: the weights that depend only on the wavelengths of the
// columns are made once per scale and kept.
#pragma once

#include "core/colorimetry.h"
#include "core/colourrendering.h"
#include "core/spectralpeaks.h"

#include <span>

namespace varno {

struct LightNumbers {
    LightColour colour;
    ColourRendering rendering;  // computed where the light has a correlated colour temperature
    NarrowSource narrow;
};

class LightNumbersCalculator {
public:
    // values[i] at nm[i]; nm strictly ascending (else nothing is covered).
    const LightNumbers& compute(std::span<const double> nm, std::span<const double> values);
    const GridSpectrum& grid() const { return grid_; }

private:
    SpectrumResampler resampler_;
    bool haveScale_ = false;
    GridSpectrum grid_{};
    LightNumbers numbers_;
};

}  // namespace varno
