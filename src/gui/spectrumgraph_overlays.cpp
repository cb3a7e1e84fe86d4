/*
 * Picks a column of each opened file to suit the live graph's mode, brings it to the graph's
 * wavelengths and paints it with a legend. The display switches lead to a column name, the name to
 * a cache entry in the overlay, and the entry's values to a curve or to the status text.
 * Intensities are scaled before they are resampled; ratio columns keep the file's numbers. Drawing
 * and status text go through the same cache, and the cursor's slot, the strip width and the
 * relative base are read from shared state at each call. The legend is placed after the curves,
 * because its position depends on the pixels they cover.
 */
#include "gui/spectrumgraph_overlays.h"
#include "gui/spectrumgraph_drawing.h"

#include "core/sharedstate.h"
#include "core/wavelength.h"

#include <QFileInfo>
#include <QFontMetrics>
#include <QPainter>
#include <QPolygon>

#include <algorithm>
#include <cmath>

namespace varno {

namespace {

using graphdrawing::pix;
using graphdrawing::strokeCurve;

// The live waves by the names the program's own files give their columns.
struct NamedSlot {
    const char16_t* name;
    int slot;
};
// Read in both directions: slot to column name when choosing what to draw, column name to slot
// when a base has to be subtracted. A wave missing here is not recognised as an intensity by its
// name.
constexpr NamedSlot namedSlots[] = {
    {u"blue", slotBlue}, {u"green", slotGreen},   {u"red", slotRed},
    {u"mean", slotMean}, {u"max", slotMax},       {u"filtered", slotFiltered},
};

QString nameOfSlot(int slot)
{
    for (const NamedSlot& n : namedSlots)
        if (n.slot == slot)
            return QString::fromUtf16(n.name);
    return {};
}

// The slot of the live wave the graph puts first, as drawnColumnName
// describes.
int leadingSlot(const GraphSwitches& sw)
{
    const auto shown = [&](int slot) {
        switch (slot) {
        case slotFiltered: return sw.showFiltered;
        case slotMean: return sw.showMean;
        case slotMax: return sw.showMax;
        case slotRed: return sw.showRed;
        case slotGreen: return sw.showGreen;
        case slotBlue: return sw.showBlue;
        default: return false;
        }
    };
    // cursorSlot may hold something other than a wave, such as slotPeak or a negative value; the
    // filtered wave then stands in.
    const int cursor = cursorSlot >= 0 && cursorSlot < slotPeak ? int(cursorSlot) : slotFiltered;
    if (shown(cursor))
        return cursor;
    // The order of this list is the order of preference. With the cursor on blue but only mean and
    // red shown, mean is taken.
    for (int slot : {slotFiltered, slotMean, slotMax, slotRed, slotGreen, slotBlue})
        if (shown(slot))
            return slot;
    return cursor;
}

std::vector<double> columnWavelengths(bool useCalibrationCurve)
{
    // A negative strip width would become a huge unsigned size, hence the floor of zero.
    std::vector<double> nm(static_cast<std::size_t>(std::max<int>(stripWidth, 0)));
    for (std::size_t c = 0; c < nm.size(); ++c)
        nm[c] = ColumnToNm(static_cast<int>(c), useCalibrationCurve);
    return nm;
}

// The column of another program's intensities the file or the user chose,
// or the first live wave of the program's own file.
const SpectrumFileColumn* firstIntensityColumn(const SpectrumFile& file)
{
    // The chosen index counts for other programs' files alone and is checked against the columns
    // before use; an index out of range falls through to the search by name.
    if (file.kind == SpectrumFile::Kind::Other && file.drawnColumn >= 0
        && file.drawnColumn < static_cast<int>(file.columns.size()))
        return &file.columns[static_cast<std::size_t>(file.drawnColumn)];
    // Dark and blank pass isIntensityColumn because they share the waves' scale, but they are
    // references and must not be picked as the spectrum.
    for (const SpectrumFileColumn& c : file.columns)
        if (isIntensityColumn(c.name) && c.name != QStringLiteral("dark") && c.name != QStringLiteral("blank"))
            return &c;
    return nullptr;
}

// A cache holds the columns of the last few display choices: switching back
// and forth between two waves resamples nothing.
constexpr std::size_t cachedColumns = 4;

}  // namespace

bool isIntensityColumn(const QString& name)
{
    // The CSV export's dark and blank spectra are levels like the waves.
    if (name.startsWith(QStringLiteral("intensity")) || name == QStringLiteral("dark")
        || name == QStringLiteral("blank"))
        return true;
    for (const NamedSlot& n : namedSlots)
        if (name == QString::fromUtf16(n.name))
            return true;
    return false;
}

bool SpectrumOverlays::add(const QString& path, SpectrumFile file)
{
    // Capacity equals the palette's size and overlays hold distinct colours, so below this check
    // the loop finds a free one. A removed overlay's colour becomes available again.
    if (isFull())
        return false;
    Entry entry;
    entry.path = path;
    entry.file = std::move(file);
    for (const QColor& colour : overlayPalette)
        if (std::none_of(overlays_.begin(), overlays_.end(), [&](const Entry& e) { return e.colour == colour; })) {
            entry.colour = colour;
            break;
        }
    overlays_.push_back(std::move(entry));
    return true;
}

int SpectrumOverlays::indexOf(const QString& path) const
{
    // The paths are compared as text after being made absolute; links are not resolved, so a link
    // and its target count as two files.
    const QString wanted = QFileInfo(path).absoluteFilePath();
    for (int i = 0; i < size(); ++i)
        if (QFileInfo(overlays_[static_cast<std::size_t>(i)].path).absoluteFilePath() == wanted)
            return i;
    return -1;
}

void SpectrumOverlays::bringForward(int i, SpectrumFile file)
{
    if (i < 0 || i >= size())
        return;
    // Taken out before the erase, which moves the later overlays down by one index. Colour and
    // path survive; the drawn column comes with the new file.
    Entry entry = std::move(overlays_[static_cast<std::size_t>(i)]);
    overlays_.erase(overlays_.begin() + i);
    entry.file = std::move(file);
    // Cache entries are matched by column name and wavelengths, not by the file's contents, so
    // values of the old file would otherwise still be returned.
    entry.cache.clear();
    entry.visible = true;
    overlays_.push_back(std::move(entry));
}

std::optional<AxisRange> SpectrumOverlays::wavelengthRange() const
{
    std::vector<AxisRange> visible, all;
    for (const Entry& e : overlays_) {
        if (e.file.wavelengths.size() < 2)
            continue;
        // Takes the first and last wavelengths as the ends, which relies on the file's wavelengths
        // being in order.
        const AxisRange r{e.file.wavelengths.front(), e.file.wavelengths.back()};
        all.push_back(r);
        if (e.visible)
            visible.push_back(r);
    }
    // A visible file with fewer than two wavelengths was skipped above, so it does not prevent the
    // fallback to the hidden ones.
    const std::optional<AxisRange> v = rangeSpanning(visible);
    return v ? v : rangeSpanning(all);
}

void SpectrumOverlays::remove(int i)
{
    if (i >= 0 && i < size())
        overlays_.erase(overlays_.begin() + i);
}

void SpectrumOverlays::setVisible(int i, bool visible)
{
    // A hidden overlay keeps its colour, its cache and its place in the capacity count.
    if (i >= 0 && i < size())
        overlays_[static_cast<std::size_t>(i)].visible = visible;
}

void SpectrumOverlays::setDrawnColumn(int i, int column)
{
    if (i < 0 || i >= size())
        return;
    // The cache can stay: it is looked up by column name, so another column finds or makes its own
    // entry.
    SpectrumFile& file = overlays_[static_cast<std::size_t>(i)].file;
    if (column >= 0 && column < static_cast<int>(file.columns.size()))
        file.drawnColumn = column;
}

QString ratioColumnName(GraphMode mode)
{
    switch (mode) {
    case GraphMode::Transmittance: return QStringLiteral("transmittance");
    case GraphMode::Absorbance: return QStringLiteral("absorbance");
    case GraphMode::Intensity: break;
    }
    return QString();
}

QString SpectrumOverlays::drawnColumnName(const SpectrumFile& file, const GraphSwitches& sw)
{
    // The ratio modes draw only what a file holds of them (the program's
    // comma-separated export): an intensity on a percentage or absorbance
    // axis would be a curve that means nothing.
    if (sw.mode != GraphMode::Intensity) {
        // There is no fallback here, unlike for intensities: the empty name tells the callers that
        // this file has nothing to draw in the mode.
        const QString wanted = ratioColumnName(sw.mode);
        return file.column(wanted) != nullptr ? wanted : QString();
    }
    // An own file can lack the leading wave, in which case the search below supplies another
    // intensity.
    if (file.kind != SpectrumFile::Kind::Other) {
        const QString wanted = nameOfSlot(leadingSlot(sw));
        if (file.column(wanted) != nullptr)
            return wanted;
    }
    const SpectrumFileColumn* first = firstIntensityColumn(file);
    return first != nullptr ? first->name : QString();
}

int SpectrumOverlays::slotOfColumn(const QString& name)
{
    for (const NamedSlot& n : namedSlots)
        if (name == QString::fromUtf16(n.name))
            return n.slot;
    // The same fallback as in leadingSlot, so a foreign column is set against the base of the
    // cursor's wave.
    return cursorSlot >= 0 && cursorSlot < slotPeak ? int(cursorSlot) : slotFiltered;
}

const std::vector<SpectrumValue>& SpectrumOverlays::resampledColumn(int i, const QString& name,
                                                                     bool useCalibrationCurve) const
{
    return resampledOnto(i, name, columnWavelengths(useCalibrationCurve));
}

const std::vector<SpectrumValue>& SpectrumOverlays::drawnValuesAt(int i, const GraphSwitches& sw,
                                                                  const std::vector<double>& nm) const
{
    return resampledOnto(i, drawnColumnName(at(i).file, sw), nm);
}

// Returns a reference into the overlay's cache. A later call for the same overlay can refill, move
// or drop that entry, as can a change to the list, so use the values before then. The wavelengths
// come by value because they are moved into the entry at the end.
const std::vector<SpectrumValue>& SpectrumOverlays::resampledOnto(int i, const QString& name,
                                                                   std::vector<double> nm) const
{
    const Entry& e = overlays_.at(static_cast<std::size_t>(i));
    auto found = std::find_if(e.cache.begin(), e.cache.end(), [&](const Cached& c) { return c.name == name; });
    // Compares the wavelengths exactly, so a changed calibration or zoom is noticed without being
    // told. The name alone selects the entry: the same column at other wavelengths is recomputed
    // in place.
    if (found != e.cache.end() && found->columnNm == nm)
        return found->values;
    if (found == e.cache.end()) {
        // Drops the entry that was added first, not the one used least recently. With four names
        // held, a fifth pushes out the first.
        if (e.cache.size() >= cachedColumns)
            e.cache.erase(e.cache.begin());
        e.cache.push_back({name, {}, {}});
        // The insertion may have moved the vector's storage, so the iterator is taken afresh.
        found = e.cache.end() - 1;
    }
    const SpectrumFileColumn* column = e.file.column(name);
    if (column == nullptr) {
        // As many empty values as wavelengths, so callers can index the result as usual.
        found->values.assign(nm.size(), std::nullopt);
    } else if (isIntensityColumn(name)) {
        // One scale for all the file's intensities, so that switching the
        // live graph between its waves keeps their proportions.
        std::vector<const std::vector<SpectrumValue>*> intensities;
        // A column with its own scale is gathered alone; any other is gathered with all
        // intensities that lack one. Of blue, red and an own-scaled column, blue is scaled with
        // red.
        for (const SpectrumFileColumn& c : e.file.columns)
            if (isIntensityColumn(c.name) && c.ownScale == column->ownScale && (!c.ownScale || &c == column))
                intensities.push_back(&c.values);
        const IntensityScale scale = intensityScaleOfColumns(intensities);
        // A copy, because the scale is applied in place and the file's values must stay as read
        // for the next computation.
        std::vector<SpectrumValue> scaled = column->values;
        for (SpectrumValue& v : scaled)
            if (v)
                v = scale.apply(*v);
        found->values = resampleOntoColumns(e.file.wavelengths, scaled, nm);
    } else {
        found->values = resampleOntoColumns(e.file.wavelengths, column->values, nm);
    }
    // Stored last: nm is still needed for the resampling, and an exception there leaves the entry
    // without a key that its values do not match.
    found->columnNm = std::move(nm);
    return found->values;
}

const std::vector<SpectrumValue>& SpectrumOverlays::drawnValues(int i, const GraphSwitches& sw) const
{
    return resampledColumn(i, drawnColumnName(at(i).file, sw), sw.useCalibrationCurve);
}

std::vector<double> plotWavelengths(const GraphSwitches& sw)
{
    std::vector<double> nm;
    if (!sw.wavelengths)
        return nm;
    const HorizontalScale scale = horizontalScale(sw);
    // One value per pixel, so index x here is the plot's pixel x in drawOverlays.
    nm.resize(static_cast<std::size_t>(std::max(scale.plotWidth, 0)));
    for (std::size_t x = 0; x < nm.size(); ++x)
        nm[x] = scale.positionAt(static_cast<double>(x));
    return nm;
}

namespace {

// How much of a box the drawing already covers: pixels that are neither
// the background nor the grid.
int inkIn(const QImage& image, const QRect& box, QRgb background, QRgb grid)
{
    // Pixels outside the image cannot be read, so a box that sticks out is counted for its inside
    // part.
    const QRect area = box.intersected(image.rect());
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            // Alpha is forced to opaque on both sides so that the comparison rests on the colour
            // alone.
            const QRgb px = image.pixel(x, y) | 0xff000000u;
            n += px != (background | 0xff000000u) && px != (grid | 0xff000000u);
        }
    return n;
}

}  // namespace

