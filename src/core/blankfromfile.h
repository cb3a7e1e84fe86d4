// A blank spectrum taken from a spectrum file instead of the live strip:
// what the file's values mean decides what the blank becomes.
//
// The CSV export writes the channels with the dark taken off (when a dark
// was stored, which its dark column tells), and the stored blank's channel
// mean in its blank column. A blank is what the sample is divided by after
// the dark is taken off both, so the file's light above its own dark is
// kept and the dark stored now is put under it: the same light gives the
// same transmittance, whatever dark the file was saved with. The file's
// values are levels on the channels' own 0..255 scale and are taken as
// they are, never brought to the graph's range (which would shift a
// dark-subtracted export's small negatives, and every dim column with
// them, by most of a level).
#pragma once

#include "core/darkblank.h"
#include "core/spectrumfile.h"

#include <vector>

namespace varno {

struct BlankFromFile {
    StoredSpectrum blank;    // not stored() when the file reaches no column
    int reachedColumns = 0;  // strip columns the file gives a value
};

// The blank for the strip `identity` describes (identity.width columns,
// their wavelengths in columnNm) from file, with `dark` the dark stored now
// (ignored unless it has as many columns). Of the program's CSV export the
// stored blank it holds is taken when it holds one, else its channels; of
// the text export its channels (saved, like the CSV's, with the dark taken
// off). A file of another program gives otherLevels, its drawn intensity
// on the strip's columns already on the 0..255 scale, as the blank's light
// in every channel. A column the file does not reach gets the dark: too
// dark to divide by, it is undefined.
BlankFromFile blankFromFile(const SpectrumFile& file, const std::vector<double>& columnNm, const StoredSpectrum& dark,
                            const StripIdentity& identity, const std::vector<SpectrumValue>& otherLevels);

}  // namespace varno
