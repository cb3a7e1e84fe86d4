// The session: a calibration, the stored spectra, the opened files, the
// measurement mode and the averaging found again at the next start without
// any configuration saved, however the program ended; and a configuration
// loaded on purpose replacing it.
#include "test_camerawindow_fixture.h"

#include "core/sessionstate.h"
#include "core/wavelength.h"

#include <QFileDialog>
#include <QLabel>
#include <QPushButton>
#include <QMenu>

#include <cmath>

namespace varno {
namespace {

using testsupport::CameraWindowTest;
using testsupport::waitFor;

QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A stored spectrum as a file gives it back: channel values to three
// decimals.
StoredSpectrum asSaved(StoredSpectrum s)
{
    for (double& v : s.bgr)
        v = std::nearbyint(v * 1000.0) / 1000.0;
    return s;
}

// The table's pairs, without the empty rows below them (a table read back
// gets one to type the next pair in, as after loading a configuration).
std::vector<CalibrationRow> pairsOf(std::vector<CalibrationRow> rows)
{
    while (!rows.empty() && rows.back().pixel.isEmpty() && rows.back().nm.isEmpty())
        rows.pop_back();
    return rows;
}

class Session : public CameraWindowTest {
protected:
    void SetUp() override
    {
        CameraWindowTest::SetUp();
        startConfigurationFiles(roots());
    }

    ConfigurationRoots roots() { return {dir.filePath("home"), QString(), QString()}; }

    // The program's start, the calibration window's messages recorded.
    void startProgram()
    {
        start();
        ASSERT_NE(calokno, nullptr);
        calokno->showMessage = [this](QMessageBox::Icon, const QString& caption, const QString& text) {
            errors.push_back({caption, text});
        };
        dispatch();
    }

    // The program started again on the same configuration folder: the old
    // windows are gone as after "&Close!" (which ends the event loop, after
    // which the program destroys them) or a crash, and a new process begins
    // with the shared variables' start values.
    void restart()
    {
        if (CameraConnected())
            connect();
        window.reset();
        QCoreApplication::processEvents();
        resetSharedState();
        virtualCameraRequested = true;
        startConfigurationFiles(roots());
        startProgram();
    }



    void chooseAveraging(int frames)
    {
        for (QAction* a : window->averageFrameItems)
            if (a->text() == QString::number(frames))
                a->trigger();
        ASSERT_EQ(averageFrames, frames);
    }

