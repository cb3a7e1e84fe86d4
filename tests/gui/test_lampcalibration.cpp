// Pairs from a lamp's known lines: the calibration window's command, its
// dialog, the residuals in the plot, and the simulated lamp calibrated in one
// step from a wrong wavelength range.
#include "test_calibrationwindow_fixture.h"
#include "test_camerawindow_fixture.h"

#include "capture/spectrumscene.h"
#include "capture/virtualcamera.h"
#include "core/lamplines.h"
#include "core/spectrumexport.h"
#include "core/wavelength.h"
#include "gui/calibrationplot.h"
#include "gui/calibrationwindow.h"
#include "gui/lamplinesdialog.h"
#include "gui/spectrumgraph.h"
#include "userinput.h"

#include <QComboBox>
#include <QLabel>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QGuiApplication>
#include <QStatusBar>
#include <QTableWidget>

#include <algorithm>
#include <cmath>

namespace varno {
namespace {

using testsupport::pressEnter;


// Lines written straight into the spectrum's filtered wave, as Gaussians
// at their columns on a dark floor.
void writeLines(const std::vector<std::pair<double, double>>& columnAndHeight, double sigma = 1.1)
{
    for (int x = 0; x < stripWidth; ++x) {
        double v = 6.0 + 0.3 * ((x * 37) % 7) / 7.0;  // a fixed ripple, well below any line
        for (const auto& [c, h] : columnAndHeight)
            v += h * std::exp(-0.5 * std::pow((x - c) / sigma, 2));
        spectrum[static_cast<std::size_t>(x)][slotMean] = v;
        spectrum[static_cast<std::size_t>(x)][slotFiltered] = v;
    }
}

// The calibration window alone on a strip of 717 columns that truly runs
// from 500 to 750 nm, while the range says 480 to 718.
class LampPairs : public CalibrationWindowTest {
protected:
    LampPairs() : CalibrationWindowTest(480, 718) {}
    static constexpr double trueLow = 500.0, trueSpan = 250.0;
    static double columnOf(double nm) { return (nm - trueLow) * 717.0 / trueSpan; }

