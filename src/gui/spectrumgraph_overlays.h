// Spectra read back from files and laid over the live graph: which of a
// file's columns is drawn, its values at the strip's columns on the live
// wave's scale (kept until the wavelength scale changes), each overlay's
// colour, and their drawing with the legend. Nothing here needs a widget.
#pragma once

#include "core/spectrumfile.h"
#include "gui/spectrumgraph.h"

#include <QColor>
#include <QImage>
#include <QString>

#include <array>
#include <optional>
#include <vector>

namespace varno {

// Colours apart from each other and from every live curve, the cursor and
// the peak marks, and readable on the white and the black background.
inline const std::array<QColor, 8> overlayPalette{
    QColor(255, 128, 0),   // orange
    QColor(0, 160, 255),   // sky blue
    QColor(230, 0, 200),   // magenta
    QColor(150, 80, 0),    // brown
    QColor(0, 200, 120),   // spring green
    QColor(255, 100, 140), // pink
    QColor(90, 60, 210),   // indigo
    QColor(200, 170, 0),   // gold
};

// One opened file on the graph.
struct SpectrumOverlay {
    QString path;  // as opened, with its folder
    SpectrumFile file;
    QColor colour;
    bool visible = true;
};

class SpectrumOverlays {
public:
    static constexpr int capacity = static_cast<int>(overlayPalette.size());

    int size() const { return static_cast<int>(overlays_.size()); }
    bool isEmpty() const { return overlays_.empty(); }
    bool isFull() const { return size() >= capacity; }
    const SpectrumOverlay& at(int i) const { return overlays_.at(static_cast<std::size_t>(i)); }

    // Adds the file in the first palette colour no overlay has; false when
    // capacity overlays are there already.
    bool add(const QString& path, SpectrumFile file);
    // The overlay opened from path (compared as absolute file paths), or -1.
    int indexOf(const QString& path) const;
    // Overlay i with the file as read again, shown, in its colour, moved
    // to the end of the list: drawn over the others, last in the legend.
    void bringForward(int i, SpectrumFile file);
    // The wavelengths the visible overlays' files span (all of them when
    // none is visible); none without a file of two wavelengths.
    std::optional<AxisRange> wavelengthRange() const;
    void remove(int i);
    void clear() { overlays_.clear(); }
    void setVisible(int i, bool visible);
    // Of another program's file, the column drawn (an index into its
    // columns; see SpectrumFile::drawnColumn).
    void setDrawnColumn(int i, int column);

    // The name of the column drawn when the live graph shows sw: for the
    // program's own files the column of the wave the live graph puts first
    // (the cursor's wave when it is shown, else the first shown of
    // filtered, mean, max, red, green, blue; the cursor's when none is);
    // for other files the column chosen (SpectrumFile::drawnColumn), for own
    // files without that column the first column of intensities.
    static QString drawnColumnName(const SpectrumFile& file, const GraphSwitches& sw);
    // The live wave (slot) a column of intensities stands for; the cursor's
    // wave for other programs' columns. Relative mode subtracts that slot's
    // base from the overlay as it does from the live wave.
    static int slotOfColumn(const QString& name);

    // The named column at the strip's columns (0 … stripWidth − 1) by their
    // wavelengths as the graph's scale gives them now, empty where the file
    // does not reach or leaves the value out. Intensity columns come on the
    // live wave's 0 … 255 (the file's intensity columns share one scale,
    // but for a further column in nm, which has its own);
    // any other column (transmittance, absorbance, ...) as the file holds
    // it. Empty throughout when the file has no such column. Recomputed only
    // when the columns' wavelengths have changed since the last call for
    // that column.
    const std::vector<SpectrumValue>& resampledColumn(int i, const QString& name, bool useCalibrationCurve) const;
    // The values drawn for overlay i with the live graph showing sw.
    const std::vector<SpectrumValue>& drawnValues(int i, const GraphSwitches& sw) const;
    // The same at the given wavelengths (the plot's pixels where the graph
    // shows files alone), kept like resampledColumn's.
    const std::vector<SpectrumValue>& drawnValuesAt(int i, const GraphSwitches& sw,
                                                    const std::vector<double>& nm) const;

private:
    const std::vector<SpectrumValue>& resampledOnto(int i, const QString& name, std::vector<double> nm) const;

    struct Cached {
        QString name;
        std::vector<double> columnNm;
        std::vector<SpectrumValue> values;
    };
    struct Entry : SpectrumOverlay {
        mutable std::vector<Cached> cache;
    };
    std::vector<Entry> overlays_;
};

// Whether a column holds intensities (brought to the live wave's range)
// rather than a ratio or its logarithm.
bool isIntensityColumn(const QString& name);

// The column of the program's comma-separated export that a ratio mode
// draws: "transmittance" (in per cent) or "absorbance"; empty for the
// intensity mode.
QString ratioColumnName(GraphMode mode);

// What the legend adds to the name of a file that holds nothing the graph's
// mode can draw.
inline const QString notInThisModeText = QStringLiteral(" (not in this mode)");

// Each visible overlay's drawn values as a curve in its colour over the
// graph the live redraw has drawn (left out where a value is empty), and a
// legend naming each visible overlay's file in its colour. In the ratio
// modes a file's transmittance or absorbance is drawn on that mode's axis,
// and a file without it is only named. The legend stands in whichever top
// corner of the plot (left, middle, right) the curves leave freest, the
// left one when they tie; on a narrow graph it is written smaller. The
// legend's names are appended to canvas.writtenTexts when that is set.
void drawOverlays(QImage& image, const GraphCanvas& canvas, const GraphSwitches& sw,
                  const SpectrumOverlays& overlays);

// The wavelength at each pixel of the plot where the graph shows files
// alone (sw.wavelengths set); empty otherwise.
std::vector<double> plotWavelengths(const GraphSwitches& sw);

// What the visible overlays hold at a wavelength, for the status bar:
// "name: value" for each, levels in per cent, transmittance in per cent,
// absorbance as it is; "name: -" where a file has nothing there.
QString overlayValuesAt(const SpectrumOverlays& overlays, const GraphSwitches& sw, double nm);

}  // namespace varno
