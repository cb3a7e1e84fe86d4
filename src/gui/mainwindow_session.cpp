// The main window's session: what the windows hold that the next start
// finds again (core/sessionstate.h), taken from the windows, laid over them
// after the configuration at start, and written as it changes.
#include "gui/mainwindow.h"

#include "core/configuration.h"
#include "core/sharedstate.h"
#include "core/spectrumfile.h"
#include "gui/calibrationwindow.h"
#include "gui/camerawindow.h"
#include "gui/formcontrols.h"

#include <QAction>
#include <QTimer>

namespace varno {

namespace {

// How often the things the frames and the calibration window change are
// looked at; the window's own commands write at once.
constexpr int sessionCheckMilliseconds = 500;

MeasurementMode measurementModeOf(GraphMode mode)
{
    switch (mode) {
    case GraphMode::Transmittance: return MeasurementMode::Transmittance;
    case GraphMode::Absorbance: return MeasurementMode::Absorbance;
    case GraphMode::Intensity: break;
    }
    return MeasurementMode::Intensity;
}

// The strip width the calibration curve is read and written for: the Width
// up-down's, as a configuration has it.
int curveWidth() { return kmokno != nullptr ? kmokno->stripPositions().width : stripWidth; }

}  // namespace

SessionState Thlokno::sessionState() const
{
    SessionState s;
    if (calokno != nullptr)
        s.calibrationTable = calokno->tableRows();
    s.calCurve = calCurve;
    s.useCalibrationCurve = usecalcumn->isChecked();
    s.lowNm = lowNm;
    s.highNm = highNm;
    s.averageFrames = averageFrames;
    s.darkSpectrum = darkSpectrum;
    s.blankSpectrum = blankSpectrum;
    s.mode = measurementModeOf(graphMode());
    for (int i = 0; i < overlays_.size(); ++i)
        s.openedFiles << overlays_.at(i).path;
    s.cameraDecodings = cameraDecodings;
    return s;
}

void Thlokno::configurationApplied()
{
    if (sessionTimer_ == nullptr) {
        sessionTimer_ = new QTimer(this);
        sessionTimer_->setInterval(sessionCheckMilliseconds);
        connect(sessionTimer_, &QTimer::timeout, this, &Thlokno::keepSession);
    }
    const QString file = sessionFileName(configDir);
    if (replaceSessionAtLoad) {
        replaceSessionAtLoad = false;
        session_.start(file, std::nullopt);
    } else {
        const int widthMaximum = kmokno != nullptr ? kmokno->widthud->maximum() : maxStripWidth;
        const SessionReadResult read = readSessionFile(file, sessionState(), curveWidth(), widthMaximum);
        if (!read.error.isEmpty())
            setStatusText(read.error);
        if (read.state)
            applySession(*read.state);
        // Nothing is written before something changes: not a first start's
        // defaults, nor over a file that could not be read.
        session_.start(file, read.state ? read.state : std::optional(sessionState()));
    }
    keepSession();
    if (!sessionTimer_->isActive())
        sessionTimer_->start();
}

void Thlokno::configurationComing()
{
    keepSession();
    session_.stop();
}

void Thlokno::keepSession()
{
    if (!session_.active())
        return;
    // The curve as far as a saved configuration writes it.
    const QString error = session_.keep(sessionState(), stripWidth);
    if (!error.isEmpty())
        setStatusText(error);
}

void Thlokno::applySession(const SessionState& s)
{
    if (calokno != nullptr) {
        if (calokno->tableRows() != s.calibrationTable)
            calokno->setTableRows(s.calibrationTable);
    }
    calCurve = s.calCurve;
    if (calokno != nullptr)
        calokno->curveLoaded();
    usecalcumn->setChecked(s.useCalibrationCurve);
    lowNm = s.lowNm;
    highNm = s.highNm;
    if (kmokno != nullptr) {
        kmokno->nmminud->setPosition(static_cast<std::int16_t>(lowNm));
        kmokno->nmmaxud->setPosition(static_cast<std::int16_t>(highNm));
        kmokno->showPxPerNm();
    }

    // Read over the present choices: the file's laid over them.
    cameraDecodings = s.cameraDecodings;
    if (kmokno != nullptr)
        kmokno->showCameraValues();

    averageFrames = validAverageFrames(s.averageFrames);
    showAverageFrames();
    if (!(darkSpectrum == s.darkSpectrum) || !(blankSpectrum == s.blankSpectrum)) {
        // A spectrum being taken would belong to the state before.
        spectrumCapture.cancel();
        darkSpectrum = s.darkSpectrum;
        blankSpectrum = s.blankSpectrum;
        ratioWave.clear();
    }
    updateDisplayModeItems();
    QAction* const modeItem = s.mode == MeasurementMode::Transmittance ? showtransmittancemn
                              : s.mode == MeasurementMode::Absorbance  ? showabsorbancemn
                                                                       : showintensitymn;
    if (modeItem->isEnabled() && !modeItem->isChecked()) {
        modeItem->setChecked(true);
        displayModeClick();
    }

    // The files once more, as far as they can still be read; the session
    // is laid over the configuration at every reading, and the files
    // already open stay as they are.
    if (overlays_.isEmpty() && !s.openedFiles.isEmpty()) {
        for (const QString& name : s.openedFiles) {
            if (overlays_.isFull())
                break;
            SpectrumFileResult read = readSpectrumFile(name);
            if (read.ok())
                overlays_.add(name, std::move(read.spectrum));
        }
        overlaysChanged();
    }
}

}  // namespace varno
