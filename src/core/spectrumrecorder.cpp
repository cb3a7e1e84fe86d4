#include "core/spectrumrecorder.h"

#include "core/sharedstate.h"
#include "core/spectrumexport.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <limits>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace varno {

// ---------------------------------------------------- choosing the camera --

namespace {

bool isDeviceNumber(const QString& text)
{
    return !text.isEmpty() && text.size() <= 4
           && std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

QString canonical(const QString& path) { return QFileInfo(path).canonicalFilePath(); }

CameraChoice found(int index) { return {CameraChoice::Outcome::Found, index, {}}; }

CameraChoice notFound(const std::vector<CameraEntry>& cameras, const QString& wanted)
{
    return {CameraChoice::Outcome::NotFound, -1,
            QStringLiteral("No camera \"%1\". The cameras:\n%2").arg(wanted, cameraListText(cameras))};
}

CameraChoice ambiguous(const std::vector<CameraEntry>& cameras, const std::vector<int>& fitting,
                       const QString& wanted)
{
    std::vector<CameraEntry> these;
    for (int i : fitting)
        these.push_back(cameras[static_cast<std::size_t>(i)]);
    return {CameraChoice::Outcome::Ambiguous, -1,
            QStringLiteral("\"%1\" fits several cameras; name one by more of its name, its number or its "
                           "device path:\n%2")
                .arg(wanted, cameraListText(these))};
}

}  // namespace

QString cameraListText(const std::vector<CameraEntry>& cameras)
{
    if (cameras.empty())
        return QStringLiteral("  (no camera found)");
    QStringList lines;
    for (const CameraEntry& c : cameras)
        lines << QStringLiteral("  ") + c.entry();
    return lines.join(QLatin1Char('\n'));
}

CameraChoice chooseCamera(const std::vector<CameraEntry>& cameras, const QString& wanted)
{
    const int count = static_cast<int>(cameras.size());
    if (wanted.contains(QLatin1Char('/'))) {
        // A link (a by-id or by-path name) leads to the node it names.
        const QString target = canonical(wanted);
        for (int i = 0; i < count; ++i) {
            const QString path = cameras[static_cast<std::size_t>(i)].path();
            if (path == wanted || (!target.isEmpty() && canonical(path) == target))
                return found(i);
        }
        return notFound(cameras, wanted);
    }
    if (isDeviceNumber(wanted)) {
        for (int i = 0; i < count; ++i)
            if (cameras[static_cast<std::size_t>(i)].number == wanted.toInt())
                return found(i);
        return notFound(cameras, wanted);
    }
    std::vector<int> exact, beginning;
    for (int i = 0; i < count; ++i) {
        const CameraEntry& c = cameras[static_cast<std::size_t>(i)];
        if (c.name == wanted || c.entry() == wanted)
            exact.push_back(i);
        else if (!wanted.isEmpty() && (c.name.startsWith(wanted) || c.entry().startsWith(wanted)))
            beginning.push_back(i);
    }
    const std::vector<int>& fitting = !exact.empty() ? exact : beginning;
    if (fitting.size() == 1)
        return found(fitting.front());
    if (fitting.empty())
        return notFound(cameras, wanted);
    return ambiguous(cameras, fitting, wanted);
}

// ----------------------------------------------------------- the quantity --

QString recordedQuantityName(RecordedQuantity quantity)
{
    switch (quantity) {
    case RecordedQuantity::Transmittance:
        return QStringLiteral("transmittance");
    case RecordedQuantity::Absorbance:
        return QStringLiteral("absorbance");
    case RecordedQuantity::Power:
        return QStringLiteral("power");
    case RecordedQuantity::Intensity:
        break;
    }
    return QStringLiteral("intensity");
}

std::optional<RecordedQuantity> recordedQuantityOf(const QString& name)
{
    for (RecordedQuantity q : {RecordedQuantity::Intensity, RecordedQuantity::Transmittance,
                               RecordedQuantity::Absorbance, RecordedQuantity::Power})
        if (name == recordedQuantityName(q))
            return q;
    return std::nullopt;
}

int recordedQuantityDecimals(RecordedQuantity quantity)
{
    return quantity == RecordedQuantity::Absorbance || quantity == RecordedQuantity::Power ? 4 : 3;
}

QString recordedQuantityDescription(RecordedQuantity quantity)
{
    switch (quantity) {
    case RecordedQuantity::Transmittance:
        return QStringLiteral("transmittance in per cent, (sample - dark) / (blank - dark)");
    case RecordedQuantity::Absorbance:
        return QStringLiteral("absorbance, -log10 of the transmittance");
    case RecordedQuantity::Power:
        return QStringLiteral("relative spectral power");
    case RecordedQuantity::Intensity:
        break;
    }
    return QStringLiteral("intensity, the mean of the channels on the camera's 0..255 scale");
}

QString stripIdentityText(const StripIdentity& id)
{
    const QChar times(0x00D7);
    QString text = QStringLiteral("a %1%2%3 strip at left %4, top %5")
                       .arg(id.width)
                       .arg(times)
                       .arg(id.height)
                       .arg(id.left + 1)
                       .arg(id.top + 1);
    if (id.type == 1)
        text += QStringLiteral(" (Line Up)");
    else if (id.type == 2)
        text += QStringLiteral(" (Line Down)");
    if (id.flip)
        text += QStringLiteral(", flipped,");
    return text + QStringLiteral(" of %1%2%3 frames of \"%4\"")
                      .arg(id.videoWidth)
                      .arg(times)
                      .arg(id.videoHeight)
                      .arg(id.instrument);
}

ReferenceCheck checkReferences(RecordedQuantity quantity, const StoredSpectrum& dark, const StoredSpectrum& blank,
                               const StripIdentity& current)
{
    ReferenceCheck check;
    const auto elsewhere = [&current](const StoredSpectrum& s, const QString& what) {
        return QStringLiteral("the stored %1 was taken on %2, and this recording reads %3")
            .arg(what, stripIdentityText(s.identity), stripIdentityText(current));
    };
    const bool darkFits = !dark.stored() || dark.identity == current;
    const bool blankFits = !blank.stored() || blank.identity == current;
    const QString quantityName = recordedQuantityName(quantity);
    if (quantity == RecordedQuantity::Transmittance || quantity == RecordedQuantity::Absorbance) {
        const QString storeAgain = QStringLiteral(": store it again in the window (\"Measurement\" menu) and save "
                                                  "the configuration");
        if (!blank.stored())
            check.refusal = QStringLiteral("Recording the %1 needs a blank spectrum, and none is stored: store one "
                                           "in the window (\"Measurement\" → \"Store Blank spectrum\") and save the "
                                           "configuration")
                                .arg(quantityName);
        else if (!blankFits)
            check.refusal = QStringLiteral("Recording the %1: ").arg(quantityName)
                            + elsewhere(blank, QStringLiteral("blank spectrum")) + storeAgain;
        else if (!darkFits)
            check.refusal = QStringLiteral("Recording the %1: ").arg(quantityName)
                            + elsewhere(dark, QStringLiteral("dark spectrum")) + storeAgain;
        return check;
    }
    // The frame pipeline drops both spectra when either belongs elsewhere:
    // the one that does goes now, so that a fitting dark stays.
    if (!darkFits) {
        check.dropDark = true;
        check.warning = elsewhere(dark, QStringLiteral("dark spectrum")) + QStringLiteral("; it is not taken off");
    }
    check.dropBlank = !blankFits;
    return check;
}

void recordedValues(RecordedQuantity quantity, int columns, std::vector<double>& out)
{
    constexpr double undefined = std::numeric_limits<double>::quiet_NaN();
    const std::size_t n = static_cast<std::size_t>(std::max(columns, 0));
    out.assign(n, undefined);
    switch (quantity) {
    case RecordedQuantity::Intensity:
        for (std::size_t k = 0; k < n && k < spectrum.size(); ++k)
            out[k] = spectrum[k][slotMean];
        break;
    case RecordedQuantity::Transmittance:
        for (std::size_t k = 0; k < n && k < ratioWave.size(); ++k)
            if (ratioWave[k].transmittanceDefined)
                out[k] = 100.0 * ratioWave[k].transmittance;
        break;
    case RecordedQuantity::Absorbance:
        for (std::size_t k = 0; k < n && k < ratioWave.size(); ++k)
            if (ratioWave[k].absorbanceDefined)
                out[k] = ratioWave[k].absorbance;
        break;
    case RecordedQuantity::Power:
        break;
    }
}

// ------------------------------------------------------------ the file's text --

void appendDecimal(std::string& out, double value, int decimals)
{
    if (!std::isfinite(value))
        return;
    char buf[400];
    const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals);
    if (ec == std::errc())
        out.append(buf, end);
}