void drawOverlays(QImage& image, const GraphCanvas& canvas, const GraphSwitches& sw,
                  const SpectrumOverlays& overlays)
{
    if (image.isNull() || overlays.isEmpty())
        return;
    // The live variant's geometry: the plot's scale, or the relative base
    // subtracted, as the live waves are drawn.
    const bool ratio = sw.mode != GraphMode::Intensity;
    const HorizontalScale scale = horizontalScale(sw);
    const bool desk = sw.wavelengths.has_value();
    const bool relative = sw.relative && !desk;
    // The doubled scale applies to plain levels. Relative mode excludes it, and so does a ratio
    // mode with a stored blank.
    const bool doubled = !relative && sw.doubleSize && !(ratio && blankSpectrum.stored());
    const std::vector<double> deskNm = plotWavelengths(sw);
    const int columns = std::max<int>(stripWidth, 0);
    QPainter p(&image);

    for (int i = 0; i < overlays.size(); ++i) {
        const SpectrumOverlay& overlay = overlays.at(i);
        if (!overlay.visible)
            continue;
        // Indexed by plot pixel when files are shown alone, by strip column otherwise; valueAt
        // below must be given the matching index.
        const std::vector<SpectrumValue>& values =
            desk ? overlays.drawnValuesAt(i, sw, deskNm) : overlays.drawnValues(i, sw);
        const int slot = SpectrumOverlays::slotOfColumn(SpectrumOverlays::drawnColumnName(overlay.file, sw));
        // Height in the picture for value v. Column c matters in relative mode alone, and is -1
        // where files are shown alone. A transmittance of 50 per cent goes to the axis as 0.5.
        const auto yOf = [&](int c, double v) {
            // The export gives the transmittance in per cent, the axis in
            // parts of the blank's light.
            if (sw.mode == GraphMode::Transmittance)
                return ratioY(sw, v / 100.0);
            if (sw.mode == GraphMode::Absorbance)
                return ratioY(sw, v);
            // With graphBaseY at 560, level 255 lands at 560 - 510 = 50.
            if (doubled)
                return graphBaseY - pix(2.0 * v);
            // At zoom 1 a level of 100 over a base of 60 stands 40 pixels above the base line.
            // Columns without a stored base fall through to the plain level.
            if (relative && c >= 0 && static_cast<std::size_t>(c) < relativeBase.size())
                return graphBaseY - pix(v * verticalZoom - relativeBase[static_cast<std::size_t>(c)][slot] * verticalZoom);
            return levelY(sw, v);
        };
        // An index outside the values gives an empty value and so ends the run, instead of reading
        // past the end.
        const auto valueAt = [&](int index) {
            return index >= 0 && static_cast<std::size_t>(index) < values.size()
                       ? values[static_cast<std::size_t>(index)]
                       : SpectrumValue();
        };
        // One polyline per run of defined values: a gap stays a gap.
        QPolygon run;
        const auto flush = [&] {
            // A polyline needs two points, so a value alone between two gaps is set as a single
            // pixel.
            if (run.size() == 1)
                p.fillRect(QRect(run.front(), QSize(1, 1)), overlay.colour);
            else if (run.size() > 1)
                strokeCurve(p, image, run, overlay.colour, 1);
            run.clear();
        };
        const auto point = [&](int x, int c, const SpectrumValue& v) {
            if (!v)
                flush();
            else
                run << QPoint(graphLeft + x, yOf(c, *v));
        };
        // The check on columns keeps the clamps below valid, since their upper limit would be -1
        // for an empty strip.
        if (!desk && scale.compressed() && columns > 0) {
            // More columns than pixels: every column at its place.
            const int first = std::clamp(static_cast<int>(std::floor(scale.range.low)), 0, columns - 1);
            // The range's high end is exclusive: low 10.4 and high 20.2 give columns 10 to 20, low
            // 10 and high 20 give 10 to 19.
            const int last = std::clamp(static_cast<int>(std::ceil(scale.range.high)) - 1, first, columns - 1);
            // Several columns can share an x; their points join into a vertical stroke, so a
            // narrow peak is not skipped.
            for (int c = first; c <= last; ++c)
                point(std::clamp(pix(scale.xOf(c)), 0, scale.plotWidth - 1), c, valueAt(c));
        } else {
            // One point per pixel. A column wider than a pixel repeats its value and shows as a
            // step.
            for (int x = 0; x < scale.plotWidth; ++x) {
                const int c = desk ? -1 : columnAtX(scale, graphLeft + x);
                point(x, c, valueAt(desk ? x : c));
            }
        }
        // A run that reaches the right edge has met no gap to draw it.
        flush();
    }

    // The legend: a sample of each line and its file's name, in a box of
    // the graph's background so that curves beneath do not cross the text.
    // A narrow graph (a small screen) gets a smaller one.
    const bool narrow = image.width() < 720;
    QFont font = canvas.font;
    font.setPointSize(narrow ? 7 : 8);
    const QFontMetrics fm(font);
    const int sample = narrow ? 10 : 14;
    const int gap = narrow ? 3 : 4;
    // A third of the picture, or a quarter when narrow, but at least 40: 900 pixels allow 300, 600
    // allow 150.
    const int maxName = std::max(image.width() / (narrow ? 4 : 3), 40);
    std::vector<std::pair<QString, QColor>> entries;
    int textWidth = 0;
    for (int i = 0; i < overlays.size(); ++i) {
        const SpectrumOverlay& overlay = overlays.at(i);
        if (!overlay.visible)
            continue;
        const bool drawn = !SpectrumOverlays::drawnColumnName(overlay.file, sw).isEmpty();
        // The file name is shortened before the remark is added, so the remark stays whole.
        const QString name = fm.elidedText(overlay.file.fileName, Qt::ElideMiddle, maxName)
                             + (drawn ? QString() : notInThisModeText);
        textWidth = std::max(textWidth, fm.horizontalAdvance(name));
        entries.emplace_back(name, overlay.colour);
    }
    if (entries.empty())
        return;
    const int lineHeight = fm.height();
    const int boxWidth = gap + sample + gap + textWidth + gap;
    const int boxHeight = gap + lineHeight * static_cast<int>(entries.size()) + gap;
    // Below the saturation marks, in the top corner of the plot where the
    // curves stay lowest: the fewest drawn pixels under the box.
    const int plotLeft = graphLeft + 6;
    // If the box is wider than the plot, all three candidates fall on the left edge.
    const int plotRight = std::max(image.width() - 6 - boxWidth, plotLeft);
    const QRgb grid = (sw.whiteGraph ? gridColourOnWhite : gridColourOther).rgb();
    QRect box(plotLeft, 14, boxWidth, boxHeight);
    // Counted before the legend is painted, or its own pixels would be taken for curves. The
    // overlays just drawn count along with the live graph.
    int least = inkIn(image, box, graphBackground.rgb(), grid);
    for (int left : {(plotLeft + plotRight) / 2, plotRight}) {
        const QRect candidate(left, 14, boxWidth, boxHeight);
        const int ink = inkIn(image, candidate, graphBackground.rgb(), grid);
        // Strictly fewer, so a tie keeps the position further left.
        if (ink < least) {
            least = ink;
            box = candidate;
        }
    }
    p.fillRect(box, graphBackground);
    p.setPen(sw.whiteGraph ? gridColourOnWhite : gridColourOther);
    // A one-pixel outline is drawn one pixel beyond the rectangle's width and height, so the box
    // is reduced to keep the frame on the filled area.
    p.drawRect(box.adjusted(0, 0, -1, -1));
    p.setFont(font);
    int y = box.top() + gap;
    for (const auto& [name, colour] : entries) {
        const int middle = y + lineHeight / 2;
        p.fillRect(QRect(box.left() + gap, middle, sample, 2), colour);
        const QPoint at(box.left() + gap + sample + gap, y);
        p.setPen(colour);
        // Text is placed by its baseline, hence the ascent; writtenTexts gets the top left corner
        // instead.
        p.drawText(at.x(), at.y() + fm.ascent(), name);
        if (canvas.writtenTexts != nullptr)
            canvas.writtenTexts->push_back({name, at, false});
        y += lineHeight;
    }
}

