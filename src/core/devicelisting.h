// Finding the machine's V4L2 capture devices: their names as sysfs lists
// them, the device node of an entry of the device list, and the capture size
// of a resolution line.
#pragma once

#include <QSize>
#include <QString>

#include <array>

namespace varno {

constexpr int maxVideoDevices = 20;  // device numbers 0 .. 19

// Where the devices are looked up. Tests point both at fixture trees.
struct DeviceRoots {
    QString sys = QStringLiteral("/sys");              // sysfs mount point
    QString nodePrefix = QStringLiteral("/dev/video");  // node = prefix + device number
};
void setDeviceRoots(const DeviceRoots& roots);
const DeviceRoots& deviceRoots();

// sysfs folder of the V4L2 devices: sys + "/class/video4linux".
QString video4linuxDir();
// The node of device n: prefix + n in decimal.
QString deviceNodePath(int number);

// Whether sysfs has an entry for device n (a folder, links followed).
bool deviceEntryExists(int number);

// Names of devices 0 .. 19: the first line of each device's "name" file;
// empty where there is no device or its name cannot be read.
using DeviceNames = std::array<QString, maxVideoDevices>;
DeviceNames readDeviceNames();

// One camera of the device list.
struct CameraEntry {
    int number = -1;
    QString name;

    QString path() const { return deviceNodePath(number); }
    // "N name", the camera window's list entry.
    QString entry() const { return QString::number(number) + QLatin1Char(' ') + name; }
};

// The device list shows "N name"; the node is the prefix followed by the
// first two characters of the entry with blanks removed, so "7 cam" gives
// prefix + "7" and "12 cam" prefix + "12".
QString devicePathOfEntry(const QString& entry);

// A resolution line in any of its forms ("desc - W×H", "desc - W*H",
// "desc - W:H", or the bare size) gives W × H; a part that is not a decimal
// number gives 1280 for the width and 720 for the height.
QSize resolutionOfLine(const QString& line);

}  // namespace varno
