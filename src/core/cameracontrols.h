// The camera controls the program offers, one row each: the V4L2 control,
// its name in the status line while it is read, the key under which the
// Camera section of a configuration file keeps it, and the shared variable
// that holds the saved value. The rows stand in the order the saved values
// are written to a camera: a mode before the value it governs (exposure
// priority and mode before the exposure, automatic gain before the gain,
// automatic white balance before the temperature), since a camera may refuse
// or ignore a manual value while the automatic mode is on.
#pragma once

#include "core/sharedstate.h"

#include <linux/videodev2.h>

#include <array>
#include <cstdint>
#include <string_view>

namespace varno {

// How the camera window shows a control.
enum class ControlKind {
    pair,  // an edit with its up-down, for a range of values
    box,   // a check box, for on (1) and off (0)
    list,  // a drop-down list with a label, for the entries of a menu
};

struct CameraControl {
    std::uint32_t id;
    const char* label;  // status text while the control is read, followed by the id
    const char* key;    // key in the Camera section of a configuration file
    std::int32_t* saved;
    ControlKind kind;
};

inline constexpr std::array<CameraControl, 16> cameraControls{{
    {V4L2_CID_EXPOSURE_AUTO_PRIORITY, "Exposure Priority: ", "ExposurePriority", &camExposurePriority,
     ControlKind::box},
    {V4L2_CID_EXPOSURE_AUTO, "Automatic Exposure: ", "ExposureAuto", &camExposureAuto, ControlKind::list},
    {V4L2_CID_EXPOSURE_ABSOLUTE, "Exposure: ", "Exposure", &camExposure, ControlKind::pair},
    {V4L2_CID_AUTOGAIN, "AutoGain: ", "GainAuto", &camGainAuto, ControlKind::box},
    {V4L2_CID_GAIN, "Gain: ", "Gain", &camGain, ControlKind::pair},
    {V4L2_CID_BRIGHTNESS, "Brightness: ", "Brightness", &camBrightness, ControlKind::pair},
    {V4L2_CID_CONTRAST, "Contrast: ", "Contrast", &camContrast, ControlKind::pair},
    {V4L2_CID_SATURATION, "Saturation: ", "Saturation", &camSaturation, ControlKind::pair},
    {V4L2_CID_HUE, "Hue: ", "Hue", &camHue, ControlKind::pair},
    {V4L2_CID_GAMMA, "Gamma: ", "Gamma", &camGamma, ControlKind::pair},
    {V4L2_CID_AUTO_WHITE_BALANCE, "White Balance: ", "WhiteAuto", &camWhiteAuto, ControlKind::box},
    {V4L2_CID_WHITE_BALANCE_TEMPERATURE, "White Temperature: ", "White", &camWhiteTemperature, ControlKind::pair},
    {V4L2_CID_SHARPNESS, "Sharpness: ", "Sharpness", &camSharpness, ControlKind::pair},
    {V4L2_CID_BACKLIGHT_COMPENSATION, "Backlight: ", "BackLight", &camBacklight, ControlKind::pair},
    {V4L2_CID_POWER_LINE_FREQUENCY, "Power Line Frequency: ", "PowerLineFrequency", &camPowerLineFrequency,
     ControlKind::list},
    {V4L2_CID_HFLIP, "Horizontal Flip: ", "HFlip", &camHorizontalFlip, ControlKind::box},
}};

// The row of a V4L2 control, or nullptr for a control the program does not offer.
constexpr const CameraControl* findCameraControl(std::uint32_t id)
{
    for (const CameraControl& c : cameraControls)
        if (c.id == id)
            return &c;
    return nullptr;
}

namespace detail {
// Two rows sharing an id, key or saved variable would let one control
// overwrite another's value.
constexpr bool cameraControlsAreDistinct()
{
    for (std::size_t i = 0; i < cameraControls.size(); ++i)
        for (std::size_t j = 0; j < i; ++j) {
            const CameraControl& a = cameraControls[i];
            const CameraControl& b = cameraControls[j];
            if (a.id == b.id || a.saved == b.saved || std::string_view(a.key) == std::string_view(b.key))
                return false;
        }
    return true;
}
}  // namespace detail
static_assert(detail::cameraControlsAreDistinct());

}  // namespace varno
