// The session file: what it holds and gives back, written whole and only
// when the state changes.
#include "core/configuration.h"
#include "core/sessionstate.h"
#include "core/sharedstate.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace varno {
namespace {

StoredSpectrum spectrumOf(double level, const QString& file = {})
{
    StoredSpectrum s;
    s.identity = {218, 235, 4, 5, 0, false, 1280, 720, QStringLiteral("Virtual spectrometer camera")};
    s.frames = 16;
    s.sourceFile = file;
    for (int i = 0; i < 12; ++i)
        s.bgr.push_back(level + i * 0.125);
    return s;
}

// The strip's width in the tests: the curve is written for its columns.
constexpr int curveColumns = 8;

// Everything the session remembers, away from every start value.
SessionState everything()
{
    SessionState s;
    s.calibrationTable = {{QStringLiteral("10"), QStringLiteral("404.66")},
                          {QStringLiteral("300"), QStringLiteral("546.07")},
                          {}};
    s.calCurve.fill(0.0);
    for (int i = 0; i <= curveColumns; ++i)
        s.calCurve[static_cast<std::size_t>(i)] = 400.0 + 0.5 * i;
    s.useCalibrationCurve = true;
    s.lowNm = 380;
    s.highNm = 790;
    s.averageFrames = 16;
    s.darkSpectrum = spectrumOf(3.0);
    s.blankSpectrum = spectrumOf(90.0, QStringLiteral("halogen.csv"));
    s.mode = MeasurementMode::Absorbance;
    s.openedFiles = {QStringLiteral("/data/halogen.csv"), QStringLiteral("/data/lamp.txt")};
    s.cameraDecodings.set(QStringLiteral("Virtual spectrometer camera"), CameraDecoding::Srgb);
    s.cameraDecodings.set(QStringLiteral("USB Camera"), CameraDecoding::Linear);
    s.darkSpectrum.identity.decoding = CameraDecoding::Srgb;
    s.blankSpectrum.identity.decoding = CameraDecoding::Srgb;
    return s;
}

QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TEST(SessionState, WrittenAndReadBackWhole)
{
    const SessionState saved = everything();
    const IniFile ini = IniFile::fromBytes(sessionIni(saved, curveColumns).toBytes());
    SessionState read;
    read.calCurve.fill(0.0);
    readSessionIni(ini, read, curveColumns, 2000);
    EXPECT_TRUE(read == saved);
    EXPECT_EQ(read.calibrationTable, saved.calibrationTable);
    EXPECT_EQ(read.calCurve, saved.calCurve);
    EXPECT_EQ(read.darkSpectrum, saved.darkSpectrum);
    EXPECT_EQ(read.blankSpectrum, saved.blankSpectrum);
    EXPECT_EQ(read.mode, MeasurementMode::Absorbance);
    EXPECT_EQ(read.openedFiles, saved.openedFiles);
    EXPECT_EQ(read.cameraDecodings, saved.cameraDecodings);
    EXPECT_EQ(read.lowNm, 380);
    EXPECT_TRUE(read.useCalibrationCurve);

    // In the configuration's own sections, so that either reader knows them.
    ConfigurationSettings asConfiguration;
    readConfiguration(ini, asConfiguration, {1, 2000});
    EXPECT_EQ(asConfiguration.averageFrames, 16);
    EXPECT_EQ(asConfiguration.blankSpectrum, saved.blankSpectrum);
    EXPECT_EQ(asConfiguration.calibrationTable, saved.calibrationTable);
    EXPECT_EQ(asConfiguration.lowNm, 380);
}

TEST(SessionState, WhatTheFileLacksStaysAsItWas)
{
    const SessionState start = everything();
    SessionState read = start;
    readSessionIni(IniFile::fromText(QStringLiteral("[Session]\nMode=Transmittance\n")), read, curveColumns, 2000);
    SessionState expected = start;
    expected.mode = MeasurementMode::Transmittance;
    EXPECT_TRUE(read == expected);

    read = start;
    readSessionIni(IniFile::fromText(QStringLiteral("[Session]\nMode=Sideways\n[FrameAveraging]\nFrames=8\n")), read,
                   curveColumns, 2000);
    EXPECT_EQ(read.mode, MeasurementMode::Absorbance) << "an unknown mode is no change";
    EXPECT_EQ(read.averageFrames, 8);

    // The file's camera values are laid over the present ones.
    read = start;
    readSessionIni(IniFile::fromText(QStringLiteral("[CameraValues]\nCamera1=USB Camera\nValues1=Rec709\n")), read,
                   curveColumns, 2000);
    EXPECT_EQ(read.cameraDecodings.of(QStringLiteral("USB Camera")), CameraDecoding::Rec709);
    EXPECT_EQ(read.cameraDecodings.of(QStringLiteral("Virtual spectrometer camera")), CameraDecoding::Srgb);
}

class SessionFile : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    QString path(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }
    QTemporaryDir dir;
};

