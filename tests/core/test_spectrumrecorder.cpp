#include "core/sharedstate.h"
#include "core/spectrumrecorder.h"

#include "commalocale.h"
#include "fixturemachine.h"
#include "specialfiles.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <unistd.h>

namespace varno {
namespace {

using testsupport::FixtureMachine;

// ---------------------------------------------------- choosing the camera --

std::vector<CameraEntry> someCameras()
{
    return {
        {0, QStringLiteral("Virtual spectrometer camera")},
        {2, QStringLiteral("Virtual spectrometer camera: halogen lamp")},
        {3, QStringLiteral("Virtual spectrometer camera: halogen lamp and sample")},
        {4, QStringLiteral("Virtual spectrometer camera: lamp off")},
        {6, QStringLiteral("USB 2.0 Camera: USB Camera")},
        {8, QStringLiteral("USB 2.0 Camera: USB Camera")},
        {10, QStringLiteral("HD Webcam")},
    };
}

TEST(ChooseCamera, ByNameNumberOrStartOfName)
{
    using Outcome = CameraChoice::Outcome;
    struct Case {
        const char* wanted;
        Outcome outcome;
        int number;  // of the camera found
    };
    const Case cases[] = {
        // An exact name wins over the names it begins.
        {"Virtual spectrometer camera", Outcome::Found, 0},
        {"Virtual spectrometer camera: halogen lamp", Outcome::Found, 2},
        {"Virtual spectrometer camera: lamp", Outcome::Found, 4},
        {"HD", Outcome::Found, 10},
        {"3 Virtual spectrometer camera: halogen lamp and sample", Outcome::Found, 3},
        {"2", Outcome::Found, 2},
        {"10", Outcome::Found, 10},
        {"Virtual", Outcome::Ambiguous, -1},
        {"Virtual spectrometer camera: halogen", Outcome::Ambiguous, -1},
        // Two cameras of one model share a name: only the number tells.
        {"USB 2.0 Camera: USB Camera", Outcome::Ambiguous, -1},
        {"1", Outcome::NotFound, -1},
        {"virtual spectrometer camera", Outcome::NotFound, -1},
        {"Webcam", Outcome::NotFound, -1},
    };
    const std::vector<CameraEntry> cameras = someCameras();
    for (const Case& c : cases) {
        const CameraChoice choice = chooseCamera(cameras, QString::fromUtf8(c.wanted));
        EXPECT_EQ(choice.outcome, c.outcome) << c.wanted;
        if (c.outcome == Outcome::Found && choice.outcome == Outcome::Found)
            EXPECT_EQ(cameras[static_cast<std::size_t>(choice.index)].number, c.number) << c.wanted;
        else
            EXPECT_EQ(choice.index, -1) << c.wanted;
    }
}

TEST(ChooseCamera, RefusalsListTheCamerasThatFit)
{
    const std::vector<CameraEntry> cameras = someCameras();
    const CameraChoice ambiguous = chooseCamera(cameras, QStringLiteral("Virtual spectrometer camera: halogen"));
    EXPECT_TRUE(ambiguous.message.contains(QStringLiteral("\n  2 Virtual spectrometer camera: halogen lamp\n")))
        << ambiguous.message.toStdString();
    EXPECT_TRUE(ambiguous.message.endsWith(QStringLiteral("\n  3 Virtual spectrometer camera: halogen lamp and sample")))
        << ambiguous.message.toStdString();
    EXPECT_FALSE(ambiguous.message.contains(QStringLiteral("lamp off")));

    // Not found: every camera there is.
    const CameraChoice missing = chooseCamera(cameras, QStringLiteral("Webcam"));
    for (const CameraEntry& c : cameras)
        EXPECT_TRUE(missing.message.contains(QStringLiteral("  ") + c.entry())) << c.entry().toStdString();
    EXPECT_TRUE(chooseCamera({}, QStringLiteral("Webcam")).message.contains(QStringLiteral("no camera found")));
}

TEST(ChooseCamera, ByDevicePathOrALinkToIt)
{
    FixtureMachine machine;
    machine.write(QStringLiteral("dev/video2"), {});
    machine.write(QStringLiteral("dev/video3"), {});
    const QString byId = machine.filePath(QStringLiteral("by-id-usb-lamp"));
    ASSERT_EQ(::symlink(QFile::encodeName(machine.filePath(QStringLiteral("dev/video3"))).constData(),
                        QFile::encodeName(byId).constData()),
              0);
    const std::vector<CameraEntry> cameras = someCameras();
    const auto numberOf = [&cameras](const QString& wanted) {
        const CameraChoice choice = chooseCamera(cameras, wanted);
        return choice.outcome == CameraChoice::Outcome::Found ? cameras[static_cast<std::size_t>(choice.index)].number
                                                              : -1;
    };
    EXPECT_EQ(numberOf(machine.filePath(QStringLiteral("dev/video2"))), 2);
    EXPECT_EQ(numberOf(byId), 3);
    // A path the list lacks, even one that exists, is no camera of it.
    EXPECT_EQ(numberOf(machine.filePath(QStringLiteral("dev/video1"))), -1);
    EXPECT_EQ(numberOf(machine.filePath(QStringLiteral("by-id-usb-lamp.none"))), -1);
}

// ------------------------------------------------- quantity and references --

class RecorderState : public ::testing::Test {
protected:
    void SetUp() override { resetSharedState(); }
    void TearDown() override { resetSharedState(); }
};

StripIdentity identity(const char* instrument, int width = 717)
{
    return {218, 235, width, 5, 0, false, 1280, 720, QString::fromUtf8(instrument)};
}

StoredSpectrum storedOn(const StripIdentity& id)
{
    StoredSpectrum s;
    s.identity = id;
    s.bgr.assign(static_cast<std::size_t>(3 * id.width), 100.0);
    s.frames = 10;
    return s;
}

TEST(RecordedQuantity, NamesBothWays)
{
    for (RecordedQuantity q : {RecordedQuantity::Intensity, RecordedQuantity::Transmittance,
                               RecordedQuantity::Absorbance, RecordedQuantity::Power})
        EXPECT_EQ(recordedQuantityOf(recordedQuantityName(q)), q);
    EXPECT_EQ(recordedQuantityName(RecordedQuantity::Absorbance), QStringLiteral("absorbance"));
    EXPECT_FALSE(recordedQuantityOf(QStringLiteral("Absorbance")));
    EXPECT_FALSE(recordedQuantityOf(QString()));
}

TEST(CheckReferences, WhatEachQuantityNeedsAndWhatBelongsElsewhere)
{
    const StripIdentity here = identity("Virtual spectrometer camera");
    const StoredSpectrum none;
    const StoredSpectrum fitting = storedOn(here);
    const StoredSpectrum otherCamera = storedOn(identity("HD Webcam"));
    const StoredSpectrum otherStrip = storedOn(identity("Virtual spectrometer camera", 700));
    struct Case {
        const char* what;
        RecordedQuantity quantity;
        const StoredSpectrum& dark;
        const StoredSpectrum& blank;
        bool refused;
        bool warned;
        bool dropDark, dropBlank;
    };
    using Q = RecordedQuantity;
    const Case cases[] = {
        {"intensity without spectra", Q::Intensity, none, none, false, false, false, false},
        {"intensity with fitting spectra", Q::Intensity, fitting, fitting, false, false, false, false},
        {"intensity, dark of another camera", Q::Intensity, otherCamera, fitting, false, true, true, false},
        {"intensity, blank of another strip", Q::Intensity, fitting, otherStrip, false, false, false, true},
        {"absorbance without a blank", Q::Absorbance, fitting, none, true, false, false, false},
        {"transmittance without a blank", Q::Transmittance, none, none, true, false, false, false},
        {"absorbance with a fitting blank", Q::Absorbance, none, fitting, false, false, false, false},
        {"absorbance with both fitting", Q::Absorbance, fitting, fitting, false, false, false, false},
        {"absorbance, blank of another camera", Q::Absorbance, fitting, otherCamera, true, false, false, false},
        {"transmittance, dark of another strip", Q::Transmittance, otherStrip, fitting, true, false, false, false},
    };
    for (const Case& c : cases) {
        const ReferenceCheck check = checkReferences(c.quantity, c.dark, c.blank, here);
        EXPECT_EQ(!check.refusal.isEmpty(), c.refused) << c.what << ": " << check.refusal.toStdString();
        EXPECT_EQ(!check.warning.isEmpty(), c.warned) << c.what << ": " << check.warning.toStdString();
        EXPECT_EQ(check.dropDark, c.dropDark) << c.what;
        EXPECT_EQ(check.dropBlank, c.dropBlank) << c.what;
    }
    // The refusal says where the blank was taken and where the recording reads.
    const QString refusal = checkReferences(Q::Absorbance, none, otherCamera, here).refusal;
    EXPECT_TRUE(refusal.contains(QStringLiteral("\"HD Webcam\""))) << refusal.toStdString();
    EXPECT_TRUE(refusal.contains(QStringLiteral("\"Virtual spectrometer camera\""))) << refusal.toStdString();
    EXPECT_TRUE(refusal.contains(QStringLiteral("a 717×5 strip at left 219, top 236 of 1280×720 frames")))
        << refusal.toStdString();
}

TEST_F(RecorderState, ValuesOfEachQuantity)
{
    stripWidth = 3;
    stripHeight = 1;
    resizeSharedArrays();
    spectrum[0][slotMean] = 10.5;
    spectrum[1][slotMean] = -0.25;
    spectrum[2][slotMean] = 200.0;
    spectrum[1][slotMax] = 99.0;
    ratioWave = {{0.5, 0.30103, true, true}, {0.0, 0.0, false, false}, {-0.01, 0.0, true, false}};
    std::vector<double> v;
    recordedValues(RecordedQuantity::Intensity, 3, v);
    EXPECT_EQ(v, (std::vector<double>{10.5, -0.25, 200.0}));
    recordedValues(RecordedQuantity::Transmittance, 3, v);
    ASSERT_EQ(v.size(), 3u);
    EXPECT_DOUBLE_EQ(v[0], 50.0);
    EXPECT_TRUE(std::isnan(v[1]));
    EXPECT_DOUBLE_EQ(v[2], -1.0);
    recordedValues(RecordedQuantity::Absorbance, 3, v);
    ASSERT_EQ(v.size(), 3u);
    EXPECT_DOUBLE_EQ(v[0], 0.30103);
    EXPECT_TRUE(std::isnan(v[1]));
    EXPECT_TRUE(std::isnan(v[2]));
    // No ratio curve (no blank): nothing defined.
    ratioWave.clear();
    recordedValues(RecordedQuantity::Transmittance, 3, v);
    EXPECT_TRUE(std::all_of(v.begin(), v.end(), [](double x) { return std::isnan(x); }));
}

// ------------------------------------------------------------ the file's text --

TEST(RecordingText, RowsWithAPointInAnyLocaleAndEmptyCellsForUndefined)
{
    testsupport::CommaLocale comma;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double values[] = {12.3456, nan, -0.0004, 1234567.0, std::numeric_limits<double>::infinity()};
    std::string row;
    appendRecordingRow(row, QStringLiteral("2024-03-05T14:07:09.250+01:00"), 61.2345, values, 5, 3);
    EXPECT_EQ(row, "2024-03-05T14:07:09.250+01:00,61.234,12.346,,-0.000,1234567.000,\n");
    row.clear();
    appendRecordingRow(row, QStringLiteral("t"), 0.0, values, 1, 4);
    EXPECT_EQ(row, "t,0.000,12.3456\n");
    EXPECT_EQ(recordingColumnLine({401.0, 546.0749, 850.005}), QByteArray("time,elapsed_s,401.00,546.07,850.00\n"));
}

TEST(RecordingText, TimeWithItsOffsetAndMilliseconds)
{
    const QDateTime east(QDate(2024, 3, 5), QTime(14, 7, 9, 250), QTimeZone(3600));
    EXPECT_EQ(recordingTimeText(east), QStringLiteral("2024-03-05T14:07:09.250+01:00"));
    const QDateTime west(QDate(2024, 7, 1), QTime(8, 0), QTimeZone(-4 * 3600));
    EXPECT_EQ(recordingTimeText(west), QStringLiteral("2024-07-01T08:00:00.000-04:00"));
    // Whatever the machine's zone, the local time carries one.
    const QRegularExpression iso(QStringLiteral(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}(Z|[+-]\d\d:\d\d)$)"));
    EXPECT_TRUE(iso.match(recordingTimeText(QDateTime::currentDateTime())).hasMatch())
        << recordingTimeText(QDateTime::currentDateTime()).toStdString();
}

TEST_F(RecorderState, CommentLinesSayWhatIsRecorded)
{
    videoWidth = 1280;
    videoHeight = 720;
    stripLeft = 218;
    stripTop = 235;
    stripWidth = 717;
    stripHeight = 5;
    averageFrames = 16;
    darkSpectrum = storedOn(identity("Virtual spectrometer camera"));
    RecordingDescription d;
    d.device = QStringLiteral("0 Virtual spectrometer camera\nsecond line");
    d.started = QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9), QTimeZone(3600));
    d.quantity = RecordedQuantity::Intensity;
    d.useCalibrationCurve = true;
    d.intervalSeconds = 60;
    const QByteArray text = recordingCommentLines(d);
    const QList<QByteArray> lines = text.split('\n');
    ASSERT_EQ(lines.last(), QByteArray()) << "ends with a whole line";
    for (qsizetype i = 0; i + 1 < lines.size(); ++i)
        EXPECT_TRUE(lines[i].startsWith("# ")) << lines[i].toStdString();
    for (const char* expected :
         {"# VARNO recording\n", "# Date: 2024-03-05T14:07:09+01:00\n",
          "# Device: 0 Virtual spectrometer camera second line\n", "# Resolution: 1280x720\n",
          "# Strip: 717x5 (columns x rows) at left 219, top 236\n", "# Frame averaging: 16\n",
          "# Calibration curve: in use\n", "# Dark spectrum: stored (average of 10 frames)\n",
          "# Blank spectrum: not stored\n", ", the dark spectrum taken off\n", "# Interval: 60.000 s\n"})
        EXPECT_TRUE(text.contains(expected)) << expected << "\nin:\n" << text.toStdString();
    d.intervalSeconds = 0;
    d.quantity = RecordedQuantity::Absorbance;
    const QByteArray every = recordingCommentLines(d);
    EXPECT_TRUE(every.contains("# Interval: every frame\n"));
    EXPECT_TRUE(every.contains("# Quantity: absorbance"));
}

