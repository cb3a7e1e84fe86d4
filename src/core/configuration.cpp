#include "core/configuration.h"

#include "core/recentfiles.h"
#include "core/regularfile.h"
#include "core/sharedstate.h"
#include "core/viewcommands.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>

namespace varno {

namespace {

constexpr QStringView strip = u"Strip";
constexpr QStringView program = u"Program";
constexpr QStringView camera = u"Camera";
constexpr QStringView calTable = u"CalTable";
constexpr QStringView calibration = u"Calibration";
constexpr QStringView frameAveraging = u"FrameAveraging";
constexpr QStringView darkSection = u"DarkSpectrum";
constexpr QStringView blankSection = u"BlankSpectrum";
constexpr QStringView recentFilesSection = u"RecentFiles";
constexpr QStringView cameraValuesSection = u"CameraValues";

// The camera control keys in the order a new file receives them.
constexpr const char* controlKeysInFileOrder[] = {
    "ExposureAuto", "GainAuto",   "WhiteAuto", "ExposurePriority", "Exposure",  "Gain",
    "Brightness",   "Contrast",   "Saturation", "Hue",             "Gamma",     "White",
    "Sharpness",    "BackLight",  "PowerLineFrequency", "HFlip",
};
static_assert(std::size(controlKeysInFileOrder) == cameraControls.size());

std::size_t controlIndexOfKey(const char* key)
{
    for (std::size_t i = 0; i < cameraControls.size(); ++i)
        if (std::strcmp(cameraControls[i].key, key) == 0)
            return i;
    return cameraControls.size();
}

QString numbered(const char* prefix, int n) { return QLatin1String(prefix) + QString::number(n); }

// Rounded to the nearest whole number, halves to even, and held inside 32
// bits: a value the file cannot hold is written as the nearest it can.
int roundedInt32(double v)
{
    if (std::isnan(v))
        return 0;
    const double r = std::nearbyint(v);
    if (r <= static_cast<double>(std::numeric_limits<std::int32_t>::min()))
        return std::numeric_limits<std::int32_t>::min();
    if (r >= static_cast<double>(std::numeric_limits<std::int32_t>::max()))
        return std::numeric_limits<std::int32_t>::max();
    return static_cast<int>(r);
}

bool isAbsolute(const QString& path) { return path.startsWith(QLatin1Char('/')); }

QString accountHomeFolder()
{
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(static_cast<std::size_t>(size > 0 ? size : 16384));
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr
        || found->pw_dir == nullptr)
        return {};
    return QFile::decodeName(found->pw_dir);
}

std::function<FileWriteResult(const QString&, const QByteArray&)>& writerSlot()
{
    static std::function<FileWriteResult(const QString&, const QByteArray&)> writer = &writeFileWhole;
    return writer;
}

std::function<void(const QString&)>& loaderSlot()
{
    static std::function<void(const QString&)> loader;
    return loader;
}

QString readErrorText(const QString& fileName, const QString& reason)
{
    return QStringLiteral("Unable to read configuration file \"%1\": %2").arg(fileName, reason);
}

// A stored channel value in the file: three decimals, a point. What is read
// is rounded to the same, so that saving what was loaded writes the same
// text again.
constexpr double spectrumValueUnit = 1000.0;

double roundedSpectrumValue(double v) { return std::nearbyint(v * spectrumValueUnit) / spectrumValueUnit; }

QString spectrumValueText(double v)
{
    char buf[64];
    const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, roundedSpectrumValue(v), std::chars_format::fixed, 3);
    return ec == std::errc() ? QString::fromLatin1(buf, end - buf) : QStringLiteral("0");
}

// A file name as one line of the file holds it and gives it back.
QString storableFileName(QString name)
{
    name.replace(QLatin1Char('\n'), QLatin1Char(' ')).replace(QLatin1Char('\r'), QLatin1Char(' '));
    return name.trimmed();
}

