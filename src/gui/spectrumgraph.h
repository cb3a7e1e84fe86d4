// The spectrum graph: drawn from scratch into an image on every redraw from
// the shared state and the menu check marks, and the sizes of the window's
// graph layout. Nothing here needs a widget, so the drawing can be checked on
// a plain QImage.
#pragma once

#include "core/graphview.h"
#include "core/sharedstate.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPoint>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace varno {

// What the graph shows: the intensities, or the transmittance or the
// absorbance against the stored blank ("Show Intensity" ...).
enum class GraphMode { Intensity, Transmittance, Absorbance };

// The main window's check marks that the drawing reads.
struct GraphSwitches {
    GraphMode mode = GraphMode::Intensity;
    bool relative = false;             // relativemn
    bool doubleSize = false;           // DoubleMN
    bool peakDetect = false;           // peakdetectmn
    bool gridLines = true;             // graphlinesmn
    bool whiteGraph = true;            // whitegrafmn
    bool showMean = false;             // showmeanmn
    bool showReference = false;        // showreferencemn
    bool showBlue = false;             // showbluemn
    bool showGreen = false;            // showgreenmn
    bool showRed = false;              // showredmn
    bool showMax = false;              // showmaxmn
    bool showFiltered = true;          // showfilteredmn
    bool useCalibrationCurve = false;  // usecalcumn

    // The view the user chose, none of it set by default.
    // Pixels across the plot, right of graphLeft; 0: one per strip column
    // (two in double size).
    int plotWidth = 0;
    // The strip columns the plot spans (the left edge of the first, the
    // right edge of the last); unset: every column.
    std::optional<AxisRange> columns;
    // Set when the graph shows files alone (no camera has given a
    // spectrum): the wavelengths the plot spans; the live waves, fill,
    // saturation and peak marks are left out.
    std::optional<AxisRange> wavelengths;
    // The y axis of the transmittance (in per cent) or absorbance mode, or
    // of the intensities (levels 0..255) in the normal variant; unset: the
    // mode's fixed range.
    std::optional<AxisRange> values;
};

// One text written on the graph. at is the top-left corner of the text's
// line; upward text is turned a quarter turn anticlockwise about that corner,
// so it runs up from there with the top of its letters facing left.
struct GraphText {
    QString text;
    QPoint at;
    bool upwards = false;
    friend bool operator==(const GraphText&, const GraphText&) = default;
};

struct GraphLayer;

// What the canvas keeps from one redraw to the next. The intensity labels
// are written before the font is set, so the first redraw writes them in the
// start font and every later one in the grey 8-point font set after them.
struct GraphCanvas {
    QFont font;
    QColor fontColor = QColor(0, 0, 0);
    // When set, every text the redraw writes is appended here in the order
    // written, so the scales can be read back without recognising glyphs.
    std::vector<GraphText>* writtenTexts = nullptr;
    // The part of the picture that stays from frame to frame (background,
    // grid, scales), kept from the last redraw that drew it; rebuilt
    // whenever any of it would come out different. Without keepLayer every
    // redraw paints all of it afresh.
    bool keepLayer = true;
    std::shared_ptr<GraphLayer> layer;
};

struct GraphTexts {
    std::optional<QString> status;  // new status-bar text; none keeps the old one
    QString stripHint;              // hint of the strip preview's group box
};

// Graph colours (red, green, blue).
inline const QColor gridColourOnWhite{192, 192, 192};
inline const QColor gridColourOther{96, 96, 96};
inline const QColor labelColour{128, 128, 128};
inline const QColor cursorColour{0, 128, 128};
inline const QColor meanColour{160, 160, 160};
inline const QColor referenceColour{128, 0, 0};
inline const QColor blueColour{0, 0, 255};
inline const QColor greenColour{0, 128, 0};
inline const QColor redColour{255, 0, 0};
inline const QColor maxColour{128, 128, 0};
inline const QColor filteredColour{128, 0, 128};
inline const QColor peakMarkColour{208, 208, 208};
inline const QColor peakWaveColour{128, 0, 0};

constexpr double levelPerUnit = 0.392157;  // 0..255 to per cent

