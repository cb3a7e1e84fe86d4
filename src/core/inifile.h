// An INI text file held in memory: read from text, queried and changed, and
// written back with the user's own layout intact.
//
// Rules:
// - A line whose trimmed text starts with '[' and ends with ']' opens a
//   section; a line with '=' is Key=Value; a line whose first non-blank
//   character is ';' or '#' is a comment. Every other line, and anything
//   before the first section, is kept as it is and never read.
// - Section and key names are matched without regard to case; names and
//   values are trimmed of surrounding blanks on reading.
// - A repeated key: the first one is read and the first one is rewritten;
//   the later ones stay in the file untouched. A repeated section: the first
//   one is read and written to; eraseSection removes all of them.
// - Lines the program does not write keep their text and their place. A key
//   written anew goes after the last non-blank line of its section (before
//   the blank line that separates it from the next one); a new section goes
//   to the end of the file, one empty line after the previous text.
// - Text is UTF-8; a leading byte order mark is dropped, CR LF line ends are
//   read as LF, and the file is written with LF. Lines are held as the bytes
//   the file gave them, so that text in another encoding (Latin-1 comments,
//   a foreign program's binary values) is written back byte for byte; only
//   what is read is decoded, and only what is written is encoded.
// - A line break inside a written name or value would split the line, so it
//   is written as a blank. Names are the program's own: a key name holding
//   '=' or starting with '[', ';' or '#' would not read back.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringView>

#include <vector>

namespace varno {

class IniFile {
public:
    IniFile() = default;
    static IniFile fromText(QStringView text);
    static IniFile fromBytes(const QByteArray& utf8);

    QString toText() const;
    QByteArray toBytes() const;

    bool sectionExists(QStringView section) const;
    bool keyExists(QStringView section, QStringView key) const;

    // An empty value of a present key is returned as it is (empty).
    QString readString(QStringView section, QStringView key, const QString& defaultValue) const;
    // Decimal only, with an optional sign; anything else, an empty value or a
    // number outside 32 bits gives the default.
    int readInteger(QStringView section, QStringView key, int defaultValue) const;
    // A value starting with '1' is true, any other non-empty value false.
    bool readBool(QStringView section, QStringView key, bool defaultValue) const;

    void writeString(QStringView section, QStringView key, QStringView value);
    void writeInteger(QStringView section, QStringView key, int value);
    void writeBool(QStringView section, QStringView key, bool value);

    void eraseSection(QStringView section);

private:
    struct Line {
        QByteArray text;
        qsizetype equals = -1;  // byte position of the first '=' on a key line, else -1
    };
    struct Section {
        QByteArray header;         // the header line as written; empty for the text before the first section
        bool hasHeader = false;
        std::vector<Line> lines;   // the lines after the header, up to the next section
        qsizetype lastNonBlank = -1;
        QHash<QString, qsizetype> keys;  // case-folded key -> index in lines, first occurrence
    };

    static QString fold(QStringView name);
    static QString sectionName(const QByteArray& header);
    const Line* findLine(QStringView section, QStringView key) const;
    void addLine(Section& section, QByteArray text);
    void rebuildSectionIndex();

    std::vector<Section> sections_;
    QHash<QString, qsizetype> sectionIndex_;  // case-folded name -> index in sections_, first occurrence
};

}  // namespace varno
