// Recording spectra over time into a CSV file, one row per spectrum, as
// `varno --record` does without a screen: the camera named on the command
// line found in the camera list, the quantity recorded and the stored
// spectra it needs, the file's comment lines, header and rows, and the file
// itself, appended to row by row so that a power cut costs at most the rows
// of the last second.
#pragma once

#include "core/darkblank.h"
#include "core/devicelisting.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace varno {

// ---------------------------------------------------- choosing the camera --

struct CameraChoice {
    enum class Outcome { Found, NotFound, Ambiguous };
    Outcome outcome = Outcome::NotFound;
    int index = -1;   // into the list, when found
    QString message;  // the refusal, naming the cameras there are
};

// The camera `wanted` names in the list: a device path (also a link to
// one, such as /dev/v4l/by-id/...), a device number, or a name as the list
// shows it (with or without its number). A name matching exactly wins over
// names it only begins; a start that fits several cameras, or a name two
// cameras share, is refused as ambiguous.
CameraChoice chooseCamera(const std::vector<CameraEntry>& cameras, const QString& wanted);

// The cameras as the refusals list them, one "  N name" line each (a line
// saying there are none for an empty list).
QString cameraListText(const std::vector<CameraEntry>& cameras);

// ----------------------------------------------------------- the quantity --

enum class RecordedQuantity { Intensity, Transmittance, Absorbance, Power };

// "intensity", "transmittance", "absorbance", "power".
QString recordedQuantityName(RecordedQuantity quantity);
std::optional<RecordedQuantity> recordedQuantityOf(const QString& name);
// Decimals of a value in the file and in the feed: those of the CSV export.
int recordedQuantityDecimals(RecordedQuantity quantity);
// What a value means, for the file's comment line.
QString recordedQuantityDescription(RecordedQuantity quantity);

// The stored spectra a recording of `quantity` from frames of `current`
// uses. A stored spectrum taken with another strip, frame size or
// instrument would be dropped at the first frame (and its partner with
// it): one that the quantity needs refuses the recording, one it does not
// is left out with a warning.
struct ReferenceCheck {
    QString refusal;   // empty when the recording can go on
    QString warning;   // a stored spectrum left out
    bool dropDark = false;
    bool dropBlank = false;
};
ReferenceCheck checkReferences(RecordedQuantity quantity, const StoredSpectrum& dark, const StoredSpectrum& blank,
                               const StripIdentity& current);

// "a 717×5 strip at left 219, top 236 of 1280×720 frames of "Name"".
QString stripIdentityText(const StripIdentity& identity);

// The values of the last frame's spectrum, one per strip column (the
// shared spectrum and ratio curve): the mean of the channels (dark taken
// off) for intensity, transmittance in per cent, absorbance; NaN where a
// value is undefined. Power is not recorded yet: all NaN.
void recordedValues(RecordedQuantity quantity, int columns, std::vector<double>& out);

// ------------------------------------------------------------ the file's text --

// What the comment lines above the header say.
struct RecordingDescription {
    QString device;  // the camera's list entry, "N name"
    QDateTime started;
    RecordedQuantity quantity = RecordedQuantity::Intensity;
    bool useCalibrationCurve = false;
    double intervalSeconds = 0.0;  // 0: every frame
};

// "# ..." lines like the CSV export's (date, device, resolution, strip,
// frame averaging, calibration curve, stored spectra), then the quantity
// and the interval; from the shared state.
QByteArray recordingCommentLines(const RecordingDescription& description);

// "time,elapsed_s," then each column's wavelength with two decimals, and a
// line feed.
QByteArray recordingColumnLine(const std::vector<double>& nm);

// The local time with its offset from UTC and milliseconds, as rows and
// messages give it: "2024-03-05T14:07:09.250+01:00".
QString recordingTimeText(const QDateTime& localTime);

// Appends one row: time, elapsed seconds (three decimals), then each value
// with `decimals` (an empty cell for NaN), and a line feed. A point is the
// decimal separator in any locale.
void appendRecordingRow(std::string& out, const QString& time, double elapsedSeconds, const double* values,
                        std::size_t count, int decimals);

// A value with `decimals` and a point, nothing for one that is not finite.
void appendDecimal(std::string& out, double value, int decimals);

// ------------------------------------------------------------- the file --

// The file a recording appends its rows to. A new file gets the comment
// lines and the header first; an existing regular file whose header is the
// very same line is continued (a last row cut short is taken off first);
// any other file is refused. Each row goes to the system at once and is
// forced to the disk, but not more often than once per syncInterval (the
// rows in between go with the next one, and all at the close).
class RecordingFile {
public:
    static constexpr std::chrono::milliseconds syncInterval{1000};

    enum class Refusal {
        None,
        CannotWrite,       // the system refused to create, open or write it
        NotRegular,        // a folder, FIFO, device or socket
        OtherRecording,    // a file without this very header line
    };
    struct Result {
        Refusal refusal = Refusal::None;
        int errorNumber = 0;  // with CannotWrite
        QString message;      // for the user, naming the file
        bool ok() const { return refusal == Refusal::None; }
    };

    RecordingFile() = default;
    ~RecordingFile();
    RecordingFile(const RecordingFile&) = delete;
    RecordingFile& operator=(const RecordingFile&) = delete;

    Result open(const QString& fileName, const QByteArray& commentLines, const QByteArray& columnLine);
    // One or more whole rows. A row the system takes only in part is taken
    // off again, so the file holds whole rows only.
    Result append(const char* data, std::size_t size);
    // Forces rows written since the last time to the disk, when that was
    // syncInterval ago or longer; a recording that pauses between rows calls
    // it now and then, so that no row waits for the next one.
    Result syncIfDue();
    // Forces what is written to the disk and closes. A new file that got no
    // row is removed: a recording that failed at once leaves nothing.
    Result close();

    bool isOpen() const { return fd_ >= 0; }
    bool continued() const { return continued_; }
    std::uint64_t rowsAppended() const { return rows_; }

private:
    Result failure(Refusal refusal, int errorNumber, const QString& reason);
    void closeAndRemoveIfEmpty();

    QString fileName_;
    int fd_ = -1;
    bool created_ = false;
    bool continued_ = false;
    std::uint64_t rows_ = 0;
    bool unsynced_ = false;
    std::chrono::steady_clock::time_point lastSync_{};
};

}  // namespace varno
