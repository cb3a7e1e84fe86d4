#include "gui/spectrumgraph.h"
#include "gui/spectrumgraph_drawing.h"

#include "core/wavelength.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPolygon>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace varno {

namespace {

using graphdrawing::pix;
using graphdrawing::strokeCurve;
using graphdrawing::vline;

enum class Variant { Normal, Double, Relative, Transmittance, Absorbance };

int nmOf(int column, const GraphSwitches& sw)
{
    return pix(ColumnToNm(column, sw.useCalibrationCurve));
}

double level(double v) { return v * levelPerUnit; }

QString decimal(int v) { return QString::number(v); }

// A line from (from, y) towards (to, y), the end point left out.
void hline(QPainter& p, int y, int from, int to, const QColor& c)
{
    if (from == to)
        return;
    const int left = to < from ? to + 1 : from;
    const int right = to < from ? from : to - 1;
    p.fillRect(QRect(left, y, right - left + 1, 1), c);
}

void textOut(QPainter& p, const GraphCanvas& canvas, int x, int y, const QString& text)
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
    friend bool operator==(const ScaleInputs&, const ScaleInputs&) = default;
};

}  // namespace

struct GraphLayer {
    LayerKey key;
    // The scales' texts of the last redraw and their inputs: laying them
    // out shapes text and formats numbers, too dear to repeat every frame
    // when nothing they depend on has changed.
    ScaleInputs scaleInputs;
    std::vector<ScaleText> scales;
    bool haveScales = false;
    QImage picture;
    // Per picture column, the rows the scales' texts may have touched
    // (inkTop > inkBottom: none).
    std::vector<int> inkTop, inkBottom;
    FillColours fillColours;
};

namespace {

// A slot index as the settings store it; anything else reads the filtered
// wave rather than memory outside the column.
int safeSlot(int slot) { return slot >= 0 && slot <= slotPeak ? slot : slotFiltered; }

class VariantPainter {
public:
    VariantPainter(QImage& image, GraphCanvas& canvas, const GraphSwitches& sw, Variant variant)
        : image_(image), canvas_(canvas), sw_(sw), variant_(variant),
          columns_(std::max(stripWidth, 0)),
          haveData_(spectrum.size() > static_cast<std::size_t>(columns_)
                    && relativeBase.size() > static_cast<std::size_t>(columns_)
                    && referenceWave.size() > static_cast<std::size_t>(columns_)
                    && (!isRatio() || ratioWave.size() >= static_cast<std::size_t>(columns_)))
    {
    }

    GraphTexts draw()
    {
        GraphTexts texts;
        const int w = image_.width();
        const int h = image_.height();

        // 1.–6. Background, coloured fill, grid and scales; from the kept
        // layer when it is the one this redraw would draw.
        if (!canvas_.layer)
            canvas_.layer = std::make_shared<GraphLayer>();
        GraphLayer& layer = *canvas_.layer;
        std::vector<ScaleText> fresh;
        const std::vector<ScaleText>& scales = canvas_.keepLayer ? keptScaleTexts(layer) : (fresh = scaleTexts());
        if (canvas_.keepLayer) {
            LayerKey key = layerKey(scales);
            if (!(layer.key == key))
                buildLayer(layer, std::move(key), scales);
        }
        const std::vector<Span> fill = fillSpans(layer);
        const bool overLayer = canvas_.keepLayer && !layer.picture.isNull() && !fillTouchesInk(layer, fill);
        if (overLayer)
            drawOverLayer(layer, fill);

        QPainter p(&image_);
        if (!overLayer) {
            p.fillRect(QRect(0, 0, w, h), graphBackground);
            drawFill(p, fill);
            drawGrid(p);
            drawScales(p, scales);
        }
        // The font the scales leave on the canvas, for the next redraw.
        canvas_.font.setPointSize(8);
        canvas_.fontColor = labelColour;
        if (canvas_.writtenTexts != nullptr)
            for (const ScaleText& t : scales)
                canvas_.writtenTexts->push_back(t.text);

        // 7. Cursor and read-outs.
        if (haveData_)
            texts.status = cursorAndReadouts(p);

        if (haveData_ && isRatio()) {
            ratioCurve(p);
            saturationMarks(p);
            return texts;
        }

        // 8. Mean curve, pen width 2.
        if (haveData_) {
            if (sw_.showMean)
                curve(p, meanColour, 2, [&](int c) { return slotY(slotMean, c); });
            // 9. The other curves, pen width 1.
            if (sw_.showReference)
                curve(p, referenceColour, 1, [&](int c) { return absoluteY(referenceWave[c]); });
            if (sw_.showBlue)
                curve(p, blueColour, 1, [&](int c) { return slotY(slotBlue, c); });
            if (sw_.showGreen)
                curve(p, greenColour, 1, [&](int c) { return slotY(slotGreen, c); });
            if (sw_.showRed)
                curve(p, redColour, 1, [&](int c) { return slotY(slotRed, c); });
            if (sw_.showMax)
                curve(p, maxColour, 1, [&](int c) { return slotY(slotMax, c); }, 1);
            if (sw_.showFiltered)
                curve(p, filteredColour, 1, [&](int c) { return slotY(slotFiltered, c); });

            // 10. Saturation marks on the absolute maximum.
            saturationMarks(p);
        }
        return texts;
    }

private:
    bool isRatio() const { return variant_ == Variant::Transmittance || variant_ == Variant::Absorbance; }