TEST_F(SessionFile, NamedInTheConfigurationFolderAndNeverListedAsASavedConfiguration)
{
    EXPECT_EQ(sessionFileName(QString()), QString());
    const QString name = sessionFileName(dir.path());
    EXPECT_EQ(name, dir.filePath(QStringLiteral("Session.varno")));
    SessionKeeper keeper;
    keeper.start(name, std::nullopt);
    EXPECT_EQ(keeper.keep(everything(), curveColumns), QString());
    EXPECT_TRUE(QFile::exists(name));
    EXPECT_TRUE(savedConfigurationsIn(dir.path()).isEmpty());
}

TEST_F(SessionFile, KeeperWritesOnlyWhatChangedAndOnlyOnceStarted)
{
    const QString name = path("Session.varno");
    SessionKeeper keeper;
    EXPECT_EQ(keeper.keep(everything(), curveColumns), QString());
    EXPECT_FALSE(QFile::exists(name)) << "nothing before the start has read the session";

    keeper.start(name, std::nullopt);
    SessionState state = everything();
    EXPECT_EQ(keeper.keep(state, curveColumns), QString());
    EXPECT_EQ(fileBytes(name), sessionIni(state, curveColumns).toBytes());

    // The same state again is not written (the file's bytes changed behind
    // the keeper's back stay); a change is.
    QFile::remove(name);
    EXPECT_EQ(keeper.keep(state, curveColumns), QString());
    EXPECT_FALSE(QFile::exists(name));
    state.averageFrames = 32;
    EXPECT_EQ(keeper.keep(state, curveColumns), QString());
    EXPECT_EQ(fileBytes(name), sessionIni(state, curveColumns).toBytes());

    // A state read from the file is not written back.
    const SessionReadResult read = readSessionFile(name, SessionState{}, curveColumns, 2000);
    ASSERT_TRUE(read.state.has_value());
    EXPECT_TRUE(*read.state == state);
    QFile::remove(name);
    keeper.start(name, read.state);
    EXPECT_EQ(keeper.keep(state, curveColumns), QString());
    EXPECT_FALSE(QFile::exists(name));

    keeper.stop();
    state.averageFrames = 2;
    EXPECT_EQ(keeper.keep(state, curveColumns), QString());
    EXPECT_FALSE(QFile::exists(name));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList{})
        << "no temporary file left behind";
}

TEST_F(SessionFile, AFileThatCannotBeWrittenIsSaidOnceAndTriedAgain)
{
    const QString name = path("missing/Session.varno");
    SessionKeeper keeper;
    keeper.start(name, std::nullopt);
    const QString error = keeper.keep(everything(), curveColumns);
    EXPECT_EQ(error, QStringLiteral("Unable to write the session file \"%1\": No such file or directory").arg(name));
    EXPECT_EQ(keeper.keep(everything(), curveColumns), QString()) << "said once";
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("missing")));
    EXPECT_EQ(keeper.keep(everything(), curveColumns), QString());
    EXPECT_TRUE(QFile::exists(name)) << "tried again";
}

TEST_F(SessionFile, ReadingAMissingFileGivesNothingAndAFolderAnError)
{
    const SessionReadResult missing = readSessionFile(path("Session.varno"), everything(), curveColumns, 2000);
    EXPECT_FALSE(missing.state.has_value());
    EXPECT_TRUE(missing.error.isEmpty());
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("Session.varno")));
    const SessionReadResult folder = readSessionFile(path("Session.varno"), everything(), curveColumns, 2000);
    EXPECT_FALSE(folder.state.has_value());
    EXPECT_FALSE(folder.error.isEmpty());
}

}  // namespace
}  // namespace varno
