// The graph's background: the coloured fill under the curve, the grid, the
// scales' texts, and the layer of background, grid and scales kept between
// redraws so that a frame only copies it.
#include "gui/spectrumgraph_painter.h"

#include <QFontMetrics>
#include <QPainter>

#include <algorithm>
#include <cstring>

namespace varno::graphpaint {

// Works on a copy, so the canvas keeps its start font until draw() sets the same 8 points on it;
// from the second redraw on the two fonts agree.
QFont VariantPainter::scaleFont() const
{
    QFont f = canvas_.font;
    f.setPointSize(8);
    return f;
}

std::vector<ScaleText> VariantPainter::scaleTexts() const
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
        // The labels are set flush right at x = 35: a text 20 wide starts at 15, and one wider
        // than 35 starts at 0 and runs past.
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
    // Step 0 passes the test above whatever every is, so the first box is the label of the lowest
    // grid line. bottom() is its last row, hence the + 1.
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
        // The unit gives way to the labels, ending 3 pixels left of one it would come within 2
        // pixels of. Ten wide at x = 10 beside a label starting at 15, it moves to x = 3. If that
        // takes it past the left edge, it is left out below.
        for (const QRect& label : labelBoxes)
            if (box.adjusted(-2, 0, 2, 0).intersects(label))
                box.moveRight(std::min(box.right(), label.left() - 3));
        if (box.left() >= 0)
            out.push_back({{percent, box.topLeft(), false}, false});
    }
    const std::vector<int> nms = labelNms();
    // The index doubles as the position: nms[j] belongs to plot x = 40 · j. This holds because
    // labelNms may stop early but skips no entry in between.
    for (std::size_t j = 0; j < nms.size(); ++j) {
        const QString t = decimal(nms[j]);
        const int x = static_cast<int>(j) * 40 + graphLeft - 11;
        if (x + grey.horizontalAdvance(t) > w)
            break;
        out.push_back({{t, QPoint(x, axisY), false}, false});
    }
    return out;
}

// Finds how many grid lines apart the labels must stand for a line of text plus 2 pixels to fit
// between them. In the normal variant at zoom 0.25 the lines are 6.4 pixels apart; text 14 high
// needs 16, which 1 and 2 steps (12.8) do not give, so each fifth line is labelled.
int VariantPainter::labelledEvery(int textHeight) const
{
    const double ratioPitch = ratioGrid_.size() >= 2 && ratioRange().isValid()
                                  ? (ratioGrid_[1] - ratioGrid_[0]) * (256.0 / ratioRange().span()) * verticalZoom
                                  : 256.0;
    const double levelPitch = fittedLevels() && ratioGrid_.size() >= 2
                                  ? (ratioGrid_[1] - ratioGrid_[0]) / levelPerUnit * (256.0 / sw_.values->span()) * verticalZoom
                                  : 25.6 * verticalZoom;
    const double pitch = variant_ == Variant::Double ? 50.0 : isRatio() ? ratioPitch : levelPitch;
    for (int every : {1, 2, 5, 10})
        if (every * pitch >= textHeight + 2)
            return every;
    // Nothing fits, so only the first and last lines get a label. At least 1, because the caller
    // takes a remainder by it.
    return std::max(gridSteps(), 1);
}

std::vector<int> VariantPainter::labelNms() const
{
    const int labels = pix(plotted() / 40.0);
    std::vector<int> nms;
    nms.reserve(static_cast<std::size_t>(std::max(labels + 1, 0)));
    for (int j = 0; j <= labels; ++j) {
        const double position = scale_.positionAt(j * 40);
        if (desk_) {
            // Here positions are wavelengths and the end of the range is itself one, so it may be
            // labelled. In the column case below, the end is the right edge of the last column and
            // has no column of its own, hence >= there.
            if (position > scale_.range.high)
                break;
            nms.push_back(pix(position));
            continue;
        }
        // A column past the strip has no wavelength of its own (the
        // calibration curve holds zeros there): no label.
        const int column = static_cast<int>(std::floor(position + 1e-9));
        if (column >= columns_ || position >= scale_.range.high)
            break;
        nms.push_back(nmOf(column, sw_));
    }
    return nms;
}

