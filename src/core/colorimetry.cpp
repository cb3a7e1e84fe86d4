#include "core/colorimetry.h"

#include "core/ciedata.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace varno {

static_assert(gridFirstNm == ciedata::cmfFirstNm && gridLastNm == ciedata::cmfLastNm);

namespace {

double ybarTotal()
{
    static const double total = [] {
        double sum = 0.0;
        for (const auto& row : ciedata::cmf1931)
            sum += row[1];
        return sum;
    }();
    return total;
}

}  // namespace

SpectrumResampler::SpectrumResampler(std::span<const double> nm) : nm_(nm.begin(), nm.end())
{
    if (nm.size() < 2)
        return;
    for (std::size_t i = 0; i < nm.size(); ++i) {
        if (!std::isfinite(nm[i]) || (i > 0 && !(nm[i] > nm[i - 1])))
            return;
    }
    // Grid points strictly beyond the ends have no samples on both sides;
    // an end that falls on a whole nanometre is covered.
    // Clamped as reals first: a scale far off the grid must not overflow an int.
    first_ = static_cast<int>(std::clamp(std::ceil(nm.front()) - gridFirstNm, 0.0, double{gridSteps}));
    last_ = static_cast<int>(std::clamp(std::floor(nm.back()) - gridFirstNm, -1.0, double{gridSteps - 1}));
    if (first_ > last_) {
        first_ = 0;
        last_ = -1;
        return;
    }
    taps_.reserve(static_cast<std::size_t>(last_ - first_ + 1));
    std::size_t below = 0;
    for (int g = first_; g <= last_; ++g) {
        const double at = gridFirstNm + g;
        while (below + 2 < nm.size() && nm[below + 1] <= at)
            ++below;
        const double span = nm[below + 1] - nm[below];
        taps_.push_back({static_cast<int>(below), std::clamp((at - nm[below]) / span, 0.0, 1.0)});
    }
    double inside = 0.0;
    for (int g = first_; g <= last_; ++g)
        inside += ciedata::cmf1931[static_cast<std::size_t>(g)][1];
    outsideShare_ = std::max(0.0, 1.0 - inside / ybarTotal());
}

bool SpectrumResampler::sameScale(std::span<const double> nm) const
{
    return std::equal(nm.begin(), nm.end(), nm_.begin(), nm_.end());
}

void SpectrumResampler::resample(std::span<const double> values, GridSpectrum& out) const
{
    out.fill(0.0);
    if (values.size() != nm_.size())
        return;
    const double* v = values.data();
    for (int g = first_; g <= last_; ++g) {
        const Tap& t = taps_[static_cast<std::size_t>(g - first_)];
        const double a = v[t.below], b = v[t.below + 1];
        out[static_cast<std::size_t>(g)] = a + t.above * (b - a);
    }
}

Tristimulus tristimulusOf(const GridSpectrum& s)
{
    double x = 0.0, y = 0.0, z = 0.0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const auto& c = ciedata::cmf1931[i];
        x += s[i] * c[0];
        y += s[i] * c[1];
        z += s[i] * c[2];
    }
    return {x, y, z};
}

Chromaticity chromaticityOf(const Tristimulus& t)
{
    const double sum = t.X + t.Y + t.Z;
    if (!(sum > 0.0))
        return {};
    return {t.X / sum, t.Y / sum};
}

Ucs1960 ucs1960Of(const Tristimulus& t)
{
    const double d = t.X + 15.0 * t.Y + 3.0 * t.Z;
    if (!(d > 0.0))
        return {};
    return {4.0 * t.X / d, 6.0 * t.Y / d};
}

Ucs1960 ucs1976Of(const Tristimulus& t)
{
    const Ucs1960 uv = ucs1960Of(t);
    return {uv.u, 1.5 * uv.v};
}

double planckRelative(double nm, double kelvin)
{
    const double metres = nm * 1e-9;
    // λ in µm for the λ⁻⁵ factor keeps the numbers near 1.
    const double um = nm * 1e-3;
    return 1.0 / (um * um * um * um * um * std::expm1(planckC2 / (metres * kelvin)));
}

void planckSpectrum(double kelvin, GridSpectrum& out)
{
    const double at560 = planckRelative(560.0, kelvin);
    for (int g = 0; g < gridSteps; ++g)
        out[static_cast<std::size_t>(g)] = 100.0 * planckRelative(gridFirstNm + g, kelvin) / at560;
}