QString overlayValuesAt(const SpectrumOverlays& overlays, const GraphSwitches& sw, double nm)
{
    QString out;
    // A list of one wavelength lets the lookup share the curves' resampling and scaling, so the
    // text agrees with what is drawn. It also takes over the cache entry of that column.
    const std::vector<double> at{nm};
    for (int i = 0; i < overlays.size(); ++i) {
        if (!overlays.at(i).visible)
            continue;
        const QString name = SpectrumOverlays::drawnColumnName(overlays.at(i).file, sw);
        // A file without a column for this mode is left out of the text; the dash is for one whose
        // column has no value at this wavelength.
        if (name.isEmpty())
            continue;
        const std::vector<SpectrumValue>& v = overlays.drawnValuesAt(i, sw, at);
        QString value = QStringLiteral("-");
        if (!v.empty() && v.front()) {
            value = sw.mode == GraphMode::Absorbance    ? QString::asprintf("A %.3f", *v.front())
                    : sw.mode == GraphMode::Transmittance ? QString::asprintf("T %.2f %%", *v.front())
                                                          : QString::asprintf("%.2f %%", *v.front() * levelPerUnit);
        }
        // The separator goes before each entry, so a result that is not empty begins with three
        // spaces.
        out += QStringLiteral("   ") + overlays.at(i).file.fileName + QStringLiteral(": ") + value;
    }
    return out;
}

}  // namespace varno
