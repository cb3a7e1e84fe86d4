// Pairs from a lamp's known lines: the lines of the current spectrum are
// matched to the lamp's wavelengths and become the pair table in one step.
#include "gui/calibrationwindow.h"

#include "core/lampmatch.h"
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

namespace {

// The scale the user sees now: the curve while it is in use and filled, the
// linear range otherwise; only its ends matter to the match.
RoughScale currentRoughScale()
{
    const int last = std::max(stripWidth - 1, 1);
    bool curve = hlokno != nullptr && hlokno->usecalcumn->isChecked();
    if (curve && !(ColumnToNm(last, true) > ColumnToNm(0, true)))
        curve = false;  // a curve never generated, or one that falls, says nothing
    RoughScale s;
    s.nmAtFirstColumn = ColumnToNm(0, curve);
    s.nmPerColumn = (ColumnToNm(last, curve) - s.nmAtFirstColumn) / last;
    s.columns = stripWidth;
    return s;
}

}  // namespace

bool Tcalokno::pairsFromLampLines(const std::vector<double>& lineNm)
{
    const std::vector<double> wave = lampSearchWave(spectrum, stripWidth);
    const LampMatchResult match = matchLampLines(findLines(wave), lineNm, currentRoughScale());
    const std::vector<LampPair> pairs = lampCalibrationPairs(match, stripWidth, calibrationTableRows - 1);
    if (match.fault != LampMatchFault::none || pairs.empty()) {
        const QString text = match.fault != LampMatchFault::none
                                 ? lampMatchText(match)
                                 : QStringLiteral("The lines fit, but not into wavelengths the pair table can hold.");
        calstb->showMessage(QLatin1Char(' ') + text);
        showMessage(QMessageBox::Warning, QStringLiteral("VARNO"), text + QStringLiteral("\n\n Calibration Aborted!"));
        return false;
    }

    std::vector<CalibrationRow> rows;
    lampPairNotes.clear();
    for (const LampPair& p : pairs) {
        const CalibrationRow row{QString::number(p.pixel), QString::asprintf("%.3f", p.nm)};
        rows.push_back(row);
        if (std::isfinite(p.residualNm))
            lampPairNotes.push_back({row.pixel, row.nm, p.residualNm});
    }
    setTableRows(rows);
    // Smoothing bends the curve between pairs by as much as a few percent of
    // their distance, and the pairs at the strip's ends lie hundreds of
    // columns from the nearest line: the fit is straighter than any blend.
    smoothmn->setChecked(false);
    generateBTClick();
    // Generate starts the curve at lowNm and ends it at highNm, the rough
    // range the match has just corrected; the fit knows the true ends.
    if (calPairCount == static_cast<int>(rows.size()) && stripWidth >= 1) {
        calCurve[0] = match.fit.nmAt(0.0);
        for (int i = stripWidth; i <= stripWidth + 2 && i < static_cast<int>(calCurve.size()); ++i)
            calCurve[static_cast<std::size_t>(i)] = match.fit.nmAt(i);
        PlotCcurvemnClick();
    }
    if (hlokno != nullptr)
        hlokno->usecalcumn->setChecked(true);
    calstb->showMessage(lampMatchText(match));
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
