// Shared acquisition state. Every window reads and writes these variables
// directly, always on the GUI thread; nothing here is locked.
#pragma once

#include "core/darkblank.h"
#include "core/frameaverager.h"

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

// The Level cut box's range.
constexpr std::int32_t levelCutMinimum = -1;
constexpr std::int32_t levelCutMaximum = 255;

// The saved camera control values use this marker for "absent"; anything
// below notSetThreshold is never sent to the camera.
constexpr std::int32_t controlNotSet = -1000000000;
constexpr std::int32_t controlSetThreshold = -999999;
inline bool controlValueIsSet(std::int32_t v) { return v >= controlSetThreshold; }

// Every shared variable with its start value, written here once: program
// start and resetSharedState() both take these, so no variable can be
// forgotten by the reset. Code uses the names below, not this structure.
struct SharedState {
    // --- window handles (targets of messages 1032, 1031, 1033) ---
    QPointer<QObject> mainWnd;
    QPointer<QObject> cameraWnd;
    QPointer<QObject> totaliserWnd;

    // --- strip geometry ---
    std::int32_t stripLeft = 0;
    std::int32_t stripTop = 0;
    std::int32_t stripWidth = 1;
    std::int32_t stripHeight = 1;
    std::int32_t stripType = 0;  // 0 Strip, 1 Line Up, 2 Line Down
    bool flipStrip = false;
    std::array<std::int64_t, lineOffsetCount> lineOffsets{};

    // --- frame-derived buffers and spectra ---
    std::vector<std::vector<TStripPixel>> stripPixels;  // stripHeight+1 rows of stripWidth+1
    xdata spectrum;
    xdata relativeBase;
    std::vector<double> referenceWave;
    std::array<xdata, historyLineCount> history;
    std::array<double, lineOffsetCount> calCurve{};

    // --- wavelength scale ---
    std::int32_t lowNm = 400;
    std::int32_t highNm = 850;

    // --- switches of the per-frame computation ---
    std::int32_t levelCut = 0;
    bool subtractNoise = false;
    bool aggressiveFilter = false;
    bool totaliserActive = false;

    // --- dark and blank spectra, frame averaging, transmittance ---
    StoredSpectrum darkSpectrum;
    StoredSpectrum blankSpectrum;
    SpectrumCapture spectrumCapture;  // a dark or blank being taken
    std::int32_t averageFrames = 1;   // "Average frames"
    FrameAverager frameAverager;
    StripIdentity frameIdentity;  // what the last frame's spectrum belongs to
    QString instrumentName;       // the connected camera's (instrumentOfDevice)
    CameraDecodingChoices cameraDecodings;  // "Camera Values": each instrument's decoding
    std::vector<RatioColumn> ratioWave;  // per strip column while a blank is stored, else empty

    // --- measurements ---
    double framesPerSecond = 0.0;
    std::uint32_t lastFrameTick = 0;
    std::uint32_t liveRefreshDue = 0;
    std::int32_t liveRefreshInterval = 1000;
    std::int32_t stripPixelCount = 0;
    std::int32_t totalRed = 0, totalGreen = 0, totalBlue = 0, totalAll = 0;
    double noiseRed = 0.0, noiseGreen = 0.0, noiseBlue = 0.0;
    std::int32_t noDataTicks = 0;

    // --- video and camera settings ---
    std::int32_t videoWidth = 1280, videoHeight = 720;
    std::int32_t frameRate = 10;
    // Saved camera control values, "not set" until the user or a
    // configuration gives one; the camera control table names each.
    std::int32_t camExposureAuto = controlNotSet, camGainAuto = controlNotSet,
                 camWhiteAuto = controlNotSet, camExposurePriority = controlNotSet,
                 camExposure = controlNotSet, camGain = controlNotSet, camBrightness = controlNotSet,
                 camContrast = controlNotSet, camSaturation = controlNotSet, camHue = controlNotSet,
                 camGamma = controlNotSet, camWhiteTemperature = controlNotSet,
                 camSharpness = controlNotSet, camBacklight = controlNotSet,
                 camPowerLineFrequency = controlNotSet, camHorizontalFlip = controlNotSet;
    std::int32_t liveMouseX = 0, liveMouseY = 0;

    // --- configuration paths ---
    QString configDir;
    QString defaultConfigFile;
    QString currentConfigFile;
    QStringList savedConfigList;