    void saturationMarks(QPainter& p) const
    {
        const QColor mark = sw_.whiteGraph ? QColor(0, 0, 0) : QColor(255, 255, 255);
        for (int x = 0; x < plotted(); ++x)
            if (spectrum[columnAt(x)][slotMax] > 254.0)
                p.fillRect(QRect(graphLeft + x, 10, 1, 2), mark);
    }

    bool ratioDefined(int col) const
    {
        const RatioColumn& c = ratioWave[static_cast<std::size_t>(col)];
        return variant_ == Variant::Transmittance ? c.transmittanceDefined : c.absorbanceDefined;
    }

    // The transmittance or absorbance curve in the filtered wave's colour,
    // one stroke per run of defined columns: an undefined column is a gap.
    void ratioCurve(QPainter& p)
    {
        const GraphMode mode = variant_ == Variant::Transmittance ? GraphMode::Transmittance : GraphMode::Absorbance;
        QPolygon run;
        const auto flush = [&] {
            if (run.size() == 1)
                run << run.front();
            if (!run.isEmpty())
                strokeCurve(p, image_, run, filteredColour, 1);
            run.clear();
        };
        for (int x = 0; x < plotted(); ++x) {
            const int col = columnAt(x);
            if (!ratioDefined(col)) {
                flush();
                continue;
            }
            const RatioColumn& c = ratioWave[static_cast<std::size_t>(col)];
            run << QPoint(graphLeft + x, ratioY(mode, variant_ == Variant::Transmittance ? c.transmittance : c.absorbance));
        }
        flush();
    }

    // One column of the coloured fill: rows top to bottom of picture column x.
    struct Span {
        int x, top, bottom;
        QRgb colour;  // opaque
    };

    QFont scaleFont() const
    {
        QFont f = canvas_.font;
        f.setPointSize(8);
        return f;
    }

