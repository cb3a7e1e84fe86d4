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

// How a webcam's own encoder may compress: its chroma sampling (4:2:2 is
// what most send), quality, and restart markers every so many MCU rows
// (0: none).
struct JpegEncoding {
    enum class Chroma { Sub420, Sub422, Full444, Grey };
    Chroma chroma = Chroma::Sub422;
    int quality = 85;
    int restartRows = 0;
};

// As encodeJpeg, through libjpeg with the given encoding.
QByteArray encodeJpeg(const std::uint8_t* bgr, int width, int height, const JpegEncoding& encoding);

// The JPEG damaged as told; seed varies the garbage from frame to frame.
// A decoder refuses both before it writes a single row.
QByteArray damageJpeg(const QByteArray& jpeg, JpegDamage damage, std::uint32_t seed);

}  // namespace varno