// "C<k>=blue,green,red" per column, with what the spectrum belongs to.
void writeStoredSpectrum(IniFile& ini, QStringView section, const StoredSpectrum& s)
{
    ini.eraseSection(section);
    if (!s.stored())
        return;
    const StripIdentity& id = s.identity;
    ini.writeInteger(section, u"Frames", s.frames);
    ini.writeInteger(section, u"Left", id.left);
    ini.writeInteger(section, u"Top", id.top);
    ini.writeInteger(section, u"Width", s.columns());
    ini.writeInteger(section, u"Height", id.height);
    ini.writeInteger(section, u"Type", id.type);
    ini.writeBool(section, u"Flip", id.flip);
    ini.writeInteger(section, u"VideoWidth", id.videoWidth);
    ini.writeInteger(section, u"VideoHeight", id.videoHeight);
    ini.writeString(section, u"Camera", id.instrument);
    // Linear, the values as the camera gave them, is no key: files from
    // before the decodings read as they were written.
    if (id.decoding != CameraDecoding::Linear)
        ini.writeString(section, u"Values", cameraDecodingKey(id.decoding));
    if (!s.sourceFile.isEmpty())
        ini.writeString(section, u"File", storableFileName(s.sourceFile));
    for (int k = 0; k < s.columns(); ++k) {
        const std::size_t i = 3 * static_cast<std::size_t>(k);
        ini.writeString(section, numbered("C", k),
                        spectrumValueText(s.bgr[i]) + QLatin1Char(',') + spectrumValueText(s.bgr[i + 1])
                            + QLatin1Char(',') + spectrumValueText(s.bgr[i + 2]));
    }
}

// The section's spectrum, or none when anything in it is missing or out of
// range: a part of a spectrum applied to the strip would be worse than none.
StoredSpectrum readStoredSpectrum(const IniFile& ini, QStringView section)
{
    if (!ini.sectionExists(section))
        return {};
    StoredSpectrum s;
    StripIdentity& id = s.identity;
    s.frames = ini.readInteger(section, u"Frames", 0);
    id.left = ini.readInteger(section, u"Left", 0);
    id.top = ini.readInteger(section, u"Top", 0);
    id.width = ini.readInteger(section, u"Width", 0);
    id.height = ini.readInteger(section, u"Height", 0);
    id.type = ini.readInteger(section, u"Type", 0);
    id.flip = ini.readBool(section, u"Flip", false);
    id.videoWidth = ini.readInteger(section, u"VideoWidth", 0);
    id.videoHeight = ini.readInteger(section, u"VideoHeight", 0);
    id.instrument = ini.readString(section, u"Camera", QString());
    s.sourceFile = storableFileName(ini.readString(section, u"File", QString()));
    const std::optional<CameraDecoding> decoding =
        cameraDecodingOfKey(ini.readString(section, u"Values", cameraDecodingKey(CameraDecoding::Linear)));
    if (!decoding)
        return {};
    id.decoding = *decoding;
    if (s.frames < 1 || id.width < 1 || id.width > maxStripWidth || id.height < 1 || id.videoWidth < 1
        || id.videoHeight < 1)
        return {};
    s.bgr.reserve(3 * static_cast<std::size_t>(id.width));
    for (int k = 0; k < id.width; ++k) {
        const QString text = ini.readString(section, numbered("C", k), QString());
        const QStringList parts = text.split(QLatin1Char(','));
        if (parts.size() != 3)
            return {};
        for (const QString& part : parts) {
            bool ok = false;
            const double v = part.trimmed().toDouble(&ok);
            // Channel means of 8-bit pixels.
            if (!ok || !(v >= 0.0 && v <= 255.0))
                return {};
            s.bgr.push_back(roundedSpectrumValue(v));
        }
    }
    return s;
}

}  // namespace

// ---------------------------------------------------------------- folder --

ConfigurationRoots systemConfigurationRoots()
{
    return {qEnvironmentVariable("HOME"), qEnvironmentVariable("XDG_CONFIG_HOME"), accountHomeFolder()};
}

QString configurationFolder(const ConfigurationRoots& roots)
{
    if (isAbsolute(roots.xdgConfigHome))
        return QDir::cleanPath(roots.xdgConfigHome + QStringLiteral("/quandrel/varno"));
    const QString home = isAbsolute(roots.home) ? roots.home
                         : isAbsolute(roots.accountHome) ? roots.accountHome
                                                         : QString();
    if (home.isEmpty())
        return {};
    return QDir::cleanPath(home + QStringLiteral("/.config/quandrel/varno"));
}

QString defaultConfigurationFileIn(const QString& folder)
{
    return folder.isEmpty() ? QString() : folder + QStringLiteral("/Default.varno");
}