    QString sessionFile() const { return sessionFileName(configDir); }
};

TEST_F(Session, CalibrationSpectraFilesModeAndAveragingComeBackWithoutSaving)
{
    virtualCameraRequested = true;
    startProgram();
    ASSERT_FALSE(configDir.isEmpty());

    // A calibration, the dark and the blank, a spectrum file over the graph,
    // absorbance over 16 frames.
    useCamera(QStringLiteral("lamp off"));
    store(window->storedarkmn);
    useCamera(QStringLiteral("halogen lamp"));
    store(window->storeblankmn);
    ASSERT_TRUE(darkSpectrum.stored() && blankSpectrum.stored());
    const std::vector<CalibrationRow> pairs = {{QStringLiteral("57"), QStringLiteral("435.8")},
                                               {QStringLiteral("233"), QStringLiteral("546.1")},
                                               {QStringLiteral("600"), QStringLiteral("770.2")}};
    calokno->setTableRows(pairs);
    calokno->generateBT->click();
    ASSERT_TRUE(errors.empty()) << errors.front().text.toStdString();
    window->usecalcumn->setChecked(true);
    cam->nmminud->setPosition(390);
    cam->nmminudClick();
    ASSERT_NE(calCurve[57], 0.0);
    const QString overlay = dir.filePath("halogen.csv");
    window->runSaveDialog = [overlay](QFileDialog&) { return overlay; };
    window->savecsvmn->trigger();
    ASSERT_TRUE(window->openSpectrumFile(overlay));
    window->RedrawGraph();
    window->showabsorbancemn->trigger();
    chooseAveraging(16);
    ASSERT_EQ(window->graphMode(), GraphMode::Absorbance);

    // Written as they changed: the calibration and the spectra, which no
    // command of the main window changes, within the next look at them.
    ASSERT_TRUE(waitFor([this] { return QFile::exists(sessionFile()); }, 5000));
    const SessionState expected = window->sessionState();
    ASSERT_TRUE(waitFor(
        [&] {
            const SessionReadResult read = readSessionFile(sessionFile(), SessionState{}, cam->widthud->position(),
                                                           cam->widthud->maximum());
            return read.state && pairsOf(read.state->calibrationTable) == pairsOf(expected.calibrationTable)
                   && read.state->lowNm == 390 && read.state->blankSpectrum.stored();
        },
        5000));
    const std::vector<CalibrationRow> table = pairsOf(calokno->tableRows());
    ASSERT_EQ(table, pairs);
    const CalibrationCurve curve = calCurve;
    const StoredSpectrum dark = asSaved(darkSpectrum);
    const StoredSpectrum blank = asSaved(blankSpectrum);

    // Nothing is written at the end: the file as it stood is what a crash
    // would have left.
    const QByteArray beforeEnd = fileBytes(sessionFile());
    restart();
    EXPECT_EQ(fileBytes(sessionFile()), beforeEnd);

    EXPECT_EQ(pairsOf(calokno->tableRows()), table);
    for (int c = 0; c < stripWidth; ++c)
        ASSERT_NEAR(calCurve[static_cast<std::size_t>(c)], curve[static_cast<std::size_t>(c)], 1e-6) << c;
    EXPECT_TRUE(window->usecalcumn->isChecked());
    EXPECT_EQ(lowNm, 390);
    EXPECT_EQ(cam->nmminud->position(), 390);
    EXPECT_EQ(darkSpectrum, dark);
    EXPECT_EQ(blankSpectrum, blank);
    EXPECT_EQ(averageFrames, 16);
    for (QAction* a : window->averageFrameItems)
        EXPECT_EQ(a->isChecked(), a->text() == QStringLiteral("16")) << a->text().toStdString();
    EXPECT_TRUE(window->showabsorbancemn->isChecked());
    EXPECT_EQ(window->graphMode(), GraphMode::Absorbance);
    ASSERT_EQ(window->overlays().size(), 1);
    EXPECT_EQ(window->overlays().at(0).path, overlay);
    EXPECT_EQ(window->overlaysmn->actions().size(), 3) << "the file's entry, a separator, Remove all";

    // They belong to the camera that comes back: the sample's absorbance
    // is measured at once.
    useCamera(QStringLiteral("halogen lamp and sample"));
    ASSERT_TRUE(waitFrames(20));
    EXPECT_TRUE(darkSpectrum.stored());
    EXPECT_TRUE(blankSpectrum.stored());
    EXPECT_FALSE(ratioWave.empty());

    // What the user closes or clears stays closed the next time.
    window->removeAllOverlays();
    window->cleardarkblankmn->trigger();
    restart();
    EXPECT_EQ(window->overlays().size(), 0);
    EXPECT_FALSE(blankSpectrum.stored());
    EXPECT_EQ(window->graphMode(), GraphMode::Intensity);
    EXPECT_EQ(pairsOf(calokno->tableRows()), table);
}

TEST_F(Session, LaidOverTheDefaultConfigurationAndReplacedByALoadChosenByTheUser)
{
    QFile defaults(defaultConfigFile);
    ASSERT_TRUE(defaults.open(QIODevice::WriteOnly));
    defaults.write("[FrameAveraging]\nFrames=2\n[Strip]\nLow_nm=410\nHigh_nm=800\n");
    defaults.close();
    QFile saved(configDir + QStringLiteral("/lab.cfg"));
    ASSERT_TRUE(saved.open(QIODevice::WriteOnly));
    saved.write("[FrameAveraging]\nFrames=4\n[Strip]\nLow_nm=420\nHigh_nm=810\n");
    saved.close();
    SessionState remembered;
    remembered.averageFrames = 32;
    remembered.lowNm = 380;
    remembered.highNm = 780;
    SessionKeeper keeper;
    keeper.start(sessionFileName(configDir), std::nullopt);
    ASSERT_EQ(keeper.keep(remembered, 717), QString());

    startProgram();
    EXPECT_EQ(averageFrames, 32);
    EXPECT_EQ(lowNm, 380);
    EXPECT_EQ(highNm, 780);
    EXPECT_EQ(cam->nmmaxud->position(), 780);
    EXPECT_EQ(cam->pxnmlab->text(), pxPerNmText());

    // A refresh of the device list reads the default file again, and the
    // session over it.
    postMessage(cam, CameraRequest::ListDevicesAndLoad);
    dispatch();
    EXPECT_EQ(averageFrames, 32);

    // The saved configuration chosen from its menu: its values, and the
    // session now holds them.
    window->askLoadConfiguration = [](const QString&) { return true; };
    window->fillSavedConfigurationsMenu();
    ASSERT_EQ(savedConfigList.size(), 1);
    window->savedConfigurationClick(0);
    dispatch();
    EXPECT_EQ(averageFrames, 4);
    EXPECT_EQ(lowNm, 420);
    const SessionReadResult read = readSessionFile(sessionFileName(configDir), SessionState{}, 717, 2000);
    ASSERT_TRUE(read.state.has_value());
    EXPECT_EQ(read.state->averageFrames, 4);
    EXPECT_EQ(read.state->lowNm, 420);

    restart();
    EXPECT_EQ(averageFrames, 4);
    EXPECT_EQ(lowNm, 420);
}

}  // namespace
}  // namespace varno
