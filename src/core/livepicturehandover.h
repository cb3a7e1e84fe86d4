// The live picture prepared on the capture thread. While the live window
// wants pictures, the capture thread turns each frame into a spare 32-bit
// picture before it hands the frame over; the frame handler then swaps that
// picture in instead of copying and converting 6 MB on the GUI thread.
//
// Threads: [G] the GUI thread, [C] the capture thread. The spare picture is
// touched by [C] only before a delivery and by [G] only while that delivery
// runs; the capture thread waits for each delivery to end (a blocking call
// through the GUI thread's event queue), which orders the two. Only the
// request crosses between deliveries, and it is atomic.
#pragma once

#include <QImage>
#include <QSize>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>

namespace varno {

// A frame of width × height pixels (blue, green, red; rows stride bytes
// apart) into picture, as the live window shows it: pixel i of the frame
// becomes pixel i of the picture when their pixel counts agree (with padded
// rows only when the shapes agree too); each picture pixel is the mean of
// its n × n block when the picture is the frame reduced n times
// (liveReductionOf). The picture is Format_BGR888 or 32-bit, whose fourth
// byte is kept (always 0xFF in Format_RGB32). false, nothing written: the
// picture shows no such frame. The frame handler's own copy and the
// capture thread's picture made ahead are both this.
bool copyFrameToLivePicture(const std::uint8_t* frame, int width, int height, std::size_t stride, QImage& picture);

class LivePictureHandOver {
public:
    // [G] Pictures of this size (Format_RGB32) from the next frame on; an
    // empty size asks for none, and the capture thread does no work then.
    void request(QSize size);
    void stop() { request(QSize()); }
    // [G][C] The size asked for, empty when none.
    QSize requested() const;

    // [C] Before the frame of width × height pixels (blue, green, red; rows
    // stride bytes apart, bufferBytes readable from frame) is handed over.
    // The picture is what copyFrameToLivePicture makes of the frame.
    void prepare(const std::uint8_t* frame, int width, int height, std::size_t stride, std::size_t bufferBytes);

    // [C] As prepare, for a frame that is not at hand as 24-bit pixels:
    // fill writes the picture (of the requested size, Format_RGB32) and
    // returns whether it could; only then is the picture handed over.
    void prepareWith(const std::function<bool(QImage& picture)>& fill);

    // [G] While the frame is being delivered: whether takeInto(picture)
    // would swap a picture in.
    bool readyFor(const QImage& picture) const;

    // [G] While the frame is being delivered: exchanges picture with the
    // one prepared from this frame, when there is one of picture's size and
    // format (no pixel is copied). false: nothing was prepared, picture is
    // untouched and the caller converts the frame itself.
    bool takeInto(QImage& picture);

    // [G] At the end of each delivery: what was prepared belonged to this
    // frame only.
    void deliveryDone() { ready_ = false; }

    // [G][C] Pictures made so far (whether taken or not).
    std::uint64_t picturesMade() const { return made_.load(std::memory_order_relaxed); }

private:
    // width and height packed into one word, so that [C] never reads one
    // half of an old request and the other of a new one.
    std::atomic<std::uint64_t> request_{0};
    QImage spare_;        // [C] before a delivery, [G] during it
    bool ready_ = false;  // spare_ holds the frame being delivered; same as spare_
    std::atomic<std::uint64_t> made_{0};
};

}  // namespace varno