    void writeNeon()
    {
        std::vector<std::pair<double, double>> lines;
        const std::vector<double>& nm = lampLineList(LampKind::neon).nm;
        for (std::size_t k = 0; k < nm.size(); ++k)
            lines.push_back({columnOf(nm[k]), 50.0 + 15.0 * static_cast<double>(k % 4)});
        writeLines(lines);
    }
};

TEST_F(LampPairs, RefusalsLeaveTableAndCurveAsTheyWere)
{
    struct Case {
        const char* what;
        std::vector<std::pair<double, double>> lines;
        const char* textStart;
    };
    const Case cases[] = {
        {"no lamp at all", {}, "No lines found"},
        {"two neon lines only", {{columnOf(585.249), 80.0}, {columnOf(640.225), 80.0}}, "Only 2 of the lamp's lines"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        shown.clear();
        w->setTableRows({{QStringLiteral("10"), QStringLiteral("500")}, {QStringLiteral("700"), QStringLiteral("744")}});
        w->generateBT->click();
        const std::vector<CalibrationRow> tableBefore = w->tableRows();
        const CalibrationCurve curveBefore = calCurve;
        const int pairsBefore = w->calPairCount;
        writeLines(c.lines);

        EXPECT_FALSE(w->pairsFromLampLines(lampLineList(LampKind::neon).nm));
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].caption, QStringLiteral("VARNO"));
        EXPECT_EQ(shown[0].icon, QMessageBox::Warning);
        EXPECT_TRUE(shown[0].text.startsWith(QString::fromUtf8(c.textStart))) << shown[0].text.toStdString();
        EXPECT_TRUE(shown[0].text.endsWith(QStringLiteral("Calibration Aborted!")));
        EXPECT_TRUE(w->calstb->currentMessage().startsWith(QStringLiteral(" ") + QString::fromUtf8(c.textStart)));
        EXPECT_EQ(w->tableRows(), tableBefore);
        EXPECT_EQ(calCurve, curveBefore);
        EXPECT_EQ(w->calPairCount, pairsBefore);
    }
}

TEST_F(LampPairs, NeonChosenInTheDialogGivesOnePairPerLineAndTheirResiduals)
{
    writeNeon();
    w->execDialog = [](QDialog& d) {
        auto& dialog = dynamic_cast<TLampLinesDialog&>(d);
        EXPECT_EQ(dialog.kind(), LampKind::fluorescent);  // the first choice, and the default
        dialog.lampCB->setCurrentIndex(1);
        EXPECT_EQ(dialog.kind(), LampKind::neon);
        return int(QDialog::Accepted);
    };
    w->lampmn->trigger();
    ASSERT_TRUE(shown.empty()) << shown[0].text.toStdString();

    const std::vector<CalibrationRow> rows = w->tableRows();
    const std::vector<double> residuals = w->pairResiduals();
    ASSERT_EQ(residuals.size(), rows.size() + 1);
    int lines = 0;
    for (std::size_t k = 0; k < rows.size(); ++k) {
        const int pixel = rows[k].pixel.toInt();
        const double nm = rows[k].nm.toDouble();
        // Each pair's wavelength is the true one at its whole column.
        EXPECT_NEAR(nm, trueLow + pixel * trueSpan / 717.0, 0.05) << pixel;
        EXPECT_NEAR(calCurve[static_cast<std::size_t>(pixel)], nm, 0.0015);
        if (std::isfinite(residuals[k + 1])) {
            ++lines;
            EXPECT_LT(std::abs(residuals[k + 1]), 0.05);
        }
    }
    EXPECT_TRUE(std::isnan(residuals[1]));  // the row that carries the fit to column 0
    EXPECT_EQ(rows.front().pixel, QStringLiteral("0"));
    EXPECT_EQ(rows.back().pixel, QStringLiteral("716"));
    EXPECT_GE(lines, 15);
    EXPECT_TRUE(w->calstb->currentMessage().startsWith(
        QString::asprintf(" %d lamp lines matched, largest residual ", lines)))
        << w->calstb->currentMessage().toStdString();

    // The next time the dialog opens on neon again.
    w->execDialog = [](QDialog& d) {
        EXPECT_EQ(dynamic_cast<TLampLinesDialog&>(d).kind(), LampKind::neon);
        return int(QDialog::Rejected);
    };
    w->lampmn->trigger();

    // A row the user changes keeps no residual.
    w->nmsg->item(2, 1)->setText(QStringLiteral("600"));
    EXPECT_TRUE(std::isnan(w->pairResiduals()[3]));
    EXPECT_TRUE(std::isfinite(w->pairResiduals()[4]));
}

TEST_F(LampPairs, ResidualsStayBesideTheirOwnCirclesWhenRowsMoveBeforeTheNextGenerate)
{
    writeNeon();
    ASSERT_TRUE(w->pairsFromLampLines(lampLineList(LampKind::neon).nm));
    std::vector<CalibrationRow> rows = w->tableRows();
    ASSERT_GT(rows.size(), 3u);

    // The first row removed and nothing generated since: the plot still
    // draws the old pairs, so every row now sits one circle too high.
    rows.erase(rows.begin());
    w->setTableRows(rows);
    const std::vector<double> residuals = w->pairResiduals();
    for (std::size_t k = 0; k < rows.size(); ++k) {
        if (std::isfinite(residuals[k + 1])) {
            EXPECT_EQ(calibrationPixelOf(rows[k].pixel), w->calPixels[k + 1]) << k;
        }
    }

    // Generate puts the circles under the rows again, residuals and all.
    w->generateBT->click();
    const std::vector<double> again = w->pairResiduals();
    EXPECT_GE(std::count_if(again.begin(), again.end(), [](double r) { return std::isfinite(r); }), 15);
}

TEST_F(LampPairs, CurveIsStraightBetweenTheLampPairsEvenWhenSmoothingWasOn)
{
    writeNeon();
    w->smoothmn->setChecked(true);
    ASSERT_TRUE(w->pairsFromLampLines(lampLineList(LampKind::neon).nm));
    EXPECT_FALSE(w->smoothmn->isChecked());
    // Between the last line and the strip's last column, far from any pair.
    for (int column : {0, 100, 400, 710, 716})
        EXPECT_NEAR(calCurve[static_cast<std::size_t>(column)], trueLow + column * trueSpan / 717.0, 0.05) << column;
    // Past the strip the curve carries the fit on, not the rough range.
    EXPECT_NEAR(calCurve[717], trueLow + trueSpan, 0.05);
}

TEST_F(LampPairs, CancelChangesNothing)
{
    writeNeon();
    const std::vector<CalibrationRow> before = w->tableRows();
    w->execDialog = [](QDialog&) { return int(QDialog::Rejected); };
    w->lampmn->trigger();
    EXPECT_EQ(w->tableRows(), before);
    EXPECT_TRUE(shown.empty());
}

TEST_F(LampPairs, TheCommandSitsInTheTableMenu)
{
    EXPECT_EQ(w->lampmn->text(), QStringLiteral("Pairs from Lamp &Lines..."));
    const QList<QObject*> owners = w->lampmn->associatedObjects();
    ASSERT_FALSE(owners.isEmpty());
    auto* menu = qobject_cast<QMenu*>(owners.front());
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->title(), QStringLiteral("Table"));
}