    // The scales' texts: the intensity labels in the canvas's font as it is now,
    // then "nm", "%" and the wavelength labels in the grey 8-point font. No
    // text is cut by the picture's edges or written over another: where the
    // zoom sets the grid lines closer than a line of text, only every
    // second, fifth or tenth line is labelled; a wavelength label that would
    // run over the right edge is left out; the "%" steps left of any label
    // it would touch.
    std::vector<ScaleText> scaleTexts() const
    {
        std::vector<ScaleText> out;
        const QFontMetrics start(canvas_.font);
        const QFontMetrics grey(scaleFont());
        const int w = image_.width();
        const int h = image_.height();
        const int every = labelledEvery(start.height());
        std::vector<QRect> labelBoxes;
        for (int k = 0; k <= gridSteps(); ++k) {
            if (k % every != 0)
                continue;
            const QString t = intensityLabel(k);
            const int tw = start.horizontalAdvance(t);
            // Six above the grid line: an integer shift does not change the rounding.
            const int x = std::max(35 - tw, 0);
            const int y = std::clamp(gridY(k) - 6, 0, std::max(h - start.height(), 0));
            out.push_back({{t, QPoint(x, y), false}, true});
            labelBoxes.emplace_back(x, y, tw, start.height());
        }
        // The row of "nm" and the wavelengths below the lowest intensity
        // label, which at a high zoom in relative mode reaches past it.
        int axisY = axisTextY();
        if (!labelBoxes.empty())
            axisY = std::max(axisY, labelBoxes.front().bottom() + 1);
        axisY = std::min(axisY, std::max(h - grey.height(), 0));
        out.push_back({{QStringLiteral("nm"), QPoint(5, axisY), false}, false});
        if (variant_ == Variant::Normal || isRatio()) {
            const QString percent = variant_ == Variant::Transmittance ? QStringLiteral("%T")
                                    : variant_ == Variant::Absorbance  ? QStringLiteral("A")
                                                                       : QStringLiteral("%");
            const int pw = grey.horizontalAdvance(percent);
            QRect box(10, graphBaseY - 10, pw, grey.height());
            for (const QRect& label : labelBoxes)
                if (box.adjusted(-2, 0, 2, 0).intersects(label))
                    box.moveRight(std::min(box.right(), label.left() - 3));
            if (box.left() >= 0)
                out.push_back({{percent, box.topLeft(), false}, false});
        }
        const std::vector<int> nms = labelNms();
        for (std::size_t j = 0; j < nms.size(); ++j) {
            const QString t = decimal(nms[j]);
            const int x = static_cast<int>(j) * 40 + graphLeft - 11;
            if (x + grey.horizontalAdvance(t) > w)
                break;
            out.push_back({{t, QPoint(x, axisY), false}, false});
        }
        return out;
    }

    // Every how many grid lines an intensity label is written: the fewest
    // that keep labels of the given height apart.
    int labelledEvery(int textHeight) const
    {
        const double pitch = variant_ == Variant::Double          ? 50.0
                             : variant_ == Variant::Transmittance ? 10.0 * transmittancePixelsPerPercent * verticalZoom
                             : variant_ == Variant::Absorbance
                                 ? absorbanceGridStep * absorbancePixelsPerUnit * verticalZoom
                                 : 25.6 * verticalZoom;
        for (int every : {1, 2, 5, 10})
            if (every * pitch >= textHeight + 2)
                return every;
        return gridSteps();
    }

    // The wavelengths the scale writes, one every 40 picture columns, as
    // far as the strip goes.
    std::vector<int> labelNms() const
    {
        const double doubledWidth = variant_ == Variant::Double ? 2.0 * columns_ : columns_;
        const int labels = pix(doubledWidth / 40.0);
        std::vector<int> nms;
        nms.reserve(static_cast<std::size_t>(std::max(labels + 1, 0)));
        for (int j = 0; j <= labels; ++j) {
            // A column past the strip has no wavelength of its own (the
            // calibration curve holds zeros there): no label.
            const int column = variant_ == Variant::Double ? j * 20 : j * 40;
            if (column >= columns_)
                break;
            nms.push_back(nmOf(column, sw_));
        }
        return nms;
    }

    const std::vector<ScaleText>& keptScaleTexts(GraphLayer& layer) const
    {
        ScaleInputs in{canvas_.font, variant_, graphLeft, graphBaseY, verticalZoom, image_.size(), labelNms()};
        if (!layer.haveScales || !(layer.scaleInputs == in)) {
            layer.scales = scaleTexts();
            layer.scaleInputs = std::move(in);
            layer.haveScales = true;
        }
        return layer.scales;
    }