void daylightSpectrum(double kelvin, GridSpectrum& out)
{
    const double t = kelvin, t2 = t * t, t3 = t2 * t;
    // CIE 15: the cubic in 1/T for 4000 .. 7000 K, the other above; they
    // are carried on beyond their ends rather than cut off.
    const double xd = t <= 7000.0 ? -4.6070e9 / t3 + 2.9678e6 / t2 + 0.09911e3 / t + 0.244063
                                  : -2.0064e9 / t3 + 1.9018e6 / t2 + 0.24748e3 / t + 0.237040;
    const double yd = -3.000 * xd * xd + 2.870 * xd - 0.275;
    const double m = 0.0241 + 0.2562 * xd - 0.7341 * yd;
    // CIE 15 rounds M1 and M2 to three decimals before they weight S1, S2.
    const auto three = [](double v) { return std::nearbyint(v * 1000.0) / 1000.0; };
    const double m1 = three((-1.3515 - 1.7703 * xd + 5.9114 * yd) / m);
    const double m2 = three((0.0300 - 31.4424 * xd + 30.0717 * yd) / m);
    const auto& s = ciedata::daylightComponents;
    for (int g = 0; g < gridSteps; ++g) {
        const int nm = gridFirstNm + g;
        const int k = (nm - ciedata::daylightFirstNm) / ciedata::daylightStepNm;
        const double f = static_cast<double>((nm - ciedata::daylightFirstNm) % ciedata::daylightStepNm)
                         / ciedata::daylightStepNm;
        const auto at = [&](std::size_t row) {
            const std::size_t i = static_cast<std::size_t>(k);
            const double a = s[row][i];
            return f == 0.0 ? a : a + f * (s[row][i + 1] - a);
        };
        out[static_cast<std::size_t>(g)] = at(0) + m1 * at(1) + m2 * at(2);
    }
}

namespace {

constexpr double tableFirstKelvin = 1000.0;
constexpr double tableLastKelvin = 100000.0;
constexpr double tableRatio = 1.0025;

struct LocusPoint {
    double kelvin, u, v;
};

const std::vector<LocusPoint>& planckianTable()
{
    static const std::vector<LocusPoint> table = [] {
        std::vector<LocusPoint> t;
        GridSpectrum s;
        for (double k = tableFirstKelvin; k <= tableLastKelvin * 1.000001; k *= tableRatio) {
            planckSpectrum(k, s);
            const Ucs1960 uv = ucs1960Of(tristimulusOf(s));
            t.push_back({k, uv.u, uv.v});
        }
        return t;
    }();
    return table;
}

}  // namespace

CctDuv cctDuvOf(Ucs1960 uv)
{
    const std::vector<LocusPoint>& table = planckianTable();
    const auto distance = [&](const LocusPoint& p) { return std::hypot(uv.u - p.u, uv.v - p.v); };
    // The search compares squares: it runs for every shown frame.
    std::size_t m = 0;
    double bestSquare = std::numeric_limits<double>::infinity();
    for (std::size_t i = 0; i < table.size(); ++i) {
        const double du = uv.u - table[i].u, dv = uv.v - table[i].v;
        const double d = du * du + dv * dv;
        if (d < bestSquare) {
            bestSquare = d;
            m = i;
        }
    }
    const double best = distance(table[m]);
    CctDuv r;
    r.inTable = m > 0 && m + 1 < table.size();
    if (!r.inTable) {
        const LocusPoint& p = table[m];
        r.kelvin = p.kelvin;
        r.duv = std::copysign(best, uv.v - p.v);
        return r;
    }
    const LocusPoint &a = table[m - 1], &b = table[m], &c = table[m + 1];
    const double da = distance(a), db = best, dc = distance(c);
    // Triangular solution: the foot of the perpendicular on the chord a..c.
    const double l = std::hypot(c.u - a.u, c.v - a.v);
    const double x = (da * da - dc * dc + l * l) / (2.0 * l);
    const double vFoot = a.v + (c.v - a.v) * x / l;
    const double side = uv.v - vFoot >= 0.0 ? 1.0 : -1.0;
    r.kelvin = a.kelvin + (c.kelvin - a.kelvin) * x / l;
    r.duv = side * std::sqrt(std::max(0.0, da * da - x * x));
    if (std::abs(r.duv) >= 0.002) {
        // Parabolic solution: the distance as a parabola in T through the
        // three points, its minimum the temperature, its value |Duv|.
        const double t0 = a.kelvin, t1 = b.kelvin, t2 = c.kelvin;
        const double big = (t2 - t1) * (t0 - t2) * (t1 - t0);
        const double pa = (t0 * (dc - db) + t1 * (da - dc) + t2 * (db - da)) / big;
        const double pb = -(t0 * t0 * (dc - db) + t1 * t1 * (da - dc) + t2 * t2 * (db - da)) / big;
        const double pc = -(da * (t2 - t1) * t1 * t2 + db * (t0 - t2) * t0 * t2 + dc * (t1 - t0) * t0 * t1) / big;
        if (pa > 0.0) {
            r.kelvin = -pb / (2.0 * pa);
            r.duv = side * (pa * r.kelvin * r.kelvin + pb * r.kelvin + pc);
        }
    }
    return r;
}

