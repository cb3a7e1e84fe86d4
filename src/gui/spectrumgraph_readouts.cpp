// The graph's cursor lines and the read-outs of the cursor and the mouse.
#include "gui/spectrumgraph_painter.h"

#include <QPainter>

#include <algorithm>

namespace varno::graphpaint {

// Takes graphLeft off first, because scale_ counts from the plot's left edge. The upper clamp is
// columns_, not columns_ - 1: with 640 columns a mouse far to the right reads column 640, which
// exists because haveData_ asks for more than columns_ entries in the spectrum.
int VariantPainter::readColumn(int x) const
{
    return std::clamp(pix(scale_.positionAt(x - graphLeft)), 0, columns_);
}

// On this axis positionAt yields nanometres directly, so the value is printed without going
// through readColumn or the calibration curve. Nothing is returned only when there is neither a
// cursor (cursorX below 0) nor a mouse at or right of graphLeft.
std::optional<QString> VariantPainter::wavelengthReadouts(QPainter& p)
{
    const bool mouseOver = graphMouseX >= graphLeft;
    const double mouseNm = scale_.positionAt(graphMouseX - graphLeft);
    if (cursorX < 0) {
        if (!mouseOver)
            return std::nullopt;
        return QString::asprintf("Mouse at: %.1f nm", mouseNm);
    }
    vline(p, cursorX, image_.height(), 0, cursorColour);
    const double cursorNm = scale_.positionAt(cursorX - graphLeft);
    // Holds the cursor's part alone, even when the returned line also has the mouse's. Without a
    // cursor this is not reached and cursorText keeps its previous value.
    cursorText = QString::asprintf(" Cursor at: %.1f nm", cursorNm);
    if (!mouseOver)
        return cursorText;
    return QString::asprintf("Mouse at: %.1f nm,  Cursor at: %.1f nm", mouseNm, cursorNm);
}

std::optional<QString> VariantPainter::cursorAndReadouts(QPainter& p)
{
    // cursorSlot indexes the columns directly in lev and relLev, so it has to be brought into
    // range before either runs.
    const int s = safeSlot(cursorSlot);
    const bool mouseOver = graphMouseX >= graphLeft;
    // The 0 only fills in for a missing mouse; each use of m below comes after a test of
    // mouseOver.
    const int m = mouseOver ? readColumn(graphMouseX) : 0;
    const auto nm = [&](int col) { return ColumnToNm(col, sw_.useCalibrationCurve); };
    const auto lev = [&](int col) { return level(spectrum[col][s]); };
    const auto relLev = [&](int col) { return level(spectrum[col][s] - relativeBase[col][s]); };

    // %T or A where the ratio modes have them.
    const auto ratio = [&](int col) {
        // Must come before the indexing: readColumn can return columns_, while haveData_ asks
        // ratioWave for no more than columns_ entries. A transmittance of 0.5 reads "T: 50.00 %".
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
    // hline leaves out its end point, so passing w paints up to the last pixel, w - 1.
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
    // Both ratio variants have already returned above; listing them keeps the switch complete over
    // Variant.
    case Variant::Transmittance:
    case Variant::Absorbance:
        break;
    case Variant::Relative:
        // The second percentage is the level above relativeBase in the same slot, so a column
        // equal to its base reads 0.00 %.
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

}  // namespace varno::graphpaint
