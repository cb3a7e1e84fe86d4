// Arbitrary bytes loaded as a configuration: every value must come out as
// its default or inside its limits (a camera's values one of the decodings), the curve must change only where the
// width allows, and what is saved must load back the same.
#include "core/configuration.h"
#include "core/recentfiles.h"
#include "core/viewcommands.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <utility>

using namespace varno;

namespace {

void require(bool condition, const char* what)
{
    if (!condition) {
        std::fprintf(stderr, "configuration load broken: %s\n", what);
        std::abort();
    }
}

// What a written text reads back as: one line, trimmed.
QString readBack(QString value)
{
    value.replace(QLatin1Char('\n'), QLatin1Char(' '));
    value.replace(QLatin1Char('\r'), QLatin1Char(' '));
    return value.trimmed();
}

std::vector<CalibrationRow> readBack(std::vector<CalibrationRow> rows)
{
    for (CalibrationRow& row : rows) {
        row.pixel = readBack(row.pixel);
        row.nm = readBack(row.nm);
    }
    return rows;
}

constexpr double untouched = -1.0;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));
    const IniFile file = IniFile::fromBytes(input);

    std::uint32_t hash = 2166136261u;
    for (std::size_t i = 0; i < size; ++i)
        hash = (hash ^ data[i]) * 16777619u;
    // Width limits as the up-down may hold them: before frames, after a
    // large frame, or wider than the curve.
    const UpDownLimits limits[] = {{1, 2000}, {1, 3000}, {1, 32767}, {-5, 10}};
    const UpDownLimits widthLimits = limits[hash % 4];

    ConfigurationSettings s;
    s.calibrationTable = {{"10", "400"}, {"24", "424"}, {}};
    s.calCurve.fill(untouched);
    s.frameRate = 10;
    readConfiguration(file, s, widthLimits);

    require(s.stripType >= 0 && s.stripType <= 2, "strip type outside the list");
    require(s.verticalZoom >= minimumVerticalZoom && s.verticalZoom <= maximumVerticalZoom, "zoom outside its limits");
    require(s.frameRate >= 1, "frame rate below 1");
    require(s.calibrationTable.size() <= std::size_t(calibrationTableRows - 1), "table beyond the grid");
    require(s.deviceName.size() <= 1024 * 1024 * 64, "absurd name");
    require(s.recentFiles.size() <= RecentFiles::capacity, "more recent files than the list holds");
    require(s.recentFiles.removeDuplicates() == 0, "a recent file listed twice");
    const QStringList cameras = s.cameraDecodings.instruments();
    require(cameras.size() <= maxCameraValuesEntries, "more camera values than the section holds");
    require(!cameras.contains(QString()), "camera values for a camera without a name");
    const int width = std::clamp<int>(static_cast<std::int16_t>(s.width), widthLimits.minimum, widthLimits.maximum);
    for (int i = std::max(width + 1, 0); i < lineOffsetCount; ++i)
        require(s.calCurve[static_cast<std::size_t>(i)] == untouched, "curve changed past the width");

    // Saved into the same file and loaded again, the settings come back.
    // Mostly a narrow strip, so that the fuzzer spends its time on the
    // file's text; now and then one wider than the curve.
    const int curveLastColumn = (hash & 0xff) == 0 ? static_cast<int>(hash >> 20) : static_cast<int>((hash >> 8) % 48);
    IniFile saved = file;
    writeConfiguration(saved, s, curveLastColumn);
    const IniFile back = IniFile::fromBytes(saved.toBytes());
    ConfigurationSettings again;
    again.calibrationTable = s.calibrationTable;
    again.calCurve = s.calCurve;
    again.frameRate = 10;
    readConfiguration(back, again, widthLimits);

    require(again.top == s.top && again.left == s.left && again.width == s.width && again.height == s.height,
            "strip position changed");
    require(again.lowNm == s.lowNm && again.highNm == s.highNm, "wavelength range changed");
    require(again.stripType == s.stripType && again.subtractNoise == s.subtractNoise
                && again.flipStrip == s.flipStrip && again.previewStrip == s.previewStrip,
            "strip switches changed");
    require(again.autoConnect == s.autoConnect, "automatic connection changed");
    require(std::abs(again.verticalZoom - s.verticalZoom) < 0.0006, "zoom changed");
    require(again.resolution == readBack(s.resolution) && again.deviceName == readBack(s.deviceName),
            "camera texts changed");
    require(again.useCalibrationCurve == s.useCalibrationCurve && again.levelCut == s.levelCut
                && again.frameRate == s.frameRate && again.controls == s.controls,
            "camera values changed");
    std::vector<CalibrationRow> table = readBack(s.calibrationTable);
    if (!table.empty() && table.size() < std::size_t(calibrationTableRows - 1))
        table.emplace_back();
    require(again.calibrationTable == table, "calibration table changed");
    require(std::find(std::begin(averageFrameChoices), std::end(averageFrameChoices), s.averageFrames)
                != std::end(averageFrameChoices),
            "frame averaging not one of the choices");
    require(again.averageFrames == s.averageFrames, "frame averaging changed");
    for (const auto& [loaded, reloaded] : {std::pair{&s.darkSpectrum, &again.darkSpectrum},
                                           std::pair{&s.blankSpectrum, &again.blankSpectrum}}) {
        require(!loaded->stored()
                    || (loaded->columns() == loaded->identity.width && loaded->columns() <= maxStripWidth),
                "stored spectrum of another width");
        for (double v : loaded->bgr)
            require(v >= 0.0 && v <= 255.0, "stored spectrum outside 0..255");
        StoredSpectrum expected = *loaded;
        expected.identity.instrument = readBack(expected.identity.instrument);
        require(*reloaded == expected, "stored spectrum changed");
    }
    require(again.recentFiles == s.recentFiles, "recent files changed");
    require(again.cameraDecodings == s.cameraDecodings, "camera values changed");
    return 0;
}
