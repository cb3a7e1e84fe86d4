#include "capture/spectrumscene.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

namespace varno {

namespace {

// splitmix64: one multiply-xorshift chain per 64 random bits, plenty for
// sensor noise and reproducible from a seed.
struct Random {
    std::uint64_t state;
    std::uint64_t next()
    {
        std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
};

std::atomic<std::uint64_t> generationCounter{0};

double gaussian(double d, double sigma)
{
    return std::exp(-0.5 * (d / sigma) * (d / sigma));
}

double lampContinuum(double nm)
{
    // Weak broad emission of the phosphors, strongest in the orange-red.
    return 5.0 + 10.0 * gaussian(nm - 610.0, 45.0);
}

std::uint8_t clip(double v)
{
    return static_cast<std::uint8_t>(std::clamp(std::nearbyint(v), 0.0, 255.0));
}

}  // namespace

const std::array<LampLine, 8>& SpectrumScene::lampLines()
{
    static const std::array<LampLine, 8> lines{{
        {404.7, 120.0},
        {435.8, 180.0},
        {487.7, 110.0},
        {542.4, 90.0},
        {546.1, 230.0},
        {577.0, 80.0},
        {579.1, 90.0},
        {611.6, 170.0},
    }};
    return lines;
}

double SpectrumScene::columnOfWavelength(double nm, int width, double bend)
{
    // u = (k + bend·k(k − 717)/717) / 717 solved for the strip column k.
    const double u = (nm - 401.0) / 450.0;
    double k = u * 717.0;
    if (bend != 0.0) {
        const double b = 1.0 - bend;
        k = 717.0 * (-b + std::sqrt(b * b + 4.0 * bend * u)) / (2.0 * bend);
    }
    return (218.0 + k) * width / referenceWidth;
}

double SpectrumScene::wavelengthOfColumn(double x, int width, double bend)
{
    const double u = (x * referenceWidth / width - 218.0) / 717.0;
    return 401.0 + 450.0 * (u + bend * u * (u - 1.0));
}

void SpectrumScene::setDispersionBend(double bend)
{
    if (bend == bend_)
        return;
    bend_ = bend;
    rebuildProfiles();
    baseValid_ = false;
}

void SpectrumScene::setLamp(SceneLamp lamp)
{
    if (lamp == lamp_)
        return;
    lamp_ = lamp;
    rebuildProfiles();
    baseValid_ = false;
}

double SpectrumScene::sampleAbsorbance(double nm)
{
    const double d = (nm - 525.0) / 70.0;
    return 0.8 * std::exp(-4.0 * std::log(2.0) * d * d);
}

std::array<double, 3> SpectrumScene::halogenCounts(double nm)
{
    // Planck's law up to a constant factor, and the largest channel value
    // of filament light times sensor response over the visible range, found
    // once: the lamp is scaled to peak at halogenPeak.
    const auto planck = [](double nmValue) {
        constexpr double c2 = 1.438777e7;  // h c / k in nm K
        const double l = nmValue;
        return 1.0 / (l * l * l * l * l * (std::exp(c2 / (l * filamentKelvin)) - 1.0));
    };
    static const double peak = [&] {
        double m = 0.0;
        for (double l = 350.0; l <= 800.0; l += 0.25) {
            const auto r = sensorResponse(l);
            m = std::max({m, planck(l) * r[0], planck(l) * r[1], planck(l) * r[2]});
        }
        return m;
    }();
    const auto r = sensorResponse(nm);
    const double f = halogenPeak * planck(nm) / peak;
    return {f * r[0], f * r[1], f * r[2]};
}

double SpectrumScene::whiteLedPower(double nm)
{
    const auto band = [nm](double centre, double fwhm) {
        const double d = (nm - centre) / fwhm;
        return std::exp(-4.0 * std::log(2.0) * d * d);
    };
    return 1.2 * band(452.0, 22.0) + band(560.0, 140.0) + 0.5 * band(625.0, 45.0);
}

std::array<double, 3> SpectrumScene::whiteLedCounts(double nm)
{
    // Scaled as the halogen lamp is: the largest channel value over the
    // visible range, found once.
    static const double peak = [] {
        double m = 0.0;
        for (double l = 350.0; l <= 800.0; l += 0.25) {
            const auto r = sensorResponse(l);
            m = std::max({m, whiteLedPower(l) * r[0], whiteLedPower(l) * r[1], whiteLedPower(l) * r[2]});
        }
        return m;
    }();
    const auto r = sensorResponse(nm);
    const double f = whiteLedPeak * whiteLedPower(nm) / peak;
    return {f * r[0], f * r[1], f * r[2]};
}

std::array<double, 3> SpectrumScene::sensorResponse(double nm)
{
    // Silicon under a colour filter array: broad overlapping bands, cut off
    // below about 390 nm by the optics and above about 680 nm by the IR filter.
    const double window =
        1.0 / (1.0 + std::exp(-(nm - 392.0) / 5.0)) / (1.0 + std::exp((nm - 680.0) / 8.0));
    const double blue = gaussian(nm - 455.0, 30.0);
    const double green = gaussian(nm - 535.0, 40.0);
    const double red = gaussian(nm - 605.0, nm < 605.0 ? 32.0 : 55.0);
    return {blue * window, green * window, red * window};
}

SpectrumScene::SpectrumScene(std::uint64_t seed) : seed_(seed)
{
    for (int v = 0; v < 256; ++v)
        gammaTable_[static_cast<std::size_t>(v)] = static_cast<std::uint8_t>(v);
    // Roughly Gaussian noise with a spread of about 1.2 counts: the sum of
    // three small uniform values.
    for (int i = 0; i < 256; ++i) {
        const int a = (i & 3) + ((i >> 2) & 3) + ((i >> 4) & 3);  // 0 .. 9, mean 4.5
        noiseTable_[i] = static_cast<std::int16_t>(a - 4 - ((i >> 6) & 1));
    }
}

void SpectrumScene::setGrain(double spread)
{
    grain_ = std::max(0.0, spread);
    grainPool_.clear();
    // The 256 quantiles of a normal distribution of this spread: one random
    // byte picks one, so the grain costs a table look-up per pixel.
    for (int i = 0; i < 256; ++i) {
        const double p = (i + 0.5) / 256.0;
        double lo = -6.0, hi = 6.0;  // Φ(z) = p by bisection
        for (int k = 0; k < 60; ++k) {
            const double mid = 0.5 * (lo + hi);
            (0.5 * std::erfc(-mid / std::sqrt(2.0)) < p ? lo : hi) = mid;
        }
        grainTable_[static_cast<std::size_t>(i)] = static_cast<std::int16_t>(std::nearbyint(grain_ * 0.5 * (lo + hi)));
    }
}

void SpectrumScene::setSize(int width, int height)
{
    if (width == width_ && height == height_)
        return;
    width_ = std::max(0, width);
    height_ = std::max(0, height);
    rebuildProfiles();
    baseValid_ = false;
}

void SpectrumScene::setSettings(const SceneSettings& settings)
{
    if (settings == settings_)
        return;
    if (settings.gamma != settings_.gamma)
        for (int v = 0; v < 256; ++v)
            gammaTable_[static_cast<std::size_t>(v)] = gammaEncoded(v, settings.gamma);
    // The background holds linear values: the gamma alone leaves it valid.
    SceneSettings linear = settings;
    linear.gamma = settings_.gamma;
    if (!(linear == settings_))
        baseValid_ = false;
    settings_ = settings;
}

std::uint8_t SpectrumScene::gammaEncoded(int v, int g)
{
    if (g == 100 || g <= 0)
        return clip(v);
    return clip(255.0 * std::pow(std::clamp(v, 0, 255) / 255.0, 100.0 / g));
}

void SpectrumScene::encodeGamma(std::uint8_t* dst) const
{
    const std::size_t count = static_cast<std::size_t>(width_) * height_ * 3;
    for (std::size_t i = 0; i < count; ++i)
        dst[i] = gammaTable_[dst[i]];
}

void SpectrumScene::rebuildProfiles()
{
    columnProfile_.assign(static_cast<std::size_t>(width_), {0.0F, 0.0F, 0.0F});
    rowProfile_.assign(static_cast<std::size_t>(height_), 0.0F);
    if (width_ == 0 || height_ == 0)
        return;

    const double sigma = std::max(0.6, 1.1 * width_ / referenceWidth);
    for (int x = 0; x < width_; ++x) {
        const double nm = wavelengthOfColumn(x, width_, bend_);
        if (lamp_ != SceneLamp::Fluorescent) {
            std::array<double, 3> v{};
            if (lamp_ == SceneLamp::WhiteLed)
                v = whiteLedCounts(nm);
            else if (lamp_ != SceneLamp::Off)
                v = halogenCounts(nm);
            const double through = lamp_ == SceneLamp::HalogenAndSample ? std::pow(10.0, -sampleAbsorbance(nm)) : 1.0;
            for (int c = 0; c < 3; ++c)
                columnProfile_[x][c] = static_cast<float>(v[c] * through);
            continue;
        }
        const auto cont = sensorResponse(nm);
        std::array<double, 3> v{};
        for (int c = 0; c < 3; ++c)
            v[c] = lampContinuum(nm) * cont[c];
        for (const LampLine& line : lampLines()) {
            const double d = x - columnOfWavelength(line.nm, width_, bend_);
            if (std::abs(d) > 8.0 * sigma)
                continue;
            const auto resp = sensorResponse(line.nm);
            const double g = line.amplitude * gaussian(d, sigma);
            for (int c = 0; c < 3; ++c)
                v[c] += g * resp[c];
        }
        for (int c = 0; c < 3; ++c)
            columnProfile_[x][c] = static_cast<float>(v[c]);
    }

    const double scale = static_cast<double>(referenceHeight) / height_;
    constexpr double edge = 2.5;  // fall-off in rows at 720
    noiseTop_ = height_;
    noiseBottom_ = -1;
    for (int y = 0; y < height_; ++y) {
        const double r = (y + 0.5) * scale - 0.5;
        double v = 1.0;
        if (r < bandTop)
            v = gaussian(bandTop - r, edge);
        else if (r > bandBottom)
            v = gaussian(r - bandBottom, edge);
        rowProfile_[y] = v < 1e-4 ? 0.0F : static_cast<float>(v);
        // Fresh noise where the light is, and a few rows around it.
        if (r >= bandTop - 8 && r <= bandBottom + 8) {
            noiseTop_ = std::min(noiseTop_, y);
            noiseBottom_ = std::max(noiseBottom_, y);
        }
    }
}

double SpectrumScene::cleanValue(int x, int y, int c) const
{
    const double exposure = settings_.autoExposure ? 250.0 : settings_.exposure;
    const double gain = settings_.autoGain ? 64.0 : settings_.gain;
    const double scale = exposure / 250.0 * std::exp2((gain - 64.0) / 64.0);
    const double offset = darkLevel + (settings_.brightness - 128) / 4.0;
    const int sx = settings_.hflip ? width_ - 1 - x : x;
    return offset + rowProfile_[y] * columnProfile_[sx][c] * scale;
}

void SpectrumScene::rebuildBase()
{
    base_.resize(static_cast<std::size_t>(width_) * height_ * 3);
    Random rnd{seed_ * 0x2545F4914F6CDD1Dull + 17};
    const double offset = darkLevel + (settings_.brightness - 128) / 4.0;
    for (int y = 0; y < height_; ++y) {
        std::uint8_t* row = base_.data() + static_cast<std::size_t>(y) * width_ * 3;
        const bool lit = rowProfile_[y] > 0.0F;
        const bool noisy = y >= noiseTop_ && y <= noiseBottom_;
        std::uint64_t bits = 0;
        int left = 0;
        for (int x = 0; x < width_; ++x) {
            for (int c = 0; c < 3; ++c) {
                double v = lit ? cleanValue(x, y, c) : offset;
                if (!noisy) {
                    // Fixed pattern: -1, 0, 0 or +1.
                    if (left == 0) {
                        bits = rnd.next();
                        left = 32;
                    }
                    const int p = static_cast<int>(bits & 3);
                    bits >>= 2;
                    --left;
                    v += p == 0 ? -1 : (p == 3 ? 1 : 0);
                }
                row[3 * x + c] = clip(v);
            }
        }
    }
    baseValid_ = true;
    generation_ = ++generationCounter;
}

void SpectrumScene::renderBgr(std::uint8_t* dst, std::uint32_t sequence, std::uint64_t& dstGeneration)
{
    if (!baseValid_)
        rebuildBase();
    if (dstGeneration != generation_) {
        std::memcpy(dst, base_.data(), base_.size());
        dstGeneration = generation_;
    }
    if (noiseBottom_ >= noiseTop_)
        addBandNoise(dst, sequence);
    if (grain_ > 0.0) {
        addGrain(dst, sequence);
        // Grain lies on every row now: the next frame starts from the
        // background again.
        dstGeneration = 0;
    }
    if (settings_.gamma != 100) {
        // Noise and grain are the sensor's: the encoding comes after them,
        // over the whole frame, which then holds no linear background.
        encodeGamma(dst);
        dstGeneration = 0;
    }
}

void SpectrumScene::addBandNoise(std::uint8_t* dst, std::uint32_t sequence)
{
    const std::size_t rowBytes = static_cast<std::size_t>(width_) * 3;
    Random rnd{seed_ ^ (0xD1B54A32D192ED03ull * (sequence + 1ull))};
    const std::size_t first = static_cast<std::size_t>(noiseTop_) * rowBytes;
    const std::size_t count = static_cast<std::size_t>(noiseBottom_ - noiseTop_ + 1) * rowBytes;
    const std::uint8_t* src = base_.data() + first;
    std::uint8_t* out = dst + first;
    std::size_t i = 0;
    for (; i + 8 <= count; i += 8) {
        std::uint64_t bits = rnd.next();
        for (int k = 0; k < 8; ++k) {
            const int v = src[i + k] + noiseTable_[bits & 0xFF];
            bits >>= 8;
            out[i + k] = static_cast<std::uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
        }
    }
    std::uint64_t bits = rnd.next();
    for (; i < count; ++i) {
        const int v = src[i] + noiseTable_[bits & 0xFF];
        bits >>= 8;
        out[i] = static_cast<std::uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
    }
}

void SpectrumScene::addGrain(std::uint8_t* dst, std::uint32_t sequence)
{
    // Each row takes its grain from a pool of it, at a random place: a
    // random byte per value would cost the simulated camera more than a
    // decoder spends on the frame.
    const std::size_t rowBytes = static_cast<std::size_t>(width_) * 3;
    constexpr std::size_t poolSpan = std::size_t{1} << 18;
    if (grainPool_.size() != poolSpan + rowBytes) {
        grainPool_.resize(poolSpan + rowBytes);
        Random fill{seed_ * 0x9E3779B97F4A7C15ull + 3};
        for (std::size_t i = 0; i < grainPool_.size(); i += 8) {
            std::uint64_t bits = fill.next();
            for (std::size_t k = i; k < std::min(i + 8, grainPool_.size()); ++k, bits >>= 8)
                grainPool_[k] = static_cast<std::int8_t>(std::clamp<int>(grainTable_[bits & 0xFF], -127, 127));
        }
    }
    Random rnd{(seed_ + 0x6A09E667F3BCC909ull) ^ (0xA0761D6478BD642Full * (sequence + 1ull))};
    for (int y = 0; y < height_; ++y) {
        const std::int8_t* grain = grainPool_.data() + rnd.next() % poolSpan;
        std::uint8_t* row = dst + static_cast<std::size_t>(y) * rowBytes;
        for (std::size_t i = 0; i < rowBytes; ++i) {
            const int v = row[i] + grain[i];
            row[i] = static_cast<std::uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
        }
    }
}

void SpectrumScene::renderYuyv(std::uint8_t* dst, std::uint32_t sequence)
{
    scratch_.resize(static_cast<std::size_t>(width_) * height_ * 3);
    std::uint64_t none = 0;
    renderBgr(scratch_.data(), sequence, none);
    const std::size_t pixels = static_cast<std::size_t>(width_) * height_;
    for (std::size_t p = 0; p + 1 < pixels; p += 2) {
        const std::uint8_t* a = scratch_.data() + 3 * p;
        const std::uint8_t* b = a + 3;
        auto luma = [](const std::uint8_t* px) {
            return 0.114 * px[0] + 0.587 * px[1] + 0.299 * px[2];
        };
        const double bl = (a[0] + b[0]) / 2.0;
        const double gr = (a[1] + b[1]) / 2.0;
        const double rd = (a[2] + b[2]) / 2.0;
        dst[2 * p] = clip(luma(a));
        dst[2 * p + 1] = clip(128.0 - 0.169 * rd - 0.331 * gr + 0.5 * bl);
        dst[2 * p + 2] = clip(luma(b));
        dst[2 * p + 3] = clip(128.0 + 0.5 * rd - 0.419 * gr - 0.081 * bl);
    }
}

}  // namespace varno
