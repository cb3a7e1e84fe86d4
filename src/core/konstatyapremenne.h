// Shared acquisition state. Every window reads and writes these variables
// directly, always on the GUI thread; nothing here is locked.
#pragma once

#include <QColor>
#include <QPointer>
#include <QObject>
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <vector>

namespace varno {

// One strip column: seven values on the 0..255 scale of 8-bit pixels.
using TSpectrumColumn = std::array<double, 7>;
// One element per strip column plus one spare element at index stripWidth.
using xdata = std::vector<TSpectrumColumn>;

constexpr int slotBlue = 0;
constexpr int slotGreen = 1;
constexpr int slotRed = 2;
constexpr int slotMean = 3;
constexpr int slotMax = 4;
constexpr int slotFiltered = 5;
constexpr int slotPeak = 6;

using TStripPixel = std::array<std::uint8_t, 3>;  // blue, green, red

constexpr int maxStripWidth = 3000;
constexpr int maxStripHeight = 50;
constexpr int lineOffsetCount = 3003;  // indices 0..3002
constexpr int historyLineCount = 51;   // indices 0..50

// The saved camera control values use this marker for "absent"; anything
// below notSetThreshold is never sent to the camera.
constexpr std::int32_t controlNotSet = -1000000000;
constexpr std::int32_t controlSetThreshold = -999999;
inline bool controlValueIsSet(std::int32_t v) { return v >= controlSetThreshold; }

// --- window handles (targets of messages 1032, 1031, 1033) ---
extern QPointer<QObject> mainWnd;
extern QPointer<QObject> cameraWnd;
extern QPointer<QObject> totaliserWnd;

// --- strip geometry ---
extern std::int32_t stripLeft;
extern std::int32_t stripTop;
extern std::int32_t stripWidth;
extern std::int32_t stripHeight;
extern std::int32_t stripType;  // 0 Strip, 1 Line Up, 2 Line Down
extern bool flipStrip;
extern std::array<std::int64_t, lineOffsetCount> lineOffsets;

// --- frame-derived buffers and spectra ---
extern std::vector<std::vector<TStripPixel>> stripPixels;  // stripHeight+1 rows of stripWidth+1
extern xdata spectrum;
extern xdata relativeBase;
extern std::vector<double> referenceWave;
extern std::array<xdata, historyLineCount> history;
extern std::array<double, lineOffsetCount> calCurve;

// --- wavelength scale ---
extern std::int32_t lowNm;
extern std::int32_t highNm;

// --- switches of the per-frame computation ---
extern std::int32_t levelCut;
extern bool subtractNoise;
extern bool aggressiveFilter;
extern bool totaliserActive;

// --- measurements ---
extern double framesPerSecond;
extern std::uint32_t lastFrameTick;
extern std::uint32_t liveRefreshDue;
extern std::int32_t liveRefreshInterval;
extern std::int32_t stripPixelCount;
extern std::int32_t totalRed, totalGreen, totalBlue, totalAll;
extern double noiseRed, noiseGreen, noiseBlue;
extern std::int32_t noDataTicks;

// --- video and camera settings ---
extern std::int32_t videoWidth, videoHeight;
extern std::int32_t frameRate;
extern std::int32_t camExposureAuto, camGainAuto, camWhiteAuto, camExposurePriority, camExposure,
    camGain, camBrightness, camContrast, camSaturation, camHue, camGamma, camWhiteTemperature,
    camSharpness, camBacklight, camPowerLineFrequency, camHorizontalFlip;
extern std::int32_t liveMouseX, liveMouseY;

// --- configuration paths ---
extern QString configDir;
extern QString defaultConfigFile;
extern QString currentConfigFile;
extern QStringList savedConfigList;

// --- graph view state (owned by the main window, read by the graph) ---
extern std::int32_t graphLeft;
extern std::int32_t graphBaseY;
extern double verticalZoom;
extern QColor graphBackground;
extern std::int32_t colourizeSlot;
extern std::int32_t cursorSlot;
extern std::int32_t cursorX;
extern std::int32_t graphMouseX, graphMouseY;
extern QString cursorText;
extern bool showPeakWave;
extern std::int32_t historyLine;

// Resizes every shared array to the current stripWidth and stripHeight:
// leading elements are kept, new ones are zero. Only the strip-settings
// application calls this.
void resizeSharedArrays();

// Puts every variable back to its start value and empties the arrays, as at
// program start. Tests use it between cases.
void resetSharedState();

}  // namespace varno
