/*
 * Holds the one copy of the state that the windows share, with its start values, and two functions
 * that work on all of it. resizeSharedArrays changes only array lengths, while resetSharedState
 * restores values and empties the arrays. After start-up or a reset the resizable arrays have no
 * elements, although stripWidth and stripHeight are already 1, so resizeSharedArrays must run
 * before anything indexes them. Each start value appears both in its definition and in
 * resetSharedState, so a change to one needs the same change in the other.
 */
#include "core/konstatyapremenne.h"

namespace varno {

// A QPointer turns null by itself when its object is destroyed, so a closed window leaves no
// dangling handle here.
QPointer<QObject> mainWnd;
QPointer<QObject> cameraWnd;
QPointer<QObject> totaliserWnd;

std::int32_t stripLeft = 0;
std::int32_t stripTop = 0;
std::int32_t stripWidth = 1;
std::int32_t stripHeight = 1;
std::int32_t stripType = 0;
bool flipStrip = false;
std::array<std::int64_t, lineOffsetCount> lineOffsets{};

std::vector<std::vector<TStripPixel>> stripPixels;
xdata spectrum;
xdata relativeBase;
std::vector<double> referenceWave;
std::array<xdata, historyLineCount> history;
// Fixed length, unlike the vectors above: resizeSharedArrays leaves it alone, so a curve outlives
// a change of strip width.
std::array<double, lineOffsetCount> calCurve{};

std::int32_t lowNm = 400;
std::int32_t highNm = 850;

std::int32_t levelCut = 0;
bool subtractNoise = false;
bool aggressiveFilter = false;
bool totaliserActive = false;

double framesPerSecond = 0.0;
std::uint32_t lastFrameTick = 0;
std::uint32_t liveRefreshDue = 0;
std::int32_t liveRefreshInterval = 1000;
std::int32_t stripPixelCount = 0;
std::int32_t totalRed = 0, totalGreen = 0, totalBlue = 0, totalAll = 0;
double noiseRed = 0.0, noiseGreen = 0.0, noiseBlue = 0.0;
std::int32_t noDataTicks = 0;

std::int32_t videoWidth = 1280, videoHeight = 720;
std::int32_t frameRate = 10;
// The marker lies below controlSetThreshold, so controlValueIsSet is false for it. Zero would not
// do as a start value, since 0 and -1 both count as set.
std::int32_t camExposureAuto = controlNotSet, camGainAuto = controlNotSet,
             camWhiteAuto = controlNotSet, camExposurePriority = controlNotSet,
             camExposure = controlNotSet, camGain = controlNotSet, camBrightness = controlNotSet,
             camContrast = controlNotSet, camSaturation = controlNotSet, camHue = controlNotSet,
             camGamma = controlNotSet, camWhiteTemperature = controlNotSet,
             camSharpness = controlNotSet, camBacklight = controlNotSet,
             camPowerLineFrequency = controlNotSet, camHorizontalFlip = controlNotSet;
std::int32_t liveMouseX = 0, liveMouseY = 0;

QString configDir;
QString defaultConfigFile;
QString currentConfigFile;
QStringList savedConfigList;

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

void resizeSharedArrays()
{
    // The spare element makes a strip of width 1 two columns long. The width must not be negative:
    // -2 would turn into a huge unsigned count.
    const std::size_t columns = static_cast<std::size_t>(stripWidth) + 1;
    const std::size_t rows = static_cast<std::size_t>(stripHeight) + 1;
    // std::vector::resize keeps the leading elements and value-initialises
    // (zeroes) the new ones, so a spare element left by a wider strip
    // survives a shrink, while columns regained by a later widening start
    // from zero.
    stripPixels.resize(rows);
    // Rows are resized after the outer vector, so that rows just added, which start empty, get
    // their columns too. Growth may move the storage, so references into these arrays do not
    // outlive this call.
    for (auto& row : stripPixels)
        row.resize(columns);
    spectrum.resize(columns);
    relativeBase.resize(columns);
    referenceWave.resize(columns);
    for (auto& line : history)
        line.resize(columns);
}

void resetSharedState()
{
    // Only the handles are dropped; the windows themselves are not deleted.
    mainWnd = nullptr;
    cameraWnd = nullptr;
    totaliserWnd = nullptr;
    stripLeft = stripTop = 0;
    stripWidth = stripHeight = 1;
    stripType = 0;
    flipStrip = false;
    lineOffsets.fill(0);
    // With no elements left, the next resizeSharedArrays has nothing to keep and every element
    // starts from zero.
    stripPixels.clear();
    spectrum.clear();
    relativeBase.clear();
    referenceWave.clear();
    for (auto& line : history)
        line.clear();
    calCurve.fill(0.0);
    lowNm = 400;
    highNm = 850;
    levelCut = 0;
    subtractNoise = aggressiveFilter = totaliserActive = false;
    framesPerSecond = 0.0;
    lastFrameTick = liveRefreshDue = 0;
    liveRefreshInterval = 1000;
    stripPixelCount = totalRed = totalGreen = totalBlue = totalAll = 0;
    noiseRed = noiseGreen = noiseBlue = 0.0;
    noDataTicks = 0;
    videoWidth = 1280;
    videoHeight = 720;
    frameRate = 10;
    // The list holds addresses so that the loop writes to the variables and not to copies. A new
    // camera control has to be added here as well.
    for (auto* v : {&camExposureAuto, &camGainAuto, &camWhiteAuto, &camExposurePriority,
                    &camExposure, &camGain, &camBrightness, &camContrast, &camSaturation, &camHue,
                    &camGamma, &camWhiteTemperature, &camSharpness, &camBacklight,
                    &camPowerLineFrequency, &camHorizontalFlip})
        *v = controlNotSet;
    liveMouseX = liveMouseY = 0;
    configDir.clear();
    defaultConfigFile.clear();
    currentConfigFile.clear();
    savedConfigList.clear();
    graphLeft = 40;
    graphBaseY = 270;
    verticalZoom = 1.0;
    graphBackground = QColor(255, 255, 255);
    colourizeSlot = slotFiltered;
    cursorSlot = slotFiltered;
    cursorX = -1;
    graphMouseX = graphMouseY = 0;
    cursorText.clear();
    showPeakWave = false;
    historyLine = 0;
}

}  // namespace varno
