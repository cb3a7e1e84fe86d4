// Arbitrary bytes read as a configuration file: reading must not fail,
// writing must keep what the file held and what was written.
#include "core/inifile.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

using varno::IniFile;

namespace {

void require(bool condition, const char* what)
{
    if (!condition) {
        std::fprintf(stderr, "inifile round trip broken: %s\n", what);
        std::abort();
    }
}

const char16_t* const sections[] = {u"Strip", u"Camera", u"CalTable"};
const char16_t* const keys[] = {u"Top", u"Name", u"PX1", u""};

// What a written value reads back as: one line, trimmed.
QString readBack(QString value)
{
    value.replace(QLatin1Char('\n'), QLatin1Char(' '));
    value.replace(QLatin1Char('\r'), QLatin1Char(' '));
    return value.trimmed();
}

// The file as the rules say it is written back unchanged.
QByteArray asWritten(const QByteArray& input)
{
    qsizetype pos = 0;
    while (input.mid(pos, 3) == "\xEF\xBB\xBF")
        pos += 3;
    QByteArray out;
    while (pos < input.size()) {
        qsizetype end = input.indexOf('\n', pos);
        const qsizetype next = end < 0 ? input.size() : end + 1;
        if (end < 0)
            end = input.size();
        QByteArray line = input.mid(pos, end - pos);
        while (line.endsWith('\r'))
            line.chop(1);
        out += line + '\n';
        pos = next;
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));
    IniFile ini = IniFile::fromBytes(input);

    // Reading back what was read changes nothing: every line comes back as
    // the bytes it held, whatever their encoding, with only the byte order
    // mark, the CRs before line ends and a missing last LF mended.
    const QByteArray untouched = ini.toBytes();
    require(untouched == asWritten(input), "bytes of an unchanged file changed");
    const IniFile again = IniFile::fromBytes(untouched);
    require(again.toBytes() == untouched, "unchanged file not stable");
    for (const char16_t* s : sections) {
        require(ini.sectionExists(s) == again.sectionExists(s), "section lost");
        for (const char16_t* k : keys) {
            require(ini.keyExists(s, k) == again.keyExists(s, k), "key lost");
            require(ini.readString(s, k, QStringLiteral("&")) == again.readString(s, k, QStringLiteral("&")),
                    "value changed");
            require(ini.readInteger(s, k, 17) == again.readInteger(s, k, 17), "integer changed");
            require(ini.readBool(s, k, true) == again.readBool(s, k, true), "bool changed");
        }
    }

    // Values taken from the input itself, so that they are as odd as it is.
    std::uint32_t hash = 2166136261u;
    for (std::size_t i = 0; i < size; ++i)
        hash = (hash ^ data[i]) * 16777619u;
    const int number = int(hash);
    const QString text = QString::fromUtf8(input.left(48));
    const bool eraseCalTable = hash % 3 == 0;

    const QString leftBefore = ini.readString(u"Strip", u"Left", QStringLiteral("&"));
    const QString nm1Before = ini.readString(u"CalTable", u"NM1", QStringLiteral("&"));

    ini.writeInteger(u"Strip", u"Top", number);
    ini.writeBool(u"program", u"AutoConnect", (hash & 1) != 0);
    ini.writeString(u"Camera", u"Name", text);
    if (eraseCalTable)
        ini.eraseSection(u"CalTable");
    ini.writeString(u"CalTable", u"PX1", text);
    ini.writeInteger(u"Calibration", u"PX0", -number);

    const QByteArray written = ini.toBytes();
    const IniFile back = IniFile::fromBytes(written);
    require(back.toBytes() == written, "written file not stable");
    require(back.readInteger(u"STRIP", u"top", 0) == number, "integer not written");
    require(back.readInteger(u"Calibration", u"PX0", 0) == -number, "new section not written");
    require(back.readBool(u"Program", u"AutoConnect", (hash & 1) == 0) == ((hash & 1) != 0), "bool not written");
    require(back.readString(u"Camera", u"Name", {}) == readBack(text), "string not written");
    require(back.readString(u"CalTable", u"PX1", {}) == readBack(text), "erased section not rewritten");
    require(back.readString(u"Strip", u"Left", QStringLiteral("&")) == leftBefore, "untouched key changed");
    require(back.readString(u"CalTable", u"NM1", QStringLiteral("&")) == (eraseCalTable ? QStringLiteral("&") : nm1Before),
            "untouched key of a kept section changed");
    return 0;
}