    LayerKey layerKey(const std::vector<ScaleText>& scales) const
    {
        LayerKey key;
        key.size = image_.size();
        key.format = image_.format();
        key.background = graphBackground.rgba();
        key.grid = sw_.gridLines;
        if (key.grid) {
            key.gridColour = (sw_.whiteGraph ? gridColourOnWhite : gridColourOther).rgba();
            key.gridLeft = graphLeft;
            for (int k = 0; k <= gridSteps(); ++k)
                key.gridRows.push_back(gridY(k));
        }
        key.startFont = canvas_.font;
        key.startColour = canvas_.fontColor.rgba();
        key.texts = scales;
        return key;
    }

    void drawGrid(QPainter& p) const
    {
        if (!sw_.gridLines)
            return;
        const QColor gc = sw_.whiteGraph ? gridColourOnWhite : gridColourOther;
        for (int k = 0; k <= gridSteps(); ++k)
            hline(p, gridY(k), graphLeft, image_.width(), gc);
    }

    void drawScales(QPainter& p, const std::vector<ScaleText>& scales) const
    {
        GraphCanvas start;
        start.font = canvas_.font;
        start.fontColor = canvas_.fontColor;
        GraphCanvas grey;
        grey.font = scaleFont();
        grey.fontColor = labelColour;
        for (const ScaleText& t : scales)
            textOut(p, t.startFont ? start : grey, t.text.at.x(), t.text.at.y(), t.text.text);
    }

    void buildLayer(GraphLayer& layer, LayerKey key, const std::vector<ScaleText>& scales) const
    {
        layer.key = std::move(key);
        layer.picture = QImage();
        layer.inkTop.assign(static_cast<std::size_t>(std::max(image_.width(), 0)), 0);
        layer.inkBottom.assign(layer.inkTop.size(), -1);
        // Only pictures whose bytes can be copied row by row are kept.
        if (image_.isNull() || image_.format() != QImage::Format_RGB32)
            return;
        QImage picture(image_.size(), image_.format());
        {
            QPainter p(&picture);
            p.fillRect(QRect(0, 0, picture.width(), picture.height()), graphBackground);
            drawGrid(p);
            drawScales(p, scales);
        }
        // Where each text may have left ink: its line's box, widened for
        // the smoothing of the glyphs' edges.
        const QFontMetrics startMetrics(canvas_.font);
        const QFontMetrics greyMetrics(scaleFont());
        for (const ScaleText& t : scales) {
            const QFontMetrics& fm = t.startFont ? startMetrics : greyMetrics;
            const QRect box = fm.boundingRect(t.text.text)
                                  .translated(t.text.at.x(), t.text.at.y() + fm.ascent())
                                  .adjusted(-3, -3, 3, 3);
            const int left = std::max(box.left(), 0);
            const int right = std::min(box.right(), picture.width() - 1);
            for (int x = left; x <= right; ++x) {
                const auto i = static_cast<std::size_t>(x);
                if (layer.inkTop[i] > layer.inkBottom[i]) {
                    layer.inkTop[i] = box.top();
                    layer.inkBottom[i] = box.bottom();
                } else {
                    layer.inkTop[i] = std::min(layer.inkTop[i], box.top());
                    layer.inkBottom[i] = std::max(layer.inkBottom[i], box.bottom());
                }
            }
        }
        layer.picture = std::move(picture);
    }

    // The coloured fill's vertical lines, as vline draws them, within the
    // picture.
    std::vector<Span> fillSpans(GraphLayer& layer) const
    {
        std::vector<Span> spans;
        if (!(colourizeSlot >= 1 && colourizeSlot <= slotPeak && haveData_))
            return spans;
        spans.reserve(static_cast<std::size_t>(plotted()));
        for (int x = 0; x < plotted(); ++x) {
            const int col = columnAt(x);
            const int to = slotY(colourizeSlot, col);
            if (to == graphBaseY)
                continue;
            const int top = to < graphBaseY ? to + 1 : graphBaseY;
            const int bottom = to < graphBaseY ? graphBaseY : to - 1;
            spans.push_back({graphLeft + x, top, bottom, layer.fillColours.at(nmOf(col, sw_))});
        }
        return spans;
    }

