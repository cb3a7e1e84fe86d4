// The part of a camera frame the frame pipeline reads: the strip's rows
// (the sampled pixels' rows for the line types), the noise floor's row and,
// when the live picture is copied from the frame, all of it. A decoder that
// writes only these rows gives the pipeline the same result as a whole frame.
#pragma once

#include <vector>

namespace varno {

// Rows [first, end) of a frame.
struct RowSpan {
    int first = 0;
    int end = 0;
    friend bool operator==(const RowSpan&, const RowSpan&) = default;
};

struct FrameRowsRead {
    bool whole = true;           // every pixel; rows, left and right say nothing then
    std::vector<RowSpan> rows;   // ascending, apart, inside the frame; may be empty
    int left = 0;                // columns [left, right) of those rows
    int right = 0;

    // Every pixel that other reads is read here too.
    bool covers(const FrameRowsRead& other) const;
    friend bool operator==(const FrameRowsRead&, const FrameRowsRead&) = default;
};

// What processFrame reads of a width × height frame under the current strip
// settings. liveFromFrame: the live picture will be copied from this frame
// (it is due and none was made ahead). Reads the shared state: GUI thread.
FrameRowsRead frameRowsRead(int width, int height, bool liveFromFrame);

}  // namespace varno
