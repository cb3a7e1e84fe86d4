/*
 * Pins down how IniFile parses INI text, looks up and changes values, and writes the text back. A
 * test builds a file with fromText or fromBytes, or starts from an empty one, then reads through
 * the typed getters or edits through the setters, and compares the output of toText or toBytes
 * character by character. Lookups are lenient about case and spacing, while lines that were not
 * changed must come out as they went in. The tests share no changing state, so they can run in any
 * order.
 */
#include "core/inifile.h"

#include <gtest/gtest.h>

#include <ostream>

// Failures show the text, not the bytes of the object.
static void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

namespace varno {
namespace {

// Wraps a value as the sole key of a section, with no trimming, so spaces in a case reach the
// parser.
QString valueLine(const char* value) { return QStringLiteral("[Strip]\nTop=") + QString::fromUtf8(value) + '\n'; }

struct IntegerCase {
    const char* value;
    int expected;
};

// The default -7 is not the number any case spells out, so getting it back proves the fallback was
// taken. The limits are tested on both sides: 2147483647 is read, and one more gives the default
// instead of wrapping.
TEST(IniFileRead, IntegerFallsBackToDefaultUnlessWholeDecimal32Bit)
{
    const IntegerCase cases[] = {
        {"12", 12},
        {" 12 ", 12},
        {"", -7},
        {"x", -7},
        {"12x", -7},
        {"-", -7},
        {"2147483647", 2147483647},
        {"2147483648", -7},
        {"-2147483648", -2147483647 - 1},
        {"-2147483649", -7},
        {"99999999999999999999", -7},
        {"0x10", -7},
        {"+5", 5},
        {"1e3", -7},
        {"1 2", -7},
        {"007", 7},
    };
    for (const IntegerCase& c : cases) {
        const IniFile ini = IniFile::fromText(valueLine(c.value));
        EXPECT_EQ(ini.readInteger(u"Strip", u"Top", -7), c.expected) << "value \"" << c.value << '"';
    }
    EXPECT_EQ(IniFile::fromText(u"[Strip]\n").readInteger(u"Strip", u"Top", -7), -7);
}

// The first character after trimming decides, so 10 counts as true. An empty or blank value gives
// the default, but a value such as 0 or the word true gives false even when the default is true.
TEST(IniFileRead, BoolIsTrueOnlyForALeadingOne)
{
    struct Case {
        const char* text;
        bool whenDefaultFalse;
        bool whenDefaultTrue;
    };
    const Case cases[] = {
        {"[P]\nA=1\n", true, true},
        {"[P]\nA=10\n", true, true},
        {"[P]\nA= 1\n", true, true},
        {"[P]\nA=0\n", false, false},
        {"[P]\nA=true\n", false, false},
        {"[P]\nA=\n", false, true},
        {"[P]\nA=   \n", false, true},
        {"[P]\nB=1\n", false, true},
    };
    for (const Case& c : cases) {
        const IniFile ini = IniFile::fromText(QString::fromUtf8(c.text));
        EXPECT_EQ(ini.readBool(u"P", u"A", false), c.whenDefaultFalse) << c.text;
        EXPECT_EQ(ini.readBool(u"P", u"A", true), c.whenDefaultTrue) << c.text;
    }
}

TEST(IniFileRead, StringsAreTrimmedAndAPresentEmptyValueIsNotTheDefault)
{
    // The first equals sign splits the line, so the later one stays in the value. The default "&"
    // cannot be mistaken for the empty value that NM1 really has.
    const IniFile ini = IniFile::fromText(u"[CalTable]\n  PX1  =  a = b  \nNM1=\nNM2\n");
    EXPECT_EQ(ini.readString(u"CalTable", u"PX1", "&"), "a = b");
    EXPECT_EQ(ini.readString(u"CalTable", u"NM1", "&"), "");
    EXPECT_TRUE(ini.keyExists(u"CalTable", u"NM1"));
    EXPECT_EQ(ini.readString(u"CalTable", u"NM2", "&"), "&") << "a line without '=' is no key";
    EXPECT_FALSE(ini.keyExists(u"CalTable", u"NM2"));
    EXPECT_EQ(ini.readString(u"Nowhere", u"PX1", "&"), "&");
}

TEST(IniFileRead, NamesMatchWithoutRegardToCase)
{
    // The header "[  Strip ]" is found by its trimmed name, yet its own spacing survives in the
    // written text.
    IniFile ini = IniFile::fromText(u"[Camera]\nPowerLineFrequency=2\n[  Strip ]\nTop=3\n");
    EXPECT_TRUE(ini.sectionExists(u"CAMERA"));
    EXPECT_TRUE(ini.sectionExists(u"strip"));
    EXPECT_EQ(ini.readInteger(u"camera", u"powerlinefrequency", 0), 2);
    EXPECT_EQ(ini.readInteger(u"STRIP", u"TOP", 0), 3);

    ini.writeInteger(u"CAMERA", u"POWERLINEFREQUENCY", 1);
    EXPECT_EQ(ini.toText(), "[Camera]\nPowerLineFrequency=1\n[  Strip ]\nTop=3\n")
        << "a key written in other case replaces the file's one and keeps its spelling";
}

// A key before the first header belongs to no section, and asking for a section with an empty name
// does not find it either.
TEST(IniFileRead, KeysOutsideASectionAndCommentsAreNotRead)
{
    const IniFile ini = IniFile::fromText(u"Top=1\n[Strip]\n;Top=2\n# Top=3\nTop=4\n");
    EXPECT_EQ(ini.readInteger(u"Strip", u"Top", 0), 4);
    EXPECT_FALSE(ini.sectionExists(u""));
}

TEST(IniFileRead, FirstOfRepeatedKeysAndSectionsIsReadAndWritten)
{
    // The second section differs from the first in case, so it counts as a repeat, and its Left is
    // hidden although the first section has none.
    IniFile ini = IniFile::fromText(u"[Strip]\nTop=1\nTop=2\n[Other]\n[strip]\nTop=3\nLeft=9\n");
    EXPECT_EQ(ini.readInteger(u"Strip", u"Top", 0), 1);
    EXPECT_FALSE(ini.keyExists(u"Strip", u"Left")) << "the repeated section is not read";

    ini.writeInteger(u"Strip", u"Top", 5);
    EXPECT_EQ(ini.toText(), "[Strip]\nTop=5\nTop=2\n[Other]\n[strip]\nTop=3\nLeft=9\n");
}

TEST(IniFileRead, LineEndsByteOrderMarkAndUtf8)
{
    // A hex escape takes every hex digit that follows, and these end properly because "[" and "m"
    // are not hex digits. The output drops the byte order mark and the carriage returns but keeps
    // the space after the name, which is trimmed on reading alone.
    const IniFile crlf = IniFile::fromBytes("\xEF\xBB\xBF[Camera]\r\nName=1 C\xC3\xA1mera \r\n\r\n[Strip]\r\nTop=7\r\n");
    EXPECT_EQ(crlf.readString(u"Camera", u"Name", {}), QStringLiteral("1 C\u00E1mera"));
    EXPECT_EQ(crlf.readInteger(u"Strip", u"Top", 0), 7);
    EXPECT_EQ(crlf.toBytes(), "[Camera]\nName=1 C\xC3\xA1mera \n\n[Strip]\nTop=7\n");
}

TEST(IniFileRead, HostileBytesStayReadable)
{
    static const char raw[] = "[A\0B]\nK\0=\0v\n\xFF\xFE=\x80\n[C]\nK=1";
    // The explicit length keeps the embedded zero bytes and leaves out the literal's final one.
    // Built from the bare pointer, the array would end after "[A".
    const QByteArray bytes(raw, sizeof raw - 1);
    const IniFile ini = IniFile::fromBytes(bytes);
    EXPECT_TRUE(ini.sectionExists(QStringView(u"A\0B", 3)));
    EXPECT_EQ(ini.readInteger(u"C", u"K", 0), 1) << "the last line counts without a line end";
    // A byte order mark is dropped only at the start of the file.
    const IniFile marks = IniFile::fromBytes("[S]\nV=\xEF\xBB\xBFx\n\xEF\xBB\xBFK=1\n");
    EXPECT_EQ(marks.readString(u"S", u"V", {}), QStringLiteral("\uFEFFx"));
    // The mark in front of the second key stays part of its name, so a lookup of plain K misses
    // it.
    EXPECT_FALSE(marks.keyExists(u"S", u"K"));
    // Compares with the first output rather than the raw input, since decoding may replace invalid
    // bytes. A second pass must change nothing more.
    EXPECT_EQ(IniFile::fromBytes(ini.toBytes()).toBytes(), ini.toBytes());
}

// A user's file, edited by hand: a comment before the sections, one on a key,
// a section and keys the program does not know, odd spacing.
const char16_t* const userFile =
    u"; my spectrometer\n"
    u"[Strip]\n"
    u"Top = 100\n"
    u"# wider than usual\n"
    u"Width=1200\n"
    u"MyNote=keep me\n"
    u"\n"
    u"[Mine]\n"
    u"anything goes\n"
    u"\n"
    u"[CalTable]\n"
    u"PX1=10\n"
    u"NM1=436\n"
    u"\n"
    u"[Program]\n"
    u"VerticalZoom=1000\n";

// Covers a comment, odd spacing and a line without an equals sign, none of which may be normalised
// when nothing is written.
TEST(IniFileWrite, UntouchedTextIsKeptAsItWas)
{
    const QString text = QString::fromUtf16(userFile);
    EXPECT_EQ(IniFile::fromText(text).toText(), text);
}

// A rewritten line loses the spaces around its equals sign, so "Top = 100" becomes "Top=90".
// Height goes after the last line of its section, before the empty line, and the missing Camera
// section is added at the end of the file.
TEST(IniFileWrite, ChangedKeysStayInPlaceAndNewOnesGoToTheEndOfTheirSection)
{
    IniFile ini = IniFile::fromText(userFile);
    ini.writeInteger(u"Strip", u"Top", 90);
    ini.writeInteger(u"Strip", u"Height", 20);
    ini.writeBool(u"Program", u"AutoConnect", true);
    ini.writeString(u"Camera", u"Name", u"0 Cam");
    ini.writeString(u"Camera", u"Resolution", u"640x480");
    EXPECT_EQ(ini.toText(),
              "; my spectrometer\n"
              "[Strip]\n"
              "Top=90\n"
              "# wider than usual\n"
              "Width=1200\n"
              "MyNote=keep me\n"
              "Height=20\n"
              "\n"
              "[Mine]\n"
              "anything goes\n"
              "\n"
              "[CalTable]\n"
              "PX1=10\n"
              "NM1=436\n"
              "\n"
              "[Program]\n"
              "VerticalZoom=1000\n"
              "AutoConnect=1\n"
              "\n"
              "[Camera]\n"
              "Name=0 Cam\n"
              "Resolution=640x480\n");
}

TEST(IniFileWrite, ErasedSectionIsWrittenAnewAtTheEnd)
{
    IniFile ini = IniFile::fromText(userFile);
    // The section's trailing empty line goes with it, which leaves a single one between Mine and
    // Program. Its old place is not remembered.
    ini.eraseSection(u"caltable");
    EXPECT_FALSE(ini.sectionExists(u"CalTable"));
    EXPECT_FALSE(ini.keyExists(u"CalTable", u"PX1"));
    ini.writeString(u"CalTable", u"PX1", u"");
    ini.writeInteger(u"Strip", u"Left", 3);
    EXPECT_EQ(ini.toText(),
              "; my spectrometer\n"
              "[Strip]\n"
              "Top = 100\n"
              "# wider than usual\n"
              "Width=1200\n"
              "MyNote=keep me\n"
              "Left=3\n"
              "\n"
              "[Mine]\n"
              "anything goes\n"
              "\n"
              "[Program]\n"
              "VerticalZoom=1000\n"
              "\n"
              "[CalTable]\n"
              "PX1=\n");
    // Writing an empty string still creates the key, which differs from having no key at all.
    EXPECT_TRUE(ini.keyExists(u"CalTable", u"PX1"));
}

TEST(IniFileWrite, OneEmptyLineBetweenSections)
{
    struct Case {
        const char16_t* before;
        const char* after;
    };
    // The separator is added when the text does not already end in an empty line, and an empty
    // file gets none at its top. A last line without a line end is completed first, and tight
    // spacing between existing sections is left alone.
    const Case cases[] = {
        {u"", "[S]\nK=1\n"},
        {u"[A]\n", "[A]\n\n[S]\nK=1\n"},
        {u"[A]\nX=1", "[A]\nX=1\n\n[S]\nK=1\n"},
        {u"[A]\nX=1\n\n", "[A]\nX=1\n\n[S]\nK=1\n"},
        {u"; only a comment\n", "; only a comment\n\n[S]\nK=1\n"},
        {u"[A]\n[B]\n", "[A]\n[B]\n\n[S]\nK=1\n"},
    };
    for (const Case& c : cases) {
        IniFile ini = IniFile::fromText(c.before);
        ini.writeInteger(u"S", u"K", 1);
        EXPECT_EQ(ini.toText(), c.after) << QString::fromUtf16(c.before).toStdString();
    }

    IniFile fresh;
    fresh.writeInteger(u"Strip", u"Top", 1);
    fresh.writeInteger(u"Program", u"VerticalZoom", 1000);
    // Goes back to a section that is no longer the last one, so the line must be inserted before
    // the empty line and not appended to the file.
    fresh.writeInteger(u"Strip", u"Left", 2);
    EXPECT_EQ(fresh.toText(), "[Strip]\nTop=1\nLeft=2\n\n[Program]\nVerticalZoom=1000\n");
}

TEST(IniFileWrite, WrittenValuesReadBack)
{
    IniFile ini;
    // Written as a subtraction because 2147483648 does not fit an int, so negating that literal
    // would not give an int constant.
    ini.writeInteger(u"S", u"Min", -2147483647 - 1);
    ini.writeInteger(u"S", u"Max", 2147483647);
    ini.writeBool(u"S", u"Off", false);
    ini.writeString(u"S", u"Text", u"a=b ;c");
    // The carriage return and the line feed each become a space, hence two spaces on reading back.
    // Kept as they are, they would split the value and leave "lines" as a line of its own.
    ini.writeString(u"S", u"Broken", u"two\r\nlines");
    const IniFile back = IniFile::fromBytes(ini.toBytes());
    EXPECT_EQ(back.readInteger(u"S", u"Min", 0), -2147483647 - 1);
    EXPECT_EQ(back.readInteger(u"S", u"Max", 0), 2147483647);
    EXPECT_FALSE(back.readBool(u"S", u"Off", true));
    EXPECT_EQ(back.readString(u"S", u"Text", {}), "a=b ;c");
    EXPECT_EQ(back.readString(u"S", u"Broken", {}), "two  lines");
    EXPECT_EQ(back.toText(), "[S]\nMin=-2147483648\nMax=2147483647\nOff=0\nText=a=b ;c\nBroken=two  lines\n");
}

TEST(IniFileScale, AMillionKeysAndAHugeLine)
{
    QByteArray text = "[Calibration]\n";
    constexpr int keys = 1000000;
    // The longest line, PX999999=999999 with its line end, takes 16 bytes, so this is enough for
    // all the keys without growing the buffer.
    text.reserve(keys * 16);
    for (int i = 0; i < keys; ++i)
        text += "PX" + QByteArray::number(i) + '=' + QByteArray::number(i) + '\n';
    text += "[Huge]\nV=" + QByteArray(4 * 1024 * 1024, 'x') + '\n';

    IniFile ini = IniFile::fromBytes(text);
    int sum = 0;
    for (int i = 0; i < keys; i += 997)
        sum += ini.readInteger(u"calibration", QString(QStringLiteral("px") + QString::number(i)), -1) == i;
    // Rounds the division up to count the samples: 1000996 / 997 is 1004, for the indices 0, 997
    // and so on up to 999991.
    EXPECT_EQ(sum, (keys + 996) / 997);
    for (int i = 0; i < 1000; ++i)
        ini.writeInteger(u"Calibration", QString(QStringLiteral("New") + QString::number(i)), i);
    // The new keys went into the section before this one, so the huge value must have kept its
    // full length through a thousand insertions.
    EXPECT_EQ(ini.readString(u"Huge", u"V", {}).size(), 4 * 1024 * 1024);
    EXPECT_EQ(ini.readInteger(u"Calibration", u"New999", 0), 999);
}

}  // namespace
}  // namespace varno