namespace {

const std::array<Chromaticity, gridSteps>& spectralLocus()
{
    static const auto locus = [] {
        std::array<Chromaticity, gridSteps> l{};
        for (std::size_t i = 0; i < l.size(); ++i) {
            const auto& c = ciedata::cmf1931[i];
            l[i] = chromaticityOf({c[0], c[1], c[2]});
        }
        return l;
    }();
    return locus;
}

// Where the ray from w along d first leaves through the segment a..b:
// distance along d (in units of d) and the share k of the way from a to b.
bool rayHits(Chromaticity w, Chromaticity d, Chromaticity a, Chromaticity b, double& t, double& k)
{
    const double ex = b.x - a.x, ey = b.y - a.y;
    const double den = d.x * ey - d.y * ex;
    if (den == 0.0)
        return false;
    const double ax = a.x - w.x, ay = a.y - w.y;
    t = (ax * ey - ay * ex) / den;
    k = (ax * d.y - ay * d.x) / den;
    return t > 0.0 && k >= 0.0 && k <= 1.0;
}

// The wavelength where the ray from w along d meets the spectral locus, and
// the distance to it in units of d; the nearest meeting where the locus's
// ends fold back on themselves.
bool locusHit(Chromaticity w, Chromaticity d, double& nm, double& t)
{
    const auto& l = spectralLocus();
    bool found = false;
    for (std::size_t i = 0; i + 1 < l.size(); ++i) {
        double ti = 0.0, k = 0.0;
        if (rayHits(w, d, l[i], l[i + 1], ti, k) && (!found || ti < t)) {
            found = true;
            t = ti;
            nm = gridFirstNm + static_cast<double>(i) + k;
        }
    }
    return found;
}

}  // namespace

DominantWavelength dominantWavelengthOf(Chromaticity xy)
{
    constexpr Chromaticity white{1.0 / 3.0, 1.0 / 3.0};
    DominantWavelength r;
    const Chromaticity d{xy.x - white.x, xy.y - white.y};
    if (std::hypot(d.x, d.y) < 1e-9)
        return r;
    double nm = 0.0, t = 0.0;
    const auto& l = spectralLocus();
    double tp = 0.0, k = 0.0;
    const bool purple = rayHits(white, d, l.front(), l.back(), tp, k);
    if (locusHit(white, d, nm, t) && !(purple && tp < t)) {
        r.defined = true;
        r.nm = nm;
        r.purity = 1.0 / t;
        return r;
    }
    if (purple && locusHit(white, {-d.x, -d.y}, nm, t)) {
        r.defined = true;
        r.complementary = true;
        r.nm = nm;
        r.purity = 1.0 / tp;
    }
    return r;
}

LightColour lightColourOf(const GridSpectrum& s, double outsideShare)
{
    LightColour r;
    r.outsideShare = outsideShare;
    r.uncertain = outsideShare > uncertainOutsideShare;
    r.xyz = tristimulusOf(s);
    r.hasLight = r.xyz.Y > 0.0 && r.xyz.X >= 0.0 && r.xyz.Z >= 0.0 && std::isfinite(r.xyz.X + r.xyz.Y + r.xyz.Z);
    if (!r.hasLight)
        return r;
    r.xy = chromaticityOf(r.xyz);
    r.uv1960 = ucs1960Of(r.xyz);
    r.uv1976 = ucs1976Of(r.xyz);
    const CctDuv c = cctDuvOf(r.uv1960);
    r.duv = c.duv;
    r.dominant = dominantWavelengthOf(r.xy);
    if (c.inTable && std::abs(c.duv) <= cctMaximumDuv && r.dominant.purity <= cctMaximumPurity)
        r.cct = c.kelvin;
    return r;
}

}  // namespace varno