// ------------------------------------------------------------- the file --

class RecordingFileTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("run.csv"));
    const QByteArray comments = "# VARNO recording\n# Date: now\n";
    const QByteArray header = "time,elapsed_s,400.00,500.00\n";

    QByteArray contents() const
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(none)");
    }
    void put(const QByteArray& bytes) const
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    static RecordingFile::Result append(RecordingFile& file, const char* row)
    {
        return file.append(row, std::strlen(row));
    }
};

TEST_F(RecordingFileTest, ANewFileGetsItsHeadThenWholeRows)
{
    RecordingFile file;
    ASSERT_TRUE(file.open(path, comments, header).ok());
    EXPECT_FALSE(file.continued());
    // The head is there from the start: a reader sees a recording at once.
    EXPECT_EQ(contents(), comments + header);
    ASSERT_TRUE(append(file, "t1,0.000,1.000,2.000\n").ok());
    EXPECT_EQ(contents(), comments + header + "t1,0.000,1.000,2.000\n");
    ASSERT_TRUE(append(file, "t2,1.000,3.000,4.000\n").ok());
    EXPECT_TRUE(file.close().ok());
    EXPECT_EQ(contents(), comments + header + "t1,0.000,1.000,2.000\nt2,1.000,3.000,4.000\n");
    EXPECT_EQ(file.rowsAppended(), 2u);
}

