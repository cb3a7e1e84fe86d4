// A part of a frame to read, as the strip makes one: some rows, and of
// them the columns [left, right).
#pragma once

#include "core/framerowsread.h"

#include <utility>
#include <vector>

namespace varno::testsupport {

inline FrameRowsRead part(std::vector<RowSpan> rows, int left, int right)
{
    FrameRowsRead r;
    r.whole = false;
    r.rows = std::move(rows);
    r.left = left;
    r.right = right;
    return r;
}

}  // namespace varno::testsupport
