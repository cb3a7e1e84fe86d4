// The graph's view as arithmetic: which stretch of the wavelength axis the
// plot shows and where a picture column lies on it, the stretch a drag of
// the mouse zooms to, the wavelengths opened spectra span, and a value range
// fitted to the data with its grid step. Nothing here knows a picture.
#pragma once

#include <optional>
#include <vector>

namespace varno {

// A stretch of an axis from low to high.
struct AxisRange {
    double low = 0.0;
    double high = 0.0;
    double span() const { return high - low; }
    bool isValid() const { return high > low; }
    friend bool operator==(const AxisRange&, const AxisRange&) = default;
};

// The horizontal axis across the plot: the axis position (a strip column,
// or a wavelength where the graph shows files alone) at the plot's left edge
// is range.low, at its right edge (plotWidth pixels on) range.high.
struct HorizontalScale {
    AxisRange range;
    int plotWidth = 0;

    // The axis position at x pixels from the plot's left edge.
    double positionAt(double x) const;
    // How far from the plot's left edge an axis position lies, in pixels.
    double xOf(double position) const;
    // Whether more axis positions than pixels share the plot.
    bool compressed() const { return range.span() > plotWidth; }
};

// The stretch a drag from pressX to releaseX (pixels from the plot's left
// edge, in either order, held to the plot) zooms to. None for a drag shorter
// than minimumPixels, which is a click; a stretch narrower than minimumSpan
// is widened about its middle, and kept inside limit.
std::optional<AxisRange> zoomRangeOfDrag(const HorizontalScale& scale, int pressX, int releaseX,
                                         int minimumPixels, double minimumSpan, const AxisRange& limit);

// The smallest range that holds every valid range given; none when none is
// valid.
std::optional<AxisRange> rangeSpanning(const std::vector<AxisRange>& ranges);

// The range of the values (those that are not numbers left out) widened by
// margin times its span at each end; a range narrower than minimumSpan is
// widened about its middle to that span first. None without values.
std::optional<AxisRange> fittedRange(const std::vector<double>& values, double margin, double minimumSpan);

// The grid step for a range: 1, 2, 2.5 or 5 times a power of ten, the
// smallest that draws at most maxLines lines across it.
double gridStep(const AxisRange& range, int maxLines);
// The decimals a label needs to write multiples of step exactly.
int decimalsOfStep(double step);
// The grid's values: the multiples of step within range, low to high.
std::vector<double> gridValues(const AxisRange& range, double step);

}  // namespace varno
