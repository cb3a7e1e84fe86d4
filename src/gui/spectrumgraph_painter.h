// The painter of one variant of the spectrum graph (normal, double size,
// relative, transmittance, absorbance), shared by the files that draw its
// parts: spectrumgraph.cpp the curves and the order of the whole,
// spectrumgraph_background.cpp the fill, grid, scales and the kept layer
// under them, spectrumgraph_readouts.cpp the cursor and the read-outs.
// Internal to the graph's drawing.
#pragma once

#include "gui/spectrumgraph.h"
#include "gui/spectrumgraph_drawing.h"

#include "core/wavelength.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPolygon>

#include <algorithm>
#include <cmath>
#include <utility>
#include <optional>
#include <vector>

namespace varno {

struct GraphLayer;

namespace graphpaint {

using graphdrawing::pix;
using graphdrawing::strokeCurve;
using graphdrawing::vline;

enum class Variant { Normal, Double, Relative, Transmittance, Absorbance };

inline int nmOf(int column, const GraphSwitches& sw)
{
    return pix(ColumnToNm(column, sw.useCalibrationCurve));
}

inline double level(double v) { return v * levelPerUnit; }

inline QString decimal(int v) { return QString::number(v); }

// A line from (from, y) towards (to, y), the end point left out.
inline void hline(QPainter& p, int y, int from, int to, const QColor& c)
{
    if (from == to)
        return;
    const int left = to < from ? to + 1 : from;
    const int right = to < from ? from : to - 1;
    p.fillRect(QRect(left, y, right - left + 1, 1), c);
}

inline void textOut(QPainter& p, const GraphCanvas& canvas, int x, int y, const QString& text)
{
    p.setFont(canvas.font);
    p.setPen(canvas.fontColor);
    p.drawText(x, y + QFontMetrics(canvas.font).ascent(), text);
    if (canvas.writtenTexts != nullptr)
        canvas.writtenTexts->push_back({text, QPoint(x, y), false});
}

// One text of the scales as the variant writes it.
struct ScaleText {
    GraphText text;
    bool startFont = false;  // the canvas's font on entry, else the grey 8-point one
    friend bool operator==(const ScaleText&, const ScaleText&) = default;
};

// The background, grid and scales of one variant drawn on their own: what
// every redraw of that variant paints first, unless something under the
// scales' texts differs.
struct LayerKey {
    QSize size;
    QImage::Format format = QImage::Format_Invalid;
    QRgb background = 0;
    bool grid = false;
    QRgb gridColour = 0;
    int gridLeft = 0;
    std::vector<int> gridRows;
    QFont startFont;
    QRgb startColour = 0;
    std::vector<ScaleText> texts;
    friend bool operator==(const LayerKey&, const LayerKey&) = default;
};

// The colour of every wavelength the fill has met so far. Neighbouring
// columns mostly share their wavelength, so the last one is kept at hand.
class FillColours {
public:
    QRgb at(int nm)
    {
        if (haveLast_ && nm == lastNm_)
            return lastColour_;
        const auto it = std::lower_bound(nms_.begin(), nms_.end(), nm);
        const auto i = static_cast<std::size_t>(it - nms_.begin());
        if (it == nms_.end() || *it != nm) {
            const Rgb c = WavelengthToRgb(nm);
            nms_.insert(it, nm);
            colours_.insert(colours_.begin() + static_cast<std::ptrdiff_t>(i), qRgb(c.r, c.g, c.b));
        }
        haveLast_ = true;
        lastNm_ = nm;
        lastColour_ = colours_[i];
        return lastColour_;
    }

private:
    std::vector<int> nms_;
    std::vector<QRgb> colours_;
    bool haveLast_ = false;
    int lastNm_ = 0;
    QRgb lastColour_ = 0;
};

// What the scales' texts are laid out from; equal inputs give equal texts.
struct ScaleInputs {
    QFont font;
    Variant variant = Variant::Normal;
    int left = 0;
    int baseY = 0;
    double zoom = 0.0;
    QSize size;            // the picture's: no text runs over its edges
    std::vector<int> nms;  // of the wavelength labels, left to right
    std::vector<double> valueGrid;  // of a ratio mode's labels
    friend bool operator==(const ScaleInputs&, const ScaleInputs&) = default;
};

// A slot index as the settings store it; anything else reads the filtered
// wave rather than memory outside the column.
inline int safeSlot(int slot) { return slot >= 0 && slot <= slotPeak ? slot : slotFiltered; }

class VariantPainter {
public:
    VariantPainter(QImage& image, GraphCanvas& canvas, const GraphSwitches& sw, Variant variant)
        : image_(image), canvas_(canvas), sw_(sw), variant_(variant),
          columns_(std::max(stripWidth, 0)), scale_(horizontalScale(sw)), desk_(sw.wavelengths.has_value()),
          haveData_(!desk_ && spectrum.size() > static_cast<std::size_t>(columns_)
                    && relativeBase.size() > static_cast<std::size_t>(columns_)
                    && referenceWave.size() > static_cast<std::size_t>(columns_)
                    && (!isRatio() || ratioWave.size() >= static_cast<std::size_t>(columns_)))
    {
        if (isRatio() || fittedLevels())
            setUpRatioGrid();
    }

    // The whole graph, in the order its parts overlap.
    GraphTexts draw();

private:
    // One column of the coloured fill: rows top to bottom of picture column x.
    struct Span {
        int x, top, bottom;
        QRgb colour;  // opaque
    };