void initConfigurationPaths(const ConfigurationRoots& roots)
{
    configDir = configurationFolder(roots);
    if (configDir.isEmpty()) {
        defaultConfigFile.clear();
    } else {
        QDir().mkpath(configDir);
        defaultConfigFile = defaultConfigurationFileIn(configDir);
    }
    currentConfigFile = defaultConfigFile;
    verticalZoom = 1.0;
    frameRate = 10;
}

QStringList savedConfigurationsIn(const QString& folder)
{
    if (folder.isEmpty())
        return {};
    const QDir dir(folder);
    QStringList paths;
    const QStringList names = dir.entryList({QStringLiteral("*.cfg")}, QDir::Files | QDir::CaseSensitive,
                                            QDir::Name | QDir::IgnoreCase);
    // Only what a load would read: a link that leads to a FIFO, a device or
    // a folder is left out as those are (stat follows the link and never
    // opens anything).
    for (const QString& name : names) {
        const QString path = dir.filePath(name);
        struct stat info {};
        if (::stat(QFile::encodeName(path).constData(), &info) == 0 && S_ISREG(info.st_mode))
            paths << path;
    }
    return paths;
}

void listSavedConfigurations() { savedConfigList = savedConfigurationsIn(configDir); }

// -------------------------------------------------------------- contents --

void takeSharedSettings(ConfigurationSettings& s)
{
    s.lowNm = lowNm;
    s.highNm = highNm;
    s.stripType = stripType;
    s.subtractNoise = subtractNoise;
    s.flipStrip = flipStrip;
    s.verticalZoom = verticalZoom;
    s.levelCut = levelCut;
    s.frameRate = frameRate;
    for (std::size_t i = 0; i < cameraControls.size(); ++i)
        s.controls[i] = *cameraControls[i].saved;
    s.calCurve = calCurve;
    s.averageFrames = averageFrames;
    s.darkSpectrum = darkSpectrum;
    s.blankSpectrum = blankSpectrum;
    s.cameraDecodings = cameraDecodings;
}

void applySharedSettings(const ConfigurationSettings& s)
{
    lowNm = s.lowNm;
    highNm = s.highNm;
    stripType = s.stripType;
    subtractNoise = s.subtractNoise;
    flipStrip = s.flipStrip;
    verticalZoom = s.verticalZoom;
    levelCut = s.levelCut;
    frameRate = s.frameRate;
    for (std::size_t i = 0; i < cameraControls.size(); ++i)
        *cameraControls[i].saved = s.controls[i];
    calCurve = s.calCurve;
    averageFrames = validAverageFrames(s.averageFrames);
    // A spectrum being taken would belong to the settings before.
    spectrumCapture.cancel();
    darkSpectrum = s.darkSpectrum;
    blankSpectrum = s.blankSpectrum;
    ratioWave.clear();
    cameraDecodings = s.cameraDecodings;
}

// ------------------------------------------------------- recent files --

namespace {

// Whether a file name comes back from a line of the file as it went in.
bool storableName(const QString& name)
{
    return !name.isEmpty() && !name.contains(QLatin1Char('\n')) && !name.contains(QLatin1Char('\r'))
           && name.trimmed() == name;
}

}  // namespace

// Count, then File1 ... FileN in the list's order; no section for an empty
// list, so that a file saved before any spectrum was opened looks as it did.
void writeFileListSection(IniFile& ini, QStringView section, const QStringList& files)
{
    ini.eraseSection(section);
    QStringList names;
    for (const QString& name : RecentFiles::fromStrings(files).toStrings())
        if (storableName(name))
            names << name;
    if (names.isEmpty())
        return;
    ini.writeInteger(section, u"Count", static_cast<int>(names.size()));
    for (qsizetype i = 0; i < names.size(); ++i)
        ini.writeString(section, numbered("File", static_cast<int>(i) + 1), names[i]);
}

std::optional<QStringList> readFileListSection(const IniFile& ini, QStringView section)
{
    if (!ini.sectionExists(section))
        return std::nullopt;
    QStringList names;
    for (int i = 1; i <= RecentFiles::capacity; ++i)
        names << ini.readString(section, numbered("File", i), QString());
    QStringList files;
    for (const QString& name : RecentFiles::fromStrings(names).toStrings())
        if (storableName(name))
            files << name;
    return files;
}

// --------------------------------------------------------- camera values --

