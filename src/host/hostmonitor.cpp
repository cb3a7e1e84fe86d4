#include "host/hostmonitor.h"

#include <QByteArray>
#include <QFile>
#include <QStringView>

#include <limits>

#include <sys/utsname.h>

namespace varno {

QString temperatureSensorName;
QString temperaturePath;
std::int32_t cpuTotalPrev = 0;
std::int32_t cpuIdlePrev = 0;
QString boardLabel;
QString boardModel;

namespace {

HostRoots roots;

constexpr int boardLabelMax = 12;
constexpr int boardModelMax = 48;

// The first text of a PRETTY_NAME line that belongs to the value: the key,
// the equals sign and the opening quote take 13 characters.
constexpr int prettyNameValueStart = 13;

QString hwmonDir(int index)
{
    return roots.sys + QStringLiteral("/class/hwmon/hwmon") + QString::number(index);
}

QString thermalZoneDir(int index)
{
    return roots.sys + QStringLiteral("/class/thermal/thermal_zone") + QString::number(index);
}

bool isLineEnd(char c) { return c == '\n' || c == '\r'; }

std::optional<QByteArray> readWholeFile(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return std::nullopt;
    // Pseudo-files report a size that has nothing to do with their content,
    // so read until the kernel says there is no more.
    QByteArray data;
    char buf[4096];
    for (;;) {
        const qint64 n = f.read(buf, sizeof buf);
        if (n <= 0)
            break;
        data.append(buf, n);
    }
    return data;
}

// A whole decimal number in 32 bits, as the kernel writes its readings;
// anything else (also a number that does not fit) is not one.
std::optional<std::int32_t> parseInt32(QStringView s)
{
    qsizetype i = 0;
    while (i < s.size() && (s[i] == u' ' || s[i] == u'\t'))
        ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == u'+' || s[i] == u'-')) {
        negative = s[i] == u'-';
        ++i;
    }
    if (i == s.size())
        return std::nullopt;
    std::int64_t v = 0;
    for (; i < s.size(); ++i) {
        const char16_t c = s[i].unicode();
        if (c < u'0' || c > u'9')
            return std::nullopt;
        v = v * 10 + (c - u'0');
        if (v > std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1)
            return std::nullopt;
    }
    if (negative)
        v = -v;
    if (v > std::numeric_limits<std::int32_t>::max())
        return std::nullopt;
    return static_cast<std::int32_t>(v);
}

// A CPU time counter of /proc/stat. The counters grow past 2^31 on machines
// with many cores or a long uptime; only differences between two readings are
// used, so the value is kept modulo 2^64 (its low 32 bits stay exact however
// long the number is).
std::uint64_t parseCounter(QStringView s)
{
    qsizetype i = 0;
    bool negative = false;
    if (i < s.size() && (s[i] == u'+' || s[i] == u'-')) {
        negative = s[i] == u'-';
        ++i;
    }
    if (i == s.size())
        return 0;
    std::uint64_t v = 0;
    for (; i < s.size(); ++i) {
        const char16_t c = s[i].unicode();
        if (c < u'0' || c > u'9')
            return 0;
        v = v * 10u + static_cast<std::uint64_t>(c - u'0');
    }
    return negative ? std::uint64_t{0} - v : v;
}

QStringView dropLeadingBlanks(QStringView s)
{
    qsizetype i = 0;
    while (i < s.size() && s[i] == u' ')
        ++i;
    return s.mid(i);
}

// Codes are built by adding a file offset to a device index read back from
// the sensor list; keep the sum defined even for a nonsensical index.
int addCode(int base, int index)
{
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(base) + static_cast<std::uint32_t>(index));
}

std::int32_t low32(std::uint64_t v) { return static_cast<std::int32_t>(static_cast<std::uint32_t>(v)); }

// The difference of two counters whose low 32 bits are all that was kept;
// right as long as the counter moved by less than 2^31 in between.
std::int64_t counterDelta(std::int32_t now, std::int32_t before)
{
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(now) - static_cast<std::uint32_t>(before));
}

QString cutTo(QString s, int maxChars)
{
    if (s.size() > maxChars) {
        s.truncate(maxChars);
        if (s.back().isHighSurrogate())
            s.chop(1);
    }
    return s;
}

bool containsPrettyName(const QString& line)
{
    QString upper = line;
    for (QChar& c : upper) {
        if (c >= u'a' && c <= u'z')
            c = QChar(c.unicode() - u'a' + u'A');
    }
    return upper.contains(QLatin1String("PRETTY_NAME"));
}

