// What a camera's 8-bit values mean. Webcams deliver gamma-encoded values,
// while every ratio the program takes (transmittance, response, colour) is
// only right on values proportional to the light: the decoding the user
// chooses for a camera turns each pixel's code into linear counts on the
// same 0..255 scale before anything else is done with it.
//
// Linear takes the codes as they are; sRGB is the inverse of IEC 61966-2-1's
// encoding and Rec. 709 the inverse of ITU-R BT.709's transfer function.
// Code 0 stays 0 and code 255 stays 255 under each.
#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <array>
#include <cstdint>
#include <optional>

namespace varno {

enum class CameraDecoding : std::uint8_t { Linear, Srgb, Rec709 };

// In the order of the "Camera Values" menu.
inline constexpr std::array<CameraDecoding, 3> allCameraDecodings{CameraDecoding::Linear, CameraDecoding::Srgb,
                                                                  CameraDecoding::Rec709};

// --- names ---
// The menu's caption: "Linear", "sRGB", "Rec. 709".
QString cameraDecodingCaption(CameraDecoding decoding);
// The configuration's value: "Linear", "sRGB", "Rec709".
QString cameraDecodingKey(CameraDecoding decoding);
// The decoding a configuration value names, without regard to case; none
// for any other text.
std::optional<CameraDecoding> cameraDecodingOfKey(QStringView key);

// --- the decodings ---
// Code (0..255) to linear counts on the 0..255 scale, worked out in doubles.
double decodedValue(CameraDecoding decoding, int code);
// The same for every code.
const std::array<double, 256>& decodingTable(CameraDecoding decoding);

// The frame pipeline sums whole numbers (exact, and kept exactly by the
// frame averager), so it carries a decoded value as a whole number of
// 1/decodedUnit counts: rounded to the nearest, the error is below 0.00013
// counts per pixel, under 0.2 % of the smallest decoded step (sRGB code 1
// is 0.077 counts), so even a dark level a few codes high keeps its
// precision; code 255 is exactly 255 × decodedUnit.
inline constexpr std::uint32_t decodedUnit = 4096;
static_assert((decodedUnit & (decodedUnit - 1)) == 0, "a power of two: decoded sums scale back to counts exactly");
const std::array<std::uint32_t, 256>& fixedPointDecodingTable(CameraDecoding decoding);

// --- the choice per camera ---
// Each instrument (instrumentOfDevice) with the decoding chosen for it. An
// instrument never chosen for is Linear; one chosen for is held whatever
// the choice, so that a saved Linear overrides an older sRGB when read.
class CameraDecodingChoices {
public:
    CameraDecoding of(const QString& instrument) const
    {
        return choices_.value(instrument, CameraDecoding::Linear);
    }
    void set(const QString& instrument, CameraDecoding decoding) { choices_.insert(instrument, decoding); }
    // Every choice of other laid over these.
    void merge(const CameraDecodingChoices& other);
    // The instruments chosen for, sorted by name.
    QStringList instruments() const;
    bool empty() const { return choices_.isEmpty(); }

    friend bool operator==(const CameraDecodingChoices&, const CameraDecodingChoices&) = default;

private:
    QHash<QString, CameraDecoding> choices_;
};

}  // namespace varno