void writeCameraValuesSection(IniFile& ini, const CameraDecodingChoices& choices)
{
    ini.eraseSection(cameraValuesSection);
    int n = 0;
    for (const QString& name : choices.instruments()) {
        if (!storableName(name) || n == maxCameraValuesEntries)
            continue;
        ++n;
        ini.writeString(cameraValuesSection, numbered("Camera", n), name);
        ini.writeString(cameraValuesSection, numbered("Values", n), cameraDecodingKey(choices.of(name)));
    }
}

std::optional<CameraDecodingChoices> readCameraValuesSection(const IniFile& ini)
{
    if (!ini.sectionExists(cameraValuesSection))
        return std::nullopt;
    CameraDecodingChoices choices;
    for (int n = 1; n <= maxCameraValuesEntries; ++n) {
        const QString name = ini.readString(cameraValuesSection, numbered("Camera", n), QString());
        const std::optional<CameraDecoding> decoding =
            cameraDecodingOfKey(ini.readString(cameraValuesSection, numbered("Values", n), QString()));
        if (!name.isEmpty() && decoding)
            choices.set(name, *decoding);
    }
    return choices;
}

// -------------------------------------------------------------- settings --

void readCalibrationSections(const IniFile& ini, ConfigurationSettings& s, UpDownLimits widthLimits)
{
    // The calibration grid: consecutive complete pairs from row 1, as many as
    // the grid holds, then one empty row to type the next pair in.
    constexpr int maxPairs = calibrationTableRows - 1;
    std::vector<CalibrationRow> pairs;
    int m = 1;
    for (; m <= maxPairs; ++m) {
        const QString px = numbered("PX", m);
        const QString nm = numbered("NM", m);
        if (!ini.keyExists(calTable, px) || !ini.keyExists(calTable, nm))
            break;
        pairs.push_back({ini.readString(calTable, px, QString()), ini.readString(calTable, nm, QString())});
    }
    auto& rows = s.calibrationTable;
    if (!pairs.empty()) {
        rows = pairs;
        if (static_cast<int>(rows.size()) < maxPairs)
            rows.emplace_back();
    }
    if (m <= maxPairs && m <= static_cast<int>(rows.size())) {
        // A half pair at the end: the half that is there, in the row it names.
        const QString px = numbered("PX", m);
        const QString nm = numbered("NM", m);
        CalibrationRow& row = rows[static_cast<std::size_t>(m - 1)];
        if (ini.keyExists(calTable, px))
            row.pixel = ini.readString(calTable, px, QString());
        if (ini.keyExists(calTable, nm))
            row.nm = ini.readString(calTable, nm, QString());
    }

    // The curve is taken only when the entry just past the table's rows holds
    // a wavelength of at least 1 nm.
    const int probe = m + 1;
    if (ini.readInteger(calibration, numbered("PX", probe), 0) > 999999) {
        const int asSet = std::clamp<int>(static_cast<std::int16_t>(s.width), widthLimits.minimum,
                                          widthLimits.maximum);
        const int last = std::min(asSet, lineOffsetCount - 1);
        for (int i = 0; i <= last; ++i)
            s.calCurve[static_cast<std::size_t>(i)] = ini.readInteger(calibration, numbered("PX", i), 0) * 0.000001;
    }
}

void readMeasurementSections(const IniFile& ini, ConfigurationSettings& s)
{
    const ConfigurationSettings defaults;
    s.averageFrames = validAverageFrames(ini.readInteger(frameAveraging, u"Frames", defaults.averageFrames));
    // A file without them (an older one, or one saved before they were
    // taken) leaves the stored spectra alone: they take minutes to measure,
    // and the configuration is read again on every refresh of the device
    // list. They are still dropped the moment they meet another strip.
    if (ini.sectionExists(darkSection))
        s.darkSpectrum = readStoredSpectrum(ini, darkSection);
    if (ini.sectionExists(blankSection))
        s.blankSpectrum = readStoredSpectrum(ini, blankSection);
}

