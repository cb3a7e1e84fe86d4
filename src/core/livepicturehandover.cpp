#include "core/livepicturehandover.h"

#include "core/pixelrows.h"

namespace varno {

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
    const int reduction = liveReductionOf(width, height, size.width(), size.height());
    if (reduction == 0 || stride < rowBytes || bufferBytes < stride * static_cast<std::size_t>(height - 1) + rowBytes)
        return;
    const bool packed = stride == rowBytes;
    if (!packed && reduction == 1 && size.width() != width)
        return;
    if (spare_.size() != size || spare_.format() != QImage::Format_RGB32) {
        spare_ = QImage(size, QImage::Format_RGB32);
        if (spare_.isNull())
            return;
    }
    if (reduction > 1) {
        // Made at the size the window shows it: block means, as the frame
        // handler's own reduced copy makes them.
        for (int y = 0; y < size.height(); ++y)
            reduceBgrRow(reinterpret_cast<std::uint32_t*>(spare_.scanLine(y)),
                         frame + static_cast<std::size_t>(y) * reduction * stride, stride, reduction, size.width());
        ready_ = true;
        made_.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    // Picture row y is the run of frame bytes that starts at pixel
    // y × its width; with packed rows that is y × its row bytes.
    const std::size_t pictureRowBytes = static_cast<std::size_t>(size.width()) * 3;
    const std::size_t step = packed ? pictureRowBytes : stride;
    std::uint8_t* dst = spare_.bits();
    const auto dstStep = static_cast<std::size_t>(spare_.bytesPerLine());
    const std::uint8_t* src = frame;
    for (int y = 0; y < size.height(); ++y, src += step, dst += dstStep)
        expandBgrRow(reinterpret_cast<std::uint32_t*>(dst), src, size.width());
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
