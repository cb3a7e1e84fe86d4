// The spectrum as a tab-separated text file, and writing any exported file
// so that the user's name never holds a half-written one.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

namespace varno {

// Where writing a file went wrong, with the system's error number of that
// step. Each step carries the name the user's message gives it.
struct FileWriteResult {
    enum class Step {
        None,     // written and in place
        Rewrite,  // the file could not be created
        Write,    // writing its contents failed
        Close,    // flushing to disk or putting it in place failed
    };
    Step step = Step::None;
    int errorNumber = 0;

    bool ok() const { return step == Step::None; }
};

// The whole text export: the commented header (device name, camera
// resolution, strip size, column names) and one row per strip column taken
// from the shared spectrum, with the column's wavelength from the
// calibration curve or the linear scale.
QByteArray spectrumText(const QString& deviceName, bool useCalibrationCurve);

// The spectrum as comma-separated values that spreadsheets, pandas and
// numpy read as they are: `#` comment lines (the date and time in ISO 8601,
// the device, resolution, strip, frame averaging, the calibration curve and
// the stored spectra), one header row
//   nm,blue,green,red,mean,max,filtered,dark,blank,transmittance,absorbance
// and one row per strip column. Dark and blank are the means of their
// channels, transmittance in per cent; a cell is empty where its value is
// undefined or not stored. A point is the decimal separator in any locale.
QByteArray spectrumCsv(const QString& deviceName, bool useCalibrationCurve, const QDateTime& localTime);

// Writes bytes to a temporary file beside fileName and renames it into place
// only when everything is on disk: a failure leaves an existing file as it
// was and no new one. An existing file in a folder that takes no new files
// (but the file itself may be written) is written in place instead. A name
// that is not a regular file (a folder, FIFO, device, socket) is refused.
FileWriteResult writeFileWhole(const QString& fileName, const QByteArray& bytes);

// spectrumText written by writeFileWhole.
FileWriteResult writeSpectrumText(const QString& fileName, const QString& deviceName,
                                  bool useCalibrationCurve);

// spectrumCsv written by writeFileWhole.
FileWriteResult writeSpectrumCsv(const QString& fileName, const QString& deviceName, bool useCalibrationCurve,
                                 const QDateTime& localTime);

// The system's own English words for an error number, whatever the locale,
// so that a message reads the same on every machine.
QString systemErrorText(int errorNumber);

// "Error in file operation Rewrite: 13 (Permission denied)" + LF + the file
// name; the step's name, the error number and the system's English text for
// it (the same in every locale) come from the result.
QString fileWriteErrorText(const FileWriteResult& result, const QString& fileName);

// The image export's message: 'Unable to create file "name": reason' when
// the file could not be created, 'Unable to write file "name": reason'
// otherwise, the reason being the system's text for the error number.
QString imageWriteErrorText(const FileWriteResult& result, const QString& fileName);

// "VARNO-spectra_2024-03-05_14-07-09" + extension (".txt", ".png"), from
// the given local date and time.
QString defaultExportName(const QDateTime& localTime, const QString& extension);

}  // namespace varno