    // --- the variant's geometry (spectrumgraph.cpp) ---
    bool isRatio() const { return variant_ == Variant::Transmittance || variant_ == Variant::Absorbance; }
    int plotted() const { return scale_.plotWidth; }
    // The column plot x (from the plot's left edge) shows.
    int columnAt(int x) const
    {
        const int c = static_cast<int>(std::floor(scale_.positionAt(x) + 1e-9));
        return std::clamp(c, 0, std::max(columns_ - 1, 0));
    }
    // Where the curves' points lie: one per plot x, each showing its
    // column, or where more columns than pixels share the plot, one per
    // column of the view at its x, so that no line is lost.
    const std::vector<std::pair<int, int>>& samples();
    // The ratio modes' y axis: the view's range or the mode's fixed one,
    // and its grid.
    GraphMode ratioMode() const
    {
        return variant_ == Variant::Transmittance ? GraphMode::Transmittance : GraphMode::Absorbance;
    }
    AxisRange ratioRange() const { return sw_.values.value_or(fixedRatioRange(ratioMode())); }
    // The normal variant on a range fitted to the intensities.
    bool fittedLevels() const { return variant_ == Variant::Normal && intensityFitted(sw_); }
    void setUpRatioGrid();
    int absoluteY(double v) const;
    // y of a slot of a column as this variant plots it; the ratio modes
    // plot their one curve whatever the slot (an undefined column at the
    // bottom, where the fill leaves it out).
    int slotY(int slot, int col) const;
    bool ratioDefined(int col) const;

    // --- the curves (spectrumgraph.cpp) ---
    template <class YOf>
    void curve(QPainter& p, const QColor& colour, int width, YOf yOf, int lift = 0)
    {
        const std::vector<std::pair<int, int>>& at = samples();
        if (at.empty())
            return;
        QPolygon poly(static_cast<int>(at.size()) + 1);
        QPoint* pt = poly.data();
        *pt++ = QPoint(graphLeft, yOf(at.front().second));
        for (const auto& [x, c] : at)
            *pt++ = QPoint(graphLeft + x, yOf(c) - lift);
        strokeCurve(p, image_, poly, colour, width);
    }
    // The transmittance or absorbance curve in the filtered wave's colour,
    // one stroke per run of defined columns: an undefined column is a gap.
    void ratioCurve(QPainter& p);
    void saturationMarks(QPainter& p);

    // --- fill, grid, scales and the kept layer (spectrumgraph_background.cpp) ---
    int gridSteps() const;
    int gridY(int k) const;
    QString intensityLabel(int k) const;
    int axisTextY() const;
    QFont scaleFont() const;
    // The scales' texts: the intensity labels in the canvas's font as it is now,
    // then "nm", "%" and the wavelength labels in the grey 8-point font. No
    // text is cut by the picture's edges or written over another: where the
    // zoom sets the grid lines closer than a line of text, only every
    // second, fifth or tenth line is labelled; a wavelength label that would
    // run over the right edge is left out; the "%" steps left of any label
    // it would touch.
    std::vector<ScaleText> scaleTexts() const;
    // Every how many grid lines an intensity label is written: the fewest
    // that keep labels of the given height apart.
    int labelledEvery(int textHeight) const;
    // The wavelengths the scale writes, one every 40 picture columns, as
    // far as the strip goes.
    std::vector<int> labelNms() const;
    const std::vector<ScaleText>& keptScaleTexts(GraphLayer& layer) const;
    LayerKey layerKey(const std::vector<ScaleText>& scales) const;
    void drawGrid(QPainter& p) const;
    void drawScales(QPainter& p, const std::vector<ScaleText>& scales) const;
    void buildLayer(GraphLayer& layer, LayerKey key, const std::vector<ScaleText>& scales) const;
    // The coloured fill's vertical lines, as vline draws them, within the
    // picture.
    std::vector<Span> fillSpans(GraphLayer& layer) const;
    void drawFill(QPainter& p, const std::vector<Span>& fill) const;
    bool fillTouchesInk(const GraphLayer& layer, const std::vector<Span>& fill) const;
    // The kept layer, the fill over it, and the grid's rows back over the
    // fill: the grid is drawn after the fill and the texts after the grid,
    // and no text lies where the fill went, so this is the picture drawing
    // all of it would give.
    void drawOverLayer(const GraphLayer& layer, const std::vector<Span>& fill) const;

    // --- cursor and read-outs (spectrumgraph_readouts.cpp) ---
    // The column a graph x reads; the spare column is the last one there is.
    int readColumn(int x) const;
    std::optional<QString> cursorAndReadouts(QPainter& p);
    // Files alone on a wavelength axis: the cursor line and the
    // wavelengths under the cursor and the mouse.
    std::optional<QString> wavelengthReadouts(QPainter& p);

    // --- what is drawn, and on what ---
    QImage& image_;
    GraphCanvas& canvas_;
    const GraphSwitches& sw_;
    Variant variant_;
    int columns_;
    HorizontalScale scale_;
    bool desk_;
    bool haveData_;
    std::vector<std::pair<int, int>> samples_;
    bool haveSamples_ = false;
    std::vector<double> ratioGrid_;
    int ratioDecimals_ = 0;
};

}  // namespace graphpaint

struct GraphLayer {
    graphpaint::LayerKey key;
    // The scales' texts of the last redraw and their inputs: laying them
    // out shapes text and formats numbers, too dear to repeat every frame
    // when nothing they depend on has changed.
    graphpaint::ScaleInputs scaleInputs;
    std::vector<graphpaint::ScaleText> scales;
    bool haveScales = false;
    QImage picture;
    // Per picture column, the rows the scales' texts may have touched
    // (inkTop > inkBottom: none).
    std::vector<int> inkTop, inkBottom;
    graphpaint::FillColours fillColours;
};

}  // namespace varno
