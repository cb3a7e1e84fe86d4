// Arbitrary bytes as the file a recording is asked to go on with: it is
// either refused and left byte for byte as it was, or it holds the
// recording's header line as its first line that is not a comment, and the
// row appended follows what it held up to its last line feed (a row cut
// short taken off, nothing else changed).
#include "core/spectrumrecorder.h"

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

using namespace varno;

namespace {

void require(bool condition, const char* what)
{
    if (!condition) {
        std::fprintf(stderr, "recording file continuation broken: %s\n", what);
        std::abort();
    }
}

QByteArray contents(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

const QByteArray comments = "# VARNO recording\n# Date: now\n";
const QByteArray header = "time,elapsed_s,400.00,500.00\n";
const QByteArray row = "2024-03-05T14:07:09.250+01:00,0.000,1.000,2.000\n";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("recording.csv"));
    const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));
    {
        QFile f(path);
        require(f.open(QIODevice::WriteOnly | QIODevice::Truncate), "fixture file not written");
        f.write(input);
    }
    RecordingFile file;
    const RecordingFile::Result opened = file.open(path, comments, header);
    if (!opened.ok()) {
        require(opened.refusal == RecordingFile::Refusal::OtherRecording, "refused for another reason");
        require(!file.isOpen(), "open after a refusal");
        require(contents(path) == input, "a refused file changed");
        return 0;
    }
    require(file.continued(), "an existing file not continued");
    // Its first line that is not a comment is the header.
    qsizetype at = 0;
    while (at < input.size() && input.at(at) == '#') {
        const qsizetype end = input.indexOf('\n', at);
        require(end >= 0, "a comment without its end accepted");
        at = end + 1;
    }
    require(input.mid(at, header.size()) == header, "continued a file with another header");
    require(file.append(row.constData(), std::size_t(row.size())).ok(), "row not appended");
    require(file.close().ok(), "not closed");
    const QByteArray kept = input.left(input.lastIndexOf('\n') + 1);
    require(contents(path) == kept + row, "more than a row cut short changed");
    return 0;
}
