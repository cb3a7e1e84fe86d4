#include "core/livepicturehandover.h"

#include "core/pixelrows.h"

#include <cstring>
#include <vector>

namespace varno {

bool copyFrameToLivePicture(const std::uint8_t* frame, int width, int height, std::size_t stride, QImage& picture)
{
    const int n = liveReductionOf(width, height, picture.width(), picture.height());
    const std::size_t rowBytes = static_cast<std::size_t>(width) * 3;
    if (n == 0 || frame == nullptr || stride < rowBytes)
        return false;
    const bool packed = stride == rowBytes;
    if (!packed && n == 1 && picture.width() != width)
        return false;
    const bool rgb32 = picture.format() == QImage::Format_RGB32;
    const bool bgr888 = picture.format() == QImage::Format_BGR888;
    if (!bgr888 && picture.depth() != 32)
        return false;
    const int w = picture.width();
    // Picture row y starts at frame row y × n when reduced; otherwise at
    // frame pixel y × w, which with packed rows is y × w × 3 bytes on.
    const std::size_t step = n > 1 ? static_cast<std::size_t>(n) * stride : packed ? static_cast<std::size_t>(w) * 3 : stride;
    std::vector<std::uint32_t> words(rgb32 ? 0 : static_cast<std::size_t>(w));
    const std::uint8_t* src = frame;
    for (int y = 0; y < picture.height(); ++y, src += step) {
        if (n == 1 && bgr888) {
            std::memcpy(picture.scanLine(y), src, static_cast<std::size_t>(w) * 3);  // its own byte order
            continue;
        }
        // Whole opaque words: a Format_RGB32 picture takes them as they are.
        std::uint32_t* out = rgb32 ? reinterpret_cast<std::uint32_t*>(picture.scanLine(y)) : words.data();
        if (n > 1)
            reduceBgrRow(out, src, stride, n, w);
        else
            expandBgrRow(out, src, w);
        if (rgb32)
            continue;
        // Other pictures take the three colour bytes only.
        std::uint8_t* dst = picture.scanLine(y);
        const int pixelBytes = bgr888 ? 3 : 4;
        for (int x = 0; x < w; ++x, dst += pixelBytes) {
            dst[0] = static_cast<std::uint8_t>(words[static_cast<std::size_t>(x)]);
            dst[1] = static_cast<std::uint8_t>(words[static_cast<std::size_t>(x)] >> 8);
            dst[2] = static_cast<std::uint8_t>(words[static_cast<std::size_t>(x)] >> 16);
        }
    }
    return true;
}

void LivePictureHandOver::request(QSize size)
{
    const std::uint64_t packed = size.isEmpty() ? 0
                                                : (static_cast<std::uint64_t>(static_cast<std::uint32_t>(size.width())) << 32)
                                                      | static_cast<std::uint32_t>(size.height());
    request_.store(packed, std::memory_order_relaxed);
}

QSize LivePictureHandOver::requested() const
{
    const std::uint64_t packed = request_.load(std::memory_order_relaxed);
    return packed == 0 ? QSize() : QSize(static_cast<int>(packed >> 32), static_cast<int>(packed & 0xFFFFFFFFu));
}

void LivePictureHandOver::prepare(const std::uint8_t* frame, int width, int height, std::size_t stride,
                                  std::size_t bufferBytes)
{
    ready_ = false;
    const QSize size = requested();
    if (size.isEmpty() || frame == nullptr || width <= 0 || height <= 0)
        return;
    const std::size_t rowBytes = static_cast<std::size_t>(width) * 3;
    if (liveReductionOf(width, height, size.width(), size.height()) == 0 || stride < rowBytes
        || bufferBytes < stride * static_cast<std::size_t>(height - 1) + rowBytes)
        return;
    if (spare_.size() != size || spare_.format() != QImage::Format_RGB32) {
        spare_ = QImage(size, QImage::Format_RGB32);
        if (spare_.isNull())
            return;
    }
    if (!copyFrameToLivePicture(frame, width, height, stride, spare_))
        return;
    ready_ = true;
    made_.fetch_add(1, std::memory_order_relaxed);
}

void LivePictureHandOver::prepareWith(const std::function<bool(QImage&)>& fill)
{
    ready_ = false;
    const QSize size = requested();
    if (size.isEmpty())
        return;
    if (spare_.size() != size || spare_.format() != QImage::Format_RGB32) {
        spare_ = QImage(size, QImage::Format_RGB32);
        if (spare_.isNull())
            return;
    }
    if (!fill(spare_))
        return;
    ready_ = true;
    made_.fetch_add(1, std::memory_order_relaxed);
}

bool LivePictureHandOver::readyFor(const QImage& picture) const
{
    return ready_ && spare_.size() == picture.size() && spare_.format() == picture.format();
}

bool LivePictureHandOver::takeInto(QImage& picture)
{
    if (!readyFor(picture))
        return false;
    picture.swap(spare_);
    ready_ = false;
    return true;
}

}  // namespace varno
