#include "core/lightnumbers.h"

namespace varno {

const LightNumbers& LightNumbersCalculator::compute(std::span<const double> nm, std::span<const double> values)
{
    if (!haveScale_ || !resampler_.sameScale(nm)) {
        resampler_ = SpectrumResampler(nm);
        haveScale_ = true;
    }
    resampler_.resample(values, grid_);
    numbers_ = {};
    numbers_.colour = lightColourOf(grid_, resampler_.outsideVisualShare());
    if (numbers_.colour.cct)
        numbers_.rendering = colourRenderingOf(grid_, *numbers_.colour.cct);
    numbers_.narrow = narrowSourceOf(grid_);
    return numbers_;
}

}  // namespace varno
