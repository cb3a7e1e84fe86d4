// Colorimetry of a measured spectrum: the spectrum on a 1 nm grid, its CIE
// 1931 tristimulus values and chromaticity, CIE 1976 u′ v′, and its
// correlated colour temperature and Duv (Ohno 2014).
//
// Every spectrum, a camera's columns at their calibrated wavelengths or a
// file's rows at any step, is resampled linearly onto whole nanometres
// from 360 to 830 nm and weighted there with the CIE's 1 nm tables, so a
// spectrum and its own linear resampling give the same numbers.
// Wavelengths the spectrum does not reach count as zero; how much of the
// eye's weight lay there is reported with the numbers.
#pragma once

#include <array>
#include <optional>
#include <span>
#include <vector>

namespace varno {

constexpr int gridFirstNm = 360;
constexpr int gridLastNm = 830;
constexpr int gridSteps = gridLastNm - gridFirstNm + 1;
using GridSpectrum = std::array<double, gridSteps>;

// Second radiation constant of Planck's law, m·K.
constexpr double planckC2 = 1.4388e-2;

// Beyond this share of the ȳ integral outside the covered range the
// numbers are marked uncertain.
constexpr double uncertainOutsideShare = 0.05;

// The part of the resampling that depends only on the samples' wavelengths:
// for each grid point inside the covered range, the sample below it and the
// weight of the one above. Made once per wavelength scale.
class SpectrumResampler {
public:
    SpectrumResampler() = default;
    // nm: the samples' wavelengths, strictly ascending, spacing free. A
    // scale that is not strictly ascending, or not finite, covers nothing.
    explicit SpectrumResampler(std::span<const double> nm);

    bool sameScale(std::span<const double> nm) const;
    std::size_t samples() const { return nm_.size(); }

    // values[i] belongs to nm[i]; values.size() must equal samples(). Grid
    // points outside the covered range are zero.
    void resample(std::span<const double> values, GridSpectrum& out) const;

    bool coversAnything() const { return first_ <= last_; }
    // Covered grid, as indices into a GridSpectrum (first > last: nothing).
    int firstCovered() const { return first_; }
    int lastCovered() const { return last_; }
    // Share of the ȳ integral (360 .. 830 nm) outside the covered range.
    double outsideVisualShare() const { return outsideShare_; }

private:
    struct Tap {
        int below;
        double above;  // weight of sample below + 1
    };
    std::vector<double> nm_;
    std::vector<Tap> taps_;  // one per covered grid point
    int first_ = 0, last_ = -1;
    double outsideShare_ = 1.0;
};

struct Tristimulus {
    double X = 0.0, Y = 0.0, Z = 0.0;
};

struct Chromaticity {
    double x = 0.0, y = 0.0;
};

struct Ucs1960 {
    double u = 0.0, v = 0.0;
};

// Σ S(λ)·x̄(λ) etc. over the grid (1 nm steps).
Tristimulus tristimulusOf(const GridSpectrum& s);
Chromaticity chromaticityOf(const Tristimulus& t);
Ucs1960 ucs1960Of(const Tristimulus& t);
// CIE 1976 u′, v′ (u′ = u, v′ = 1.5 v).
Ucs1960 ucs1976Of(const Tristimulus& t);

// Planck's law, relative: λ⁻⁵ / (exp(c2 / λT) − 1), λ in nm.
double planckRelative(double nm, double kelvin);
// Planckian radiator at kelvin on the grid, 100 at 560 nm.
void planckSpectrum(double kelvin, GridSpectrum& out);
// CIE daylight illuminant of correlated colour temperature kelvin
// (CIE 15: x_D from T, M1 and M2 to three decimals, S0 + M1·S1 + M2·S2).
void daylightSpectrum(double kelvin, GridSpectrum& out);

// Correlated colour temperature by Ohno's 2014 method: the nearest point of
// a Planckian table in 0.25 % steps from 1000 K to 100000 K, the triangular
// solution close to the locus and the parabolic one beyond |Duv| 0.002.
// Duv is positive above the locus (greener), negative below (pinker).
struct CctDuv {
    double kelvin = 0.0;
    double duv = 0.0;
    bool inTable = false;  // false: the nearest point is an end of the table
};
CctDuv cctDuvOf(Ucs1960 uv);

// Beyond this |Duv| a light has no correlated colour temperature.
constexpr double cctMaximumDuv = 0.05;
// Nor has a nearly monochromatic light: beyond this excitation purity a
// light is a colour, told by its dominant wavelength. An amber LED lies
// within 0.01 of the locus near 1750 K, but a single LED's band sits on the
// spectral locus (purity above 0.999), while the Planckian radiator stays
// below 0.993 from 1000 K up.
constexpr double cctMaximumPurity = 0.995;

// Dominant wavelength and excitation purity against equal-energy white
// (x = y = 1/3), on the spectral locus of the 1 nm colour-matching
// functions. A colour on the purple side has no dominant wavelength: nm is
// then its complementary wavelength and complementary is set.
struct DominantWavelength {
    bool defined = false;  // false: the colour is the white itself, or no light
    double nm = 0.0;
    bool complementary = false;
    double purity = 0.0;
};
DominantWavelength dominantWavelengthOf(Chromaticity xy);

// The colour numbers of one light.
struct LightColour {
    bool hasLight = false;  // Y > 0
    Tristimulus xyz;
    Chromaticity xy;
    Ucs1960 uv1976;
    Ucs1960 uv1960;
    double duv = 0.0;
    std::optional<double> cct;  // only where |Duv| ≤ 0.05, purity ≤ 0.995 and 1000 .. 100000 K
    DominantWavelength dominant;
    double outsideShare = 1.0;  // share of the ȳ integral the spectrum did not cover
    bool uncertain = true;      // outsideShare beyond 5 %
};

LightColour lightColourOf(const GridSpectrum& s, double outsideShare);

}  // namespace varno
