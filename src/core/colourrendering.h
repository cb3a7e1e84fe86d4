// Colour rendering index of CIE 13.3-1995: the test colour samples TCS01 ..
// TCS14, and the skin colour TCS15 of JIS Z 8726, under the light and under
// a reference of the same correlated colour temperature (Planckian below
// 5000 K, CIE daylight from 5000 K), the light's colours carried to the
// reference's white by the von Kries transform of CIE 13.3 in the CIE 1960
// u, v diagram, differences in CIE 1964 U*V*W*, Ri = 100 − 4.6 ΔEi and Ra
// the mean of R1 .. R8.
#pragma once

#include "core/colorimetry.h"

#include <array>

namespace varno {

// CIE 13.3: beyond this distance from the reference in the u, v diagram
// the index is not valid.
constexpr double renderingMaximumDc = 5.4e-3;

struct ColourRendering {
    bool computed = false;  // false: no light, or no correlated colour temperature
    double ra = 0.0;
    std::array<double, 15> r{};  // R1 .. R15
    double referenceKelvin = 0.0;
    bool daylightReference = false;
    double dc = 0.0;     // distance of the light from its reference in u, v (CIE 1960)
    bool valid = false;  // dc ≤ 0.0054
};

// s: the light on the grid; cct: its correlated colour temperature.
ColourRendering colourRenderingOf(const GridSpectrum& s, double cct);

}  // namespace varno
