#include "core/cameravalues.h"

#include <QStringList>

#include <algorithm>
#include <cmath>

namespace varno {

namespace {

// IEC 61966-2-1: the encoded value c in 0..1 back to linear light.
double srgbToLinear(double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); }

// ITU-R BT.709's transfer function inverted: V in 0..1 back to linear light
// (the encoding's linear part ends at L = 0.018, V = 0.081).
double rec709ToLinear(double v) { return v < 0.081 ? v / 4.5 : std::pow((v + 0.099) / 1.099, 1.0 / 0.45); }

std::array<double, 256> makeTable(CameraDecoding decoding)
{
    std::array<double, 256> table{};
    for (int code = 0; code < 256; ++code)
        table[static_cast<std::size_t>(code)] = decodedValue(decoding, code);
    return table;
}

std::array<std::uint32_t, 256> makeFixedPointTable(CameraDecoding decoding)
{
    std::array<std::uint32_t, 256> table{};
    for (int code = 0; code < 256; ++code)
        table[static_cast<std::size_t>(code)] =
            static_cast<std::uint32_t>(std::nearbyint(decodedValue(decoding, code) * decodedUnit));
    return table;
}

std::size_t indexOf(CameraDecoding decoding) { return static_cast<std::size_t>(decoding); }

}  // namespace

QString cameraDecodingCaption(CameraDecoding decoding)
{
    switch (decoding) {
    case CameraDecoding::Srgb: return QStringLiteral("sRGB");
    case CameraDecoding::Rec709: return QStringLiteral("Rec. 709");
    case CameraDecoding::Linear: break;
    }
    return QStringLiteral("Linear");
}

QString cameraDecodingKey(CameraDecoding decoding)
{
    switch (decoding) {
    case CameraDecoding::Srgb: return QStringLiteral("sRGB");
    case CameraDecoding::Rec709: return QStringLiteral("Rec709");
    case CameraDecoding::Linear: break;
    }
    return QStringLiteral("Linear");
}

std::optional<CameraDecoding> cameraDecodingOfKey(QStringView key)
{
    for (CameraDecoding d : allCameraDecodings)
        if (key.trimmed().compare(cameraDecodingKey(d), Qt::CaseInsensitive) == 0)
            return d;
    return std::nullopt;
}

double decodedValue(CameraDecoding decoding, int code)
{
    const double c = std::clamp(code, 0, 255) / 255.0;
    switch (decoding) {
    case CameraDecoding::Srgb: return srgbToLinear(c) * 255.0;
    case CameraDecoding::Rec709: return rec709ToLinear(c) * 255.0;
    case CameraDecoding::Linear: break;
    }
    return std::clamp(code, 0, 255);
}

const std::array<double, 256>& decodingTable(CameraDecoding decoding)
{
    static const std::array<std::array<double, 256>, 3> tables{
        makeTable(CameraDecoding::Linear), makeTable(CameraDecoding::Srgb), makeTable(CameraDecoding::Rec709)};
    return tables[indexOf(decoding)];
}

const std::array<std::uint32_t, 256>& fixedPointDecodingTable(CameraDecoding decoding)
{
    static const std::array<std::array<std::uint32_t, 256>, 3> tables{makeFixedPointTable(CameraDecoding::Linear),
                                                                      makeFixedPointTable(CameraDecoding::Srgb),
                                                                      makeFixedPointTable(CameraDecoding::Rec709)};
    return tables[indexOf(decoding)];
}

void CameraDecodingChoices::merge(const CameraDecodingChoices& other)
{
    for (auto it = other.choices_.cbegin(); it != other.choices_.cend(); ++it)
        choices_.insert(it.key(), it.value());
}

QStringList CameraDecodingChoices::instruments() const
{
    QStringList names = choices_.keys();
    names.sort();
    return names;
}

}  // namespace varno