TEST(LampLinesDialog, ReturnTakesTheFluorescentLampAndTypedListsMustParse)
{
    TLampLinesDialog dialog;
    dialog.show();
    EXPECT_EQ(dialog.kind(), LampKind::fluorescent);
    EXPECT_FALSE(dialog.linesLE->isVisible());
    EXPECT_TRUE(dialog.linesL->text().contains(QStringLiteral("546.07")));
    QPushButton* ok = dialog.buttons->button(QDialogButtonBox::Ok);

    dialog.lampCB->setCurrentIndex(2);
    EXPECT_EQ(dialog.kind(), LampKind::typed);
    EXPECT_TRUE(dialog.linesLE->isVisible());
    EXPECT_FALSE(ok->isEnabled());  // nothing typed yet
    dialog.linesLE->setText(QStringLiteral("405 five"));
    EXPECT_FALSE(ok->isEnabled());
    EXPECT_FALSE(dialog.lines().has_value());
    dialog.linesLE->setText(QStringLiteral("532 650"));  // two lines fit any two peaks
    EXPECT_FALSE(ok->isEnabled());
    EXPECT_TRUE(dialog.linesL->text().contains(QStringLiteral("at least three")));
    dialog.linesLE->setText(QStringLiteral("650 405 532,5"));
    EXPECT_TRUE(ok->isEnabled());
    EXPECT_EQ(dialog.lines(), (std::vector<double>{405, 532.5, 650}));

    dialog.lampCB->setCurrentIndex(0);
    pressEnter(dialog.lampCB);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_FALSE(dialog.isVisible());
}

