#include "core/configuration.h"
#include "core/sharedstate.h"
#include "core/viewcommands.h"
#include "specialfiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>
#include <ostream>

static void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

namespace varno {

static void PrintTo(const CalibrationRow& row, std::ostream* os)
{
    *os << '{' << row.pixel.toStdString() << '|' << row.nm.toStdString() << '}';
}

namespace {

IniFile ini(const char* text) { return IniFile::fromText(QString::fromUtf8(text)); }

// The window's start: two pairs and the empty row below them.
std::vector<CalibrationRow> designedTable()
{
    return {{QStringLiteral("10"), QStringLiteral("400")}, {QStringLiteral("24"), QStringLiteral("424")}, {}};
}

ConfigurationSettings loaded(const IniFile& file, ConfigurationSettings start = {},
                             UpDownLimits widthLimits = {1, 2000})
{
    readConfiguration(file, start, widthLimits);
    return start;
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

// ------------------------------------------------------------------ folder --

TEST(ConfigurationFolder, FollowsTheConfigHomeThenTheHomeThenTheAccount)
{
    struct Case {
        ConfigurationRoots roots;
        const char* expected;
    };
    const Case cases[] = {
        {{"/home/ann", "", "/home/acct"}, "/home/ann/.config/quandrel/varno"},
        {{"/home/ann/", "", ""}, "/home/ann/.config/quandrel/varno"},
        {{"/home/ann", "/xdg/conf", ""}, "/xdg/conf/quandrel/varno"},
        {{"/home/ann", "relative/conf", ""}, "/home/ann/.config/quandrel/varno"},
        {{"", "", "/home/acct"}, "/home/acct/.config/quandrel/varno"},
        {{"ann", "", "/home/acct"}, "/home/acct/.config/quandrel/varno"},
        {{"", "/xdg", ""}, "/xdg/quandrel/varno"},
        {{"/", "", ""}, "/.config/quandrel/varno"},
        {{"", "", ""}, ""},
        {{"home", "conf", "acct"}, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(configurationFolder(c.roots), QString::fromUtf8(c.expected))
            << c.roots.home.toStdString() << " / " << c.roots.xdgConfigHome.toStdString() << " / "
            << c.roots.accountHome.toStdString();
}

class ConfigurationPaths : public ::testing::Test {
protected:
    void SetUp() override { resetSharedState(); }
    void TearDown() override { resetSharedState(); }
    QTemporaryDir dir;
};

TEST_F(ConfigurationPaths, StartCreatesTheFolderAndPointsAtTheDefaultFile)
{
    verticalZoom = 3.0;
    frameRate = 30;
    initConfigurationPaths({dir.path(), QString(), QString()});
    const QString folder = dir.path() + "/.config/quandrel/varno";
    EXPECT_EQ(configDir, folder);
    EXPECT_TRUE(QFileInfo(folder).isDir());
    EXPECT_EQ(defaultConfigFile, folder + "/Default.varno");
    EXPECT_EQ(currentConfigFile, defaultConfigFile);
    EXPECT_EQ(verticalZoom, 1.0);
    EXPECT_EQ(frameRate, 10);
}

TEST_F(ConfigurationPaths, WithoutAHomeNothingIsCreatedAnywhere)
{
    const QString before = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    initConfigurationPaths({QString(), QStringLiteral("conf"), QString()});
    const QStringList created = QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    QDir::setCurrent(before);
    EXPECT_TRUE(configDir.isEmpty());
    EXPECT_TRUE(defaultConfigFile.isEmpty());
    EXPECT_TRUE(currentConfigFile.isEmpty());
    EXPECT_TRUE(created.isEmpty()) << created.join(' ').toStdString();
    listSavedConfigurations();
    EXPECT_TRUE(savedConfigList.isEmpty());
}

TEST_F(ConfigurationPaths, ListingTakesOnlyCfgFilesOfTheFolderItselfSortedWithoutCase)
{
    const QDir d(dir.path());
    for (const char* name : {"b.cfg", "A.cfg", "c.cfg", "Default.varno", "notes.txt", "upper.CFG", "sub/x.cfg"}) {
        QDir().mkpath(QFileInfo(d.filePath(name)).path());
        ASSERT_TRUE(writeFile(d.filePath(name), "[Strip]\n"));
    }
    ASSERT_TRUE(d.mkdir("folder.cfg"));
    ASSERT_TRUE(QFile::link(d.filePath("notes.txt"), d.filePath("link.cfg")));
    ASSERT_TRUE(QFile::link(d.filePath("gone.txt"), d.filePath("dangling.cfg")));
    configDir = dir.path();
    listSavedConfigurations();
    EXPECT_EQ(savedConfigList,
              (QStringList{d.filePath("A.cfg"), d.filePath("b.cfg"), d.filePath("c.cfg"), d.filePath("link.cfg")}));

    configDir = dir.path() + "/missing";
    listSavedConfigurations();
    EXPECT_TRUE(savedConfigList.isEmpty());
}

// ---------------------------------------------------------------- reading --

TEST(ConfigurationRead, AnEmptyFileGivesEveryDefaultButKeepsTheRateTheTableAndTheCurve)
{
    ConfigurationSettings start;
    start.top = 1;
    start.lowNm = 300;
    start.previewStrip = false;
    start.autoConnect = true;
    start.verticalZoom = 4.0;
    start.levelCut = 40;
    start.frameRate = 25;
    start.controls.fill(7);
    start.deviceName = QStringLiteral("0 Cam");
    start.calibrationTable = designedTable();
    start.calCurve[0] = 401.5;

    const ConfigurationSettings s = loaded(IniFile(), start);
    ConfigurationSettings expected;
    expected.frameRate = 25;
    expected.calibrationTable = designedTable();
    expected.calCurve[0] = 401.5;
    EXPECT_TRUE(s == expected);
    EXPECT_EQ(s.top, 236);
    EXPECT_EQ(s.left, 219);
    EXPECT_EQ(s.width, 717);
    EXPECT_EQ(s.height, 5);
    EXPECT_EQ(s.lowNm, 401);
    EXPECT_EQ(s.highNm, 851);
    EXPECT_TRUE(s.previewStrip);
    EXPECT_FALSE(s.autoConnect);
    EXPECT_EQ(s.verticalZoom, 1.0);
    EXPECT_EQ(s.levelCut, -1);
    EXPECT_EQ(s.controls[0], controlNotSet);
}

TEST(ConfigurationRead, NumbersOutsideWhatTheProgramCanUseGiveDefaultsOrLimits)
{
    struct Case {
        const char* text;
        std::function<bool(const ConfigurationSettings&)> holds;
        const char* what;
    };
    const Case cases[] = {
        {"[Program]\nVerticalZoom=1250\n", [](const ConfigurationSettings& s) { return s.verticalZoom == 1.25; }, "1.25"},
        {"[Program]\nVerticalZoom=50\n", [](const ConfigurationSettings& s) { return s.verticalZoom == minimumVerticalZoom; }, "floor"},
        {"[Program]\nVerticalZoom=-3000\n", [](const ConfigurationSettings& s) { return s.verticalZoom == minimumVerticalZoom; }, "floor"},
        {"[Program]\nVerticalZoom=2000000000\n", [](const ConfigurationSettings& s) { return s.verticalZoom == maximumVerticalZoom; },
         "ceiling"},
        {"[Program]\nVerticalZoom=1e3\n", [](const ConfigurationSettings& s) { return s.verticalZoom == 1.0; }, "default"},
        {"[Program]\nVerticalZoom=9223372036854775807\n", [](const ConfigurationSettings& s) { return s.verticalZoom == 1.0; },
         "default"},
        {"[Strip]\nWidth=-99999999999\n", [](const ConfigurationSettings& s) { return s.width == 717; }, "default"},
        {"[Strip]\nTop=-5\nLow_nm=70000\n", [](const ConfigurationSettings& s) { return s.top == -5 && s.lowNm == 70000; },
         "full 32 bits"},
        {"[Strip]\nType=3\n", [](const ConfigurationSettings& s) { return s.stripType == 0; }, "type 0"},
        {"[Strip]\nType=-1\n", [](const ConfigurationSettings& s) { return s.stripType == 0; }, "type 0"},
        {"[Strip]\nType=2\n", [](const ConfigurationSettings& s) { return s.stripType == 2; }, "type 2"},
        {"[Camera]\nFramerate=0\n", [](const ConfigurationSettings& s) { return s.frameRate == 10; }, "rate kept"},
        {"[Camera]\nFramerate=-30\n", [](const ConfigurationSettings& s) { return s.frameRate == 10; }, "rate kept"},
        {"[Camera]\nFramerate=30\n", [](const ConfigurationSettings& s) { return s.frameRate == 30; }, "rate 30"},
        {"[camera]\nexposure = 150 \nHFLIP=1\n",
         [](const ConfigurationSettings& s) { return *std::find(s.controls.begin(), s.controls.end(), 150) == 150; }, "any case"},
        {"[Program]\nAutoConnect=yes\n", [](const ConfigurationSettings& s) { return !s.autoConnect; }, "false"},
        {"[Program]\nAutoConnect=1\n", [](const ConfigurationSettings& s) { return s.autoConnect; }, "true"},
        {"[Camera]\nLevelCut=65535\n", [](const ConfigurationSettings& s) { return s.levelCut == 255; }, "cut 255"},
        {"[Camera]\nLevelCut=-7\n", [](const ConfigurationSettings& s) { return s.levelCut == -1; }, "cut -1"},
        {"[Camera]\nLevelCut=30\n", [](const ConfigurationSettings& s) { return s.levelCut == 30; }, "cut 30"},
    };
    for (const Case& c : cases)
        EXPECT_TRUE(c.holds(loaded(ini(c.text)))) << c.text << " should give " << c.what;
}

TEST(ConfigurationRead, ControlKeysLandInTheirOwnVariables)
{
    QString text = QStringLiteral("[Camera]\n");
    for (std::size_t i = 0; i < cameraControls.size(); ++i)
        text += QString::fromLatin1(cameraControls[i].key) + '=' + QString::number(100 + i) + '\n';
    const ConfigurationSettings s = loaded(IniFile::fromText(text));
    for (std::size_t i = 0; i < cameraControls.size(); ++i)
        EXPECT_EQ(s.controls[i], static_cast<int>(100 + i)) << cameraControls[i].key;
}

struct TableCase {
    const char* text;
    std::vector<CalibrationRow> expected;  // the grid below its header afterwards
    const char* why;
};

TEST(ConfigurationRead, CalibrationTableRows)
{
    const auto row = [](const char* px, const char* nm) { return CalibrationRow{px, nm}; };
    const TableCase cases[] = {
        {"[CalTable]\nPX1=10\nNM1=400\nPX2=24\nNM2=424\n", {row("10", "400"), row("24", "424"), {}},
         "two pairs and one empty row"},
        {"[CalTable]\nPX1=10\nNM1=400\nPX2=24\nNM2=424\nPX3=\nNM3=\n",
         {row("10", "400"), row("24", "424"), {}, {}}, "a saved empty row is a row"},
        {"[CalTable]\nPX1=7\n", {row("7", "400"), row("24", "424"), {}}, "PX1 alone sets one cell"},
        {"[CalTable]\nNM1=555\n", {row("10", "555"), row("24", "424"), {}}, "NM1 alone sets one cell"},
        {"[Strip]\nTop=1\n", designedTable(), "no table keeps the grid"},
        {"[CalTable]\nPX1=5\nNM1=450\n", {row("5", "450"), {}}, "no row of the old table stays"},
        {"[CalTable]\nPX1=5\nNM1=450\nPX2=9\n", {row("5", "450"), row("9", "")}, "a half pair after a pair"},
        {"[CalTable]\nPX1=5\nNM1=450\nPX3=9\nNM3=480\n", {row("5", "450"), {}}, "a gap ends the table"},
        {"[caltable]\npx1 = 5 \nnm1= 450\n", {row("5", "450"), {}}, "names without case, values trimmed"},
    };
    for (const TableCase& c : cases) {
        ConfigurationSettings start;
        start.calibrationTable = designedTable();
        EXPECT_EQ(loaded(ini(c.text), start).calibrationTable, c.expected) << c.why;
    }
}

TEST(ConfigurationRead, TheTableStopsAtTheGridsLimit)
{
    QString text = QStringLiteral("[CalTable]\n");
    for (int i = 1; i <= 60; ++i)
        text += QStringLiteral("PX%1=%1\nNM%1=%2\n").arg(i).arg(400 + i);
    const ConfigurationSettings s = loaded(IniFile::fromText(text));
    ASSERT_EQ(s.calibrationTable.size(), std::size_t(calibrationTableRows - 1));
    EXPECT_EQ(s.calibrationTable.back(), (CalibrationRow{"49", "449"}));
}

TEST(ConfigurationRead, EverySaveAndLoadAddsOneEmptyRowUpToTheLimit)
{
    ConfigurationSettings s = loaded(ini("[CalTable]\nPX1=10\nNM1=400\nPX2=24\nNM2=424\n"));
    for (std::size_t expectedRows : {4u, 5u}) {
        IniFile file;
        writeConfiguration(file, s, 0);
        s = loaded(file, s);
        EXPECT_EQ(s.calibrationTable.size(), expectedRows);
    }
    for (int i = 0; i < 60; ++i) {
        IniFile file;
        writeConfiguration(file, s, 0);
        s = loaded(file, s);
    }
    EXPECT_EQ(s.calibrationTable.size(), std::size_t(calibrationTableRows - 1));
}

struct CurveCase {
    const char* text;
    int width;
    UpDownLimits limits;
    int lastRead;  // −1: the curve stays as it was
    const char* why;
};

TEST(ConfigurationRead, TheCurveIsTakenWhenTheProbedEntryHoldsAWavelength)
{
    // Two pairs stop the table scan at row 3, so the entry probed is PX4.
    const char* table = "[CalTable]\nPX1=10\nNM1=400\nPX2=24\nNM2=424\n";
    const CurveCase cases[] = {
        {"PX0=400000000\nPX1=401000000\nPX2=402000000\nPX3=403000000\n", 10, {1, 2000}, -1, "no PX4"},
        {"PX4=999999\n", 10, {1, 2000}, -1, "PX4 below 1 nm"},
        {"PX4=1000000\n", 10, {1, 2000}, 10, "PX4 at 1 nm"},
        {"PX4=404000000\n", 5000, {1, 2000}, 2000, "width held at its up-down's limit"},
        {"PX4=404000000\n", 66000, {1, 32767}, 464, "the width's low 16 bits"},
        {"PX4=404000000\n", 32000, {1, 32767}, lineOffsetCount - 1, "never past the curve's end"},
        {"PX4=404000000\n", -3, {-10, 2000}, -1, "a negative width reads nothing"},
    };
    for (const CurveCase& c : cases) {
        QString text = QString::fromUtf8(table) + QStringLiteral("[Strip]\nWidth=%1\n[Calibration]\n").arg(c.width)
                       + QString::fromUtf8(c.text);
        for (int i = 5; i < 3100; ++i)
            text += QStringLiteral("PX%1=%2\n").arg(i).arg(400000000 + i * 1000);
        ConfigurationSettings start;
        start.calCurve.fill(-1.0);
        const ConfigurationSettings s = loaded(IniFile::fromText(text), start, c.limits);
        if (c.lastRead < 0) {
            EXPECT_EQ(s.calCurve[0], -1.0) << c.why;
            continue;
        }
        EXPECT_EQ(s.calCurve[0], 0.0) << c.why << ": an absent entry reads as 0";
        if (c.lastRead >= 5) {
            EXPECT_DOUBLE_EQ(s.calCurve[static_cast<std::size_t>(c.lastRead)], 400.0 + c.lastRead * 0.001) << c.why;
        }
        if (c.lastRead + 1 < lineOffsetCount) {
            EXPECT_EQ(s.calCurve[static_cast<std::size_t>(c.lastRead + 1)], -1.0) << c.why;
        }
    }
}

// ---------------------------------------------------------------- writing --

ConfigurationSettings everythingSet()
{
    ConfigurationSettings s;
    s.top = 100;
    s.left = 12;
    s.width = 40;
    s.height = 3;
    s.lowNm = 380;
    s.highNm = 780;
    s.stripType = 1;
    s.subtractNoise = true;
    s.flipStrip = true;
    s.previewStrip = false;
    s.autoConnect = true;
    s.verticalZoom = 2.5;
    s.resolution = QStringLiteral("BGR - 640×480");
    s.deviceName = QStringLiteral("2 Virtual spectrometer camera");
    s.useCalibrationCurve = true;
    s.levelCut = 12;
    s.frameRate = 30;
    for (std::size_t i = 0; i < s.controls.size(); ++i)
        s.controls[i] = static_cast<std::int32_t>(i) * 3 - 5;
    s.calibrationTable = {{"10", "400"}, {"24", "424"}, {"", "9"}};
    for (int i = 0; i <= 40; ++i)
        s.calCurve[static_cast<std::size_t>(i)] = 400.0 + i * 0.5;
    s.averageFrames = 16;
    s.darkSpectrum.identity = {12, 100, 3, 5, 0, false, 1280, 720, QStringLiteral("Virtual spectrometer camera")};
    s.darkSpectrum.frames = 16;
    s.darkSpectrum.bgr = {6.125, 5.875, 6.0, 0.0, 255.0, 6.001, 7.5, 6.25, 5.999};
    s.blankSpectrum = s.darkSpectrum;
    s.blankSpectrum.identity.flip = true;
    s.blankSpectrum.frames = 10;
    s.blankSpectrum.bgr = {20.5, 80.25, 190.125, 21.0, 81.0, 191.0, 22.0, 82.0, 192.0};
    return s;
}

TEST(ConfigurationWrite, ANewFileHoldsTheKeysInTheirOrder)
{
    ConfigurationSettings s = everythingSet();
    s.darkSpectrum = {};
    s.blankSpectrum = {};
    s.calCurve = {};
    s.calCurve[0] = 400.25;
    s.calCurve[1] = 2147.4836475;  // rounds past 32 bits: held at the largest
    IniFile file;
    writeConfiguration(file, s, 1);
    EXPECT_EQ(file.toText(),
              "[Strip]\nTop=100\nLeft=12\nWidth=40\nHeight=3\nLow_nm=380\nHigh_nm=780\nType=1\n"
              "DetectNoise=1\nFlip=1\nVisible=0\n\n"
              "[Program]\nAutoConnect=1\nVerticalZoom=2500\n\n"
              "[Camera]\nResolution=BGR - 640×480\nName=2 Virtual spectrometer camera\nUseCalCurve=1\n"
              "LevelCut=12\nFramerate=30\nExposureAuto=-2\nGainAuto=4\nWhiteAuto=25\nExposurePriority=-5\n"
              "Exposure=1\nGain=7\nBrightness=10\nContrast=13\nSaturation=16\nHue=19\nGamma=22\nWhite=28\n"
              "Sharpness=31\nBackLight=34\nPowerLineFrequency=37\nHFlip=40\n\n"
              "[CalTable]\nPX1=10\nNM1=400\nPX2=24\nNM2=424\nPX3=\nNM3=9\n\n"
              "[FrameAveraging]\nFrames=16\n\n"
              "[Calibration]\nPX0=400250000\nPX1=2147483647\n");
}

TEST(ConfigurationWrite, ZoomAndCurveRoundToNearestWithHalvesToEven)
{
    struct Case {
        double zoom;
        const char* expected;
    };
    for (const Case& c : {Case{1.7, "1700"}, Case{0.0125, "12"}, Case{2.0625, "2062"}, Case{1.0105, "1010"}}) {
        ConfigurationSettings s;
        s.verticalZoom = c.zoom;
        IniFile file;
        writeConfiguration(file, s, 0);
        EXPECT_EQ(file.readString(u"Program", u"VerticalZoom", QString()), c.expected) << c.zoom;
    }
    ConfigurationSettings s;
    s.calCurve[0] = 400.0000005;  // 400000000.5
    s.calCurve[1] = 400.0000015;
    IniFile file;
    writeConfiguration(file, s, 1);
    EXPECT_EQ(file.readString(u"Calibration", u"PX0", QString()), "400000000");
    EXPECT_EQ(file.readString(u"Calibration", u"PX1", QString()), "400000002");
}

TEST(ConfigurationWrite, AnExistingFileKeepsWhatTheProgramDoesNotWrite)
{
    IniFile file = ini("; my spectrometer\n[Strip]\nTop=1\nMine=keep\n\n[CalTable]\nPX1=1\nNM1=2\nPX9=old\n\n"
                       "[Notes]\nlamp=CFL\n\n[Calibration]\nPX0=1\nPX1=2\nPX500=7\n");
    ConfigurationSettings s;
    s.calibrationTable = {{"3", "4"}};
    writeConfiguration(file, s, 10);  // the curve's first entry is 0: the old curve stays
    const QString text = file.toText();
    EXPECT_TRUE(text.startsWith("; my spectrometer\n[Strip]\nTop=236\nMine=keep\nLeft=219\n")) << text.toStdString();
    EXPECT_TRUE(text.contains("[Notes]\nlamp=CFL\n\n[Calibration]\nPX0=1\nPX1=2\nPX500=7\n")) << text.toStdString();
    EXPECT_TRUE(text.endsWith("[CalTable]\nPX1=3\nNM1=4\n\n[FrameAveraging]\nFrames=1\n")) << text.toStdString();
    EXPECT_FALSE(text.contains("PX9")) << text.toStdString();

    s.calCurve.fill(401.0);
    writeConfiguration(file, s, 10);
    EXPECT_EQ(file.readInteger(u"Calibration", u"PX10", 0), 401000000);
    EXPECT_EQ(file.readInteger(u"Calibration", u"PX500", 0), 7) << "entries past the strip stay";

    writeConfiguration(file, s, 9000);
    EXPECT_TRUE(file.keyExists(u"Calibration", u"PX3002"));
    EXPECT_FALSE(file.keyExists(u"Calibration", u"PX3003"));
}

TEST(ConfigurationWrite, EverySettingSurvivesASaveAndALoad)
{
    const ConfigurationSettings s = everythingSet();
    IniFile file;
    writeConfiguration(file, s, s.width);
    ConfigurationSettings back = loaded(IniFile::fromText(file.toText()));
    // The grid gains its empty row.
    EXPECT_EQ(back.calibrationTable.size(), s.calibrationTable.size() + 1);
    back.calibrationTable.pop_back();
    EXPECT_TRUE(back == s);
}

TEST(ConfigurationWrite, DarkAndBlankSpectraInSectionsOfTheirOwn)
{
    ConfigurationSettings s = everythingSet();
    IniFile file;
    writeConfiguration(file, s, s.width);
    EXPECT_EQ(file.readString(u"DarkSpectrum", u"C0", QString()), "6.125,5.875,6.000");
    EXPECT_EQ(file.readString(u"BlankSpectrum", u"C2", QString()), "22.000,82.000,192.000");
    EXPECT_EQ(file.readString(u"BlankSpectrum", u"Camera", QString()), "Virtual spectrometer camera");

    // Values come back rounded to what the file holds, so a second save
    // writes the same text.
    s.darkSpectrum.bgr[0] = 6.12549;
    IniFile again;
    writeConfiguration(again, s, s.width);
    EXPECT_EQ(loaded(IniFile::fromText(again.toText())).darkSpectrum.bgr[0], 6.125);

    // Cleared spectra leave no section behind.
    s.darkSpectrum = {};
    writeConfiguration(file, s, s.width);
    EXPECT_FALSE(file.sectionExists(u"DarkSpectrum"));
    EXPECT_TRUE(file.sectionExists(u"BlankSpectrum"));

    // A spectrum that is not whole and sound is not loaded at all; the
    // averaging takes the nearest choice below.
    struct Broken {
        const char* what;
        const char* section;
    };
    const Broken broken[] = {
        {"a column missing", "Frames=10\nWidth=2\nHeight=1\nVideoWidth=640\nVideoHeight=480\nC0=1,2,3\n"},
        {"two channels", "Frames=10\nWidth=2\nHeight=1\nVideoWidth=640\nVideoHeight=480\nC0=1,2,3\nC1=1,2\n"},
        {"not a number", "Frames=10\nWidth=1\nHeight=1\nVideoWidth=640\nVideoHeight=480\nC0=1,x,3\n"},
        {"NaN", "Frames=10\nWidth=1\nHeight=1\nVideoWidth=640\nVideoHeight=480\nC0=1,nan,3\n"},
        {"past 255", "Frames=10\nWidth=1\nHeight=1\nVideoWidth=640\nVideoHeight=480\nC0=1,256,3\n"},
        {"negative", "Frames=10\nWidth=1\nHeight=1\nVideoWidth=640\nVideoHeight=480\nC0=1,-1,3\n"},
        {"no frames", "Width=1\nHeight=1\nVideoWidth=640\nVideoHeight=480\nC0=1,2,3\n"},
        {"wider than a strip", "Frames=1\nWidth=3001\nHeight=1\nVideoWidth=640\nVideoHeight=480\nC0=1,2,3\n"},
    };
    for (const Broken& b : broken) {
        SCOPED_TRACE(b.what);
        const ConfigurationSettings back =
            loaded(IniFile::fromText(QStringLiteral("[FrameAveraging]\nFrames=20\n[BlankSpectrum]\n")
                                     + QLatin1String(b.section)));
        EXPECT_FALSE(back.blankSpectrum.stored());
        EXPECT_EQ(back.averageFrames, 16);
    }
}

TEST(ConfigurationRead, StoredSpectraKeptByAFileWithoutThem)
{
    // The device list's refresh reads the file again: a dark and a blank
    // taken since the last save must not go with it.
    const ConfigurationSettings start = everythingSet();
    ASSERT_TRUE(start.darkSpectrum.stored() && start.blankSpectrum.stored());
    const ConfigurationSettings kept = loaded(ini("[Strip]\nTop=1\n"), start);
    EXPECT_EQ(kept.darkSpectrum, start.darkSpectrum);
    EXPECT_EQ(kept.blankSpectrum, start.blankSpectrum);
    // A section that is there but not whole is read as nothing.
    const ConfigurationSettings broken = loaded(ini("[DarkSpectrum]\nFrames=10\n"), start);
    EXPECT_FALSE(broken.darkSpectrum.stored());
    EXPECT_EQ(broken.blankSpectrum, start.blankSpectrum);
}

// ----------------------------------------------------------- camera values --

// An instrument's name is any text a camera reports, so it is a value, not
// a key: names with '=', '[' or ';' come back as they went.
TEST(ConfigurationCameraValues, EachCameraInANumberedEntryReadBackOverThePresentChoices)
{
    ConfigurationSettings s;
    s.cameraDecodings.set(QStringLiteral("USB 2.0 Camera"), CameraDecoding::Srgb);
    s.cameraDecodings.set(QStringLiteral("[Cam]=2; HD"), CameraDecoding::Rec709);
    s.cameraDecodings.set(QStringLiteral("Linear one"), CameraDecoding::Linear);
    s.cameraDecodings.set(QStringLiteral(" blank at the start"), CameraDecoding::Srgb);  // a line cannot hold it
    IniFile file = ini("[Strip]\nTop=1\n\n[CameraValues]\nCamera9=Old camera\nValues9=sRGB\n");
    writeConfiguration(file, s, 0);
    EXPECT_TRUE(file.toText().endsWith("[CameraValues]\nCamera1=Linear one\nValues1=Linear\nCamera2=USB 2.0 Camera\n"
                                       "Values2=sRGB\nCamera3=[Cam]=2; HD\nValues3=Rec709\n"))
        << file.toText().toStdString();

    ConfigurationSettings present;
    present.cameraDecodings.set(QStringLiteral("USB 2.0 Camera"), CameraDecoding::Rec709);
    present.cameraDecodings.set(QStringLiteral("Kept camera"), CameraDecoding::Srgb);
    const ConfigurationSettings back = loaded(file, present);
    EXPECT_EQ(back.cameraDecodings.instruments(),
              (QStringList{"Kept camera", "Linear one", "USB 2.0 Camera", "[Cam]=2; HD"}));
    EXPECT_EQ(back.cameraDecodings.of(QStringLiteral("USB 2.0 Camera")), CameraDecoding::Srgb);
    EXPECT_EQ(back.cameraDecodings.of(QStringLiteral("[Cam]=2; HD")), CameraDecoding::Rec709);
    EXPECT_EQ(back.cameraDecodings.of(QStringLiteral("Kept camera")), CameraDecoding::Srgb);

    // No choice is no section; a file without one changes nothing; an
    // entry not whole is passed over.
    IniFile none = ini("[CameraValues]\nCamera1=x\nValues1=sRGB\n");
    writeConfiguration(none, ConfigurationSettings{}, 0);
    EXPECT_FALSE(none.sectionExists(u"CameraValues"));
    EXPECT_EQ(loaded(ini("[Strip]\nTop=1\n"), present).cameraDecodings, present.cameraDecodings);
    const ConfigurationSettings partial = loaded(
        ini("[CameraValues]\nCamera1=A\nValues1=gamma\nValues2=sRGB\nCamera3=B\nCamera4=C\nValues4=REC709\n"));
    EXPECT_EQ(partial.cameraDecodings.instruments(), QStringList{"C"});
    EXPECT_EQ(partial.cameraDecodings.of(QStringLiteral("C")), CameraDecoding::Rec709);
}

// A stored spectrum says which decoding its counts are under; Linear, as
// in files from before the decodings, says nothing.
TEST(ConfigurationCameraValues, StoredSpectraKeepTheirDecoding)
{
    ConfigurationSettings s = everythingSet();
    s.darkSpectrum.identity.decoding = CameraDecoding::Rec709;
    IniFile file;
    writeConfiguration(file, s, s.width);
    EXPECT_EQ(file.readString(u"DarkSpectrum", u"Values", QString()), "Rec709");
    EXPECT_FALSE(file.keyExists(u"BlankSpectrum", u"Values"));
    const ConfigurationSettings back = loaded(file);
    EXPECT_EQ(back.darkSpectrum, s.darkSpectrum);
    EXPECT_EQ(back.blankSpectrum.identity.decoding, CameraDecoding::Linear);

    file.writeString(u"DarkSpectrum", u"Values", u"gamma 2.2");
    EXPECT_FALSE(loaded(file).darkSpectrum.stored()) << "counts under an unknown decoding are no spectrum";
}

// ------------------------------------------------------------ recent files --

TEST(ConfigurationRecentFiles, WrittenInTheirOwnSectionAndReadBackWithinTheListsRules)
{
    ConfigurationSettings s;
    s.recentFiles = {QStringLiteral("/data/b.csv"), QStringLiteral("/data//a.txt"), QStringLiteral("/data/b.csv"),
                     QStringLiteral(" /lead.txt"), QStringLiteral("/line\nbreak.txt")};
    IniFile file = ini("[Strip]\nTop=1\n\n[RecentFiles]\nFile9=/old.txt\n");
    writeConfiguration(file, s, 0);
    EXPECT_TRUE(file.toText().endsWith("[RecentFiles]\nCount=2\nFile1=/data/b.csv\nFile2=/data/a.txt\n"))
        << file.toText().toStdString();
    EXPECT_EQ(loaded(file).recentFiles, (QStringList{"/data/b.csv", "/data/a.txt"}));

    struct Case {
        const char* what;
        const char* text;
        QStringList expected;
    };
    const QStringList before{QStringLiteral("/kept.csv")};
    const Case cases[] = {
        {"no section: the list stays", "[Strip]\nTop=1\n", before},
        {"an empty section empties it", "[RecentFiles]\n", {}},
        {"gaps, repeats and blanks left out, nine cut to eight",
         "[RecentFiles]\nFile1=/1\nFile2=\nFile3=/3\nFile4=/1\nFile5=/5\nFile6=/6\nFile7=/7\nFile8=/8\n"
         "File9=/9\n",
         {"/1", "/3", "/5", "/6", "/7", "/8"}},
        {"names cleaned", "[RecentFiles]\nFile1=  /a/./b//c.txt  \n", {"/a/b/c.txt"}},
    };
    for (const Case& c : cases) {
        ConfigurationSettings start;
        start.recentFiles = before;
        EXPECT_EQ(loaded(ini(c.text), start).recentFiles, c.expected) << c.what;
    }

    // Nothing to list: no section, and the one of an older save goes.
    writeConfiguration(file, ConfigurationSettings{}, 0);
    EXPECT_FALSE(file.sectionExists(u"RecentFiles"));
}

// ------------------------------------------------------------ the device --

TEST(ConfigurationDevice, TheStoredNameMatchesWithoutItsFirstCharacter)
{
    struct Case {
        const char* stored;
        QStringList entries;
        int expected;
    };
    const Case cases[] = {
        {"0 Webcam", {"0 Other", "2 Webcam"}, 1},
        {"0 Webcam", {"2 Webcam HD"}, 0},
        {"12 Webcam", {"1 Webcam", "2 Webcam", "12 Webcam"}, 1},
        {"12 Webcam", {"1 Webcam", "3 Webcam"}, -1},
        {"", {"0 Webcam"}, -1},
        {"0", {"0 Webcam"}, -1},
        {"0 webcam", {"0 Webcam"}, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(findStoredDevice(c.entries, storedDeviceName(QString::fromUtf8(c.stored))), c.expected)
            << c.stored;
    EXPECT_EQ(storedDeviceName(QString(3000, 'x')).size(), 1024);
}

// ------------------------------------------------------------------ files --

class ConfigurationFiles : public ::testing::Test {
protected:
    void TearDown() override { setConfigurationWriter({}); }
    QString path(const char* name) const { return dir.filePath(QString::fromUtf8(name)); }
    QTemporaryDir dir;
};

TEST_F(ConfigurationFiles, AMissingFileReadsEmptyAndAnUnreadableOneTellsWhy)
{
    EXPECT_TRUE(readConfigurationFile(path("none.cfg")).ok());
    EXPECT_TRUE(readConfigurationFile(QString()).ok());

    ASSERT_TRUE(QDir(dir.path()).mkdir("folder.cfg"));
    const ConfigurationReadResult folder = readConfigurationFile(path("folder.cfg"));
    EXPECT_EQ(folder.error, "Unable to read configuration file \"" + path("folder.cfg") + "\": Is a directory");

    QFile big(path("big.cfg"));
    ASSERT_TRUE(big.open(QIODevice::WriteOnly));
    ASSERT_TRUE(big.resize(maxConfigurationFileSize + 1));
    big.close();
    const ConfigurationReadResult tooBig = readConfigurationFile(path("big.cfg"));
    EXPECT_TRUE(tooBig.error.startsWith("Unable to read configuration file \"" + path("big.cfg") + "\": "))
        << tooBig.error.toStdString();
}

TEST_F(ConfigurationFiles, ASaveUpdatesTheFileInPlace)
{
    ASSERT_TRUE(writeFile(path("a.cfg"), "[Notes]\nlamp=CFL\n\n[Strip]\nTop=1\n"));
    const ConfigurationSettings s = everythingSet();
    EXPECT_EQ(saveConfigurationFile(path("a.cfg"), s, s.width), QString());
    const ConfigurationReadResult back = readConfigurationFile(path("a.cfg"));
    ASSERT_TRUE(back.ok());
    EXPECT_EQ(back.ini.readString(u"Notes", u"lamp", QString()), "CFL");
    EXPECT_EQ(back.ini.readInteger(u"Strip", u"Top", 0), 100);
    EXPECT_TRUE(fileBytes(path("a.cfg")).startsWith("[Notes]\nlamp=CFL\n\n[Strip]\nTop=100\n"));
}

TEST_F(ConfigurationFiles, AFailedSaveLeavesThePreviousFileAndTellsThePathAndTheReason)
{
    const QByteArray previous = "[Strip]\nTop=1\n";
    ASSERT_TRUE(writeFile(path("a.cfg"), previous));

    // The file outgrows what the process may write: the write fails half way.
    struct sigaction ignore {}, old {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGXFSZ, &ignore, &old);
    rlimit limit{}, saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    limit = saved;
    limit.rlim_cur = 100;
    setrlimit(RLIMIT_FSIZE, &limit);
    const QString message = saveConfigurationFile(path("a.cfg"), everythingSet(), 40);
    setrlimit(RLIMIT_FSIZE, &saved);
    sigaction(SIGXFSZ, &old, nullptr);

    EXPECT_EQ(message, "Unable to write configuration file \"" + path("a.cfg") + "\": File too large");
    EXPECT_EQ(fileBytes(path("a.cfg")), previous);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"a.cfg"}) << "no temporary file left";

    setConfigurationWriter([](const QString&, const QByteArray&) {
        return FileWriteResult{FileWriteResult::Step::Write, ENOSPC};
    });
    EXPECT_EQ(saveConfigurationFile(path("a.cfg"), everythingSet(), 40),
              "Unable to write configuration file \"" + path("a.cfg") + "\": No space left on device");
    EXPECT_EQ(fileBytes(path("a.cfg")), previous);
    setConfigurationWriter({});

    const QString nowhere = path("missing/b.cfg");
    EXPECT_EQ(saveConfigurationFile(nowhere, everythingSet(), 40),
              "Unable to create configuration file \"" + nowhere + "\": No such file or directory");

    ASSERT_TRUE(QDir(dir.path()).mkdir("folder.cfg"));
    EXPECT_TRUE(saveConfigurationFile(path("folder.cfg"), everythingSet(), 40).contains("Is a directory"));
}

// A name that is not a regular file is refused at once, for reading and for
// saving, with the name in the message; it stays what it was, no file
// beside it changes and the folder's listing leaves it out.
TEST_F(ConfigurationFiles, NamesThatAreNotRegularFilesAreRefusedAtOnce)
{
    using namespace testsupport;
    ASSERT_TRUE(writeFile(path("kept.cfg"), "[Strip]\nTop=9\n"));
    for (const SpecialFileCase& c : specialFileCases()) {
        SCOPED_TRACE(c.what);
        const QString name = path("special.cfg");
        ASSERT_TRUE(makeSpecialFile(c.kind, name));
        const auto before = regularFilesIn(dir.path());
        {
            const FifoHangGuard guard(fifosOf(c.kind, name));
            const ConfigurationReadResult read = readConfigurationFile(name);
            EXPECT_TRUE(read.error.startsWith("Unable to read configuration file \"" + name + "\": "))
                << read.error.toStdString();
            const QString saved = saveConfigurationFile(name, everythingSet(), 40);
            EXPECT_TRUE(saved.contains("\"" + name + "\"")) << saved.toStdString();
            EXPECT_EQ(savedConfigurationsIn(dir.path()), QStringList{path("kept.cfg")});
        }
        EXPECT_TRUE(isStillSpecial(c.kind, name));
        EXPECT_EQ(regularFilesIn(dir.path()), before);
        QFile::remove(name);
        QFile::remove(name + ".target");
        QDir(name).removeRecursively();
    }
}

// Real configurations have a few thousand lines; one with millions of keys
// is refused before any of it is indexed.
TEST_F(ConfigurationFiles, AFileWithFarTooManyLinesIsRefused)
{
    const auto withLines = [](qsizetype lines, bool lastLineEnded) {
        QByteArray text = "[Strip]\nTop=5\n";
        text.reserve(lines * 8);
        for (qsizetype i = 3; i < lines; ++i)
            text += "K" + QByteArray::number(i) + "=1\n";
        text += lastLineEnded ? "Last=1\n" : "Last=1";
        return text;
    };
    struct Case {
        qsizetype lines;
        bool lastLineEnded;
        bool accepted;
    };
    for (const Case& c : {Case{maxConfigurationLines, true, true}, Case{maxConfigurationLines, false, true},
                          Case{maxConfigurationLines + 1, true, false}, Case{maxConfigurationLines + 1, false, false}}) {
        SCOPED_TRACE(std::to_string(c.lines) + (c.lastLineEnded ? " lines" : " lines, the last unended"));
        ASSERT_TRUE(writeFile(path("many.cfg"), withLines(c.lines, c.lastLineEnded)));
        const ConfigurationReadResult read = readConfigurationFile(path("many.cfg"));
        if (c.accepted) {
            EXPECT_TRUE(read.ok()) << read.error.toStdString();
            EXPECT_EQ(read.ini.readInteger(u"Strip", u"Top", 0), 5);
        } else {
            EXPECT_EQ(read.error, "Unable to read configuration file \"" + path("many.cfg")
                                      + "\": the file has more than 100000 lines");
        }
    }
}

// What the program does not own is written back as the file held it, in
// whatever encoding: Latin-1 text, bytes that are no text at all.
TEST_F(ConfigurationFiles, ForeignBytesSurviveASaveByteForByte)
{
    QByteArray foreign = "[Ger\xE4t]\r\nName=Spektrometer f\xFCr die Schule\n; \xA9 2024\n";
    std::uint32_t state = 12345;
    for (int line = 0; line < 200; ++line) {
        foreign += "Blob" + QByteArray::number(line) + '=';
        for (int i = 0; i < 100; ++i) {
            state = state * 1103515245u + 12345u;
            const char byte = char(state >> 24);
            foreign += (byte == '\n' || byte == '\r') ? 'x' : byte;
        }
        foreign += '\n';
    }
    const QByteArray strip = "[Strip]\nTop=1\nNote=caf\xE9\n";
    ASSERT_TRUE(writeFile(path("a.cfg"), strip + "\n" + foreign));

    const ConfigurationSettings s = everythingSet();
    ASSERT_EQ(saveConfigurationFile(path("a.cfg"), s, s.width), QString());
    const QByteArray saved = fileBytes(path("a.cfg"));
    QByteArray expectedForeign = foreign;
    expectedForeign.replace("\r\n", "\n");  // line ends are written as LF
    EXPECT_TRUE(saved.contains(expectedForeign));
    EXPECT_TRUE(saved.contains("Note=caf\xE9\n"));
    EXPECT_LT(saved.size(), (strip.size() + foreign.size()) * 3 / 2) << "the file grew";
    // And so does every later save.
    ASSERT_EQ(saveConfigurationFile(path("a.cfg"), s, s.width), QString());
    EXPECT_TRUE(fileBytes(path("a.cfg")).contains(expectedForeign));
    EXPECT_EQ(fileBytes(path("a.cfg")).size(), saved.size());
}

}  // namespace
}  // namespace varno
