// The session: what the program remembers from one run to the next without
// the user saving a configuration, so that a closed window or a crash does
// not cost a lamp calibration or spectra that took minutes to measure.
//
// It is one file in the configuration folder, in the configuration's own
// format and sections ([Strip] Low_nm and High_nm, [Camera] UseCalCurve,
// [CalTable], [Calibration], [FrameAveraging], [DarkSpectrum],
// [BlankSpectrum], [CameraValues]) and one of its own ([Session]: the measurement mode and
// the opened spectrum files). It is written whole or not at all (a
// temporary file renamed over it) the moment one of these changes, never
// at exit, and read after the default configuration at start; loading a
// configuration on purpose replaces it.
#pragma once

#include "core/calibrationcurve.h"
#include "core/cameravalues.h"
#include "core/darkblank.h"
#include "core/inifile.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <vector>

namespace varno {

// What the graph shows: the spectrum's intensities, or the sample's
// transmittance or absorbance against the blank.
enum class MeasurementMode { Intensity, Transmittance, Absorbance };

struct SessionState {
    // The calibration: the pair table, the curve, whether the curve is used,
    // and the wavelength range the scale runs over without it.
    std::vector<CalibrationRow> calibrationTable;
    CalibrationCurve calCurve{};
    bool useCalibrationCurve = false;
    std::int32_t lowNm = 401, highNm = 851;
    // The absorbance measurement.
    std::int32_t averageFrames = 1;
    StoredSpectrum darkSpectrum;
    StoredSpectrum blankSpectrum;
    MeasurementMode mode = MeasurementMode::Intensity;
    // The spectrum files laid over the graph, in the order they were opened.
    QStringList openedFiles;
    // Each camera's decoding ("Camera Values"); read, laid over the present ones.
    CameraDecodingChoices cameraDecodings;

    friend bool operator==(const SessionState&, const SessionState&) = default;
};

// "<folder>/Session.varno"; empty without a configuration folder. Not a
// ".cfg" file, so it is never listed among the saved configurations.
QString sessionFileName(const QString& configurationFolder);

// The state as the file text holds it; the curve written for columns 0 to
// curveLastColumn (as a configuration writes it).
IniFile sessionIni(const SessionState& state, int curveLastColumn);
// What ini holds, read over `state` (what it lacks stays as it was); the
// curve read for a strip stripWidth columns wide (the Width up-down's
// position), at most widthMaximum.
void readSessionIni(const IniFile& ini, SessionState& state, int stripWidth, int widthMaximum);

struct SessionReadResult {
    std::optional<SessionState> state;  // none when there is no file
    QString error;                      // the user's message when it cannot be read
};
// The file read over `current`. A missing file gives no state and no
// error.
SessionReadResult readSessionFile(const QString& fileName, const SessionState& current, int stripWidth,
                                  int widthMaximum);

// Writes the session file as it changes: keep() writes the state only when
// it differs from the one written or read last, so that it may be called as
// often as the state may have changed.
class SessionKeeper {
public:
    // The file, and the state it holds now (the one just read, or none).
    void start(const QString& fileName, std::optional<SessionState> held);
    // Nothing is written before start() or after stop().
    void stop() { fileName_.clear(); }
    bool active() const { return !fileName_.isEmpty(); }
    const QString& fileName() const { return fileName_; }

    // Writes state if it differs from the file's. Returns the user's message
    // when the file cannot be written (it is tried again at the next call,
    // the message given once for each state), else an empty text.
    QString keep(const SessionState& state, int curveLastColumn);

private:
    QString fileName_;
    std::optional<SessionState> written_;
    std::optional<SessionState> failed_;  // the state last refused, said once
};

}  // namespace varno
