// The history of the last 51 spectra and its waterfall picture.
#pragma once

#include "core/viewcommands.h"  // the selectable lines

#include <QImage>

namespace varno {

// Records the current spectrum, unless frozen: its blue, green and red
// values become row 0 of the waterfall (one pixel per column, bytes blue,
// green, red; the fourth byte is left alone), the whole picture moves down
// one row so that rows 0 and 1 both show the newest line, and the ring of
// history lines shifts by one with the spectrum as line 0.
// The waterfall must be Format_RGB32 (or a null image, which is skipped).
void pushHistory(QImage& waterfall, bool frozen);

}  // namespace varno