    // --- graph view state (owned by the main window, read by the graph) ---
    std::int32_t graphLeft = 40;
    std::int32_t graphBaseY = 270;
    double verticalZoom = 1.0;
    QColor graphBackground = QColor(255, 255, 255);
    std::int32_t colourizeSlot = slotFiltered;
    std::int32_t cursorSlot = slotFiltered;
    std::int32_t cursorX = -1;
    std::int32_t graphMouseX = 0, graphMouseY = 0;
    QString cursorText;
    bool showPeakWave = false;
    std::int32_t historyLine = 0;
};

extern SharedState sharedState;

// The names every module uses. They are bound once, at compile time, to the
// one instance above.
#define VARNO_SHARED(name) inline constinit auto& name = sharedState.name

VARNO_SHARED(mainWnd);
VARNO_SHARED(cameraWnd);
VARNO_SHARED(totaliserWnd);

VARNO_SHARED(stripLeft);
VARNO_SHARED(stripTop);
VARNO_SHARED(stripWidth);
VARNO_SHARED(stripHeight);
VARNO_SHARED(stripType);
VARNO_SHARED(flipStrip);
VARNO_SHARED(lineOffsets);

VARNO_SHARED(stripPixels);
VARNO_SHARED(spectrum);
VARNO_SHARED(relativeBase);
VARNO_SHARED(referenceWave);
VARNO_SHARED(history);
VARNO_SHARED(calCurve);

VARNO_SHARED(lowNm);
VARNO_SHARED(highNm);

VARNO_SHARED(levelCut);
VARNO_SHARED(subtractNoise);
VARNO_SHARED(aggressiveFilter);
VARNO_SHARED(totaliserActive);

VARNO_SHARED(darkSpectrum);
VARNO_SHARED(blankSpectrum);
VARNO_SHARED(spectrumCapture);
VARNO_SHARED(averageFrames);
VARNO_SHARED(frameAverager);
VARNO_SHARED(frameIdentity);
VARNO_SHARED(instrumentName);
VARNO_SHARED(cameraDecodings);
VARNO_SHARED(ratioWave);

VARNO_SHARED(framesPerSecond);
VARNO_SHARED(lastFrameTick);
VARNO_SHARED(liveRefreshDue);
VARNO_SHARED(liveRefreshInterval);
VARNO_SHARED(stripPixelCount);
VARNO_SHARED(totalRed);
VARNO_SHARED(totalGreen);
VARNO_SHARED(totalBlue);
VARNO_SHARED(totalAll);
VARNO_SHARED(noiseRed);
VARNO_SHARED(noiseGreen);
VARNO_SHARED(noiseBlue);
VARNO_SHARED(noDataTicks);

VARNO_SHARED(videoWidth);
VARNO_SHARED(videoHeight);
VARNO_SHARED(frameRate);
VARNO_SHARED(camExposureAuto);
VARNO_SHARED(camGainAuto);
VARNO_SHARED(camWhiteAuto);
VARNO_SHARED(camExposurePriority);
VARNO_SHARED(camExposure);
VARNO_SHARED(camGain);
VARNO_SHARED(camBrightness);
VARNO_SHARED(camContrast);
VARNO_SHARED(camSaturation);
VARNO_SHARED(camHue);
VARNO_SHARED(camGamma);
VARNO_SHARED(camWhiteTemperature);
VARNO_SHARED(camSharpness);
VARNO_SHARED(camBacklight);
VARNO_SHARED(camPowerLineFrequency);
VARNO_SHARED(camHorizontalFlip);
VARNO_SHARED(liveMouseX);
VARNO_SHARED(liveMouseY);

VARNO_SHARED(configDir);
VARNO_SHARED(defaultConfigFile);
VARNO_SHARED(currentConfigFile);
VARNO_SHARED(savedConfigList);

VARNO_SHARED(graphLeft);
VARNO_SHARED(graphBaseY);
VARNO_SHARED(verticalZoom);
VARNO_SHARED(graphBackground);
VARNO_SHARED(colourizeSlot);
VARNO_SHARED(cursorSlot);
VARNO_SHARED(cursorX);
VARNO_SHARED(graphMouseX);
VARNO_SHARED(graphMouseY);
VARNO_SHARED(cursorText);
VARNO_SHARED(showPeakWave);
VARNO_SHARED(historyLine);

#undef VARNO_SHARED

// Resizes every shared array to the current stripWidth and stripHeight:
// leading elements are kept, new ones are zero. Only the strip-settings
// application calls this.
void resizeSharedArrays();

// Puts every variable back to its start value and empties the arrays, as at
// program start. Tests use it between cases.
void resetSharedState();

}  // namespace varno