    void drawFill(QPainter& p, const std::vector<Span>& fill) const
    {
        for (const Span& s : fill)
            p.fillRect(QRect(s.x, s.top, 1, s.bottom - s.top + 1), QColor::fromRgb(s.colour));
    }

    bool fillTouchesInk(const GraphLayer& layer, const std::vector<Span>& fill) const
    {
        for (const Span& s : fill) {
            if (s.x < 0 || s.x >= static_cast<int>(layer.inkTop.size()))
                continue;
            const auto i = static_cast<std::size_t>(s.x);
            if (layer.inkTop[i] <= layer.inkBottom[i] && s.top <= layer.inkBottom[i] && s.bottom >= layer.inkTop[i])
                return true;
        }
        return false;
    }

    // The kept layer, the fill over it, and the grid's rows back over the
    // fill: the grid is drawn after the fill and the texts after the grid,
    // and no text lies where the fill went, so this is the picture drawing
    // all of it would give.
    void drawOverLayer(const GraphLayer& layer, const std::vector<Span>& fill) const
    {
        const QImage& kept = layer.picture;
        std::memcpy(image_.bits(), kept.constBits(), static_cast<std::size_t>(kept.sizeInBytes()));
        if (fill.empty())
            return;
        // An opaque colour filled into a 32-bit picture is that colour in
        // every pixel it covers: written directly, column by column.
        const int w = image_.width();
        const int h = image_.height();
        uchar* bits = image_.bits();
        const auto line = static_cast<std::ptrdiff_t>(image_.bytesPerLine());
        for (const Span& s : fill) {
            if (s.x < 0 || s.x >= w)
                continue;
            const int top = std::max(s.top, 0);
            const int bottom = std::min(s.bottom, h - 1);
            uchar* px = bits + top * line + static_cast<std::ptrdiff_t>(s.x) * 4;
            for (int y = top; y <= bottom; ++y, px += line)
                std::memcpy(px, &s.colour, 4);
        }
        const int left = std::max(graphLeft, 0);
        const int right = image_.width();
        if (layer.key.grid && left < right) {
            const std::size_t bytes = static_cast<std::size_t>(right - left) * 4;
            for (int y : layer.key.gridRows)
                if (y >= 0 && y < image_.height())
                    std::memcpy(image_.scanLine(y) + left * 4, kept.constScanLine(y) + left * 4, bytes);
        }
    }

    int plotted() const { return variant_ == Variant::Double ? 2 * columns_ : columns_; }
    int columnAt(int x) const { return variant_ == Variant::Double ? x / 2 : x; }

    int gridSteps() const
    {
        switch (variant_) {
        case Variant::Relative:
            return 20;
        case Variant::Transmittance:
            return 11;  // 0 .. 110 %
        case Variant::Absorbance:
            return absorbanceGridLines - 1;  // 0 .. 3
        default:
            return 10;
        }
    }

    int gridY(int k) const
    {
        switch (variant_) {
        case Variant::Double:
            return graphBaseY - k * 50;
        case Variant::Relative:
            return pix(graphBaseY + 256.0 * verticalZoom - k * 25.6 * verticalZoom);
        case Variant::Transmittance:
            return ratioY(GraphMode::Transmittance, k * 0.1);
        case Variant::Absorbance:
            return ratioY(GraphMode::Absorbance, k * absorbanceGridStep);
        case Variant::Normal:
            break;
        }
        return pix(graphBaseY - k * 25.6 * verticalZoom);
    }

    QString intensityLabel(int k) const
    {
        if (variant_ == Variant::Relative)
            return decimal(k * 10 - 100) + QStringLiteral("%");
        if (variant_ == Variant::Absorbance)
            return QString::number(k * absorbanceGridStep, 'f', 1);
        return decimal(k * 10);
    }

