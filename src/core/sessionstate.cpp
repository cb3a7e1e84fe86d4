#include "core/sessionstate.h"

#include "core/configuration.h"
#include "core/spectrumexport.h"

#include <QDir>
#include <QFileInfo>

namespace varno {

namespace {

constexpr QStringView strip = u"Strip";
constexpr QStringView camera = u"Camera";
constexpr QStringView session = u"Session";
constexpr QStringView openedSection = u"OpenedSpectra";

QLatin1String modeName(MeasurementMode mode)
{
    switch (mode) {
    case MeasurementMode::Transmittance: return QLatin1String("Transmittance");
    case MeasurementMode::Absorbance: return QLatin1String("Absorbance");
    case MeasurementMode::Intensity: break;
    }
    return QLatin1String("Intensity");
}

MeasurementMode modeOfName(const QString& name, MeasurementMode otherwise)
{
    for (MeasurementMode m : {MeasurementMode::Intensity, MeasurementMode::Transmittance, MeasurementMode::Absorbance})
        if (name.compare(modeName(m), Qt::CaseInsensitive) == 0)
            return m;
    return otherwise;
}

// The configuration's carrier of the sections both files hold.
ConfigurationSettings settingsOf(const SessionState& state)
{
    ConfigurationSettings s;
    s.calibrationTable = state.calibrationTable;
    s.calCurve = state.calCurve;
    s.averageFrames = state.averageFrames;
    s.darkSpectrum = state.darkSpectrum;
    s.blankSpectrum = state.blankSpectrum;
    return s;
}

}  // namespace

QString sessionFileName(const QString& configurationFolder)
{
    if (configurationFolder.isEmpty())
        return {};
    return QDir::cleanPath(configurationFolder + QStringLiteral("/Session.varno"));
}

IniFile sessionIni(const SessionState& state, int curveLastColumn)
{
    IniFile ini;
    ConfigurationSettings s = settingsOf(state);
    // The rows to type the next pair in are left out: reading gives the
    // table one again, and one more with every start otherwise.
    while (!s.calibrationTable.empty() && s.calibrationTable.back().pixel.isEmpty()
           && s.calibrationTable.back().nm.isEmpty())
        s.calibrationTable.pop_back();
    ini.writeInteger(strip, u"Low_nm", state.lowNm);
    ini.writeInteger(strip, u"High_nm", state.highNm);
    ini.writeBool(camera, u"UseCalCurve", state.useCalibrationCurve);
    writeCalibrationTableSection(ini, s);
    writeMeasurementSections(ini, s);
    writeCalibrationCurveSection(ini, s, curveLastColumn);
    ini.writeString(session, u"Mode", QString(modeName(state.mode)));
    writeFileListSection(ini, openedSection, state.openedFiles);
    writeCameraValuesSection(ini, state.cameraDecodings);
    return ini;
}

void readSessionIni(const IniFile& ini, SessionState& state, int stripWidth, int widthMaximum)
{
    ConfigurationSettings s = settingsOf(state);
    s.width = stripWidth;
    readMeasurementSections(ini, s);
    // Without the section the averaging stays, as everything else does.
    if (!ini.sectionExists(u"FrameAveraging"))
        s.averageFrames = state.averageFrames;
    readCalibrationSections(ini, s, {1, widthMaximum});
    state.calibrationTable = std::move(s.calibrationTable);
    state.calCurve = s.calCurve;
    state.averageFrames = s.averageFrames;
    state.darkSpectrum = std::move(s.darkSpectrum);
    state.blankSpectrum = std::move(s.blankSpectrum);
    state.lowNm = ini.readInteger(strip, u"Low_nm", state.lowNm);
    state.highNm = ini.readInteger(strip, u"High_nm", state.highNm);
    state.useCalibrationCurve = ini.readBool(camera, u"UseCalCurve", state.useCalibrationCurve);
    state.mode = modeOfName(ini.readString(session, u"Mode", QString()), state.mode);
    if (std::optional<QStringList> opened = readFileListSection(ini, openedSection))
        state.openedFiles = std::move(*opened);
    if (std::optional<CameraDecodingChoices> values = readCameraValuesSection(ini))
        state.cameraDecodings.merge(*values);
}

SessionReadResult readSessionFile(const QString& fileName, const SessionState& current, int stripWidth,
                                  int widthMaximum)
{
    SessionReadResult result;
    if (fileName.isEmpty())
        return result;
    // A missing file reads as empty, as a configuration does; only an
    // existing one is a session.
    if (!QFileInfo::exists(fileName) && !QFileInfo(fileName).isSymLink())
        return result;
    const ConfigurationReadResult read = readConfigurationFile(fileName);
    if (!read.ok()) {
        result.error = read.error;
        return result;
    }
    SessionState state = current;
    readSessionIni(read.ini, state, stripWidth, widthMaximum);
    result.state = std::move(state);
    return result;
}

void SessionKeeper::start(const QString& fileName, std::optional<SessionState> held)
{
    fileName_ = fileName;
    written_ = std::move(held);
}

QString SessionKeeper::keep(const SessionState& state, int curveLastColumn)
{
    if (fileName_.isEmpty() || (written_ && *written_ == state))
        return {};
    const FileWriteResult written = writeFileWhole(fileName_, sessionIni(state, curveLastColumn).toBytes());
    if (!written.ok()) {
        // Said once for each state that cannot be written, not on every try.
        if (failed_ && *failed_ == state)
            return {};
        failed_ = state;
        return QStringLiteral("Unable to write the session file \"%1\": %2")
            .arg(fileName_, systemErrorText(written.errorNumber));
    }
    failed_.reset();
    written_ = state;
    return {};
}

}  // namespace varno
