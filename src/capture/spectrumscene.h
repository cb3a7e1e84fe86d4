// The picture that the simulated camera sees: a webcam looking at the
// first-order spectrum of a fluorescent lamp through a slit and a grating.
//
// Geometry (frames of width W and height H, 0-based columns and rows, pixel
// centres at whole numbers). The picture is laid out for 1280 x 720 and
// scaled: x and y scale with W / 1280 and H / 720.
//
//   frame column of wavelength L (nm):  x(L) = (218 + (L - 401) * 717 / 450) * W / 1280
//   wavelength of frame column x:       L(x) = 401 + (x * 1280 / W - 218) * 450 / 717
//
// (straight; setDispersionBend bows it between the strip's ends, as real
// webcam instruments are bowed).
//
// So with the strip where a first start puts it (1-based Top 236, Left 219,
// Width 717, Height 5, 401 to 851 nm), strip column k = x - 218 maps to
// 401 + k * 450 / 717 nm, exactly the wavelength the lamp line at that
// column has: every line shows at its true wavelength.
//
// The spectrum is a horizontal band over rows 215 .. 260 (at 720 rows; it
// covers the strip's rows 235 .. 239 with room to spare), falling off over a
// few rows above and below; the rest of the frame is a dark background.
//
// The lamp: mercury 404.7, 435.8, 546.1, 577.0, 579.1 nm, terbium 487.7 and
// 542.4 nm, europium 611.6 nm, on a weak phosphor continuum. Each line is a
// narrow Gaussian across the columns (sigma 1.1 px at 1280 wide); its
// blue, green and red values follow the spectral response of an RGB sensor
// with an infrared-cut filter (sensorResponse()).
//
// Intensity of channel c at (x, y):
//   dark + (brightness - 128) / 4 + band(y) * response_c(x) * exposure / 250 * 2^((gain - 64) / 64)
// rounded and clipped to 0 .. 255; dark is 6. In an automatic exposure or
// gain mode the default exposure 250 or gain 64 is used. A horizontal flip
// mirrors the columns. At the default settings the brightest line (546.1 nm,
// green) reaches about 226, so nothing clips.
//
// Noise: the background carries a fixed pattern of +-1; the band rows (and a
// margin above and below) get fresh noise of about +-2 in every frame. Both
// come from a seeded generator (the band noise has a spread of about 2), so a seed and a frame sequence number give
// the same frame every time.
//
// Grain (setGrain, off unless set): fresh noise of the given spread (a
// normal distribution, in counts) over every pixel of every frame, as a
// webcam's sensor gives at a high gain. It also gives the frames the detail
// that makes a real webcam's Motion-JPEG frames as large as they are (at a
// spread of 6, 1920 x 1080 at quality 85, 4:2:2 compresses to about 270 kB).
//
// Other lamps (setLamp), seen by the same instrument on the same rows and
// columns with the same wavelength scale:
//   halogen: a tungsten filament at 2,900 K (Planck's law) through the same
//     sensor response, scaled so that its brightest channel peaks at
//     halogenPeak counts (below clipping with the noise at the default
//     exposure);
//   halogen and sample: the same light through a dye of absorbance
//     A(L) = 0.8 · exp(−4 ln 2 · (L − 525 nm)² / (70 nm)²), i.e. multiplied
//     by 10^−A(L);
//   off: the dark level and the noise only;
//   white LED: a blue LED under a phosphor, of spectral power
//     S(L) = 1.2·G(L; 452, 22) + G(L; 560, 140) + 0.5·G(L; 625, 45) with
//     G(L; c, w) = exp(−4 ln 2 · (L − c)² / w²) (centre c, full width at
//     half maximum w, in nm), through the same sensor response and scaled
//     as the halogen lamp is, its brightest channel peaking at whiteLedPeak.
//
// Gamma (SceneSettings::gamma, g): the camera encodes each finished 8-bit
// value v (dark level, light, noise and grain included) as
// 255 · (v / 255)^(100 / g), rounded to nearest and clipped to 0 .. 255,
// before the frame is packed. At 100 the values stay linear and untouched.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace varno {

struct SceneSettings {
    int exposure = 250;       // 100 us units, as V4L2_CID_EXPOSURE_ABSOLUTE
    bool autoExposure = true;  // true: the scene uses exposure 250
    int gain = 64;
    bool autoGain = false;     // true: the scene uses gain 64
    int brightness = 128;
    bool hflip = false;
    int gamma = 100;           // V4L2_CID_GAMMA: 100 linear, 220 values encoded with exponent 1 / 2.2
    bool operator==(const SceneSettings&) const = default;
};