    int axisTextY() const
    {
        if (variant_ == Variant::Relative)
            return pix(graphBaseY + 15 + 255.0 * verticalZoom);
        return graphBaseY + 10;
    }

    int absoluteY(double v) const
    {
        if (variant_ == Variant::Double)
            return graphBaseY - pix(2.0 * v);
        return graphBaseY - pix(v * verticalZoom);
    }

    // y of a slot of a column as this variant plots it; the ratio modes
    // plot their one curve whatever the slot (an undefined column at the
    // bottom, where the fill leaves it out).
    int slotY(int slot, int col) const
    {
        if (isRatio()) {
            if (!ratioDefined(col))
                return graphBaseY;
            const RatioColumn& c = ratioWave[static_cast<std::size_t>(col)];
            return variant_ == Variant::Transmittance ? ratioY(GraphMode::Transmittance, c.transmittance)
                                                      : ratioY(GraphMode::Absorbance, c.absorbance);
        }
        const double v = spectrum[col][slot];
        if (variant_ == Variant::Relative)
            return graphBaseY - pix(v * verticalZoom - relativeBase[col][slot] * verticalZoom);
        return absoluteY(v);
    }

    template <class YOf>
    void curve(QPainter& p, const QColor& colour, int width, YOf yOf, int lift = 0)
    {
        QPolygon poly(plotted() + 1);
        QPoint* pt = poly.data();
        *pt++ = QPoint(graphLeft, yOf(0));
        for (int x = 0; x < plotted(); ++x)
            *pt++ = QPoint(graphLeft + x, yOf(columnAt(x)) - lift);
        strokeCurve(p, image_, poly, colour, width);
    }

    // The column a graph x reads; the spare column is the last one there is.
    int readColumn(int x) const
    {
        int c = x - graphLeft;
        if (variant_ == Variant::Double)
            c = pix(c * 0.5);
        return std::clamp(c, 0, columns_);
    }

    std::optional<QString> cursorAndReadouts(QPainter& p)
    {
        const int s = safeSlot(cursorSlot);
        const bool mouseOver = graphMouseX >= graphLeft;
        const int m = mouseOver ? readColumn(graphMouseX) : 0;
        const auto nm = [&](int col) { return ColumnToNm(col, sw_.useCalibrationCurve); };
        const auto lev = [&](int col) { return level(spectrum[col][s]); };
        const auto relLev = [&](int col) { return level(spectrum[col][s] - relativeBase[col][s]); };

        // %T or A where the ratio modes have them.
        const auto ratio = [&](int col) {
            if (!ratioDefined(col))
                return QStringLiteral("undefined");
            const RatioColumn& r = ratioWave[static_cast<std::size_t>(col)];
            return variant_ == Variant::Transmittance ? QString::asprintf("T: %.2f %%", 100.0 * r.transmittance)
                                                      : QString::asprintf("A: %.3f", r.absorbance);
        };

        if (cursorX < 0) {
            if (!mouseOver)
                return std::nullopt;
            if (isRatio())
                return QString::asprintf("Mouse at Column: %d   %.1f nm  ", m, nm(m)) + ratio(m);
            return QString::asprintf("Mouse at Column: %d   %.1f nm  %.2f %%", m, nm(m), lev(m));
        }

        const int c = readColumn(cursorX);
        const int w = image_.width();
        const int h = image_.height();
        vline(p, cursorX, h, 0, cursorColour);
        hline(p, slotY(s, c), 0, w, cursorColour);

        if (isRatio()) {
            cursorText = QString::asprintf(" Cursor at: %.1f nm   ", nm(c)) + ratio(c)
                         + QString::asprintf(",  Column: %d", c);
            if (!mouseOver)
                return cursorText;
            return QString::asprintf("Mouse at Column: %d   %.1f nm  ", m, nm(m)) + ratio(m)
                   + QString::asprintf(",  Cursor at: %.1f nm  ", nm(c)) + ratio(c)
                   + QString::asprintf(",  Column: %d", c);
        }

        switch (variant_) {
        case Variant::Normal:
            cursorText = QString::asprintf(" Cursor at: %.1f nm   Level: %.2f %%,  Column: %d",
                                           nm(c), lev(c), c);
            if (!mouseOver)
                return cursorText;
            return QString::asprintf("Mouse at Column: %d   %.1f nm  %.2f %%,  Cursor at: %.1f nm"
                                     "  Level: %.2f %%,  Column: %d",
                                     m, nm(m), lev(m), nm(c), lev(c), c);
        case Variant::Double:
            cursorText = QString::asprintf(" Cursor at: %.1f nm  Level: %.2f %%", nm(c), lev(c));
            if (!mouseOver)
                return cursorText;
            return QString::asprintf("Mouse at Column:%d  %.1f nm    Cursor at: %.1f nm  Level: %.2f %%",
                                     m, nm(m), nm(c), lev(c));
        case Variant::Transmittance:
        case Variant::Absorbance:
            break;
        case Variant::Relative:
            cursorText = QString::asprintf(" Cursor at: %.1f nm  Level: %.2f %%,  %.2f %%", nm(c),
                                           lev(c), relLev(c));
            if (!mouseOver)
                return cursorText;
            return QString::asprintf("Mouse at Column: %d   %.1f nm  %.2f %%,  Cursor at: %.1f nm"
                                     "  Level: %.2f %%, %.2f %%",
                                     m, nm(m), lev(m), nm(c), lev(c), relLev(c));
        }
        return std::nullopt;
    }

