/*
 * Draws the spectrum graph into an image. redrawGraph is the whole pass: it pulls the cursor in,
 * lets drawGraphVariant choose one variant and run a VariantPainter for it, calls the caller's
 * hook and adds the peak marks last. The painter and the free functions read the same shared
 * state, such as graphBaseY, verticalZoom and the stored blank, so a pass relies on these holding
 * still until it ends. Curves take their columns from samples() and their heights from the y
 * functions below.
 */
#include "gui/spectrumgraph.h"
#include "gui/spectrumgraph_painter.h"

#include <QPainter>
#include <QPolygon>

#include <algorithm>
#include <cmath>

namespace varno {

namespace graphpaint {

GraphTexts VariantPainter::draw()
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
    // fresh only gives newly laid out texts a home, so that scales can be a reference either way.
    // In the kept case it points into layer, so buildLayer must leave layer.scales alone.
    const std::vector<ScaleText>& scales = canvas_.keepLayer ? keptScaleTexts(layer) : (fresh = scaleTexts());
    if (canvas_.keepLayer) {
        // Reads the canvas's font and colour before they are set to 8 points and grey further
        // down. From the default black start colour the second redraw therefore builds the layer
        // once more, and later ones reuse it while the view stays the same.
        LayerKey key = layerKey(scales);
        if (!(layer.key == key))
            buildLayer(layer, std::move(key), scales);
    }
    const std::vector<Span> fill = fillSpans(layer);
    // The fill belongs under grid and texts. Grid rows can be copied back over it, but the
    // smoothed edges of letters are already mixed with the background, so a fill that reaches a
    // text is painted the long way.
    const bool overLayer = canvas_.keepLayer && !layer.picture.isNull() && !fillTouchesInk(layer, fill);
    if (overLayer)
        drawOverLayer(layer, fill);

    // Opened only after drawOverLayer, which writes the image's bytes directly; bits() may detach
    // the image, and that must not happen under an active painter.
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
    else if (desk_)
        texts.status = wavelengthReadouts(p);