TEST_F(RecordingFileTest, ANewFileWithoutRowsIsRemoved)
{
    {
        RecordingFile file;
        ASSERT_TRUE(file.open(path, comments, header).ok());
        EXPECT_TRUE(file.close().ok());
    }
    EXPECT_FALSE(QFile::exists(path));
    {
        RecordingFile file;
        ASSERT_TRUE(file.open(path, comments, header).ok());
    }  // destroyed open, as on an early return
    EXPECT_FALSE(QFile::exists(path));
}

TEST_F(RecordingFileTest, ItsOwnRecordingIsContinued)
{
    // Another run's comment lines (another date) and rows; its last row cut
    // short by a power cut.
    put("# VARNO recording\n# Date: yesterday\n" + header + "t1,0.000,1.000,2.000\nt2,1.0");
    RecordingFile file;
    ASSERT_TRUE(file.open(path, comments, header).ok());
    EXPECT_TRUE(file.continued());
    ASSERT_TRUE(append(file, "t3,0.000,5.000,6.000\n").ok());
    EXPECT_TRUE(file.close().ok());
    EXPECT_EQ(contents(), "# VARNO recording\n# Date: yesterday\n" + header + "t1,0.000,1.000,2.000\nt3,0.000,5.000,6.000\n");

    // Continued without a row: nothing changes, nothing is removed.
    RecordingFile again;
    ASSERT_TRUE(again.open(path, comments, header).ok());
    EXPECT_TRUE(again.close().ok());
    EXPECT_TRUE(QFile::exists(path));
}