TEST(CalibrationPlotResiduals, WrittenUpwardsBesideTheirCircles)
{
    CalibrationCurve curve{};
    for (int c = 0; c < 720; ++c)
        curve[static_cast<std::size_t>(c)] = 400.0 + c * 0.6;
    const std::vector<int> pixels{0, 0, 60, 400, 700};
    const std::vector<double> residuals{NAN, NAN, 0.04, -0.123, 0.0};
    std::vector<GraphText> texts;
    drawCalibrationPlot(curve, 717, pixels, &texts, &residuals);
    const CalibrationPlotGeometry g = calibrationPlotGeometry(curve, 717, 0);
    std::vector<GraphText> written;
    for (const GraphText& t : texts)
        if (t.upwards)
            written.push_back(t);
    ASSERT_EQ(written.size(), 3u);
    const char* expected[] = {"+0.04", "-0.12", "+0.00"};
    for (std::size_t k = 0; k < written.size(); ++k) {
        const int pixel = pixels[k + 2];
        const int circleY = static_cast<int>(std::nearbyint(g.h - (curve[static_cast<std::size_t>(pixel)] - 400.0)));
        EXPECT_EQ(written[k].text, QString::fromUtf8(expected[k]));
        EXPECT_NEAR(written[k].at.x(), pixel + 40, 8);
        // Inside the panel, and not across the circle.
        EXPECT_GE(written[k].at.y(), 0);
        EXPECT_LE(written[k].at.y(), g.panelHeight);
        EXPECT_TRUE(written[k].at.y() < circleY - 3 || written[k].at.y() > circleY + 10) << k;
    }
}

// -------------------------------------------------- with the simulated lamp --

class LampEndToEnd : public testsupport::CameraWindowTest {
protected:
    ~LampEndToEnd() override { virtualCameraBend = 0.0; }

    void startStreaming(int gain, double bend = 0.0)
    {
        bend_ = bend;
        virtualCameraBend = bend;
        ASSERT_NO_FATAL_FAILURE(streamVirtualCameraAt720p());
        if (gain != 64) {
            cam->GainLE->setText(QString::number(gain));
            pressEnter(cam->GainUD);
        }
        window->peakdetectmn->setChecked(true);
        ASSERT_TRUE(waitFrames(50));  // the filtered and peak waves settle
    }

    // The true wavelength of a strip column: the first-start strip begins at
    // frame column 218, where the scene puts 401 nm.
    double trueNm(double column) const { return SpectrumScene::wavelengthOfColumn(column + 218.0, 1280, bend_); }
    double trueColumn(double nm) const { return SpectrumScene::columnOfWavelength(nm, 1280, bend_) - 218.0; }

    std::vector<GraphText> drawnTexts()
    {
        QImage image = window->graphImage().copy();
        std::vector<GraphText> texts;
        GraphCanvas canvas;
        canvas.writtenTexts = &texts;
        redrawGraph(image, canvas, window->graphSwitches());
        return texts;
    }

    void calibrateFromWrongRange(int gain, bool clipped, double bend);

    double bend_ = 0.0;
};