    // A ratio picture has a single curve, so the pass ends here and the switches for the mean and
    // the colour curves have no effect on it.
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

// Pairs of plot x and strip column, worked out once per painter and shared by the curves and the
// marks. Uncompressed there is one pair per plot pixel, so neighbouring pixels may repeat a
// column. Compressed there is one pair per column, so several may share an x, but a narrow peak is
// not skipped.
const std::vector<std::pair<int, int>>& VariantPainter::samples()
{
    if (haveSamples_)
        return samples_;
    haveSamples_ = true;
    samples_.clear();
    if (columns_ < 1)
        return samples_;
    if (!scale_.compressed()) {
        samples_.reserve(static_cast<std::size_t>(std::max(plotted(), 0)));
        for (int x = 0; x < plotted(); ++x)
            samples_.emplace_back(x, columnAt(x));
        return samples_;
    }
    const int first = std::clamp(static_cast<int>(std::floor(scale_.range.low)), 0, columns_ - 1);
    // range.high is the right edge of the last column, so both 100 and 99.5 end at column 99. The
    // lower bound first keeps at least one column.
    const int last = std::clamp(static_cast<int>(std::ceil(scale_.range.high)) - 1, first, columns_ - 1);
    samples_.reserve(static_cast<std::size_t>(last - first + 1));
    for (int c = first; c <= last; ++c)
        samples_.emplace_back(std::clamp(pix(scale_.xOf(c)), 0, std::max(plotted() - 1, 0)), c);
    return samples_;
}

// Fills ratioGrid_ and ratioDecimals_, which gridSteps, gridY, labelledEvery and intensityLabel
// read, so it has to run before the scales are laid out.
void VariantPainter::setUpRatioGrid()
{
    if (fittedLevels()) {
        // The intensities' labels stay in per cent of 255.
        const AxisRange percent{sw_.values->low * levelPerUnit, sw_.values->high * levelPerUnit};
        const double step = gridStep(percent, 10);
        ratioGrid_ = gridValues(percent, step);
        ratioDecimals_ = decimalsOfStep(step);
        return;
    }
    const AxisRange range = ratioRange();
    const bool fixed = !sw_.values.has_value();
    const double step = fixed ? (ratioMode() == GraphMode::Transmittance ? 10.0 : absorbanceGridStep)
                              : gridStep(range, 10);
    ratioGrid_ = gridValues(range, step);
    ratioDecimals_ = decimalsOfStep(step);
    if (ratioMode() == GraphMode::Absorbance)
        ratioDecimals_ = std::max(ratioDecimals_, 1);
}

void VariantPainter::saturationMarks(QPainter& p)
{
    const QColor mark = sw_.whiteGraph ? QColor(0, 0, 0) : QColor(255, 255, 255);
    // Tests the spectrum itself and draws at the fixed rows 10 and 11, so saturated columns are
    // marked in the ratio modes too, where the curve would not show them.
    for (const auto& [x, c] : samples())
        if (spectrum[c][slotMax] > 254.0)
            p.fillRect(QRect(graphLeft + x, 10, 1, 2), mark);
}

bool VariantPainter::ratioDefined(int col) const
{
    const RatioColumn& c = ratioWave[static_cast<std::size_t>(col)];
    return variant_ == Variant::Transmittance ? c.transmittanceDefined : c.absorbanceDefined;
}

// Strokes the curve in runs that end wherever the ratio is undefined, so a gap stays open instead
// of being bridged by a line.
void VariantPainter::ratioCurve(QPainter& p)
{
    QPolygon run;
    const auto flush = [&] {
        // Doubled, a lone point still gives a segment, of zero length, for strokeCurve to work on.
        if (run.size() == 1)
            run << run.front();
        if (!run.isEmpty())
            strokeCurve(p, image_, run, filteredColour, 1);
        run.clear();
    };
    for (const auto& [x, col] : samples()) {
        if (!ratioDefined(col)) {
            flush();
            continue;
        }
        const RatioColumn& c = ratioWave[static_cast<std::size_t>(col)];
        run << QPoint(graphLeft + x, ratioY(sw_, variant_ == Variant::Transmittance ? c.transmittance : c.absorbance));
    }
    flush();
}

// The reference curve calls this directly, so in the relative variant it is not measured against
// relativeBase as the slots are.
int VariantPainter::absoluteY(double v) const
{
    if (variant_ == Variant::Double)
        return graphBaseY - pix(2.0 * v);
    if (variant_ == Variant::Normal)
        return levelY(sw_, v);
    return graphBaseY - pix(v * verticalZoom);
}

int VariantPainter::slotY(int slot, int col) const
{
    if (isRatio()) {
        // Returning the base line makes fillSpans leave the column empty.
        if (!ratioDefined(col))
            return graphBaseY;
        const RatioColumn& c = ratioWave[static_cast<std::size_t>(col)];
        return ratioY(sw_, variant_ == Variant::Transmittance ? c.transmittance : c.absorbance);
    }
    const double v = spectrum[col][slot];
    // The base line stands for no difference: at zoom 1 a value of 90 against a base of 100 lies
    // 10 pixels below it.
    if (variant_ == Variant::Relative)
        return graphBaseY - pix(v * verticalZoom - relativeBase[col][slot] * verticalZoom);
    return absoluteY(v);
}

}  // namespace graphpaint

using graphpaint::pix;
using graphpaint::Variant;
using graphpaint::VariantPainter;

AxisRange fixedRatioRange(GraphMode mode)
{
    return mode == GraphMode::Absorbance ? AxisRange{absorbanceBottom, absorbanceTop} : AxisRange{0.0, 110.0};
}

namespace {

// y of a value in the axis's own unit (per cent, or absorbance) on range.
int ratioAxisY(const AxisRange& range, double value)
{
    if (!range.isValid())
        return graphBaseY;
    const double v = std::clamp(value, range.low, range.high);
    // The range takes 256 pixels at zoom 1: on 0 to 110 per cent, a value of 55 lies 128 above the
    // base line.
    return graphBaseY - pix((v - range.low) * (256.0 / range.span()) * verticalZoom);
}

}  // namespace

int ratioY(GraphMode mode, double value)
{
    return ratioAxisY(fixedRatioRange(mode), mode == GraphMode::Transmittance ? 100.0 * value : value);
}

int ratioY(const GraphSwitches& sw, double value)
{
    const GraphMode mode = sw.mode == GraphMode::Intensity ? GraphMode::Transmittance : sw.mode;
    return ratioAxisY(sw.values.value_or(fixedRatioRange(mode)),
                      mode == GraphMode::Transmittance ? 100.0 * value : value);
}

HorizontalScale horizontalScale(const GraphSwitches& sw)
{
    const int columns = std::max<int>(stripWidth, 0);
    // The same test stands in intensityFitted and drawGraphVariant. The three must agree, or the
    // scales would follow another variant than the one drawn.
    const bool ratio = sw.mode != GraphMode::Intensity && blankSpectrum.stored();
    const bool doubled = sw.doubleSize && !sw.relative && !ratio;
    HorizontalScale s;
    s.plotWidth = sw.plotWidth > 0 ? sw.plotWidth : (doubled ? 2 : 1) * columns;
    s.range = sw.wavelengths ? *sw.wavelengths : sw.columns.value_or(AxisRange{0.0, static_cast<double>(columns)});
    return s;
}

bool intensityFitted(const GraphSwitches& sw)
{
    const bool ratio = sw.mode != GraphMode::Intensity && blankSpectrum.stored();
    return !ratio && !sw.relative && !sw.doubleSize && sw.values && sw.values->isValid();
}

int levelY(const GraphSwitches& sw, double v)
{
    if (!intensityFitted(sw))
        return graphBaseY - pix(v * verticalZoom);
    // Unlike ratioAxisY this does not hold v to the range. On 100 to 150 at zoom 1, level 125 lies
    // 128 above the base line and level 90 falls below it.
    return graphBaseY - pix((v - sw.values->low) * (256.0 / sw.values->span()) * verticalZoom);
}

int columnAtX(const HorizontalScale& scale, int x)
{
    const int p = x - graphLeft;
    if (p < 0 || p >= scale.plotWidth || stripWidth < 1)
        return -1;
    // The small addend keeps a position that rounding left just short of a column's edge, such as
    // 6.9999999999, from being read as column 6.
    const int c = static_cast<int>(std::floor(scale.positionAt(p) + 1e-9));
    return std::clamp(c, 0, static_cast<int>(stripWidth) - 1);
}

void clampCursor(const QImage& image)
{
    if (cursorX < 0)
        return;
    if (cursorX > image.width())
        cursorX = image.width();
    // Comes last, so graphLeft wins where the image is narrower than that.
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
    // The image now holds the variant but no peak marks, so a hook that reads it gets the picture
    // without them.
    if (afterVariant)
        afterVariant();
    drawPeakMarks(image, canvas, sw);
    return texts;
}

}  // namespace varno
