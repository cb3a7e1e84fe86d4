// The capture component's own conversion of a camera's native frames
// (YUYV, Motion-JPEG): which format to ask the camera for, and turning a
// filled buffer into the rows the frame handler reads and the live
// picture, on the capture thread.
#include "capture/video4l2capture.h"

#include "capture/jpegstripdecoder.h"
#include "capture/yuyvconversion.h"
#include "core/pixelrows.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>

namespace varno {

namespace {
std::atomic<bool> ownConversion{true};
}  // namespace

void setOwnFrameConversion(bool on) { ownConversion.store(on, std::memory_order_relaxed); }

bool ownFrameConversion() { return ownConversion.load(std::memory_order_relaxed); }

namespace {

// The frame size is among those the camera offers for the format.
bool offersSize(const VideoIo& io, int fd, std::uint32_t fourcc, int width, int height)
{
    for (std::uint32_t i = 0; i < 256; ++i) {
        v4l2_frmsizeenum s{};
        s.index = i;
        s.pixel_format = fourcc;
        if (io.ioctl(fd, VIDIOC_ENUM_FRAMESIZES, &s) < 0)
            return false;
        if (s.type == V4L2_FRMSIZE_TYPE_DISCRETE) {
            if (static_cast<int>(s.discrete.width) == width && static_cast<int>(s.discrete.height) == height)
                return true;
            continue;
        }
        const auto& w = s.stepwise;
        const auto inRange = [](int v, std::uint32_t lo, std::uint32_t hi, std::uint32_t step) {
            return v >= static_cast<int>(lo) && v <= static_cast<int>(hi)
                   && (step <= 1 || (static_cast<std::uint32_t>(v) - lo) % step == 0);
        };
        return inRange(width, w.min_width, w.max_width, w.step_width)
               && inRange(height, w.min_height, w.max_height, w.step_height);
    }
    return false;
}

// The camera can send the format at this size at least rate frames per
// second; a camera that lists no intervals is taken at its word.
bool reachesRate(const VideoIo& io, int fd, std::uint32_t fourcc, int width, int height, int rate)
{
    for (std::uint32_t i = 0; i < 256; ++i) {
        v4l2_frmivalenum f{};
        f.index = i;
        f.pixel_format = fourcc;
        f.width = static_cast<std::uint32_t>(width);
        f.height = static_cast<std::uint32_t>(height);
        if (io.ioctl(fd, VIDIOC_ENUM_FRAMEINTERVALS, &f) < 0)
            return i == 0;
        // Interval n / d seconds: rate frames fit when n × rate ≤ d.
        const v4l2_fract shortest = f.type == V4L2_FRMIVAL_TYPE_DISCRETE ? f.discrete : f.stepwise.min;
        if (shortest.numerator > 0
            && std::uint64_t{shortest.numerator} * static_cast<std::uint64_t>(std::max(rate, 1)) <= shortest.denominator)
            return true;
        if (f.type != V4L2_FRMIVAL_TYPE_DISCRETE)
            return false;
    }
    return false;
}

}  // namespace

std::uint32_t TVideo4L2Capture::chooseNativeFormat(const VideoIo& io, int fd) const
{
    // libv4l2 lists the formats it makes up by conversion beside the
    // camera's own, flagged as emulated.
    bool native[2] = {false, false};  // YUYV, MJPEG
    for (std::uint32_t i = 0; i < 256; ++i) {
        v4l2_fmtdesc f{};
        f.index = i;
        f.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        if (io.ioctl(fd, VIDIOC_ENUM_FMT, &f) < 0)
            break;
        if (f.flags & V4L2_FMT_FLAG_EMULATED)
            continue;
        if (f.pixelformat == V4L2_PIX_FMT_BGR24)
            return 0;  // the camera's own BGR24 needs no conversion at all
        native[0] = native[0] || f.pixelformat == V4L2_PIX_FMT_YUYV;
        native[1] = native[1] || f.pixelformat == V4L2_PIX_FMT_MJPEG;
    }
    // YUYV loses nothing and costs least; Motion-JPEG where YUYV cannot
    // keep the frame rate at this size (USB 2 has no room for large
    // uncompressed frames at full rate).
    const std::uint32_t order[2] = {V4L2_PIX_FMT_YUYV, V4L2_PIX_FMT_MJPEG};
    std::uint32_t best = 0;
    int bestScore = 0;
    for (int k = 0; k < 2; ++k) {
        if (!native[k] || !offersSize(io, fd, order[k], width_, height_))
            continue;
        const int score = reachesRate(io, fd, order[k], width_, height_, frameRate_) ? 2 : 1;
        if (score > bestScore) {
            best = order[k];
            bestScore = score;
        }
    }
    return best;
}

bool TVideo4L2Capture::convertRows(const std::uint8_t* data, std::size_t bytes, const FrameRowsRead& rows)
{
    const RowSpan all[1] = {{0, height_}};
    const std::span<const RowSpan> spans = rows.whole ? std::span<const RowSpan>(all) : std::span<const RowSpan>(rows.rows);
    const int left = rows.whole ? 0 : rows.left;
    const int right = rows.whole ? width_ : rows.right;
    if (spans.empty() || left >= right)
        return true;  // nothing of this frame is read
    if (nativeFormat_ == V4L2_PIX_FMT_MJPEG)
        return jpeg_->decodeRows(data, bytes, width_, height_, spans, left, right, decodedFrame_.data());
    // A YUYV buffer shorter than its frame is a broken transfer.
    if (bytes < nativeStride_ * static_cast<std::size_t>(height_ - 1) + static_cast<std::size_t>(width_) * 2)
        return false;
    convertYuyvRows(data, nativeStride_, width_, spans, left, right, decodedFrame_.data());
    return true;
}

void TVideo4L2Capture::rowsFromPicture(const QImage& picture, const FrameRowsRead& rows)
{
    const RowSpan all[1] = {{0, height_}};
    const std::span<const RowSpan> spans = rows.whole ? std::span<const RowSpan>(all) : std::span<const RowSpan>(rows.rows);
    const int left = rows.whole ? 0 : rows.left;
    const int right = rows.whole ? width_ : rows.right;
    const std::size_t rowBytes = static_cast<std::size_t>(width_) * 3;
    for (const RowSpan& s : spans)
        for (int y = s.first; y < s.end; ++y) {
            const std::uint8_t* src = picture.constScanLine(y) + static_cast<std::size_t>(left) * 4;
            std::uint8_t* dst = decodedFrame_.data() + static_cast<std::size_t>(y) * rowBytes + static_cast<std::size_t>(left) * 3;
            for (int x = left; x < right; ++x, src += 4, dst += 3) {
                dst[0] = src[0];
                dst[1] = src[1];
                dst[2] = src[2];
            }
        }
}

bool TVideo4L2Capture::convertNative(int index, std::size_t bytes)
{
    const auto* data = static_cast<const std::uint8_t*>(buffers_[static_cast<std::size_t>(index)]);
    bytes = std::min(bytes, bufferLengths_[static_cast<std::size_t>(index)]);
    FrameRowsRead rows;
    {
        const std::lock_guard<std::mutex> lock(wantedMutex_);
        rows = wanted_;
    }
    // The live picture, when asked for at the frame's size, needs the
    // whole frame decoded anyway: a Motion-JPEG frame is decoded once,
    // straight into the picture's 32-bit pixels, and the rows read are
    // taken from there. Asked for at a half, a quarter or an eighth of it
    // (the size the window shows it at), the picture is decoded reduced in
    // the DCT and the rows read are decoded on their own, at full size.
    const QSize live = livePictures_.requested();
    const bool wantsLive = !live.isEmpty();
    const int reduction = wantsLive ? liveReductionOf(width_, height_, live.width(), live.height()) : 0;
    const bool whole = reduction == 1 && live == QSize(width_, height_);
    const bool dctScaled = (reduction == 2 || reduction == 4 || reduction == 8) && width_ % reduction == 0
                           && height_ % reduction == 0;
    if (wantsLive && nativeFormat_ == V4L2_PIX_FMT_MJPEG && (whole || dctScaled)) {
        bool decoded = false;
        livePictures_.prepareWith([&](QImage& picture) {
            decoded = jpeg_->decodeScaled(data, bytes, width_, height_, reduction, picture.bits(),
                                          static_cast<std::size_t>(picture.bytesPerLine()));
            if (decoded && whole)
                rowsFromPicture(picture, rows);
            return decoded;
        });
        if (!decoded || (!whole && !convertRows(data, bytes, rows)))
            return false;
    } else {
        if (wantsLive)
            rows = FrameRowsRead{};
        if (!convertRows(data, bytes, rows))
            return false;
        if (wantsLive)
            livePictures_.prepare(decodedFrame_.data(), width_, height_, static_cast<std::size_t>(width_) * 3,
                                  decodedFrame_.size());
    }
    decodedRows_ = std::move(rows);
    deliveryBytes_ = bytes;
    return true;
}

}  // namespace varno