const std::vector<ScaleText>& VariantPainter::keptScaleTexts(GraphLayer& layer) const
{
    ScaleInputs in{canvas_.font, variant_, graphLeft, graphBaseY, verticalZoom, image_.size(), labelNms(), ratioGrid_};
    if (!layer.haveScales || !(layer.scaleInputs == in)) {
        layer.scales = scaleTexts();
        layer.scaleInputs = std::move(in);
        layer.haveScales = true;
    }
    // The reference points into the layer and its contents last until a call with other inputs
    // lays the texts out again.
    return layer.scales;
}

// Describes the layer largely by its outcome, the rows and texts as worked out, so a setting that
// moves none of them does not cause a rebuild.
LayerKey VariantPainter::layerKey(const std::vector<ScaleText>& scales) const
{
    LayerKey key;
    key.size = image_.size();
    key.format = image_.format();
    key.background = graphBackground.rgba();
    key.grid = sw_.gridLines;
    // With the grid off, its colour, left edge and rows keep their defaults, so a change in them
    // leaves the key equal.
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

void VariantPainter::drawGrid(QPainter& p) const
{
    if (!sw_.gridLines)
        return;
    const QColor gc = sw_.whiteGraph ? gridColourOnWhite : gridColourOther;
    for (int k = 0; k <= gridSteps(); ++k)
        hline(p, gridY(k), graphLeft, image_.width(), gc);
}

void VariantPainter::drawScales(QPainter& p, const std::vector<ScaleText>& scales) const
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

void VariantPainter::buildLayer(GraphLayer& layer, LayerKey key, const std::vector<ScaleText>& scales) const
{
    // Stored even when no picture follows, so an image format that cannot be kept is not tried
    // again on each redraw; draw() looks at the null picture and paints directly.
    layer.key = std::move(key);
    layer.picture = QImage();
    // A top of 0 above a bottom of -1 marks a column without ink; the loop below and
    // fillTouchesInk both rely on top > bottom meaning empty.
    layer.inkTop.assign(static_cast<std::size_t>(std::max(image_.width(), 0)), 0);
    layer.inkBottom.assign(layer.inkTop.size(), -1);
    // Only pictures whose bytes can be copied row by row are kept.
    if (image_.isNull() || image_.format() != QImage::Format_RGB32)
        return;
    QImage picture(image_.size(), image_.format());
    {
        // The inner block ends the painter before the picture is moved into the layer.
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
        // boundingRect is measured from the baseline, while a text's place is the top of its line,
        // so the ascent is added to bring the two together.
        const QRect box = fm.boundingRect(t.text.text)
                              .translated(t.text.at.x(), t.text.at.y() + fm.ascent())
                              .adjusted(-3, -3, 3, 3);
        const int left = std::max(box.left(), 0);
        const int right = std::min(box.right(), picture.width() - 1);
        for (int x = left; x <= right; ++x) {
            const auto i = static_cast<std::size_t>(x);
            // Each column keeps a single stretch. Texts at 20 to 30 and 200 to 214 make it 20 to
            // 214, so a fill lying only in the gap counts as touching; that costs speed, not
            // correctness.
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

std::vector<VariantPainter::Span> VariantPainter::fillSpans(GraphLayer& layer) const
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
        // The curve's own row is left out and the base line is included. With the base at 270, a
        // curve at 200 fills 201 to 270, and one at 290, below the base, fills 270 to 289.
        const int top = to < graphBaseY ? to + 1 : graphBaseY;
        const int bottom = to < graphBaseY ? graphBaseY : to - 1;
        spans.push_back({graphLeft + x, top, bottom, layer.fillColours.at(nmOf(col, sw_))});
    }
    return spans;
}

void VariantPainter::drawFill(QPainter& p, const std::vector<Span>& fill) const
{
    // Both ends of a span belong to it, hence the + 1 in the height.
    for (const Span& s : fill)
        p.fillRect(QRect(s.x, s.top, 1, s.bottom - s.top + 1), QColor::fromRgb(s.colour));
}

bool VariantPainter::fillTouchesInk(const GraphLayer& layer, const std::vector<Span>& fill) const
{
    for (const Span& s : fill) {
        if (s.x < 0 || s.x >= static_cast<int>(layer.inkTop.size()))
            continue;
        const auto i = static_cast<std::size_t>(s.x);
        // Two stretches with inclusive ends overlap when each starts no later than the other ends;
        // the first test passes over columns without ink.
        if (layer.inkTop[i] <= layer.inkBottom[i] && s.top <= layer.inkBottom[i] && s.bottom >= layer.inkTop[i])
            return true;
    }
    return false;
}

void VariantPainter::drawOverLayer(const GraphLayer& layer, const std::vector<Span>& fill) const
{
    const QImage& kept = layer.picture;
    // One copy of the whole block needs both pictures to have the same size and row length. draw()
    // gets here only after comparing the key, which holds size and format.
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
        // Writing to memory has no painter to clip it, so spans reaching above or below the
        // picture are cut here, as columns outside it are skipped above.
        const int top = std::max(s.top, 0);
        const int bottom = std::min(s.bottom, h - 1);
        uchar* px = bits + top * line + static_cast<std::ptrdiff_t>(s.x) * 4;
        for (int y = top; y <= bottom; ++y, px += line)
            std::memcpy(px, &s.colour, 4);
    }
    const int left = std::max(graphLeft, 0);
    const int right = image_.width();
    // The fill has run over the grid lines, so their rows are copied back from the kept picture.
    // From graphLeft on, such a row holds only grid line and text, so no fill that should show is
    // lost.
    if (layer.key.grid && left < right) {
        const std::size_t bytes = static_cast<std::size_t>(right - left) * 4;
        for (int y : layer.key.gridRows)
            if (y >= 0 && y < image_.height())
                std::memcpy(image_.scanLine(y) + left * 4, kept.constScanLine(y) + left * 4, bytes);
    }
}

int VariantPainter::gridSteps() const
{
    // The number of the last grid line, not the count: callers run k from 0 up to and including
    // it. An empty ratioGrid_ gives -1 and their loops do nothing.
    switch (variant_) {
    case Variant::Relative:
        return 20;
    case Variant::Transmittance:
    case Variant::Absorbance:
        return static_cast<int>(ratioGrid_.size()) - 1;
    default:
        return fittedLevels() ? static_cast<int>(ratioGrid_.size()) - 1 : 10;
    }
}

int VariantPainter::gridY(int k) const
{
    switch (variant_) {
    case Variant::Double:
        // Leaves out verticalZoom, as absoluteY does for this variant.
        return graphBaseY - k * 50;
    case Variant::Relative:
        // Counts up from the bottom: k = 0 lies 256 pixels times the zoom below the base line, k =
        // 10 on it and k = 20 as far above.
        return pix(graphBaseY + 256.0 * verticalZoom - k * 25.6 * verticalZoom);
    case Variant::Transmittance:
        return ratioY(sw_, ratioGrid_[static_cast<std::size_t>(k)] / 100.0);
    case Variant::Absorbance:
        return ratioY(sw_, ratioGrid_[static_cast<std::size_t>(k)]);
    case Variant::Normal:
        // The fitted grid is kept in per cent, so it is turned back into levels for levelY.
        if (fittedLevels())
            return levelY(sw_, ratioGrid_[static_cast<std::size_t>(k)] / levelPerUnit);
        break;
    }
    return pix(graphBaseY - k * 25.6 * verticalZoom);
}

QString VariantPainter::intensityLabel(int k) const
{
    // Matches gridY's count from the bottom: k = 0 reads -100%, k = 10 reads 0% and k = 20 reads
    // 100%.
    if (variant_ == Variant::Relative)
        return decimal(k * 10 - 100) + QStringLiteral("%");
    if (isRatio() || fittedLevels())
        return QString::number(ratioGrid_[static_cast<std::size_t>(k)], 'f', ratioDecimals_);
    return decimal(k * 10);
}

int VariantPainter::axisTextY() const
{
    // The relative plot reaches below the base line too, so the row moves under it: with the base
    // at 270 and zoom 1 the lowest grid line is at 526 and the texts start at 540.
    if (variant_ == Variant::Relative)
        return pix(graphBaseY + 15 + 255.0 * verticalZoom);
    return graphBaseY + 10;
}

}  // namespace varno::graphpaint
