// The CIE's tables behind the light and colour numbers, compiled in (the
// sources are named at the top of each ciedata_*.cpp).
#pragma once

#include <array>

namespace varno::ciedata {

// CIE 1931 2° colour-matching functions x̄, ȳ, z̄, 360 .. 830 nm in 1 nm steps.
constexpr int cmfFirstNm = 360;
constexpr int cmfLastNm = 830;
constexpr int cmfCount = cmfLastNm - cmfFirstNm + 1;
extern const std::array<std::array<double, 3>, cmfCount> cmf1931;

// Test-colour samples TCS01 .. TCS14 of CIE 13.3 and TCS15 of JIS Z 8726,
// 360 .. 830 nm in 5 nm steps.
constexpr int tcsFirstNm = 360;
constexpr int tcsStepNm = 5;
constexpr int tcsSteps = 95;
constexpr int tcsSamples = 15;
extern const std::array<std::array<double, tcsSteps>, tcsSamples> testColourSamples;

// CIE daylight components S0, S1, S2, 360 .. 830 nm in 5 nm steps.
constexpr int daylightFirstNm = 360;
constexpr int daylightStepNm = 5;
constexpr int daylightSteps = 95;
extern const std::array<std::array<double, daylightSteps>, 3> daylightComponents;

}  // namespace varno::ciedata
