// Calibrating with the simulated camera's lamp: two mercury lines as pairs,
// and the graph reads its wavelengths off the curve.
#include "test_camerawindow_fixture.h"

#include "core/wavelength.h"
#include "gui/calibrationwindow.h"
#include "gui/spectrumgraph.h"

#include <QPushButton>
#include <QTableWidget>

#include <algorithm>
#include <cmath>

namespace varno {
namespace {

using testsupport::CameraWindowTest;

class CalibrationEndToEnd : public CameraWindowTest {
protected:
    void startStreaming()
    {
        ASSERT_NO_FATAL_FAILURE(streamVirtualCameraAt720p());
        ASSERT_TRUE(waitFrames(40));
    }

    // The column where the graph stands the mark of the peak nearest to
    // near: the lamp's line lands there as the graph sees it.
    static int markedPeakNear(double near)
    {
        int best = -1;
        for (int k = 2; k <= stripWidth - 3; ++k) {
            if (!isPeak(spectrum, k))
                continue;
            const int mark = placePeak(spectrum, k, stripWidth, colourizeSlot).column;
            if (best < 0 || std::abs(mark - near) < std::abs(best - near))
                best = mark;
        }
        return best;
    }

    // The peak labels the graph writes now, as wavelengths; the other texts
    // stay in texts.
    std::vector<double> peakLabels()
    {
        QImage image = window->graphImage().copy();
        texts.clear();
        GraphCanvas canvas;
        canvas.writtenTexts = &texts;
        redrawGraph(image, canvas, window->graphSwitches());
        std::vector<double> nm;
        for (const GraphText& t : texts)
            if (t.upwards)
                nm.push_back(t.text.trimmed().toDouble());
        return nm;
    }

    static double nearest(const std::vector<double>& values, double to)
    {
        double best = std::numeric_limits<double>::infinity();
        for (double v : values)
            if (std::abs(v - to) < std::abs(best - to))
                best = v;
        return best;
    }

    // The wavelength scale's label under a column that is a multiple of 40.
    QString scaleLabel(int column) const
    {
        for (const GraphText& t : texts)
            if (!t.upwards && t.at.x() == column + graphLeft - 11 && t.at.y() > graphBaseY)
                return t.text;
        return {};
    }

    std::vector<GraphText> texts;
};

TEST_F(CalibrationEndToEnd, BothWindowsShowTheCalibrationWindow)
{
    startStreaming();
    EXPECT_TRUE(calokno->isHidden());
    window->MenuItem2->trigger();
    EXPECT_TRUE(calokno->isVisible());
    // Over the middle of the main window.
    EXPECT_LE((calokno->geometry().center() - window->geometry().center()).manhattanLength(), 2);
    calokno->closemn->trigger();
    EXPECT_TRUE(calokno->isHidden());
    cam->CalibMN->trigger();
    EXPECT_TRUE(calokno->isVisible());
}

TEST_F(CalibrationEndToEnd, MercuryPairsPutThePeakLabelsOnTheirWavelengths)
{
    startStreaming();
    window->peakdetectmn->setChecked(true);
    ASSERT_TRUE(waitFrames(40));  // the peak wave settles
    const double hgBlue = 435.8, hgGreen = 546.1;
    const int blue = markedPeakNear((hgBlue - lowNm) * stripWidth / (highNm - lowNm));
    const int green = markedPeakNear((hgGreen - lowNm) * stripWidth / (highNm - lowNm));
    ASSERT_NEAR(blue, 57, 6);
    ASSERT_NEAR(green, 233, 6);

    // A linear range far from the truth: only the curve can put the lines right.
    lowNm = 300;
    highNm = 1000;
    calokno->setTableRows({{QString::number(blue), QStringLiteral("435.8")},
                           {QString::number(green), QStringLiteral("546.1")}});
    calokno->generateBT->click();
    ASSERT_TRUE(errors.empty()) << errors[0].text.toStdString();

    const std::vector<double> linear = peakLabels();
    EXPECT_GT(std::abs(nearest(linear, hgGreen) - hgGreen), 5.0);

    window->usecalcumn->setChecked(true);
    ASSERT_TRUE(waitFrames(3));  // the window's own redraws go on with the curve
    const std::vector<double> calibrated = peakLabels();
    EXPECT_NEAR(nearest(calibrated, hgBlue), hgBlue, 0.5);
    EXPECT_NEAR(nearest(calibrated, hgGreen), hgGreen, 0.5);
    EXPECT_EQ(ColumnToNm(green, true), calCurve[static_cast<std::size_t>(green)]);
    // The scale under the graph is read off the curve as well.
    for (int column : {0, 40, 240, 680})
        EXPECT_EQ(scaleLabel(column), QString::number(std::nearbyint(calCurve[static_cast<std::size_t>(column)])))
            << column;

    // The cursor read-out on the green line reads the curve too.
    cursorX = graphLeft + green;
    peakLabels();
    EXPECT_TRUE(cursorText.startsWith(QStringLiteral(" Cursor at: 546.1 nm"))) << cursorText.toStdString();
}

// A picture of the window after Generate, into the folder
// VARNO_CALIBRATION_SCREENSHOTS names.
TEST_F(CalibrationEndToEnd, Screenshot)
{
    const QString folder = qEnvironmentVariable("VARNO_CALIBRATION_SCREENSHOTS");
    if (folder.isEmpty())
        GTEST_SKIP() << "set VARNO_CALIBRATION_SCREENSHOTS to a folder";
    startStreaming();
    calokno->setTableRows({{QStringLiteral("57"), QStringLiteral("435.8")},
                           {QStringLiteral("233"), QStringLiteral("546.1")},
                           {QStringLiteral("336"), QStringLiteral("611.6")}});
    calokno->smoothmn->setChecked(true);
    calokno->show();
    calokno->generateBT->click();
    QCoreApplication::processEvents();
    EXPECT_TRUE(calokno->grab().save(folder + "/calibration.png", "PNG"));
}

}  // namespace
}  // namespace varno
