/*
 * Converts between plot pixels and axis positions, and chooses ranges and grid lines; nothing is
 * kept between calls. zoomRangeOfDrag turns both ends of a drag into positions through the scale.
 * A step from gridStep can go to gridValues for the lines and to decimalsOfStep for their labels.
 * Where no range can be formed, the result is an empty optional.
 */
#include "core/graphview.h"

#include <algorithm>
#include <cmath>

namespace varno {

double HorizontalScale::positionAt(double x) const
{
    if (plotWidth <= 0)
        return range.low;
    return range.low + x * (range.span() / plotWidth);
}

double HorizontalScale::xOf(double position) const
{
    // Written as a negation so that a NaN span also ends here, before the division.
    if (!(range.span() > 0.0))
        return 0.0;
    return (position - range.low) * (plotWidth / range.span());
}

std::optional<AxisRange> zoomRangeOfDrag(const HorizontalScale& scale, int pressX, int releaseX,
                                         int minimumPixels, double minimumSpan, const AxisRange& limit)
{
    const int from = std::clamp(std::min(pressX, releaseX), 0, std::max(scale.plotWidth, 0));
    const int to = std::clamp(std::max(pressX, releaseX), 0, std::max(scale.plotWidth, 0));
    if (to - from < minimumPixels || !limit.isValid())
        return std::nullopt;
    AxisRange r{scale.positionAt(from), scale.positionAt(to)};
    // The limit's span wins over minimumSpan, so the shifts below have room. With limit 0 to 100
    // and minimumSpan 10, a drag over 98 to 100 becomes 94 to 104, then 90 to 100.
    const double span = std::min(std::max(r.span(), minimumSpan), limit.span());
    if (r.span() < span) {
        const double middle = 0.5 * (r.low + r.high);
        r = {middle - 0.5 * span, middle + 0.5 * span};
    }
    // Moved, not cut, back inside the limit: the stretch keeps its span.
    if (r.low < limit.low)
        r = {limit.low, limit.low + r.span()};
    if (r.high > limit.high)
        r = {limit.high - r.span(), limit.high};
    return r;
}

std::optional<AxisRange> rangeSpanning(const std::vector<AxisRange>& ranges)
{
    std::optional<AxisRange> out;
    for (const AxisRange& r : ranges) {
        if (!r.isValid())
            continue;
        if (!out)
            out = r;
        else
            out = AxisRange{std::min(out->low, r.low), std::max(out->high, r.high)};
    }
    return out;
}

std::optional<AxisRange> fittedRange(const std::vector<double>& values, double margin, double minimumSpan)
{
    bool any = false;
    double low = 0.0, high = 0.0;
    for (double v : values) {
        if (!std::isfinite(v))
            continue;
        // The first finite value sets both ends, so the initial 0.0 does not count as data.
        if (!any) {
            low = high = v;
            any = true;
        } else {
            low = std::min(low, v);
            high = std::max(high, v);
        }
    }
    if (!any)
        return std::nullopt;
    if (high - low < minimumSpan) {
        const double middle = 0.5 * (low + high);
        low = middle - 0.5 * minimumSpan;
        high = middle + 0.5 * minimumSpan;
    }
    const double pad = margin * (high - low);
    return AxisRange{low - pad, high + pad};
}

double gridStep(const AxisRange& range, int maxLines)
{
    const double span = range.span();
    if (!(span > 0.0) || maxLines < 1)
        return 1.0;
    // Starts at the power of ten at or below span / maxLines, as smaller steps draw too many
    // lines. For 0 to 100 and 5 lines that is 10: steps 10 and 20 give 11 and 6 lines, 25 gives 5.
    double power = std::pow(10.0, std::floor(std::log10(span / maxLines)));
    for (;;) {
        for (double m : {1.0, 2.0, 2.5, 5.0}) {
            const double step = m * power;
            if (std::floor(range.high / step) - std::ceil(range.low / step) + 1 <= maxLines)
                return step;
        }
        power *= 10.0;
    }
}

int decimalsOfStep(double step)
{
    for (int d = 0; d < 6; ++d) {
        const double scaled = step * std::pow(10.0, d);
        // The tolerance absorbs rounding in the product: 0.25 scales to 2.5, then 25, so 2
        // decimals.
        if (std::abs(scaled - std::nearbyint(scaled)) < 1e-6 * scaled)
            return d;
    }
    return 6;
}

std::vector<double> gridValues(const AxisRange& range, double step)
{
    std::vector<double> out;
    if (!(step > 0.0) || !range.isValid())
        return out;
    // A little slack, so that a range ending on a multiple keeps its line.
    const double slack = 1e-9 * step;
    const double first = std::ceil((range.low - slack) / step);
    const double last = std::floor((range.high + slack) / step);
    // Each value is multiplied out from k, so rounding does not build up along the grid.
    for (double k = first; k <= last; k += 1.0)
        out.push_back(k * step + 0.0);  // no "-0" label
    return out;
}

}  // namespace varno
