/*
 * Checks how sensors, CPU load, board, architecture and system name are read from system files,
 * using files written for each case in a temporary folder. FixtureTree points the host roots at
 * that folder and resets the monitor's remembered state, both when it is built and when it goes. A
 * case then writes its files, calls the function and compares the result or the global it fills. A
 * sensor is passed around as one integer code: the search returns it, and readTemperature turns it
 * back into a path. CPU load depends on the previous call, so those cases keep one tree over
 * several calls.
 */
#include "host/hostmonitor.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <optional>
#include <utility>
#include <vector>

using namespace varno;

namespace {

using Files = std::vector<std::pair<QString, QByteArray>>;

// A private /sys, /proc and /etc for one case; the real ones come back when
// it goes out of scope.
class FixtureTree {
public:
    FixtureTree()
    {
        // EXPECT rather than ASSERT, as gtest's fatal assertions return from the function and
        // cannot be used in a constructor.
        EXPECT_TRUE(dir_.isValid());
        HostRoots r;
        r.sys = dir_.path() + "/sys";
        r.proc = dir_.path() + "/proc";
        r.etc = dir_.path() + "/etc";
        setHostRoots(r);
        resetHostMonitorState();
    }
    // The delegated constructor has already set the roots and cleared the state by the time the
    // first file is written.
    explicit FixtureTree(const Files& files) : FixtureTree()
    {
        for (const auto& [path, content] : files)
            write(path, content);
    }
    ~FixtureTree()
    {
        // The destructor's body runs before dir_ is destroyed, so the real roots are back before
        // the folder is deleted. They are set to the defaults, not to what held before, so a tree
        // nested in another would leave the outer one disconnected.
        setHostRoots(HostRoots{});
        resetHostMonitorState();
    }
    // The roots belong to the whole process; a copy's destructor would put them back while the
    // first tree is still in use.
    FixtureTree(const FixtureTree&) = delete;
    FixtureTree& operator=(const FixtureTree&) = delete;