void readConfiguration(const IniFile& ini, ConfigurationSettings& s, UpDownLimits widthLimits)
{
    const ConfigurationSettings defaults;

    s.top = ini.readInteger(strip, u"Top", defaults.top);
    s.left = ini.readInteger(strip, u"Left", defaults.left);
    s.width = ini.readInteger(strip, u"Width", defaults.width);
    s.height = ini.readInteger(strip, u"Height", defaults.height);
    s.lowNm = ini.readInteger(strip, u"Low_nm", defaults.lowNm);
    s.highNm = ini.readInteger(strip, u"High_nm", defaults.highNm);
    // Only the three strip types exist; the type list has no entry for others.
    s.stripType = ini.readInteger(strip, u"Type", defaults.stripType);
    if (s.stripType < 0 || s.stripType > 2)
        s.stripType = defaults.stripType;
    s.subtractNoise = ini.readBool(strip, u"DetectNoise", defaults.subtractNoise);
    s.flipStrip = ini.readBool(strip, u"Flip", defaults.flipStrip);
    s.previewStrip = ini.readBool(strip, u"Visible", defaults.previewStrip);

    s.autoConnect = ini.readBool(program, u"AutoConnect", defaults.autoConnect);
    s.verticalZoom = std::clamp(ini.readInteger(program, u"VerticalZoom", 1000) * 0.001, minimumVerticalZoom,
                                maximumVerticalZoom);

    s.resolution = ini.readString(camera, u"Resolution", QString());
    s.deviceName = ini.readString(camera, u"Name", QString());
    s.useCalibrationCurve = ini.readBool(camera, u"UseCalCurve", defaults.useCalibrationCurve);
    // Held to the Level cut box's range: a value past it would cut every
    // channel to a flat line while the box showed something else.
    s.levelCut = std::clamp(ini.readInteger(camera, u"LevelCut", defaults.levelCut), levelCutMinimum,
                            levelCutMaximum);
    // A rate below one frame per second cannot be asked of a camera.
    const std::int32_t rate = ini.readInteger(camera, u"Framerate", s.frameRate);
    if (rate >= 1)
        s.frameRate = rate;
    for (const char* key : controlKeysInFileOrder)
        s.controls[controlIndexOfKey(key)] = ini.readInteger(camera, QString::fromLatin1(key), controlNotSet);

    readMeasurementSections(ini, s);
    readCalibrationSections(ini, s, widthLimits);
    if (std::optional<QStringList> recent = readFileListSection(ini, recentFilesSection))
        s.recentFiles = std::move(*recent);
    if (std::optional<CameraDecodingChoices> values = readCameraValuesSection(ini))
        s.cameraDecodings.merge(*values);
}

void writeConfiguration(IniFile& ini, const ConfigurationSettings& s, int curveLastColumn)
{
    ini.writeInteger(strip, u"Top", s.top);
    ini.writeInteger(strip, u"Left", s.left);
    ini.writeInteger(strip, u"Width", s.width);
    ini.writeInteger(strip, u"Height", s.height);
    ini.writeInteger(strip, u"Low_nm", s.lowNm);
    ini.writeInteger(strip, u"High_nm", s.highNm);
    ini.writeInteger(strip, u"Type", s.stripType);
    ini.writeBool(strip, u"DetectNoise", s.subtractNoise);
    ini.writeBool(strip, u"Flip", s.flipStrip);
    ini.writeBool(strip, u"Visible", s.previewStrip);

    ini.writeBool(program, u"AutoConnect", s.autoConnect);
    ini.writeInteger(program, u"VerticalZoom", roundedInt32(s.verticalZoom * 1000.0));

    ini.writeString(camera, u"Resolution", s.resolution);
    ini.writeString(camera, u"Name", s.deviceName);
    ini.writeBool(camera, u"UseCalCurve", s.useCalibrationCurve);
    ini.writeInteger(camera, u"LevelCut", s.levelCut);
    ini.writeInteger(camera, u"Framerate", s.frameRate);
    for (const char* key : controlKeysInFileOrder)
        ini.writeInteger(camera, QString::fromLatin1(key), s.controls[controlIndexOfKey(key)]);

    writeCalibrationTableSection(ini, s);
    writeMeasurementSections(ini, s);
    writeCalibrationCurveSection(ini, s, curveLastColumn);
    writeFileListSection(ini, recentFilesSection, s.recentFiles);
    writeCameraValuesSection(ini, s.cameraDecodings);
}

void writeCalibrationTableSection(IniFile& ini, const ConfigurationSettings& s)
{
    ini.eraseSection(calTable);
    for (std::size_t i = 0; i < s.calibrationTable.size(); ++i) {
        const int row = static_cast<int>(i) + 1;
        ini.writeString(calTable, numbered("PX", row), s.calibrationTable[i].pixel);
        ini.writeString(calTable, numbered("NM", row), s.calibrationTable[i].nm);
    }
}

