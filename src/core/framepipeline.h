// Turns each camera frame into the per-column spectrum, refreshes the live
// picture and the strip preview, and asks the main window and the totaliser
// to redraw. Runs on the GUI thread; knows no widgets, only the pictures and
// callbacks it is handed.
#pragma once

#include <QImage>
#include <QString>

#include <cstdint>
#include <functional>

namespace varno {

struct FramePipelineIO {
    // Check marks the pipeline reads (main window's freezemn, horfiltermn, peakdetectmn,
    // previewstripmn; camera window's "Preview &Live video").
    bool frozen = false, horizontalFilter = false, peakDetect = false,
         previewStrip = false, liveVideo = false;
    QImage* livePicture = nullptr;   // the live window's picture, Format_BGR888 or Format_RGB32, may be null
    QImage* stripPreview = nullptr;  // the main window's stripIMG bitmap, Format_BGR888 or Format_RGB32, may be null
    std::function<void()> drawStripMarkers;                  // after each live-picture refresh
    // Swaps in a live picture already made from this frame (same size and
    // format as livePicture); false when there is none, and the pipeline
    // converts the frame itself. May be empty.
    std::function<bool(QImage&)> takeLivePicture;
    // Asks for the next frame's live picture to be made ahead, at this size,
    // or for none (empty size). May be empty.
    std::function<void(QSize)> requestLivePicture;
    std::function<void(const QString&)> setVideoInfo;        // caption of VideoInfoL
    std::function<void(int)> setWidthMaximum;                // widthud maximum := W
    // A message for the main window's status bar: a dark or blank spectrum
    // stored, refused or dropped. May be empty.
    std::function<void(const QString&)> showStatus;
};

// One frame of width × height pixels, 3 bytes each (blue, green, red), rows
// packed without padding. The buffer must stay valid until the call returns.
//
// Whatever the strip settings, only the frame and the shared arrays are
// touched: strip pixels outside the frame read as black, the pictures are
// written only within their own size, and a strip the shared arrays have not
// been sized for yet leaves the spectrum as it is for this frame.
//
// A stored dark spectrum is taken from every channel of every column before
// anything else is done with the values; the channels are averaged over the
// last averageFrames frames first (the same thing, as both are linear). A
// dark or blank spectrum that belongs to another strip, size or camera than
// this frame is dropped, and ratioWave holds the transmittance and
// absorbance while a blank is stored.
void processFrame(const std::uint8_t* frame, int width, int height, const FramePipelineIO& io);

// The camera window's "Video size: ..." caption.
QString videoInfoText(int width, int height, double fps, int stripW, int stripH);
// What follows the video information while frames have been dropped
// undecoded: "   1 damaged frame skipped", "   N damaged frames skipped".
QString skippedFramesText(std::uint64_t skipped);

}  // namespace varno