// Splits at LF, CR LF and lone CR, like a text file read line by line.
QList<QByteArray> textLines(const QByteArray& data)
{
    QList<QByteArray> lines;
    qsizetype start = 0;
    qsizetype i = 0;
    while (i < data.size()) {
        if (isLineEnd(data[i])) {
            lines.append(data.mid(start, i - start));
            if (data[i] == '\r' && i + 1 < data.size() && data[i + 1] == '\n')
                ++i;
            start = i + 1;
        }
        ++i;
    }
    if (start < data.size())
        lines.append(data.mid(start));
    return lines;
}

}  // namespace

void setHostRoots(const HostRoots& r) { roots = r; }

const HostRoots& hostRoots() { return roots; }

void resetHostMonitorState()
{
    temperatureSensorName.clear();
    temperaturePath.clear();
    cpuTotalPrev = 0;
    cpuIdlePrev = 0;
    boardLabel.clear();
    boardModel.clear();
}

std::optional<QString> readFirstLine(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return std::nullopt;
    QByteArray line;
    char buf[4096];
    for (;;) {
        const qint64 n = f.read(buf, sizeof buf);
        if (n <= 0)
            break;
        qint64 end = 0;
        while (end < n && !isLineEnd(buf[end]))
            ++end;
        line.append(buf, end);
        if (end < n)
            break;
    }
    return QString::fromUtf8(line);
}

QString listSensors()
{
    QString list;
    for (int i = 0; i < sensorIndexCount; ++i) {
        if (const auto name = readFirstLine(hwmonDir(i) + QStringLiteral("/name")))
            list += *name + u' ' + QString::number(i) + u';';
        if (const auto type = readFirstLine(thermalZoneDir(i) + QStringLiteral("/type")))
            list += *type + u' ' + QString::number(sensorCodeThermalZone + i) + u';';
        if (const auto name = readFirstLine(hwmonDir(i) + QStringLiteral("/device/name")))
            list += *name + u' ' + QString::number(sensorCodeHwmonDevice + i) + u';';
    }
    return list;
}

int findSensorCode(const QString& name, const QString& list)
{
    // An empty name names no sensor (a plain search would find it at the start).
    if (name.isEmpty())
        return -1;
    const qsizetype p = list.indexOf(name);
    if (p < 0)
        return -1;
    QStringView rest = QStringView(list).mid(p + 1);
    const qsizetype blank = rest.indexOf(u' ');
    if (blank >= 0)
        rest = rest.mid(blank + 1);
    const qsizetype semicolon = rest.indexOf(u';');
    if (semicolon >= 0)
        rest = rest.left(semicolon);
    return parseInt32(rest).value_or(-2);
}

int findTemperatureSensor()
{
    const QString list = listSensors();

    temperatureSensorName = QStringLiteral("k10temp");
    int c = findSensorCode(temperatureSensorName, list);
    if (c >= 0) {
        // AMD family 17h and later: Tctl/Tdie is the control temperature in
        // temp1; a CCD die sensor in temp3 is the one closer to the cores.
        const auto label = readFirstLine(hwmonDir(c) + QStringLiteral("/temp1_label"));
        int result = (label == QStringLiteral("Tdie") || label == QStringLiteral("Tctl"))
                         ? addCode(sensorCodeTemp1, c)
                         : addCode(sensorCodeTemp2, c);
        const auto label3 = readFirstLine(hwmonDir(c) + QStringLiteral("/temp3_label"));
        if (label3 == QStringLiteral("Tccd1"))
            result = addCode(sensorCodeTemp3, c);
        return result;
    }

    for (const char* candidate : {"k8temp", "x86_pkg_temp", "cpu-thermal", "thinkpad", "coretemp"}) {
        temperatureSensorName = QString::fromLatin1(candidate);
        c = findSensorCode(temperatureSensorName, list);
        if (c >= 0)
            return c;
    }
    temperatureSensorName.clear();
    return c;
}

double readTemperature(int code)
{
    QString path;
    if (code >= sensorCodeTemp3)
        path = hwmonDir(code & 255) + QStringLiteral("/temp3_input");
    else if (code >= sensorCodeTemp2)
        path = hwmonDir(code & 255) + QStringLiteral("/temp2_input");
    else if (code >= sensorCodeTemp1)
        path = hwmonDir(code & 255) + QStringLiteral("/temp1_input");
    else if (code >= sensorCodeHwmonDevice)
        path = hwmonDir(code & 255) + QStringLiteral("/device/temp1_input");
    else if (code >= sensorCodeThermalZone)
        path = thermalZoneDir(code & 255) + QStringLiteral("/temp");
    else
        path = hwmonDir(code) + QStringLiteral("/temp1_input");
    temperaturePath = path;

    const auto line = readFirstLine(path);
    if (!line)
        return temperatureNotOpened;
    // The kernel reports millidegrees.
    const std::int32_t milli = parseInt32(*line).value_or(-300000);
    return milli * 0.001;
}

