#include "core/spectrumexport.h"

#include "core/sharedstate.h"
#include "core/wavelength.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>
#include <cmath>
#include <charconv>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace varno {

namespace {

// The multiplication sign between the two numbers of a size, as UTF-8.
constexpr char times[] = "\xC3\x97";

// A value with the given decimals and a point, whatever the locale; a value
// that is not finite is an empty cell.
void appendFixed(QByteArray& out, double v, int decimals)
{
    if (!std::isfinite(v))
        return;
    char buf[400];
    const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
    if (ec == std::errc())
        out.append(buf, end - buf);
}

// "%f" of the file: two decimals and a point whatever the C or Qt locale,
// rounded as printf rounds.
void appendReal(QByteArray& out, double v)
{
    char buf[64];
    const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 2);
    if (ec == std::errc())
        out.append(buf, end - buf);
}

void appendSize(QByteArray& out, const char* title, int width, int height)
{
    out.append(title).append('\t').append(QByteArray::number(width)).append(times);
    out.append(QByteArray::number(height)).append('\n');
}

// QSaveFile tells that it could not create its file but not the system's
// reason, and errno after the call may stem from any step Qt took on the
// way. The reason is found again by repeating what the creation needs: an
// existing target must open for writing (without truncating it), and a new
// file must be creatable in its folder; the probe file is removed at once.
int creationErrorNumber(const QString& fileName)
{
    const QByteArray path = QFile::encodeName(fileName);
    const int fd = ::open(path.constData(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd >= 0)
        ::close(fd);
    else if (errno != ENOENT)
        return errno;
    QByteArray probe = QFile::encodeName(QFileInfo(fileName).absolutePath()) + "/.varno-XXXXXX";
    const int probeFd = ::mkstemp(probe.data());
    if (probeFd < 0)
        return errno;
    ::close(probeFd);
    ::unlink(probe.constData());
    return EIO;  // the folder took a file after all; nothing better to say
}

// errno as the failed step left it, never 0 in a message.
int lastErrorNumber() { return errno != 0 ? errno : EIO; }

}  // namespace

QString systemErrorText(int errorNumber)
{
    const char* text = ::strerrordesc_np(errorNumber);
    return text != nullptr ? QString::fromLatin1(text) : QStringLiteral("Unknown error %1").arg(errorNumber);
}

QByteArray spectrumText(const QString& deviceName, bool useCalibrationCurve)
{
    QByteArray out;
    out.reserve(80 * (stripWidth + 4));
    out.append(";Device: \t").append(deviceName.toUtf8()).append('\n');
    appendSize(out, ";Resolution: ", videoWidth, videoHeight);
    appendSize(out, ";Spectra: ", stripWidth, stripHeight);
    out.append(";px\tnm\tB\tG\tR\tmean\tMax\tFiltered\n");
    for (int i = 0; i < stripWidth; ++i) {
        out.append(QByteArray::number(i)).append('\t');
        appendReal(out, ColumnToNm(i, useCalibrationCurve));
        // A spectrum not yet sized to the strip reads as dark.
        const TSpectrumColumn column =
            i < static_cast<int>(spectrum.size()) ? spectrum[static_cast<std::size_t>(i)] : TSpectrumColumn{};
        for (int slot = slotBlue; slot <= slotFiltered; ++slot) {
            out.append('\t');
            appendReal(out, column[static_cast<std::size_t>(slot)]);
        }
        out.append('\n');
    }
    return out;
}