TEST_F(RecordingFileTest, AFirstRowCutShortGoesToo)
{
    put("# VARNO recording\n" + header + "t1,0.000,1.0");
    RecordingFile file;
    ASSERT_TRUE(file.open(path, comments, header).ok());
    ASSERT_TRUE(append(file, "t1,0.000,1.000,2.000\n").ok());
    file.close();
    EXPECT_EQ(contents(), "# VARNO recording\n" + header + "t1,0.000,1.000,2.000\n");
}

TEST_F(RecordingFileTest, AnyOtherFileIsRefusedAndLeftAsItWas)
{
    const QByteArray others[] = {
        "# VARNO recording\ntime,elapsed_s,400.00,501.00\nt1,0.000,1.000,2.000\n",  // other wavelengths
        "nm,blue,green,red\n400.00,1,2,3\n",                                          // a spectrum export
        "# only comments\n",
        "",                                                                            // empty
        "time,elapsed_s,400.00,500.00",                                                // header without its end
    };
    for (const QByteArray& other : others) {
        put(other);
        RecordingFile file;
        const RecordingFile::Result r = file.open(path, comments, header);
        EXPECT_EQ(r.refusal, RecordingFile::Refusal::OtherRecording) << other.toStdString();
        EXPECT_TRUE(r.message.contains(path)) << r.message.toStdString();
        EXPECT_FALSE(file.isOpen());
        file.close();
        EXPECT_EQ(contents(), other);
    }
}

TEST_F(RecordingFileTest, SpecialFilesAreRefused)
{
    for (const testsupport::SpecialFileCase& c : testsupport::specialFileCases()) {
        const QString name = dir.filePath(QStringLiteral("special-%1").arg(static_cast<int>(c.kind)));
        ASSERT_TRUE(testsupport::makeSpecialFile(c.kind, name)) << c.what;
        RecordingFile file;
        EXPECT_EQ(file.open(name, comments, header).refusal, RecordingFile::Refusal::NotRegular) << c.what;
        EXPECT_TRUE(testsupport::isStillSpecial(c.kind, name)) << c.what;
    }
}

TEST_F(RecordingFileTest, AFileThatCannotBeCreatedSaysWhy)
{
    RecordingFile file;
    const RecordingFile::Result r = file.open(dir.filePath(QStringLiteral("no/such/folder.csv")), comments, header);
    EXPECT_EQ(r.refusal, RecordingFile::Refusal::CannotWrite);
    EXPECT_EQ(r.errorNumber, ENOENT);
    EXPECT_TRUE(r.message.endsWith(QStringLiteral("cannot create it: No such file or directory")))
        << r.message.toStdString();
}

}  // namespace
}  // namespace varno