    // path is relative to the tree, e.g. "sys/class/hwmon/hwmon0/name".
    void write(const QString& path, const QByteArray& content)
    {
        const QString full = abs(path);
        // A failed ASSERT leaves write but not the test that called it; the failure is recorded
        // and the caller runs on.
        ASSERT_TRUE(QDir().mkpath(QFileInfo(full).path())) << full.toStdString();
        QFile f(full);
        // Truncating lets a case write the same file again with shorter content, as the CPU cases
        // do between calls.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << full.toStdString();
        ASSERT_EQ(f.write(content), content.size());
    }
    void remove(const QString& path) { QFile::remove(abs(path)); }
    // Paths start with "sys", "proc" or "etc" without a slash, matching the folders given to the
    // roots, so "sys/x" is what the program finds as x under its sys root.
    QString abs(const QString& path) const { return dir_.path() + "/" + path; }

private:
    QTemporaryDir dir_;
};

// Compared as std::string, so a failing check prints readable text.
std::string str(const QString& s) { return s.toStdString(); }

// ---------------------------------------------------------------- readFirstLine

TEST(ReadFirstLine, ReturnsTheFirstLineWithoutItsEnd)
{
    const QByteArray longLine(10000, 'x');  // longer than one read
    // LF, CR LF and a lone CR all end the line, and the end of the file does too. The UTF-8 row
    // makes sure the bytes are decoded as such, not one character per byte.
    const struct {
        const char* what;
        QByteArray content;
        QString expected;
    } cases[] = {
        {"LF", "abc\ndef\n", "abc"},
        {"CR LF", "abc\r\ndef", "abc"},
        {"lone CR", "abc\rdef", "abc"},
        {"no line end", "42", "42"},
        {"empty file", "", ""},
        {"empty first line", "\nsecond", ""},
        {"long line", longLine + "\nrest", QString::fromLatin1(longLine)},
        {"UTF-8", "Te\xc5\xa1la\n", QString::fromUtf8("Te\xc5\xa1la")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FixtureTree t(Files{{"etc/f", c.content}});
        const auto line = readFirstLine(t.abs("etc/f"));
        // A fatal check, because the next line dereferences the optional.
        ASSERT_TRUE(line.has_value());
        EXPECT_EQ(*line, c.expected);
    }
}

TEST(ReadFirstLine, AbsentOrUnopenableIsNotReadAndDiffersFromEmpty)
{
    // The second file is there to make etc/dir a folder, which exists but cannot be read as a
    // file.
    FixtureTree t(Files{{"etc/empty", ""}, {"etc/dir/inside", "x"}});
    EXPECT_EQ(readFirstLine(t.abs("etc/missing")), std::nullopt);
    EXPECT_EQ(readFirstLine(t.abs("etc/dir")), std::nullopt);
    EXPECT_EQ(readFirstLine(t.abs("etc/empty")), std::optional<QString>(QString()));
}

// ------------------------------------------------------------ sensor discovery

TEST(ListSensors, VisitsEachIndexInOrderAcrossGapsInTheFolders)
{
    // The code tells where the name was found: hwmon n gives n, thermal zone n gives 256 + n and
    // the device folder of hwmon n gives 512 + n. Index 7 with all three is therefore 7, 263 and
    // 519, in that order, before index 12 gives 268. Indices run from 0 to 20, and gaps do not end
    // the search.
    const struct {
        const char* what;
        Files files;
        QString expected;
    } cases[] = {
        {"nothing", {}, ""},
        {"desktop",
         {{"sys/class/hwmon/hwmon0/name", "acpitz\n"}, {"sys/class/thermal/thermal_zone0/type", "x86_pkg_temp\n"}},
         "acpitz 0;x86_pkg_temp 256;"},
        {"gaps, three kinds per index",
         {{"sys/class/thermal/thermal_zone12/type", "late\n"},
          {"sys/class/hwmon/hwmon7/device/name", "dev\n"},
          {"sys/class/thermal/thermal_zone7/type", "acpitz\n"},
          {"sys/class/hwmon/hwmon7/name", "coretemp\n"},
          {"sys/class/hwmon/hwmon2/name", "nvme\n"}},
         "nvme 2;coretemp 7;acpitz 263;dev 519;late 268;"},
        {"index 20 is the last one looked at",
         {{"sys/class/hwmon/hwmon20/name", "last\n"}, {"sys/class/hwmon/hwmon21/name", "beyond\n"}},
         "last 20;"},
        {"an empty name file still counts", {{"sys/class/hwmon/hwmon1/name", ""}}, " 1;"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FixtureTree t(c.files);
        EXPECT_EQ(str(listSensors()), str(c.expected));
    }
}

TEST(FindSensorCode, CodeAfterFirstSubstringMatch)
{
    // The number is read from behind the name, after one skipped character, up to the ';' or the
    // end of the list. -1 means the name was not found, -2 that no 32-bit number followed it. The
    // match is by substring, so "temp" finds "k10temp 3" and returns 3.
    const struct {
        QString name;
        QString list;
        int expected;
    } cases[] = {
        {"k10temp", "acpitz 0;k10temp 3;", 3},
        {"k8temp", "acpitz 0;nvme 1;", -1},
        {"k8temp", "", -1},
        {"", "acpitz 0;", -1},
        {"K10TEMP", "k10temp 3;", -1},             // case matters
        {"k8temp", "xk8temp 4;k8temp 6;", 4},      // inside a longer name, first one wins
        {"temp", "acpitz 0;k10temp 3;coretemp 5;", 3},
        {"cpu-thermal", "cpu-thermal 256;", 256},
        {"acpitz", "acpitz 0", 0},                 // no closing ';'
        {"foo", "foo bar;", -2},
        {"foo", "foo;", -2},                       // no blank: "oo" is left
        {"foo", "foo ;", -2},
        {"foo", "foo 99999999999;", -2},           // beyond 32 bits
        {"foo", "foo -7;", -7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(str(c.name + " in " + c.list));
        EXPECT_EQ(findSensorCode(c.name, c.list), c.expected);
    }
}

TEST(FindTemperatureSensor, PicksTheKnownSensorAndTheFileItsReadingIsIn)
{
    const QString hw3 = "sys/class/hwmon/hwmon3/";
    // For k10temp a multiple of 1024 picks the input: with hwmon3, 1027 is temp1, 2051 temp2 and
    // 3075 temp3. Tccd1 on temp3 wins, then Tctl or Tdie on temp1, and temp2 is the fallback.
    // Between sensors the kind decides, not the index: k8temp at 5 is preferred to coretemp at 1.
    const struct {
        const char* what;
        Files files;
        int code;
        QString name;
        QString reads;  // relative to the tree, "" when no sensor
    } cases[] = {
        {"k10temp with Tctl and Tccd1",
         {{hw3 + "name", "k10temp\n"}, {hw3 + "temp1_label", "Tctl\n"}, {hw3 + "temp3_label", "Tccd1\n"}},
         3075, "k10temp", hw3 + "temp3_input"},
        {"k10temp with Tctl only",
         {{hw3 + "name", "k10temp\n"}, {hw3 + "temp1_label", "Tctl\n"}},
         1027, "k10temp", hw3 + "temp1_input"},
        {"k10temp with Tdie, another temp3 label",
         {{hw3 + "name", "k10temp\n"}, {hw3 + "temp1_label", "Tdie\n"}, {hw3 + "temp3_label", "Tccd2\n"}},
         1027, "k10temp", hw3 + "temp1_input"},
        {"k10temp without labels", {{hw3 + "name", "k10temp\n"}}, 2051, "k10temp", hw3 + "temp2_input"},
        {"k10temp with another temp1 label and Tccd1",
         {{hw3 + "name", "k10temp\n"}, {hw3 + "temp1_label", "Tccd1\n"}, {hw3 + "temp3_label", "Tccd1\n"}},
         3075, "k10temp", hw3 + "temp3_input"},
        {"k10temp beats an earlier-listed k8temp",
         {{"sys/class/hwmon/hwmon0/name", "k8temp\n"}, {hw3 + "name", "k10temp\n"}},
         2051, "k10temp", hw3 + "temp2_input"},
        {"single-board computer",
         {{"sys/class/thermal/thermal_zone0/type", "cpu-thermal\n"}},
         256, "cpu-thermal", "sys/class/thermal/thermal_zone0/temp"},
        {"k8temp beats coretemp",
         {{"sys/class/hwmon/hwmon1/name", "coretemp\n"}, {"sys/class/hwmon/hwmon5/name", "k8temp\n"}},
         5, "k8temp", "sys/class/hwmon/hwmon5/temp1_input"},
        {"x86_pkg_temp beats coretemp",
         {{"sys/class/hwmon/hwmon1/name", "coretemp\n"}, {"sys/class/thermal/thermal_zone7/type", "x86_pkg_temp\n"}},
         263, "x86_pkg_temp", "sys/class/thermal/thermal_zone7/temp"},
        {"thinkpad", {{"sys/class/hwmon/hwmon4/name", "thinkpad\n"}}, 4, "thinkpad",
         "sys/class/hwmon/hwmon4/temp1_input"},
        {"coretemp at the last index", {{"sys/class/hwmon/hwmon20/name", "coretemp\n"}}, 20, "coretemp",
         "sys/class/hwmon/hwmon20/temp1_input"},
        {"k8temp as a device name",
         {{"sys/class/hwmon/hwmon4/device/name", "k8temp\n"}},
         516, "k8temp", "sys/class/hwmon/hwmon4/device/temp1_input"},
        {"no known sensor", {{"sys/class/hwmon/hwmon0/name", "acpitz\n"}}, -1, "", ""},
        {"nothing at all", {}, -1, "", ""},
        {"beyond the last index", {{"sys/class/hwmon/hwmon21/name", "coretemp\n"}}, -1, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FixtureTree t(c.files);
        // The reading's file does not exist yet at this point, so the choice rests on names and
        // labels alone.
        const int code = findTemperatureSensor();
        EXPECT_EQ(code, c.code);
        EXPECT_EQ(str(temperatureSensorName), str(c.name));
        if (c.reads.isEmpty())
            continue;
        // The kernel gives thousandths of a degree, so 45250 must come back as 45.25, which also
        // proves that the code leads to the expected file.
        t.write(c.reads, "45250\n");
        EXPECT_DOUBLE_EQ(readTemperature(code), 45.25);
        EXPECT_EQ(str(temperaturePath), str(t.abs(c.reads)));
    }
}

// ----------------------------------------------------------------- temperature

TEST(ReadTemperature, FileOfEachCode)
{
    // Codes below 256 are hwmon numbers, 256 + n a thermal zone, 512 + n a hwmon device folder,
    // and 1024, 2048 or 3072 + n input 1, 2 or 3 of hwmon n. So 276 is zone 20 and 515 is the
    // device folder of hwmon3. The search's "no sensor" code, -1, gives a path with hwmon-1 in it.
    const struct {
        int code;
        QString path;
    } cases[] = {
        {0, "class/hwmon/hwmon0/temp1_input"},
        {3, "class/hwmon/hwmon3/temp1_input"},
        {255, "class/hwmon/hwmon255/temp1_input"},
        {256, "class/thermal/thermal_zone0/temp"},
        {276, "class/thermal/thermal_zone20/temp"},
        {515, "class/hwmon/hwmon3/device/temp1_input"},
        {1024, "class/hwmon/hwmon0/temp1_input"},
        {1044, "class/hwmon/hwmon20/temp1_input"},
        {2051, "class/hwmon/hwmon3/temp2_input"},
        {3075, "class/hwmon/hwmon3/temp3_input"},
        {-1, "class/hwmon/hwmon-1/temp1_input"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        FixtureTree t;
        // With no file there, the call returns its marker but still records the path it tried.
        EXPECT_EQ(readTemperature(c.code), temperatureNotOpened);
        EXPECT_EQ(str(temperaturePath), str(hostRoots().sys + "/" + c.path));
        if (c.code < 0)
            continue;
        t.write("sys/" + c.path, "48312\n");
        EXPECT_DOUBLE_EQ(readTemperature(c.code), 48.312);
    }
}

TEST(ReadTemperature, MillidegreesOrOutOfRangeMarkers)
{
    // The whole first line must be an integer: "48.3" is refused, a number on the second line is
    // not looked for, and 99999999999 does not fit 32 bits. Negative readings are valid, so the
    // markers have to lie outside the range of real temperatures.
    const struct {
        QByteArray content;
        double expected;
    } cases[] = {
        {"48312", 48.312},
        {"48312\n", 48.312},
        {"-5500\n", -5.5},
        {"0\n", 0.0},
        {"abc\n", temperatureNotNumber},
        {"48.3\n", temperatureNotNumber},
        {"", temperatureNotNumber},
        {"\n48312\n", temperatureNotNumber},
        {"99999999999\n", temperatureNotNumber},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.content.toStdString());
        FixtureTree t(Files{{"sys/class/thermal/thermal_zone0/temp", c.content}});
        EXPECT_DOUBLE_EQ(readTemperature(256), c.expected);
    }
    // The trees of the loop are gone by now. A file that cannot be opened has a marker of its own,
    // apart from the one for unusable content.
    FixtureTree t;
    EXPECT_EQ(readTemperature(256), temperatureNotOpened);
}

TEST(TemperatureStartupLine, CodeReadingSensorAndFile)
{
    {
        const QString hw3 = "sys/class/hwmon/hwmon3/";
        FixtureTree t(Files{{hw3 + "name", "k10temp\n"},
                       {hw3 + "temp1_label", "Tctl\n"},
                       {hw3 + "temp3_label", "Tccd1\n"},
                       {hw3 + "temp3_input", "45250\n"}});
        // The search has to come first: the startup line is passed the code alone, while the
        // search also stores the sensor's name in temperatureSensorName.
        const int code = findTemperatureSensor();
        EXPECT_EQ(str(temperatureStartupLine(code)),
                  str("Temperature: 3075 : 45.25 k10temp " + t.abs(hw3 + "temp3_input")));
    }
    {
        FixtureTree t(Files{{"sys/class/thermal/thermal_zone0/type", "cpu-thermal\n"},
                       {"sys/class/thermal/thermal_zone0/temp", "8000\n"}});
        const int code = findTemperatureSensor();
        // Width 5: a short reading is padded on the left.
        EXPECT_EQ(str(temperatureStartupLine(code)),
                  str("Temperature: 256 :  8.00 cpu-thermal " + t.abs("sys/class/thermal/thermal_zone0/temp")));
    }
    {
        // Without a sensor the line is still complete: code -1, the marker -301.00, which is wider
        // than five characters and is not cut, an empty name between two blanks, and the path that
        // was tried.
        FixtureTree t;
        const int code = findTemperatureSensor();
        EXPECT_EQ(str(temperatureStartupLine(code)),
                  str("Temperature: -1 : -301.00  " + t.abs("sys/class/hwmon/hwmon-1/temp1_input")));
    }
}

// -------------------------------------------------------------------- CPU load

TEST(ReadCpuLoad, PerCentNotIdleSinceThePreviousCall)
{
    // The fourth field is idle time, and the load is the busy share of the increase since the last
    // call. A first call counts from zero: 200 busy of 1000 gives 20. In the second case the total
    // grows by 400 and idle by 300, so 100 of 400 gives 25. Busy counts as at least 1, so 400 idle
    // ticks give 1 of 400, or 0.25, and no change at all gives 100.
    const struct {
        const char* what;
        std::vector<QByteArray> stats;  // /proc/stat's first line at each call
        std::vector<double> expected;
    } cases[] = {
        {"from boot, then no change",
         {"cpu  100 0 100 800 0 0 0 0 0 0", "cpu  100 0 100 800 0 0 0 0 0 0"},
         {20.0, 100.0}},
        {"400 more, 300 of them idle",
         {"cpu  100 0 100 800 0 0 0 0 0 0", "cpu  150 20 130 1100 0 0 0 0 0 0"},
         {20.0, 25.0}},
        {"all ten fields count",
         {"cpu  0 0 0 0 0 0 0 0 0 0", "cpu  1 2 3 10 4 5 6 7 8 9"},
         {100.0, 45.0 * 100.0 / 55.0}},
        {"idle only: busy counts as 1",
         {"cpu  0 0 0 100 0 0 0 0 0 0", "cpu  0 0 0 500 0 0 0 0 0 0"},
         {1.0, 0.25}},
        {"an eleventh field is ignored",
         {"cpu  100 0 100 800 0 0 0 0 0 0 5000", "cpu  200 0 100 1100 0 0 0 0 0 0 9000"},
         {20.0, 25.0}},
        {"old kernel with four fields",
         {"cpu 10 0 10 80", "cpu 20 0 20 140"},
         {20.0, 25.0}},
        {"a field that is not a number counts 0",
         {"cpu  10 x 10 80 0 0 0 0 0 0", "cpu  20 y 20 140 0 0 0 0 0 0"},
         {20.0, 25.0}},
        {"first line with a line end, more lines below",
         {"cpu  100 0 100 800 0 0 0 0 0 0\ncpu0 1 1 1 1 1 1 1 1 1 1\n",
          "cpu  200 0 100 1100 0 0 0 0 0 0\ncpu0 1 1 1 1 1 1 1 1 1 1\n"},
         {20.0, 25.0}},
        // Counters of a many-core machine that has been up for weeks.
        {"fields beyond 2^31",
         {"cpu  3000000000 0 0 1000000000 0 0 0 0 0 0", "cpu  3000000300 0 0 1000000100 0 0 0 0 0 0"},
         {75.0, 75.0}},
        {"sum crossing 2^32 between calls",
         {"cpu  4294967000 0 0 100 0 0 0 0 0 0", "cpu  4294967400 0 0 200 0 0 0 0 0 0"},
         {4294967000.0 * 100.0 / 4294967100.0, 80.0}},
        {"every field beyond 2^32",
         {"cpu  9000000000 9000000000 0 9000000000 0 0 0 0 0 0",
          "cpu  9000000100 9000000100 0 9000000200 0 0 0 0 0 0"},
         {200.0 / 3.0, 50.0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // One tree for all calls of a case, as building another would clear the counters that the
        // second call is measured against.
        FixtureTree t;
        for (std::size_t k = 0; k < c.stats.size(); ++k) {
            SCOPED_TRACE(k);
            t.write("proc/stat", c.stats[k]);
            // A tolerance is used because some expected values, such as 200 / 3, have no exact
            // binary form.
            EXPECT_NEAR(readCpuLoad(), c.expected[k], 1e-9);
        }
    }
}

TEST(ReadCpuLoad, MissingStatLeavesThePreviousCounters)
{
    FixtureTree t(Files{{"proc/stat", "cpu  100 0 100 800 0 0 0 0 0 0\n"}});
    EXPECT_DOUBLE_EQ(readCpuLoad(), 20.0);
    EXPECT_EQ(cpuTotalPrev, 1000);
    EXPECT_EQ(cpuIdlePrev, 800);
    t.remove("proc/stat");
    // The failed read returns its marker and must not touch the counters.
    EXPECT_EQ(readCpuLoad(), cpuLoadNotRead);
    EXPECT_EQ(cpuTotalPrev, 1000);
    EXPECT_EQ(cpuIdlePrev, 800);
    t.write("proc/stat", "cpu  200 0 100 1100 0 0 0 0 0 0\n");
    // Measured from the last successful call: the total grew from 1000 to 1400 and idle from 800
    // to 1100, so 100 of 400 is 25. Counters zeroed by the failure would give 300 of 1400, about
    // 21.4.
    EXPECT_DOUBLE_EQ(readCpuLoad(), 25.0);
}

// ------------------------------------------------------------ board and system

TEST(ReadBoardModel, EndsAtTheNulAndKeeps48Characters)
{
    const QByteArray long60 = "Very Long Board Name Rev 1.2 With Many Options 0123456789ab";
    // The lengths 31 and 11 are passed because a QByteArray built from a plain C string would stop
    // at the NUL that these rows are about. nullopt means the file is not written at all, unlike
    // an empty one.
    const struct {
        const char* what;
        std::optional<QByteArray> model;
        QString expected;
    } cases[] = {
        {"Raspberry Pi", QByteArray("Raspberry Pi 4 Model B Rev 1.4\0", 31), "Raspberry Pi 4 Model B Rev 1.4"},
        {"text after the NUL", QByteArray("abc\0garbage", 11), "abc"},
        {"longer than 48", long60 + QByteArray(1, '\0'), QString::fromLatin1(long60.left(48))},
        {"exactly 48", long60.left(48), QString::fromLatin1(long60.left(48))},
        {"empty", QByteArray(), ""},
        {"absent", std::nullopt, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FixtureTree t;
        t.write("proc/sys/kernel/arch", "aarch64\n");
        if (c.model)
            t.write("sys/firmware/devicetree/base/model", *c.model);
        // A leftover value, so the row without a model file shows that the reader clears the
        // global instead of leaving it.
        boardModel = "stale";
        readBoardModel();
        EXPECT_EQ(str(boardLabel), "ARM64");
        EXPECT_EQ(str(boardModel), str(c.expected));
    }
}

TEST(ReadBoardModel, LabelIsArm64OnlyOnArm64Machines)
{
    // Both names of the 64-bit ARM architecture become ARM64, while 32-bit armv7l keeps its own.
    // Other names are cut to 12 characters, so "a-very-long-machine-name" ends after its third
    // hyphen.
    const struct {
        QByteArray arch;
        QString label;
    } cases[] = {
        {"aarch64\n", "ARM64"},
        {"arm64\n", "ARM64"},
        {"x86_64\n", "x86_64"},
        {"armv7l\n", "armv7l"},
        {"riscv64", "riscv64"},
        {"a-very-long-machine-name\n", "a-very-long-"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arch.toStdString());
        FixtureTree t;
        t.write("proc/sys/kernel/arch", c.arch);
        readBoardModel();
        EXPECT_EQ(str(boardLabel), str(c.label));
    }
}

TEST(ReadBoardModel, WithoutDeviceTreeThePcShowsItsFirmwareProductName)
{
    // The device tree comes first, and a model made of a single NUL counts as empty and falls
    // through to the product name. That name loses its trailing blanks and is held to the same 48
    // characters.
    const struct {
        const char* what;
        std::optional<QByteArray> deviceTree;
        std::optional<QByteArray> dmi;
        QString expected;
    } cases[] = {
        {"PC", std::nullopt, "ThinkPad T14 Gen 2i  \n", "ThinkPad T14 Gen 2i"},
        {"device tree wins", QByteArray("Raspberry Pi 5\0", 15), "Some PC\n", "Raspberry Pi 5"},
        {"empty device-tree model", QByteArray("\0", 1), "Some PC\n", "Some PC"},
        {"long product name", std::nullopt, QByteArray(60, 'x') + "\n", QString(48, u'x')},
        {"neither", std::nullopt, std::nullopt, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FixtureTree t;
        t.write("proc/sys/kernel/arch", "x86_64\n");
        if (c.deviceTree)
            t.write("sys/firmware/devicetree/base/model", *c.deviceTree);
        if (c.dmi)
            t.write("sys/class/dmi/id/product_name", *c.dmi);
        readBoardModel();
        EXPECT_EQ(str(boardModel), str(c.expected));
    }
}

TEST(MachineArchitecture, FallsBackToTheKernelWhenTheFileIsMissing)
{
    FixtureTree t;
    // The answer depends on the machine running the test, so no more than its presence can be
    // checked. Once the file exists, its text is returned.
    EXPECT_FALSE(machineArchitecture().isEmpty());
    t.write("proc/sys/kernel/arch", "sparc64\n");
    EXPECT_EQ(str(machineArchitecture()), "sparc64");
}

TEST(ReadOsName, PrettyNameElseIssueElseABlank)
{
    // An os-release file that exists settles the answer even without a PRETTY_NAME; issue is read
    // when there is no such file. The two-character login escapes \n and \l are removed, and the
    // issue text gets one blank at its end. "Debian GNU/Linux 11 \n \l" thus ends in three blanks:
    // the two around the first escape and the added one. With neither file that one blank is the
    // whole result.
    const struct {
        const char* what;
        Files files;
        QString expected;
    } cases[] = {
        {"os-release",
         {{"etc/os-release", "NAME=\"Debian GNU/Linux\"\nPRETTY_NAME=\"Debian GNU/Linux 11 (bullseye)\"\nID=debian\n"},
          {"etc/issue", "Other \\n \\l\n"}},
         "Debian GNU/Linux 11 (bullseye)"},
        {"CR LF line ends", {{"etc/os-release", "ID=x\r\nPRETTY_NAME=\"Fedora Linux 39\"\r\nID=y\r\n"}},
         "Fedora Linux 39"},
        {"last line without a line end", {{"etc/os-release", "ID=x\nPRETTY_NAME=\"Alpine\""}}, "Alpine"},
        {"the last PRETTY_NAME wins",
         {{"etc/os-release", "PRETTY_NAME=\"First\"\nPRETTY_NAME=\"Second\"\nID=z\n"}}, "Second"},
        {"key in any case", {{"etc/os-release", "pretty_name=\"Lower\"\n"}}, "Lower"},
        {"single quotes", {{"etc/os-release", "PRETTY_NAME='Arch Linux'\n"}}, "Arch Linux"},
        {"no PRETTY_NAME: empty, issue not read",
         {{"etc/os-release", "NAME=Debian\n"}, {"etc/issue", "Debian \\n \\l\n"}}, ""},
        {"value shorter than the quotes", {{"etc/os-release", "PRETTY_NAME=\n"}}, ""},
        {"just the opening quote", {{"etc/os-release", "PRETTY_NAME=\"\n"}}, ""},
        {"empty value", {{"etc/os-release", "PRETTY_NAME=\"\"\n"}}, ""},
        {"one character", {{"etc/os-release", "PRETTY_NAME=\"X\"\n"}}, "X"},
        {"short line naming the key", {{"etc/os-release", "PRETTY_NAME\n"}}, ""},
        {"escapes in the value", {{"etc/os-release", "PRETTY_NAME=\"A\\nB\\lC\"\n"}}, "ABC"},
        {"issue with login escapes", {{"etc/issue", "Debian GNU/Linux 11 \\n \\l\n\n"}}, "Debian GNU/Linux 11   "},
        {"issue CR LF", {{"etc/issue", "Raspbian \\n\r\n"}}, "Raspbian  "},
        {"empty issue", {{"etc/issue", ""}}, " "},
        {"neither file", {}, " "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The tree is rebuilt for each row, so an issue or os-release file from an earlier row
        // cannot answer for a later one.
        FixtureTree t(c.files);
        EXPECT_EQ(str(readOsName()), str(c.expected));
    }
}

}  // namespace
