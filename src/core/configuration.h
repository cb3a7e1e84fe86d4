// Configuration files: where they live, what they hold, reading and writing
// them, and the hook through which the windows load one.
//
// The settings are in one INI file per configuration: the default file,
// loaded at every start, and any number of named ".cfg" files beside it.
// Nothing of them is saved unless the user asks; what the user was working
// with is kept apart in the session file (core/sessionstate.h), which
// shares their sections.
#pragma once

#include "core/calibrationcurve.h"
#include "core/cameracontrols.h"
#include "core/cameravalues.h"
#include "core/darkblank.h"
#include "core/inifile.h"
#include "core/spectrumexport.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace varno {

// ------------------------------------------------------------ the folder --

// What the configuration folder is found from. Each is taken only when it
// is an absolute path, so that nothing is ever written relative to the
// working folder.
struct ConfigurationRoots {
    QString home;           // $HOME
    QString xdgConfigHome;  // $XDG_CONFIG_HOME, in place of the home's ".config"
    QString accountHome;    // the home folder of the user's account entry
};

// The roots of the running process: its environment and its account entry.
ConfigurationRoots systemConfigurationRoots();

// "<config>/quandrel/varno", <config> being $XDG_CONFIG_HOME or else the home
// folder's ".config" ($HOME, or else the account's home). Empty when none of
// them is an absolute path: the program then has no configuration folder.
QString configurationFolder(const ConfigurationRoots& roots);

// The default configuration's file in folder ("Default.varno"); empty
// without a folder.
QString defaultConfigurationFileIn(const QString& folder);

// Sets configDir (creating it with its missing parents), defaultConfigFile
// and currentConfigFile, the vertical zoom 1 and the frame rate 10. Without a
// folder all three names stay empty.
void initConfigurationPaths(const ConfigurationRoots& roots = systemConfigurationRoots());

// Fills savedConfigList with the ".cfg" files directly in configDir, sorted
// by name without regard to case: regular files, or links to them. A missing
// or unreadable folder lists none.
void listSavedConfigurations();
QStringList savedConfigurationsIn(const QString& folder);

// ------------------------------------------------------------- contents --

// The limits of an up-down that a loaded position passes through.
struct UpDownLimits {
    int minimum = 1;
    int maximum = 2000;
};

// Every setting a configuration file holds, as the windows and the shared
// variables hold it.
struct ConfigurationSettings {
    // Strip: the positions of the strip up-downs, as read (full 32 bits).
    std::int32_t top = 236, left = 219, width = 717, height = 5;
    std::int32_t lowNm = 401, highNm = 851;
    std::int32_t stripType = 0;
    bool subtractNoise = false;
    bool flipStrip = false;
    bool previewStrip = true;
    // Program
    bool autoConnect = false;
    double verticalZoom = 1.0;
    // Camera
    QString resolution;  // the frame-size line as listed
    QString deviceName;  // the device line as listed: number, blank, name
    bool useCalibrationCurve = false;
    std::int32_t levelCut = -1;
    std::int32_t frameRate = 10;
    std::array<std::int32_t, cameraControls.size()> controls;  // in the order of cameraControls
    // The calibration grid's rows below its header, and the curve.
    std::vector<CalibrationRow> calibrationTable;
    CalibrationCurve calCurve{};
    // The absorbance measurement: frame averaging (one of its choices) and
    // the stored dark and blank spectra, each in a section of its own
    // (empty when not stored, or when the file's section is not whole and
    // sound: a spectrum is all there or not at all).
    std::int32_t averageFrames = 1;
    StoredSpectrum darkSpectrum;
    StoredSpectrum blankSpectrum;

    // --- the spectrum files opened last (section "RecentFiles") ---
    // Most recent first, at most RecentFiles::capacity. An empty list is
    // written as no section, and a file without the section leaves the
    // list as it is; names that a line of the file cannot hold as they are
    // (line breaks, blanks at either end) are not written.
    QStringList recentFiles;

    // --- the decoding of each camera's values (section "CameraValues") ---
    // Every instrument chosen for. A file's entries are laid over these (a
    // camera the file does not name keeps its choice: the encoding belongs
    // to the camera, not to a configuration); no choice is no section.
    CameraDecodingChoices cameraDecodings;

    ConfigurationSettings() { controls.fill(controlNotSet); }
    friend bool operator==(const ConfigurationSettings&, const ConfigurationSettings&) = default;
};

// The shared variables among the settings: lowNm, highNm, stripType,
// subtractNoise, flipStrip, verticalZoom, levelCut, frameRate, the saved
// camera control values, calCurve, averageFrames, the dark and blank
// spectra and the camera values' decodings.
void takeSharedSettings(ConfigurationSettings& settings);
void applySharedSettings(const ConfigurationSettings& settings);