QString recordingTimeText(const QDateTime& localTime)
{
    // With the offset from UTC, so that the time means the same anywhere.
    return localTime.toOffsetFromUtc(localTime.offsetFromUtc()).toString(Qt::ISODateWithMs);
}

QByteArray recordingCommentLines(const RecordingDescription& d)
{
    const auto stored = [](const StoredSpectrum& s) {
        QByteArray from = s.sourceFile.toUtf8();
        from.replace('\n', ' ').replace('\r', ' ');
        return !s.stored()              ? QByteArray("not stored")
               : s.sourceFile.isEmpty() ? QByteArray("stored (average of ") + QByteArray::number(s.frames) + " frames)"
                                        : QByteArray("stored (from ") + from + ')';
    };
    QByteArray device = d.device.toUtf8();
    device.replace('\n', ' ').replace('\r', ' ');
    QByteArray out;
    out.append("# VARNO recording\n");
    out.append("# Date: ").append(d.started.toOffsetFromUtc(d.started.offsetFromUtc()).toString(Qt::ISODate).toUtf8());
    out.append('\n');
    out.append("# Device: ").append(device).append('\n');
    out.append("# Resolution: ").append(QByteArray::number(videoWidth)).append('x');
    out.append(QByteArray::number(videoHeight)).append('\n');
    out.append("# Strip: ").append(QByteArray::number(stripWidth)).append('x').append(QByteArray::number(stripHeight));
    // Counted from 1, as the camera window's Left and Top show them.
    out.append(" (columns x rows) at left ").append(QByteArray::number(stripLeft + 1)).append(", top ");
    out.append(QByteArray::number(stripTop + 1)).append('\n');
    out.append("# Frame averaging: ").append(QByteArray::number(averageFrames)).append('\n');
    out.append("# Calibration curve: ").append(d.useCalibrationCurve ? "in use" : "not in use").append('\n');
    out.append("# Dark spectrum: ").append(stored(darkSpectrum)).append('\n');
    out.append("# Blank spectrum: ").append(stored(blankSpectrum)).append('\n');
    out.append("# Quantity: ").append(recordedQuantityDescription(d.quantity).toUtf8());
    if (d.quantity == RecordedQuantity::Intensity)
        out.append(darkSpectrum.stored() ? ", the dark spectrum taken off" : ", no dark spectrum taken off");
    out.append('\n');
    std::string interval;
    appendDecimal(interval, d.intervalSeconds, 3);
    out.append("# Interval: ").append(d.intervalSeconds > 0 ? QByteArray::fromStdString(interval) + " s" : "every frame");
    out.append('\n');
    out.append("# One row per spectrum: the time (ISO 8601), the seconds since the first row, then one value per strip "
               "column under its wavelength in nm; an empty cell is undefined\n");
    return out;
}