// The ratio modes' scales over the height the intensities' 0..256 take:
// transmittance 0 .. 110 % (grid every 10 %), absorbance −0.1 .. 3 (grid
// every 0.5 from 0).
constexpr double transmittancePixelsPerPercent = 256.0 / 110.0;
constexpr double absorbanceBottom = -0.1;
constexpr double absorbanceTop = 3.0;
constexpr double absorbancePixelsPerUnit = 256.0 / (absorbanceTop - absorbanceBottom);
constexpr double absorbanceGridStep = 0.5;
constexpr int absorbanceGridLines = 7;
// The fixed y range of a ratio mode: 0 .. 110 % or −0.1 .. 3.
AxisRange fixedRatioRange(GraphMode mode);
// y in the graph of a transmittance (1 = 100 %) or an absorbance, held to
// its axis's range: the fixed one, or the view's in sw.
int ratioY(GraphMode mode, double value);
int ratioY(const GraphSwitches& sw, double value);

// The plot's horizontal scale for a picture: the view's columns or
// wavelengths across sw.plotWidth pixels (one or two per column unset).
HorizontalScale horizontalScale(const GraphSwitches& sw);
// Whether the intensities are drawn on a range fitted to them (the normal
// variant with sw.values set).
bool intensityFitted(const GraphSwitches& sw);
// y of a level as the normal variant draws it: v × verticalZoom above the
// base line, or on the fitted range.
int levelY(const GraphSwitches& sw, double v);
// The strip column a picture x (from the picture's left edge) shows;
// -1 left of the plot or where no column is.
int columnAtX(const HorizontalScale& scale, int x);

// The whole redraw: pulls the cursor into the picture, builds the strip
// preview's hint, draws the relative, double-size or normal variant, calls
// afterVariant (the history push), then draws the peak marks. Updates
// cursorText when a cursor is set.
GraphTexts redrawGraph(QImage& image, GraphCanvas& canvas, const GraphSwitches& sw,
                       const std::function<void()>& afterVariant = {});

// A graph with nothing to show yet: the picture black, with text centred
// on it (wrapped at blanks where the picture is narrow).
void drawGraphHint(QImage& image, const QString& text);

// The parts of redrawGraph, for callers that need them one by one.
void clampCursor(const QImage& image);
GraphTexts drawGraphVariant(QImage& image, GraphCanvas& canvas, const GraphSwitches& sw);
void drawPeakMarks(QImage& image, GraphCanvas& canvas, const GraphSwitches& sw);

// Peak measure p(l)² − (mean of the four neighbours)² of slot 6 at column l
// (2 ≤ l ≤ columns − 3), and whether l is a peak: higher than each of its
// four neighbours and a measure above 5.
double peakMeasure(const xdata& data, int l);
bool isPeak(const xdata& data, int l);

// Where the graph marks and labels a peak detected at column l: the top of
// the shown wave (slot) within three columns of l, and its centre finer than
// a column (the middle of a flat top, else the parabola through the top
// three columns). The peak wave's smoothing leaves its tops a column or two
// left of the lines.
struct PeakPlace {
    int column;     // where the mark stands: the top column, the middle of a flat top
    double centre;  // what the label reads, within half a column of it
};
PeakPlace placePeak(const xdata& data, int l, int columns, int slot);
// The wavelength at a column finer than a whole one, between its two
// neighbouring columns' wavelengths.
double nmAtFraction(double column, bool useCalibrationCurve);

// Sizes of the graph layout. Positions are in the client coordinates of the
// window or of the group box that holds the control.
struct GraphLayoutInput {
    bool doubleSize = false;
    bool relative = false;
    bool livegbVisible = true;
    int stripWidth = 1;
    double verticalZoom = 1.0;
    int grafLeft = 12;          // GrafIM left inside measspgb
    int measspgbLeft = 24;
    int measspgbTop = 16;
    int fallgbHeight = 88;
    int stripImgTop = 8;        // stripIMG top inside livegb
    int stripImgHeight = 40;
    int statusBarHeight = 19;
    // The widest the window may be (its screen's room); 0: no limit. A
    // wider graph gives up the difference, down to minimumGraphWidth.
    int maxWindowWidth = 0;
};

constexpr int minimumGraphWidth = 240;

struct GraphLayout {
    double verticalZoom = 1.0;
    int graphBaseY = 270;
    int grafWidth = 0, grafHeight = 0;
    int measspgbWidth = 0, measspgbHeight = 0;
    int fallgbTop = 0, fallgbWidth = 0;
    int livegbTop = 0, livegbWidth = 0, livegbHeight = 0;
    int windowWidth = 0, windowHeight = 0;
    bool graphCut = false;  // narrower than designed, to fit maxWindowWidth
};

GraphLayout computeGraphLayout(const GraphLayoutInput& in);

}  // namespace varno