void writeCalibrationCurveSection(IniFile& ini, const ConfigurationSettings& s, int curveLastColumn)
{
    if (s.calCurve[0] != 0.0) {
        const int last = std::min(curveLastColumn, lineOffsetCount - 1);
        for (int i = 0; i <= last; ++i)
            ini.writeInteger(calibration, numbered("PX", i),
                             roundedInt32(s.calCurve[static_cast<std::size_t>(i)] * 1000000.0));
    }
}

void writeMeasurementSections(IniFile& ini, const ConfigurationSettings& s)
{
    ini.writeInteger(frameAveraging, u"Frames", s.averageFrames);
    writeStoredSpectrum(ini, darkSection, s.darkSpectrum);
    writeStoredSpectrum(ini, blankSection, s.blankSpectrum);
}

QString storedDeviceName(const QString& stored) { return stored.mid(1, 1024); }

int findStoredDevice(const QStringList& entries, const QString& name)
{
    if (name.isEmpty())
        return -1;
    for (int i = 0; i < entries.size(); ++i)
        if (entries[i].contains(name))
            return i;
    return -1;
}

// ----------------------------------------------------------------- files --

ConfigurationReadResult readConfigurationFile(const QString& fileName)
{
    ConfigurationReadResult result;
    if (fileName.isEmpty())
        return result;
    const QByteArray path = QFile::encodeName(fileName);
    const auto fail = [&](const QString& reason) {
        result.error = readErrorText(fileName, reason);
        return result;
    };
    const auto failWithErrno = [&](int error) { return fail(QString::fromLocal8Bit(std::strerror(error))); };
    const auto failTooLarge = [&] {
        return fail(QStringLiteral("the file is larger than %1 MiB").arg(maxConfigurationFileSize / (1024 * 1024)));
    };

    const RegularFileRead read = readRegularFile(path, maxConfigurationFileSize);
    switch (read.outcome) {
    case RegularFileRead::Outcome::Read: break;
    // A file that is not there is an empty configuration.
    case RegularFileRead::Outcome::SystemError: return read.error == ENOENT ? result : failWithErrno(read.error);
    case RegularFileRead::Outcome::NotRegular: return fail(QStringLiteral("not a regular file"));
    case RegularFileRead::Outcome::TooLarge: return failTooLarge();
    }
    const QByteArray& bytes = read.bytes;
    // Millions of keys would hold the program up for seconds and take
    // gigabytes before anything could be said about them.
    const qsizetype lines = bytes.count('\n') + (!bytes.isEmpty() && !bytes.endsWith('\n') ? 1 : 0);
    if (lines > maxConfigurationLines)
        return fail(QStringLiteral("the file has more than %1 lines").arg(maxConfigurationLines));
    result.ini = IniFile::fromBytes(bytes);
    return result;
}

QString saveConfigurationFile(const QString& fileName, const ConfigurationSettings& settings,
                              int curveLastColumn)
{
    // What the file holds besides the program's settings must survive the
    // save, so a file that cannot be read is not written over.
    ConfigurationReadResult existing = readConfigurationFile(fileName);
    if (!existing.ok())
        return existing.error;
    writeConfiguration(existing.ini, settings, curveLastColumn);
    const FileWriteResult written = writerSlot()(fileName, existing.ini.toBytes());
    if (written.ok())
        return {};
    const QString what = written.step == FileWriteResult::Step::Rewrite ? QStringLiteral("create")
                                                                        : QStringLiteral("write");
    return QStringLiteral("Unable to %1 configuration file \"%2\": %3")
        .arg(what, fileName, QString::fromLocal8Bit(std::strerror(written.errorNumber)));
}

void setConfigurationWriter(std::function<FileWriteResult(const QString&, const QByteArray&)> writer)
{
    writerSlot() = writer ? std::move(writer) : std::function<FileWriteResult(const QString&, const QByteArray&)>(&writeFileWhole);
}

// ------------------------------------------------------------- load hook --

void loadConfiguration(const QString& fileName)
{
    // A copy, so that a loader may replace itself while it runs.
    const auto loader = loaderSlot();
    if (loader)
        loader(fileName);
}

void setConfigurationLoader(std::function<void(const QString&)> loader) { loaderSlot() = std::move(loader); }

}  // namespace varno
