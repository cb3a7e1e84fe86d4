// How hard the machine is working and what it is: CPU temperature and load
// from sysfs and procfs, the board model from the device tree (on a PC the
// firmware's product name) and the system's name from the release files
// under /etc. The readers never throw; they answer
// with values no real reading can take (-301.0 / -300.0 degrees, -99.0 %).
// Everything here runs on the GUI thread.
#pragma once

#include <QString>

#include <cstdint>
#include <optional>

namespace varno {

// Where the pseudo-file systems and /etc are mounted; tests point these at
// trees they build themselves.
struct HostRoots {
    QString sys = "/sys";
    QString proc = "/proc";
    QString etc = "/etc";
};
void setHostRoots(const HostRoots& roots);
const HostRoots& hostRoots();

// Sensor codes: the high bits say which file of the device holds the reading,
// the low 8 bits (or the whole code below 256) are the device index.
constexpr int sensorCodeThermalZone = 256;  // thermal_zoneN/temp
constexpr int sensorCodeHwmonDevice = 512;  // hwmonN/device/temp1_input
constexpr int sensorCodeTemp1 = 1024;       // hwmonN/temp1_input
constexpr int sensorCodeTemp2 = 2048;       // hwmonN/temp2_input
constexpr int sensorCodeTemp3 = 3072;       // hwmonN/temp3_input
constexpr int sensorIndexCount = 21;        // devices 0 .. 20 are looked at

constexpr double temperatureNotOpened = -301.0;
constexpr double temperatureNotNumber = -300.0;
constexpr double cpuLoadNotRead = -99.0;

extern QString temperatureSensorName;  // empty when no known sensor was found
extern QString temperaturePath;        // file readTemperature opened last
extern std::int32_t cpuTotalPrev;      // low 32 bits of the ten CPU time fields' sum
extern std::int32_t cpuIdlePrev;       // low 32 bits of the idle field
extern QString boardLabel;             // at most 12 characters
extern QString boardModel;             // at most 48 characters

// Back to the start values of a program run (tests).
void resetHostMonitorState();

// The first line of the file without its line end (LF, CR LF or CR);
// nullopt when the file cannot be opened, which an empty file never gives.
std::optional<QString> readFirstLine(const QString& path);

// "name code;" for every hwmon name, thermal-zone type and hwmon device name
// of the devices 0 .. 20, e.g. "acpitz 0;x86_pkg_temp 256;".
QString listSensors();
// The code after the first occurrence of name in list (a plain substring
// match); -1 when name does not occur, -2 when no number follows it.
int findSensorCode(const QString& name, const QString& list);
// Looks for a known CPU sensor and sets temperatureSensorName; a negative
// result means none was found.
int findTemperatureSensor();
// Degrees Celsius from the file the code names; sets temperaturePath.
double readTemperature(int code);
// Per cent of CPU time not idle since the previous call (since boot at the
// first call).
double readCpuLoad();
// The machine's architecture as the kernel names it ("x86_64", "aarch64").
QString machineArchitecture();
// "ARM64" for a 64-bit ARM machine, else the architecture's own name.
QString boardLabelFor(const QString& machine);
// Sets boardLabel and boardModel: the device tree's model, else the firmware's
// product name (PCs), else empty.
void readBoardModel();
// PRETTY_NAME from os-release, else the first line of issue.
QString readOsName();

// The line written to standard output at start, without the line end.
QString temperatureStartupLine(int code);

}  // namespace varno