// With the range 20 nm low and 5 % narrow, one command calibrates: the
// graph's peak labels and the text export put every lamp line on its
// wavelength.
void LampEndToEnd::calibrateFromWrongRange(int gain, bool clipped, double bend)
{
    ASSERT_NO_FATAL_FAILURE(startStreaming(gain, bend));
    // A clipped line is flat at the top of the green channel's scale.
    const auto green = static_cast<std::size_t>(std::nearbyint(trueColumn(546.1)));
    EXPECT_EQ(spectrum[green][slotGreen] > 250.0 && spectrum[green][slotGreen] == spectrum[green + 1][slotGreen],
              clipped);

    // Typed into the camera window as a user sets the rough range.
    cam->nmminud->setPosition(381);  // 20 nm low
    cam->nmminudClick();
    cam->nmmaxud->setPosition(381 + 428);  // 5 % narrow
    cam->nmmaxudClick();
    QCoreApplication::sendPostedEvents(cam);
    ASSERT_EQ(lowNm, 381);
    ASSERT_EQ(highNm, 381 + 428);
    ASSERT_EQ(cam->pxnmlab->text(), QString::asprintf("%.2f px/nm", stripWidth / 428.0));
    calokno->execDialog = [](QDialog&) { return int(QDialog::Accepted); };
    calokno->lampmn->trigger();
    ASSERT_TRUE(errors.empty()) << errors[0].text.toStdString();
    EXPECT_TRUE(window->usecalcumn->isChecked());
    EXPECT_TRUE(calokno->calstb->currentMessage().contains(QStringLiteral(" lamp lines matched, largest residual ")))
        << calokno->calstb->currentMessage().toStdString();

    // Every peak the graph marks near a lamp line stands on the line's
    // column and its label reads the line's wavelength, although the peak
    // wave that detects it is smoothed from left to right.
    ASSERT_TRUE(waitFrames(3));
    const std::vector<GraphText> texts = drawnTexts();
    std::vector<double> labelled;
    for (int l = 2; l <= stripWidth - 3; ++l) {
        if (!isPeak(spectrum, l))
            continue;
        const PeakPlace place = placePeak(spectrum, l, stripWidth, colourizeSlot);
        const LampLine* line = nullptr;
        for (const LampLine& candidate : SpectrumScene::lampLines())
            if (line == nullptr
                || std::abs(trueColumn(candidate.nm) - place.centre) < std::abs(trueColumn(line->nm) - place.centre))
                line = &candidate;
        if (std::abs(trueColumn(line->nm) - place.centre) > 3.0)
            continue;
        const QString label = QString::asprintf(" %.1f", nmAtFraction(place.centre, true));
        EXPECT_TRUE(std::any_of(texts.begin(), texts.end(),
                                [&](const GraphText& t) { return t.upwards && t.text == label; }))
            << label.toStdString();
        EXPECT_NEAR(label.toDouble(), line->nm, 0.3) << line->nm;
        EXPECT_LE(std::abs(place.column - trueColumn(line->nm)), 1.0) << line->nm;
        if (std::find(labelled.begin(), labelled.end(), line->nm) == labelled.end())
            labelled.push_back(line->nm);
    }
    EXPECT_GE(labelled.size(), 5u);

    // The text export puts every line's centre on its wavelength.
    const QStringList exported = QString::fromUtf8(spectrumText(QStringLiteral("cam"), true)).split('\n');
    std::vector<double> exportedNm;
    for (const QString& row : exported)
        if (!row.startsWith(';') && !row.isEmpty())
            exportedNm.push_back(row.section('\t', 1, 1).toDouble());
    ASSERT_EQ(exportedNm.size(), 717u);
    for (const LampLine& line : SpectrumScene::lampLines()) {
        const double x = trueColumn(line.nm);
        const auto i = static_cast<std::size_t>(std::floor(x));
        const double atLine = exportedNm[i] + (x - std::floor(x)) * (exportedNm[i + 1] - exportedNm[i]);
        EXPECT_NEAR(atLine, line.nm, 0.3) << line.nm;
    }
    // Far from the lamp's lines the scale holds too, not bent towards the
    // range that was set (a bent fit carried 300 columns past the last line
    // strays further).
    EXPECT_NEAR(exportedNm[700], trueNm(700), bend == 0.0 ? 0.5 : 1.0);
    // The linear range follows the fit's ends, so that the scale stays close
    // with the curve switched off.
    EXPECT_NEAR(lowNm, trueNm(0), 1.0);
    EXPECT_NEAR(highNm, trueNm(717), 1.0);
    EXPECT_EQ(cam->nmminud->position(), lowNm);
    EXPECT_EQ(cam->nmmaxud->position(), highNm);
    // And the px/nm read-out beside them says what the new range gives.
    EXPECT_EQ(cam->pxnmlab->text(), QString::asprintf("%.2f px/nm", stripWidth / double(highNm - lowNm)));
}

TEST_F(LampEndToEnd, OneCommandCalibratesFromAWrongRangeWithTheCamerasNoise)
{
    calibrateFromWrongRange(64, false, 0.0);
}

TEST_F(LampEndToEnd, OneCommandCalibratesFromAWrongRangeWithTheGreenLineClipped)
{
    calibrateFromWrongRange(110, true, 0.0);
}

TEST_F(LampEndToEnd, OneCommandCalibratesABentScale)
{
    // The blue end's nanometres crowded into 30 % fewer columns, the red
    // end's spread over 30 % more: a straight line through two lines would
    // put the others several nm off.
    calibrateFromWrongRange(64, false, 0.3);
}