    QImage& image_;
    GraphCanvas& canvas_;
    const GraphSwitches& sw_;
    Variant variant_;
    int columns_;
    bool haveData_;
};

}  // namespace

int ratioY(GraphMode mode, double value)
{
    if (mode == GraphMode::Transmittance) {
        const double percent = std::clamp(100.0 * value, 0.0, 110.0);
        return graphBaseY - pix(percent * transmittancePixelsPerPercent * verticalZoom);
    }
    const double a = std::clamp(value, absorbanceBottom, absorbanceTop);
    return graphBaseY - pix((a - absorbanceBottom) * absorbancePixelsPerUnit * verticalZoom);
}

void clampCursor(const QImage& image)
{
    if (cursorX < 0)
        return;
    if (cursorX > image.width())
        cursorX = image.width();
    if (cursorX < graphLeft)
        cursorX = graphLeft;
}

GraphTexts drawGraphVariant(QImage& image, GraphCanvas& canvas, const GraphSwitches& sw)
{
    // The ratio modes need a blank; without one (dropped since the menu was
    // last looked at) the intensities are shown.
    const bool ratio = sw.mode != GraphMode::Intensity && blankSpectrum.stored();
    const Variant v = ratio && sw.mode == GraphMode::Transmittance ? Variant::Transmittance
                      : ratio                                      ? Variant::Absorbance
                      : sw.relative                                ? Variant::Relative
                      : sw.doubleSize                              ? Variant::Double
                                                                   : Variant::Normal;
    return VariantPainter(image, canvas, sw, v).draw();
}

void drawGraphHint(QImage& image, const QString& text)
{
    if (image.isNull())
        return;
    image.fill(QColor(0, 0, 0));
    QPainter p(&image);
    QFont font = p.font();
    font.setPointSize(10);
    p.setFont(font);
    p.setPen(QColor(200, 200, 200));
    p.drawText(image.rect().adjusted(4, 4, -4, -4), Qt::AlignCenter | Qt::TextWordWrap, text);
}

GraphTexts redrawGraph(QImage& image, GraphCanvas& canvas, const GraphSwitches& sw,
                       const std::function<void()>& afterVariant)
{
    clampCursor(image);
    const QString hint = QStringLiteral(" Total pixels : ") + QString::number(stripPixelCount);
    GraphTexts texts = drawGraphVariant(image, canvas, sw);
    texts.stripHint = hint;
    if (afterVariant)
        afterVariant();
    drawPeakMarks(image, canvas, sw);
    return texts;
}

}  // namespace varno
