#include "capture/mjpegencoder.h"

#include <QBuffer>
#include <QImage>
#include <QImageWriter>

#include <algorithm>

namespace varno {

QByteArray encodeJpeg(const std::uint8_t* bgr, int width, int height, int quality)
{
    if (!bgr || width <= 0 || height <= 0)
        return {};
    // Wraps the pixels without copying them; the writer only reads.
    const QImage image(bgr, width, height, static_cast<qsizetype>(width) * 3, QImage::Format_BGR888);
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpg");
    writer.setQuality(quality);
    if (!writer.write(image))
        return {};
    return jpeg;
}

QByteArray damageJpeg(const QByteArray& jpeg, JpegDamage damage, std::uint32_t seed)
{
    switch (damage) {
    case JpegDamage::CutInHeader: {
        // Up to the start-of-scan marker: tables and frame header intact,
        // no picture data.
        const qsizetype scan = jpeg.indexOf(QByteArray("\xFF\xDA", 2));
        return jpeg.left(scan > 0 ? scan : jpeg.size() / 2);
    }
    case JpegDamage::Garbage:
        break;
    }
    // The length of the good frame, filled from a xorshift generator; no
    // byte is 0xFF, so no marker (and no start of image) can appear.
    QByteArray bytes(std::max<qsizetype>(jpeg.size(), 64), '\0');
    std::uint32_t x = seed * 2654435761u + 1u;
    for (char& c : bytes) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        c = static_cast<char>(x % 255u);
    }
    return bytes;
}

}  // namespace varno