enum class SceneLamp { Fluorescent, Halogen, HalogenAndSample, Off, WhiteLed };

struct LampLine {
    double nm;
    double amplitude;  // peak counts at exposure 250 and gain 64, before the sensor response
};

class SpectrumScene {
public:
    static constexpr int referenceWidth = 1280;
    static constexpr int referenceHeight = 720;
    static constexpr int bandTop = 215;     // at 720 rows
    static constexpr int bandBottom = 260;  // inclusive
    static constexpr int darkLevel = 6;
    static constexpr double filamentKelvin = 2900.0;
    static constexpr double halogenPeak = 215.0;  // counts of the brightest channel, before the dark level
    static constexpr double whiteLedPeak = 215.0;  // the same for the white LED

    // The sample's dye: absorbance at a wavelength.
    static double sampleAbsorbance(double nm);
    // The halogen lamp's counts per channel at a wavelength (no dark level).
    static std::array<double, 3> halogenCounts(double nm);
    // The white LED's spectral power at a wavelength, 1.2 at most (near 452 nm).
    static double whiteLedPower(double nm);
    // The white LED's counts per channel at a wavelength (no dark level).
    static std::array<double, 3> whiteLedCounts(double nm);

    static const std::array<LampLine, 8>& lampLines();
    // bend bows the scale of the strip between its ends, as a webcam's lens
    // at an angle to the grating does: with u = k / 717 for strip column k,
    // L = 401 + 450 · (u + bend · u · (u − 1)). At 0 the scale is straight;
    // a positive bend crowds the blue end's nanometres into fewer columns
    // (nm per column (1 − bend) times the mean at the blue end, (1 + bend)
    // times at the red end). Valid for |bend| below 1.
    static double columnOfWavelength(double nm, int width, double bend = 0.0);
    static double wavelengthOfColumn(double x, int width, double bend = 0.0);
    // Blue, green, red response 0 .. 1 of the sensor at a wavelength.
    static std::array<double, 3> sensorResponse(double nm);

    explicit SpectrumScene(std::uint64_t seed = 1);

    void setSize(int width, int height);
    int width() const { return width_; }
    int height() const { return height_; }
    void setSettings(const SceneSettings& settings);
    void setDispersionBend(double bend);
    void setLamp(SceneLamp lamp);
    void setGrain(double spread);
    double grain() const { return grain_; }
    SceneLamp lamp() const { return lamp_; }
    double dispersionBend() const { return bend_; }
    const SceneSettings& settings() const { return settings_; }

    // Writes one frame of width * height BGR pixels, rows back to back.
    // dstGeneration tells which background the buffer already holds; when it
    // is the current one only the band rows are rewritten (it is updated).
    void renderBgr(std::uint8_t* dst, std::uint32_t sequence, std::uint64_t& dstGeneration);
    // The same picture as YUYV 4:2:2 (width must be even).
    void renderYuyv(std::uint8_t* dst, std::uint32_t sequence);

    // Noise-free value of channel c (0 blue, 1 green, 2 red) at (x, y),
    // before the gamma encoding.
    double cleanValue(int x, int y, int c) const;
    // The value a linear 8-bit value v is sent as at gamma g.
    static std::uint8_t gammaEncoded(int v, int g);

private:
    void rebuildProfiles();
    void rebuildBase();
    void addBandNoise(std::uint8_t* dst, std::uint32_t sequence);
    void addGrain(std::uint8_t* dst, std::uint32_t sequence);
    void encodeGamma(std::uint8_t* dst) const;

    std::uint64_t seed_;
    int width_ = 0;
    int height_ = 0;
    SceneSettings settings_;
    double bend_ = 0.0;
    SceneLamp lamp_ = SceneLamp::Fluorescent;
    std::vector<std::array<float, 3>> columnProfile_;  // sensor counts per column, unflipped
    std::vector<float> rowProfile_;                     // band(y)
    int noiseTop_ = 0;
    int noiseBottom_ = -1;
    std::vector<std::uint8_t> base_;  // background with its fixed pattern, clean band
    bool baseValid_ = false;
    std::uint64_t generation_ = 0;
    std::vector<std::uint8_t> scratch_;
    std::array<std::int16_t, 256> noiseTable_{};
    double grain_ = 0.0;
    std::array<std::int16_t, 256> grainTable_{};  // quantiles of the grain's distribution
    std::vector<std::int8_t> grainPool_;           // grain drawn from them, rows start at random in it
    std::array<std::uint8_t, 256> gammaTable_{};   // linear value to sent value at settings_.gamma
};

}  // namespace varno