TEST_F(LampEndToEnd, AgainWithTheCurveInUseTheMatchStartsFromTheCurve)
{
    ASSERT_NO_FATAL_FAILURE(startStreaming(64));
    lowNm = 381;  // 20 nm low
    highNm = 381 + 428;  // 5 % narrow
    calokno->execDialog = [](QDialog&) { return int(QDialog::Accepted); };
    calokno->lampmn->trigger();
    ASSERT_TRUE(errors.empty()) << errors[0].text.toStdString();
    ASSERT_TRUE(window->usecalcumn->isChecked());

    // The range then set 60 nm high, further than the match would look from
    // it; the curve in use is right, and the match starts from that.
    lowNm = static_cast<int>(std::nearbyint(trueNm(0.0))) + 60;
    highNm = static_cast<int>(std::nearbyint(trueNm(717.0))) + 60;
    calokno->lampmn->trigger();
    ASSERT_TRUE(errors.empty()) << errors[0].text.toStdString();
    EXPECT_TRUE(calokno->calstb->currentMessage().contains(QStringLiteral(" lamp lines matched, largest residual ")))
        << calokno->calstb->currentMessage().toStdString();
    for (double nm : {435.83, 546.07, 611.6}) {
        const double x = trueColumn(nm);
        const auto i = static_cast<std::size_t>(std::floor(x));
        EXPECT_NEAR(calCurve[i] + (x - std::floor(x)) * (calCurve[i + 1] - calCurve[i]), nm, 0.3) << nm;
    }
    EXPECT_NEAR(lowNm, trueNm(0.0), 1.0);
}

// A picture of the window after the command, into the folder
// VARNO_CALIBRATION_SCREENSHOTS names.
TEST_F(LampEndToEnd, Screenshot)
{
    const QString folder = qEnvironmentVariable("VARNO_CALIBRATION_SCREENSHOTS");
    if (folder.isEmpty())
        GTEST_SKIP() << "set VARNO_CALIBRATION_SCREENSHOTS to a folder";
    ASSERT_NO_FATAL_FAILURE(startStreaming(64));
    lowNm = 381;
    highNm = 809;
    calokno->show();
    calokno->execDialog = [](QDialog&) { return int(QDialog::Accepted); };
    calokno->lampmn->trigger();
    QCoreApplication::processEvents();
    EXPECT_TRUE(calokno->grab().save(folder + "/lamp-calibration.png", "PNG"));
    TLampLinesDialog dialog(calokno);
    dialog.show();
    QCoreApplication::processEvents();
    EXPECT_TRUE(dialog.grab().save(folder + "/lamp-dialog.png", "PNG"));
}

// Pictures of the windows and the whole screen with a bent scale calibrated,
// into the folder VARNO_CALIBRATION_SCREENSHOTS names.
TEST_F(LampEndToEnd, ScreenshotOfABentScale)
{
    const QString folder = qEnvironmentVariable("VARNO_CALIBRATION_SCREENSHOTS");
    if (folder.isEmpty())
        GTEST_SKIP() << "set VARNO_CALIBRATION_SCREENSHOTS to a folder";
    ASSERT_NO_FATAL_FAILURE(startStreaming(64, 0.3));
    lowNm = 381;
    highNm = 809;
    calokno->show();
    calokno->execDialog = [](QDialog&) { return int(QDialog::Accepted); };
    calokno->lampmn->trigger();
    ASSERT_TRUE(waitFrames(10));
    QCoreApplication::processEvents();
    EXPECT_TRUE(calokno->grab().save(folder + "/bent-calibration.png", "PNG"));
    EXPECT_TRUE(window->grab().save(folder + "/bent-graph.png", "PNG"));
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        EXPECT_TRUE(screen->grabWindow(0).save(folder + "/bent-screen.png", "PNG"));
    }
}

}  // namespace
}  // namespace varno
