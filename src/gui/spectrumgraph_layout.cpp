/*
 * Turns the zoom, size and visibility switches into pixel sizes and positions. The graph is sized
 * first, for the doubled or the zoomed case, then cut to fit a narrow screen. Last the window's
 * height is summed and the lower boxes are placed by counting back from it, so the order of the
 * steps matters.
 */
#include "gui/spectrumgraph.h"
#include "gui/spectrumgraph_drawing.h"

#include <algorithm>

namespace varno {

using graphdrawing::pix;

GraphLayout computeGraphLayout(const GraphLayoutInput& in)
{
    GraphLayout out;
    out.verticalZoom = in.verticalZoom;
    out.livegbHeight = 2 * in.stripImgTop + in.stripImgHeight + 24;
    if (in.doubleSize) {
        out.verticalZoom = 1.0;
        out.graphBaseY = 560;
        out.grafWidth = 2 * in.stripWidth + 40;
        out.grafHeight = 590;
        out.measspgbWidth = 2 * in.grafLeft + out.grafWidth + 6;
        out.measspgbHeight = 628;
        out.fallgbTop = in.measspgbTop + out.measspgbHeight + 20;
        out.livegbTop = out.fallgbTop + in.fallgbHeight + 20;
    } else {
        const double z = in.verticalZoom;
        // Halves go to the even number: z = 0.5 gives 142.5 and so 142.
        out.graphBaseY = pix(z * 255 + 15);
        out.grafWidth = in.stripWidth + 40;
        out.grafHeight = in.relative ? pix(255 * z + 35 + out.graphBaseY) : pix(255 * z + 45);
        out.measspgbHeight = out.grafHeight + 40;
        out.measspgbWidth = 2 * in.grafLeft + out.grafWidth + 6;
        out.livegbTop = -1;  // stays where it is unless set below
    }
    if (in.maxWindowWidth > 0) {
        // The cut stops at minimumGraphWidth, so the window can stay wider than maxWindowWidth on
        // a very small screen.
        const int cut = std::min(2 * in.measspgbLeft + out.measspgbWidth - in.maxWindowWidth,
                                 out.grafWidth - minimumGraphWidth);
        if (cut > 0) {
            out.grafWidth -= cut;
            out.measspgbWidth -= cut;
            out.graphCut = true;
        }
    }
    out.fallgbWidth = out.measspgbWidth;
    out.livegbWidth = out.measspgbWidth;
    out.windowWidth = 2 * in.measspgbLeft + out.measspgbWidth;

    const int sb = in.statusBarHeight;
    if (in.livegbVisible) {
        out.windowHeight = sb + out.measspgbHeight + in.fallgbHeight + out.livegbHeight + 100;
        // Works out to measspgbHeight + 30; the live box then starts 20 below this one's end.
        out.fallgbTop = out.windowHeight - sb - in.fallgbHeight - out.livegbHeight - 70;
        out.livegbTop = out.windowHeight - sb - out.livegbHeight - 50;
    } else {
        out.windowHeight = sb + out.measspgbHeight + in.fallgbHeight + 90;
        out.fallgbTop = out.windowHeight - sb - in.fallgbHeight - 50;
    }
    // Added after the tops are derived, so it does not shift them.
    out.windowHeight += 1;
    return out;
}

}  // namespace varno