// Reads ini into settings, which hold the present state: a key that is
// absent or unreadable gives its default, except Framerate, whose default is
// the present rate, the calibration grid, which keeps its rows when the file
// has none, and the curve, which changes only where the file holds one.
// The curve is read for the columns of the width as the width up-down takes
// it (low 16 bits, clamped to its limits), never past its last entry.
void readConfiguration(const IniFile& ini, ConfigurationSettings& settings, UpDownLimits widthLimits);

// Writes settings into ini, keeping whatever else it holds. The calibration
// table replaces the old one; the curve is written for columns 0 to
// curveLastColumn (the strip width, cut to the curve's last entry) unless its
// first entry is 0.
void writeConfiguration(IniFile& ini, const ConfigurationSettings& settings, int curveLastColumn);

// The parts of a configuration that other files of the program hold too,
// each read and written as readConfiguration and writeConfiguration do it.
// The calibration: [CalTable] (the grid's rows) and [Calibration] (the
// curve, read for the strip width settings.width holds).
void readCalibrationSections(const IniFile& ini, ConfigurationSettings& settings, UpDownLimits widthLimits);
void writeCalibrationTableSection(IniFile& ini, const ConfigurationSettings& settings);
void writeCalibrationCurveSection(IniFile& ini, const ConfigurationSettings& settings, int curveLastColumn);
// The absorbance measurement: [FrameAveraging], [DarkSpectrum] and
// [BlankSpectrum] (a spectrum taken from a file keeps its name as "File").
void readMeasurementSections(const IniFile& ini, ConfigurationSettings& settings);
void writeMeasurementSections(IniFile& ini, const ConfigurationSettings& settings);
// A list of file names as [RecentFiles] holds it: Count, File1 ... FileN in
// the list's order, no name twice, at most RecentFiles::capacity; no
// section for an empty list. Reading gives nothing without the section.
void writeFileListSection(IniFile& ini, QStringView section, const QStringList& files);
std::optional<QStringList> readFileListSection(const IniFile& ini, QStringView section);

// The choices of "Camera Values" as [CameraValues] holds them: Camera<n>
// (the instrument's name) and Values<n> ("Linear", "sRGB", "Rec709") from
// n = 1, sorted by name; an instrument's name is not a key, as it may hold
// what a key cannot. Names a line cannot hold as they are (line breaks,
// blanks at either end) are not written. Reading gives the entries that
// are whole, at most maxCameraValuesEntries; nothing without the section.
constexpr int maxCameraValuesEntries = 100;
void writeCameraValuesSection(IniFile& ini, const CameraDecodingChoices& choices);
std::optional<CameraDecodingChoices> readCameraValuesSection(const IniFile& ini);

// The stored device line without its first character: the device number of
// a single-digit entry, so that the same camera is found under another one.
// At most 1024 characters.
QString storedDeviceName(const QString& stored);
// The first device entry holding name, or −1; an empty name is found nowhere.
int findStoredDevice(const QStringList& entries, const QString& name);

// ---------------------------------------------------------------- files --

// A file larger than this is refused: no configuration comes near it, and a
// name that leads to an endless device must not hang the program.
constexpr qint64 maxConfigurationFileSize = 64 * 1024 * 1024;
// A file with more lines than this is refused too: a real configuration has
// a few thousand, and millions of keys take seconds and gigabytes to index.
constexpr qsizetype maxConfigurationLines = 100000;

struct ConfigurationReadResult {
    IniFile ini;
    QString error;  // empty when read (a missing file reads as empty)
    bool ok() const { return error.isEmpty(); }
};

// The file as an INI file; a file that is not there reads as empty. Only a
// regular file is read (a symbolic link to one is followed): a FIFO, a
// device, a socket or a folder is refused at once with a message naming it,
// and so is a file too large or with too many lines.
ConfigurationReadResult readConfigurationFile(const QString& fileName);

// Writes settings into fileName: an existing file is read first and keeps
// what the program does not write; the new text replaces it only when it is
// all on disk. Returns an empty text, or the message for the user.
QString saveConfigurationFile(const QString& fileName, const ConfigurationSettings& settings,
                              int curveLastColumn);

// How the finished text goes to disk; writeFileWhole unless a test gives
// another. An empty function puts writeFileWhole back.
void setConfigurationWriter(std::function<FileWriteResult(const QString& fileName, const QByteArray& bytes)> writer);

// --------------------------------------------------------- the load hook --

// Applies the configuration file fileName. The camera window runs it at the
// end of every device listing.
void loadConfiguration(const QString& fileName);

// The routine that reads a file into the controls it names is installed by
// the windows that own those controls (and by tests); without one, loading
// leaves every control and setting as it is.
void setConfigurationLoader(std::function<void(const QString& fileName)> loader);

}  // namespace varno
