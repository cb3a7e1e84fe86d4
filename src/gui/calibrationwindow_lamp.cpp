// Pairs from a lamp's known lines: the lines of the current spectrum are
// matched to the lamp's wavelengths and become the pair table in one step.
#include "gui/calibrationwindow.h"

#include "gui/camerawindow.h"

#include "core/lampcalibration.h"
#include "core/linefinder.h"
#include "core/sharedstate.h"
#include "core/wavelength.h"
#include "core/windowmessages.h"
#include "gui/lamplinesdialog.h"
#include "gui/formcontrols.h"
#include "gui/mainwindow.h"

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QStatusBar>

#include <algorithm>
#include <cmath>

namespace varno {

void Tcalokno::buildLampMenu(QMenu* table)
{
    execDialog = [](QDialog& dialog) { return dialog.exec(); };
    table->addSeparator();
    lampmn = table->addAction(QStringLiteral("Pairs from Lamp &Lines..."));
    setControlHint(lampmn, QStringLiteral("Find a lamp's known lines in the current spectrum and make the pairs "
                                          "from them"));
    connect(lampmn, &QAction::triggered, this, &Tcalokno::lampmnClick);
}

void Tcalokno::lampmnClick()
{
    TLampLinesDialog dialog(this);
    dialog.lampCB->setCurrentIndex(lampChoice_);
    dialog.linesLE->setText(typedLines_);
    if (execDialog(dialog) != QDialog::Accepted)
        return;
    lampChoice_ = dialog.lampCB->currentIndex();
    typedLines_ = dialog.linesLE->text();
    const std::optional<std::vector<double>> lines = dialog.lines();
    if (lines)
        pairsFromLampLines(*lines);
}

bool Tcalokno::pairsFromLampLines(const std::vector<double>& lineNm)
{
    const bool curveInUse = hlokno != nullptr && hlokno->usecalcumn->isChecked();
    const LampCalibration lamp = calibrateFromLamp(lampSearchWave(spectrum, stripWidth), lineNm,
                                                   currentRoughScale(curveInUse), stripWidth, lowNm, highNm);
    if (!lamp.accepted) {
        calstb->showMessage(QLatin1Char(' ') + lamp.text);
        showMessage(QMessageBox::Warning, QStringLiteral("VARNO"), lamp.text + QStringLiteral("\n\n Calibration Aborted!"));
        return false;
    }

    lampPairNotes.clear();
    for (std::size_t k = 0; k < lamp.pairs.size(); ++k)
        if (std::isfinite(lamp.pairs[k].residualNm))
            lampPairNotes.push_back({lamp.rows[k].pixel, lamp.rows[k].nm, lamp.pairs[k].residualNm});
    setTableRows(lamp.rows);
    // Smoothing bends the curve between pairs by as much as a few percent of
    // their distance, and the pairs at the strip's ends lie hundreds of
    // columns from the nearest line: the fit is straighter than any blend.
    smoothmn->setChecked(false);
    generateBTClick();
    if (calPairCount == static_cast<int>(lamp.rows.size())) {
        calCurve = lamp.curve.curve;  // the same curve, with the fit's ends
        PlotCcurvemnClick();
    }
    // The linear range follows the fit's ends, so that the scale stays
    // close when the curve is switched off; the camera window shows it.
    if (kmokno != nullptr && lamp.lowNm < lamp.highNm) {
        TUpDown* const low = kmokno->nmminud;
        TUpDown* const high = kmokno->nmmaxud;
        low->setPosition(std::clamp(lamp.lowNm, low->minimum(), low->maximum()));
        high->setPosition(std::clamp(lamp.highNm, high->minimum(), high->maximum()));
        lowNm = kmokno->nmminud->position();
        highNm = kmokno->nmmaxud->position();
        kmokno->showPxPerNm();
    } else if (lamp.lowNm < lamp.highNm) {
        lowNm = lamp.lowNm;
        highNm = lamp.highNm;
    }
    if (hlokno != nullptr)
        hlokno->usecalcumn->setChecked(true);
    calstb->showMessage(lamp.text);
    // A frozen graph shows the new scale too.
    postMessage(mainWnd.data(), MainRequest::RedrawGraph);
    return true;
}

std::vector<double> Tcalokno::pairResiduals() const
{
    const std::vector<CalibrationRow> rows = tableRows();
    std::vector<double> residuals(rows.size() + 1, NAN);
    // The plot draws its circles where Generate last put the pairs; a row
    // inserted or removed since then moves the table under them, and a
    // residual belongs beside a circle only while its row still sits there.
    const std::size_t plotted = static_cast<std::size_t>(std::clamp(calPairCount, 0, calibrationTableRows - 1));
    for (std::size_t k = 0; k < rows.size() && k < plotted; ++k) {
        if (calibrationPixelOf(rows[k].pixel) != calPixels[k + 1])
            continue;
        for (const LampPairNote& n : lampPairNotes)
            if (n.pixel == rows[k].pixel && n.nm == rows[k].nm)
                residuals[k + 1] = n.residualNm;
    }
    return residuals;
}

}  // namespace varno
