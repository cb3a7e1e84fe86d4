// Which part of every frame becomes the spectrum: the strip geometry derived
// from the four strip up-downs, the per-column pixel offsets of the slanted
// line types, and the grey markers that show the strip on the live picture.
#pragma once

#include <QPoint>

#include <cstdint>
#include <vector>

namespace varno {

// Positions of the strip up-downs: top and left are 1-based frame row and
// column, width and height in pixels.
struct StripPositions {
    int top = 0;
    int left = 0;
    int width = 0;
    int height = 0;
};

// The ranges of the strip up-downs before a camera's frames are known; a
// frame then narrows Left and Top to its last column and row and Width to
// its columns (at most maxStripWidth).
struct PositionLimits {
    int minimum;
    int maximum;
};
inline constexpr PositionLimits stripTopLimits{2, 2000};
inline constexpr PositionLimits stripLeftLimits{0, 2000};
inline constexpr PositionLimits stripWidthLimits{1, 2000};
inline constexpr PositionLimits stripHeightLimits{1, 100};

// The positions a configuration's strip keys come to in the up-downs once
// frames of frameWidth × frameHeight arrive: each value taken to the up-down's
// 16 bits and into its range, then into the range the frame narrows it to.
StripPositions stripPositionsForFrame(const StripPositions& stored, int frameWidth, int frameHeight);

// Columns that a slanted line keeps on one frame row: width / height rounded
// to nearest, halves to even (below 1 means one row per column).
int lineRunLength(int width, int height);

// Fills lineOffsets[0 .. width − 1] for a line of the given type: byte
// offsets of the sampled pixel of each column in a frame whose rows are
// rowPixels wide. "Line Up" (type 1) starts at 0-based row top + height − 1
// and climbs one row after every run of lineRunLength columns; any other
// type starts at row top and descends. The first column is frame column
// left. Columns beyond the table are not written.
void computeLineOffsets(int type, int rowPixels, const StripPositions& p, int width, int height);

// The 0-based frame row and column that column k of such a line samples.
QPoint linePixel(int type, const StripPositions& p, int width, int height, int k);

// Derives stripLeft, stripTop, stripWidth, stripHeight and lineOffsets from
// the positions and stripType, for frames of frameWidth × frameHeight pixels
// (rows of videoWidth pixels when the frame size is not known, 0 × 0).
//
// Beyond forcing width and height to at least 1, the height of the Strip
// type to at most 50 and the height of the line types to 1, the strip is
// kept within maxStripWidth columns and, when the frame size is known,
// inside the frame: the Strip type is cut at the frame's right and bottom
// edges, a line where its sampled pixels leave the frame. The slope of a
// line is always that of the positions as set. A strip that begins beyond
// the frame's right or bottom edge is moved onto its last column or row and
// keeps one column (and one row). Only these variables are cut; the
// positions, which are the user's, stay as they are.
void applyStripGeometry(const StripPositions& p, int frameWidth, int frameHeight);

// Pixels of the grey strip markers on the live picture, for strip type
// `type` and the up-down positions as set: the outline of the rectangle from
// (left − 1, top − 1) to (left + width + 1, top + height + 1) for the Strip
// type, two lines parallel to the sampled one for the line types, nothing for
// a negative type. Right and bottom edges and line end points are exclusive.
std::vector<QPoint> stripMarkerPixels(int type, const StripPositions& p);

// The pixels of a straight line from `from` towards `to`, without `to`.
std::vector<QPoint> linePixels(QPoint from, QPoint to);

}  // namespace varno
