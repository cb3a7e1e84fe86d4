#include "core/colourrendering.h"

#include "core/ciedata.h"

#include <cmath>

namespace varno {

namespace {

// One sample's radiance factor times x̄, ȳ, z̄ on the grid, one row each.
using SampleWeights = std::array<std::array<double, gridSteps>, 3>;

// Each sample's weights, the 5 nm table interpolated linearly: made once,
// so a light costs one weighted sum per sample and function.
const std::array<SampleWeights, ciedata::tcsSamples>& sampleWeights()
{
    static const auto weights = [] {
        std::array<SampleWeights, ciedata::tcsSamples> w{};
        for (std::size_t i = 0; i < w.size(); ++i) {
            const auto& tcs = ciedata::testColourSamples[i];
            for (int g = 0; g < gridSteps; ++g) {
                const int off = gridFirstNm + g - ciedata::tcsFirstNm;
                const std::size_t k = static_cast<std::size_t>(off / ciedata::tcsStepNm);
                const double f = static_cast<double>(off % ciedata::tcsStepNm) / ciedata::tcsStepNm;
                const double rf = f == 0.0 ? tcs[k] : tcs[k] + f * (tcs[k + 1] - tcs[k]);
                for (std::size_t j = 0; j < 3; ++j)
                    w[i][j][static_cast<std::size_t>(g)] = rf * ciedata::cmf1931[static_cast<std::size_t>(g)][j];
            }
        }
        return w;
    }();
    return weights;
}

// Σ a·b over [from, to], four sums side by side so the compiler keeps
// them in vector registers.
double dot(const double* a, const double* b, int from, int to)
{
    double s0 = 0.0, s1 = 0.0, s2 = 0.0, s3 = 0.0;
    int i = from;
    for (; i + 3 <= to; i += 4) {
        s0 += a[i] * b[i];
        s1 += a[i + 1] * b[i + 1];
        s2 += a[i + 2] * b[i + 2];
        s3 += a[i + 3] * b[i + 3];
    }
    for (; i <= to; ++i)
        s0 += a[i] * b[i];
    return (s0 + s1) + (s2 + s3);
}

struct Seen {
    double u, v, Y;  // CIE 1960 u, v; Y with the light's white at 100
};

// The light's white and the samples under it.
struct Scene {
    Seen white;
    std::array<Seen, ciedata::tcsSamples> samples;
};

Seen seenOf(const Tristimulus& t, double scale)
{
    const Ucs1960 uv = ucs1960Of(t);
    return {uv.u, uv.v, t.Y * scale};
}

Scene sceneOf(const GridSpectrum& s)
{
    Scene scene;
    const Tristimulus white = tristimulusOf(s);
    const double scale = 100.0 / white.Y;
    scene.white = seenOf(white, scale);
    // A camera's spectrum is zero beyond its range: the sums skip that.
    int from = 0, to = gridSteps - 1;
    while (from < to && s[static_cast<std::size_t>(from)] == 0.0)
        ++from;
    while (to > from && s[static_cast<std::size_t>(to)] == 0.0)
        --to;
    const auto& weights = sampleWeights();
    for (std::size_t i = 0; i < scene.samples.size(); ++i) {
        const SampleWeights& w = weights[i];
        const Tristimulus t{dot(s.data(), w[0].data(), from, to), dot(s.data(), w[1].data(), from, to),
                            dot(s.data(), w[2].data(), from, to)};
        scene.samples[i] = seenOf(t, scale);
    }
    return scene;
}

double cOf(const Seen& s) { return (4.0 - s.u - 10.0 * s.v) / s.v; }
double dOf(const Seen& s) { return (1.708 * s.v + 0.404 - 1.481 * s.u) / s.v; }

// CIE 13.3's von Kries transform: a colour seen under the light, carried to
// what it would be under the reference, the light's white going to the
// reference's.
Seen adapted(const Seen& sample, double cRatio, double dRatio)
{
    const double ci = cRatio * cOf(sample), di = dRatio * dOf(sample);
    const double den = 16.518 + 1.481 * ci - di;
    return {(10.872 + 0.404 * ci - 4.0 * di) / den, 5.520 / den, sample.Y};
}

struct Uvw {
    double U, V, W;
};

Uvw uvwOf(const Seen& s, const Seen& white)
{
    const double w = 25.0 * std::cbrt(s.Y) - 17.0;
    return {13.0 * w * (s.u - white.u), 13.0 * w * (s.v - white.v), w};
}

}  // namespace

static_assert(std::tuple_size_v<decltype(ColourRendering::r)> == ciedata::tcsSamples, "one index per sample");

ColourRendering colourRenderingOf(const GridSpectrum& s, double cct)
{
    ColourRendering r;
    if (!(cct > 0.0) || !(tristimulusOf(s).Y > 0.0))
        return r;
    GridSpectrum reference;
    r.referenceKelvin = cct;
    r.daylightReference = cct >= 5000.0;
    if (r.daylightReference)
        daylightSpectrum(cct, reference);
    else
        planckSpectrum(cct, reference);

    const Scene test = sceneOf(s);
    const Scene ref = sceneOf(reference);
    r.dc = std::hypot(test.white.u - ref.white.u, test.white.v - ref.white.v);
    r.valid = r.dc <= renderingMaximumDc;

    const double cRatio = cOf(ref.white) / cOf(test.white);
    const double dRatio = dOf(ref.white) / dOf(test.white);
    const Seen testWhite = adapted(test.white, cRatio, dRatio);
    double sum8 = 0.0;
    for (std::size_t i = 0; i < r.r.size(); ++i) {
        const Uvw a = uvwOf(adapted(test.samples[i], cRatio, dRatio), testWhite);
        const Uvw b = uvwOf(ref.samples[i], ref.white);
        const double de = std::sqrt((a.U - b.U) * (a.U - b.U) + (a.V - b.V) * (a.V - b.V) + (a.W - b.W) * (a.W - b.W));
        r.r[i] = 100.0 - 4.6 * de;
        if (i < 8)
            sum8 += r.r[i];
    }
    r.ra = sum8 / 8.0;
    r.computed = true;
    return r;
}

}  // namespace varno