QByteArray recordingColumnLine(const std::vector<double>& nm)
{
    std::string line = "time,elapsed_s";
    for (double w : nm) {
        line += ',';
        appendDecimal(line, w, 2);
    }
    line += '\n';
    return QByteArray::fromStdString(line);
}

void appendRecordingRow(std::string& out, const QString& time, double elapsedSeconds, const double* values,
                        std::size_t count, int decimals)
{
    out.append(time.toStdString());
    out += ',';
    appendDecimal(out, elapsedSeconds, 3);
    for (std::size_t i = 0; i < count; ++i) {
        out += ',';
        appendDecimal(out, values[i], decimals);
    }
    out += '\n';
}

// ------------------------------------------------------------- the file --

namespace {

// How far into an existing file its header is looked for, and how far back
// from its end a row cut short: both far more than any header or row.
constexpr qint64 headerSearchBytes = 1 << 20;
constexpr qint64 tailSearchBytes = 1 << 20;

bool writeAll(int fd, const char* data, std::size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// Reads up to `size` bytes at `offset`; false on a read error.
bool readAt(int fd, qint64 offset, qint64 size, QByteArray& out)
{
    out.resize(size);
    qint64 done = 0;
    while (done < size) {
        const ssize_t n = ::pread(fd, out.data() + done, static_cast<std::size_t>(size - done), offset + done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (n == 0)
            break;
        done += n;
    }
    out.resize(done);
    return true;
}

// The offset just past the header line of a file that begins with
// `head`, or −1 when its first line that is not a comment is another.
qint64 endOfHeader(const QByteArray& head, const QByteArray& columnLine)
{
    qint64 at = 0;
    while (at < head.size()) {
        const qint64 end = head.indexOf('\n', at);
        if (end < 0)
            return -1;
        if (head.at(at) != '#')
            return head.mid(at, end + 1 - at) == columnLine ? end + 1 : -1;
        at = end + 1;
    }
    return -1;
}

}  // namespace

RecordingFile::~RecordingFile() { closeAndRemoveIfEmpty(); }

RecordingFile::Result RecordingFile::failure(Refusal refusal, int errorNumber, const QString& reason)
{
    Result r;
    r.refusal = refusal;
    r.errorNumber = errorNumber;
    r.message = QStringLiteral("Recording file \"%1\": %2").arg(fileName_, reason);
    return r;
}

void RecordingFile::closeAndRemoveIfEmpty()
{
    if (fd_ < 0)
        return;
    ::close(fd_);
    fd_ = -1;
    if (created_ && rows_ == 0)
        ::unlink(QFile::encodeName(fileName_).constData());
}

RecordingFile::Result RecordingFile::open(const QString& fileName, const QByteArray& commentLines,
                                          const QByteArray& columnLine)
{
    closeAndRemoveIfEmpty();
    fileName_ = fileName;
    created_ = continued_ = unsynced_ = false;
    rows_ = 0;
    const QByteArray path = QFile::encodeName(fileName);
    const auto systemFailure = [this](const char* what) {
        const int error = errno != 0 ? errno : EIO;
        return failure(Refusal::CannotWrite, error,
                       QStringLiteral("cannot %1 it: %2").arg(QLatin1String(what), systemErrorText(error)));
    };

    // A name that appears between the look and the creation is looked at
    // again, once.
    for (int attempt = 0; attempt < 2; ++attempt) {
        struct stat info {};
        if (::stat(path.constData(), &info) != 0) {
            if (errno != ENOENT)
                return systemFailure("open");
            fd_ = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_APPEND | O_CLOEXEC | O_NOCTTY, 0666);
            if (fd_ < 0 && errno == EEXIST)
                continue;
            if (fd_ < 0)
                return systemFailure("create");
            created_ = true;
            // The first row is forced to the disk at once.
            lastSync_ = std::chrono::steady_clock::now() - syncInterval;
            const QByteArray head = commentLines + columnLine;
            if (!writeAll(fd_, head.constData(), static_cast<std::size_t>(head.size())) || ::fdatasync(fd_) != 0) {
                Result r = systemFailure("write");
                closeAndRemoveIfEmpty();
                return r;
            }
            return {};
        }
        if (!S_ISREG(info.st_mode))
            return failure(Refusal::NotRegular, 0, QStringLiteral("not a regular file"));

        fd_ = ::open(path.constData(), O_RDWR | O_APPEND | O_CLOEXEC | O_NOCTTY);
        if (fd_ < 0)
            return systemFailure("open");
        const auto refuse = [this](Result r) {
            ::close(fd_);
            fd_ = -1;
            return r;
        };
        QByteArray head;
        if (!readAt(fd_, 0, headerSearchBytes, head))
            return refuse(systemFailure("read"));
        const qint64 headerEnd = endOfHeader(head, columnLine);
        if (headerEnd < 0)
            return refuse(failure(Refusal::OtherRecording, 0,
                                  QStringLiteral("the file exists and is not a recording with these columns (another "
                                                 "strip, calibration or program); give another file name")));
        // A row cut short (the power went while it was written) is taken off.
        const qint64 size = static_cast<qint64>(::lseek(fd_, 0, SEEK_END));
        qint64 keep = size;
        if (size > headerEnd) {
            const qint64 from = std::max(headerEnd, size - tailSearchBytes);
            QByteArray tail;
            if (!readAt(fd_, from, size - from, tail))
                return refuse(systemFailure("read"));
            keep = from + tail.lastIndexOf('\n') + 1;
            if (keep < headerEnd)
                keep = headerEnd;
        }
        if (keep != size && ::ftruncate(fd_, keep) != 0)
            return refuse(systemFailure("write"));
        continued_ = true;
        lastSync_ = std::chrono::steady_clock::now() - syncInterval;
        return {};
    }
    return failure(Refusal::CannotWrite, EEXIST, systemErrorText(EEXIST));
}

RecordingFile::Result RecordingFile::append(const char* data, std::size_t size)
{
    if (fd_ < 0)
        return failure(Refusal::CannotWrite, EBADF, systemErrorText(EBADF));
    const off_t before = ::lseek(fd_, 0, SEEK_END);
    if (!writeAll(fd_, data, size)) {
        const int error = errno != 0 ? errno : EIO;
        if (before >= 0 && ::ftruncate(fd_, before) != 0) {
            // The part written stays; nothing better can be done.
        }
        return failure(Refusal::CannotWrite, error,
                       QStringLiteral("cannot write it: %1").arg(systemErrorText(error)));
    }
    ++rows_;
    unsynced_ = true;
    return syncIfDue();
}

RecordingFile::Result RecordingFile::syncIfDue()
{
    const auto now = std::chrono::steady_clock::now();
    if (fd_ < 0 || !unsynced_ || now - lastSync_ < syncInterval)
        return {};
    if (::fdatasync(fd_) != 0) {
        const int error = errno;
        return failure(Refusal::CannotWrite, error,
                       QStringLiteral("cannot write it to the disk: %1").arg(systemErrorText(error)));
    }
    lastSync_ = now;
    unsynced_ = false;
    return {};
}

RecordingFile::Result RecordingFile::close()
{
    Result r;
    if (fd_ >= 0 && unsynced_ && ::fdatasync(fd_) != 0) {
        const int error = errno;
        r = failure(Refusal::CannotWrite, error,
                    QStringLiteral("cannot write it to the disk: %1").arg(systemErrorText(error)));
    }
    unsynced_ = false;
    closeAndRemoveIfEmpty();
    return r;
}

}  // namespace varno