QByteArray spectrumCsv(const QString& deviceName, bool useCalibrationCurve, const QDateTime& localTime)
{
    QByteArray out;
    out.reserve(100 * (stripWidth + 12));
    // With the offset from UTC, so that the time means the same anywhere.
    const QDateTime time = localTime.toOffsetFromUtc(localTime.offsetFromUtc());
    const auto stored = [](const StoredSpectrum& s) {
        QByteArray from = s.sourceFile.toUtf8();
        from.replace('\n', ' ').replace('\r', ' ');
        return !s.stored()              ? QByteArray("not stored")
               : s.sourceFile.isEmpty() ? QByteArray("stored (average of ") + QByteArray::number(s.frames) + " frames)"
                                        : QByteArray("stored (from ") + from + ')';
    };
    // The frame pipeline takes the dark off only where it fits the strip.
    const bool dark = darkSpectrum.stored() && darkSpectrum.columns() == stripWidth;
    // A device name is one comment line whatever it holds.
    QByteArray device = deviceName.toUtf8();
    device.replace('\n', ' ').replace('\r', ' ');
    out.append("# VARNO spectrum\n");
    out.append("# Date: ").append(time.toString(Qt::ISODate).toUtf8()).append('\n');
    out.append("# Device: ").append(device).append('\n');
    out.append("# Resolution: ").append(QByteArray::number(videoWidth)).append('x');
    out.append(QByteArray::number(videoHeight)).append('\n');
    out.append("# Strip: ").append(QByteArray::number(stripWidth)).append('x').append(QByteArray::number(stripHeight));
    // Counted from 1, as the camera window's Left and Top show them.
    out.append(" (columns x rows) at left ").append(QByteArray::number(stripLeft + 1)).append(", top ");
    out.append(QByteArray::number(stripTop + 1)).append('\n');
    out.append("# Frame averaging: ").append(QByteArray::number(averageFrames)).append('\n');
    out.append("# Calibration curve: ").append(useCalibrationCurve ? "in use" : "not in use").append('\n');
    out.append("# Dark spectrum: ").append(stored(darkSpectrum)).append('\n');
    out.append("# Blank spectrum: ").append(stored(blankSpectrum)).append('\n');
    out.append(dark ? "# Channels with the dark spectrum taken off;" : "# Channels as the camera gave them (no dark spectrum taken off);");
    out.append(" dark and blank as the mean of their channels; transmittance in per cent; an empty cell is undefined"
               " or not stored\n");
    out.append("nm,blue,green,red,mean,max,filtered,dark,blank,transmittance,absorbance\n");
    const bool blank = blankSpectrum.stored() && blankSpectrum.columns() >= stripWidth;
    const bool ratio = blank && ratioWave.size() >= static_cast<std::size_t>(std::max(stripWidth, 0));
    for (int i = 0; i < stripWidth; ++i) {
        appendFixed(out, ColumnToNm(i, useCalibrationCurve), 2);
        // A spectrum not yet sized to the strip reads as dark.
        const TSpectrumColumn column =
            i < static_cast<int>(spectrum.size()) ? spectrum[static_cast<std::size_t>(i)] : TSpectrumColumn{};
        for (int slot = slotBlue; slot <= slotFiltered; ++slot) {
            out.append(',');
            appendFixed(out, column[static_cast<std::size_t>(slot)], 3);
        }
        out.append(',');
        if (dark)
            appendFixed(out, darkSpectrum.mean(i), 3);
        out.append(',');
        if (blank)
            appendFixed(out, blankSpectrum.mean(i), 3);
        out.append(',');
        const RatioColumn r = ratio ? ratioWave[static_cast<std::size_t>(i)] : RatioColumn{};
        if (r.transmittanceDefined)
            appendFixed(out, 100.0 * r.transmittance, 3);
        out.append(',');
        if (r.absorbanceDefined)
            appendFixed(out, r.absorbance, 4);
        out.append('\n');
    }
    return out;
}

FileWriteResult writeSpectrumCsv(const QString& fileName, const QString& deviceName, bool useCalibrationCurve,
                                 const QDateTime& localTime)
{
    return writeFileWhole(fileName, spectrumCsv(deviceName, useCalibrationCurve, localTime));
}

FileWriteResult writeFileWhole(const QString& fileName, const QByteArray& bytes)
{
    using Step = FileWriteResult::Step;
    // Only a regular file (or a new name) is written: a folder cannot be,
    // and writing into a FIFO or a device would block or never end. A
    // symbolic link is followed to what it names, as QSaveFile does.
    struct stat info {};
    if (::stat(QFile::encodeName(fileName).constData(), &info) == 0 && !S_ISREG(info.st_mode))
        return {Step::Rewrite, S_ISDIR(info.st_mode) ? EISDIR : EINVAL};

    QSaveFile file(fileName);
    // A file the user may write in a folder they may not: the temporary file
    // cannot be made beside it, so the file is written in place. Qt takes
    // this way only when the temporary file was refused for permission;
    // everywhere else the file is still replaced whole or not at all.
    file.setDirectWriteFallback(true);
    if (!file.open(QIODevice::WriteOnly))
        return {Step::Rewrite, creationErrorNumber(fileName)};

    // Written straight to the temporary file's descriptor, so that a failed
    // write reports its own errno; the destructor removes the temporary file
    // on every early return.
    const int fd = file.handle();
    const char* p = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, static_cast<std::size_t>(left));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return {Step::Write, lastErrorNumber()};
        }
        p += n;
        left -= n;
    }
    if (::fsync(fd) != 0)
        return {Step::Close, lastErrorNumber()};
    errno = 0;
    if (!file.commit())
        return {Step::Close, lastErrorNumber()};
    return {};
}

FileWriteResult writeSpectrumText(const QString& fileName, const QString& deviceName,
                                  bool useCalibrationCurve)
{
    return writeFileWhole(fileName, spectrumText(deviceName, useCalibrationCurve));
}

QString fileWriteErrorText(const FileWriteResult& result, const QString& fileName)
{
    using Step = FileWriteResult::Step;
    const char* step = result.step == Step::Rewrite ? "Rewrite"
                       : result.step == Step::Write ? "Write"
                                                    : "Close";
    return QStringLiteral("Error in file operation %1: %2 (%3)\n%4")
        .arg(QLatin1String(step))
        .arg(result.errorNumber)
        .arg(systemErrorText(result.errorNumber), fileName);
}

QString imageWriteErrorText(const FileWriteResult& result, const QString& fileName)
{
    const QString what = result.step == FileWriteResult::Step::Rewrite ? QStringLiteral("create")
                                                                       : QStringLiteral("write");
    return QStringLiteral("Unable to %1 file \"%2\": %3")
        .arg(what, fileName, systemErrorText(result.errorNumber));
}

QString defaultExportName(const QDateTime& localTime, const QString& extension)
{
    return QStringLiteral("VARNO-spectra")
           + localTime.toString(QStringLiteral("_yyyy-MM-dd_HH-mm-ss")) + extension;
}

}  // namespace varno