double readCpuLoad()
{
    const auto line = readFirstLine(roots.proc + QStringLiteral("/stat"));
    if (!line)
        return cpuLoadNotRead;

    // "cpu  user nice system idle iowait irq softirq steal guest guest_nice"
    QStringView rest(*line);
    const qsizetype firstBlank = rest.indexOf(u' ');
    rest = firstBlank >= 0 ? dropLeadingBlanks(rest.mid(firstBlank)) : QStringView();

    std::uint64_t total = 0;
    std::uint64_t idle = 0;
    for (int field = 0; field < 10; ++field) {
        const qsizetype blank = rest.indexOf(u' ');
        const QStringView word = blank >= 0 ? rest.left(blank) : rest;
        rest = blank >= 0 ? dropLeadingBlanks(rest.mid(blank + 1)) : QStringView();
        const std::uint64_t v = parseCounter(word);
        total += v;
        if (field == 3)
            idle = v;
    }

    std::int64_t dTotal;
    std::int64_t dIdle;
    if (cpuTotalPrev == 0 && cpuIdlePrev == 0) {
        // Nothing read yet: the load since boot, from the full counters, which
        // on a machine that has been up long no longer fit in 32 bits.
        dTotal = static_cast<std::int64_t>(total);
        dIdle = static_cast<std::int64_t>(idle);
    } else {
        dTotal = counterDelta(low32(total), cpuTotalPrev);
        dIdle = counterDelta(low32(idle), cpuIdlePrev);
    }
    std::int64_t busy = static_cast<std::int64_t>(static_cast<std::uint64_t>(dTotal) - static_cast<std::uint64_t>(dIdle));
    if (busy == 0)
        busy = 1;
    if (dTotal == 0)
        dTotal = 1;
    const double result = static_cast<double>(busy) * 100.0 / static_cast<double>(dTotal);

    cpuTotalPrev = low32(total);
    cpuIdlePrev = low32(idle);
    return result;
}

QString machineArchitecture()
{
    // The kernel's own name for the machine; older kernels lack the file.
    if (const auto arch = readFirstLine(roots.proc + QStringLiteral("/sys/kernel/arch")); arch && !arch->isEmpty())
        return *arch;
    utsname u{};
    if (uname(&u) == 0)
        return QString::fromLatin1(u.machine);
    return QString();
}

QString boardLabelFor(const QString& machine)
{
    const bool arm64 = machine == QStringLiteral("aarch64") || machine == QStringLiteral("arm64");
    return cutTo(arm64 ? QStringLiteral("ARM64") : machine, boardLabelMax);
}

void readBoardModel()
{
    boardLabel = boardLabelFor(machineArchitecture());
    QString model = readFirstLine(roots.sys + QStringLiteral("/firmware/devicetree/base/model")).value_or(QString());
    // The device tree stores a C string: the text ends at its NUL.
    const qsizetype nul = model.indexOf(QChar(u'\0'));
    if (nul >= 0)
        model.truncate(nul);
    // PCs have no device tree; their firmware names the product instead.
    if (model.isEmpty())
        model = readFirstLine(roots.sys + QStringLiteral("/class/dmi/id/product_name")).value_or(QString()).trimmed();
    boardModel = cutTo(model, boardModelMax);
}

QString readOsName()
{
    QString name;
    if (const auto osRelease = readWholeFile(roots.etc + QStringLiteral("/os-release"))) {
        // PRETTY_NAME="..." : the value between the quotes; the last such line wins.
        for (const QByteArray& raw : textLines(*osRelease)) {
            const QString line = QString::fromUtf8(raw);
            if (!containsPrettyName(line))
                continue;
            const qsizetype count = line.size() - prettyNameValueStart - 1;
            name = count > 0 ? line.mid(prettyNameValueStart, count) : QString();
        }
    } else {
        name = readFirstLine(roots.etc + QStringLiteral("/issue")).value_or(QString()) + u' ';
    }
    // /etc/issue carries the login prompt's escapes for the host name and the
    // terminal line.
    name.remove(QStringLiteral("\\n"));
    name.remove(QStringLiteral("\\l"));
    name.remove(u'\r');
    name.remove(u'\n');
    return name;
}

QString temperatureStartupLine(int code)
{
    // Read first: the reading sets the path that the line ends with.
    const double celsius = readTemperature(code);
    return QStringLiteral("Temperature: ") + QString::number(code) + QStringLiteral(" : ") +
           QString::asprintf("%5.2f", celsius) + u' ' + temperatureSensorName + u' ' + temperaturePath;
}

}  // namespace varno
