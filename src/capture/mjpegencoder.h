// The frames of the simulated Motion-JPEG camera: the scene's BGR picture
// compressed with Qt's JPEG writer (baseline, 4:2:0 chroma, like a webcam's
// encoder), and the damaged frames a USB transfer gone wrong leaves behind.
#pragma once

#include <QByteArray>

#include <cstdint>

namespace varno {

enum class JpegDamage {
    Garbage,      // bytes that are no JPEG at all, not even its start marker
    CutInHeader,  // the JPEG ends before its picture data begins
};

// Width * height BGR pixels, rows back to back. Empty when Qt's JPEG plugin
// is missing.
QByteArray encodeJpeg(const std::uint8_t* bgr, int width, int height, int quality = 90);

// The JPEG damaged as told; seed varies the garbage from frame to frame.
// A decoder refuses both before it writes a single row.
QByteArray damageJpeg(const QByteArray& jpeg, JpegDamage damage, std::uint32_t seed);

}  // namespace varno
