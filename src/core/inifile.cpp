#include "core/inifile.h"

#include <QStringDecoder>

#include <cstdint>
#include <limits>

namespace varno {

namespace {

// UTF-8 as it stands: a byte order mark inside the file (at the start of a
// value, say) is a character like any other, where QString::fromUtf8 would
// drop it at the start of each piece decoded.
QString decode(QByteArrayView bytes)
{
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom);
    return decoder.decode(bytes);
}

bool isBlank(const QByteArray& text) { return decode(text).trimmed().isEmpty(); }

// A written name or value must stay on its own line.
QString oneLine(QStringView text)
{
    QString out = text.toString();
    out.replace(QLatin1Char('\n'), QLatin1Char(' '));
    out.replace(QLatin1Char('\r'), QLatin1Char(' '));
    return out;
}

bool isSectionHeader(QStringView trimmed)
{
    return trimmed.size() >= 2 && trimmed.front() == QLatin1Char('[') && trimmed.back() == QLatin1Char(']');
}

bool isComment(QStringView trimmed)
{
    return !trimmed.isEmpty() && (trimmed.front() == QLatin1Char(';') || trimmed.front() == QLatin1Char('#'));
}

}  // namespace

QString IniFile::fold(QStringView name) { return name.trimmed().toString().toCaseFolded(); }

QString IniFile::sectionName(const QByteArray& header)
{
    const QString trimmed = decode(header).trimmed();
    return fold(QStringView(trimmed).mid(1, trimmed.size() - 2));
}

IniFile IniFile::fromText(QStringView text) { return fromBytes(text.toUtf8()); }

IniFile IniFile::fromBytes(const QByteArray& bytes)
{
    IniFile ini;
    static constexpr char byteOrderMark[] = "\xEF\xBB\xBF";
    qsizetype pos = 0;
    while (QByteArrayView(bytes).sliced(pos).startsWith(byteOrderMark))
        pos += 3;

    ini.sections_.emplace_back();  // the text before the first section
    while (pos < bytes.size()) {
        qsizetype end = bytes.indexOf('\n', pos);
        const qsizetype next = end < 0 ? bytes.size() : end + 1;
        if (end < 0)
            end = bytes.size();
        // Every trailing CR goes, so that reading back what was written
        // gives the same lines.
        while (end > pos && bytes[end - 1] == '\r')
            --end;
        QByteArray line = bytes.mid(pos, end - pos);
        pos = next;

        // The line's shape is judged on its decoded text, so that blanks
        // beyond ASCII trim as they do in names and values; '=' is one byte
        // in UTF-8 and never part of another character, so its byte position
        // is found in the raw line.
        const QString decoded = decode(line);
        const QStringView trimmed = QStringView(decoded).trimmed();
        if (isSectionHeader(trimmed)) {
            Section section;
            section.header = std::move(line);
            section.hasHeader = true;
            ini.sections_.push_back(std::move(section));
            continue;
        }
        Section& current = ini.sections_.back();
        Line entry{std::move(line), -1};
        if (!isComment(trimmed))
            entry.equals = entry.text.indexOf('=');
        if (entry.equals >= 0 && current.hasHeader) {
            const QString key = fold(decode(entry.text.left(entry.equals)));
            if (!current.keys.contains(key))
                current.keys.insert(key, qsizetype(current.lines.size()));
        }
        if (!trimmed.isEmpty())
            current.lastNonBlank = qsizetype(current.lines.size());
        current.lines.push_back(std::move(entry));
    }
    ini.rebuildSectionIndex();
    return ini;
}

void IniFile::rebuildSectionIndex()
{
    sectionIndex_.clear();
    for (qsizetype i = 0; i < qsizetype(sections_.size()); ++i) {
        const Section& s = sections_[std::size_t(i)];
        if (!s.hasHeader)
            continue;
        const QString name = sectionName(s.header);
        if (!sectionIndex_.contains(name))
            sectionIndex_.insert(name, i);
    }
}

QString IniFile::toText() const { return decode(toBytes()); }

QByteArray IniFile::toBytes() const
{
    qsizetype size = 0;
    for (const Section& s : sections_) {
        if (s.hasHeader)
            size += s.header.size() + 1;
        for (const Line& l : s.lines)
            size += l.text.size() + 1;
    }
    QByteArray out;
    out.reserve(size);
    for (const Section& s : sections_) {
        if (s.hasHeader) {
            out += s.header;
            out += '\n';
        }
        for (const Line& l : s.lines) {
            out += l.text;
            out += '\n';
        }
    }
    return out;
}

bool IniFile::sectionExists(QStringView section) const { return sectionIndex_.contains(fold(section)); }

const IniFile::Line* IniFile::findLine(QStringView section, QStringView key) const
{
    const auto s = sectionIndex_.constFind(fold(section));
    if (s == sectionIndex_.constEnd())
        return nullptr;
    const Section& sec = sections_[std::size_t(*s)];
    const auto k = sec.keys.constFind(fold(key));
    if (k == sec.keys.constEnd())
        return nullptr;
    return &sec.lines[std::size_t(*k)];
}

bool IniFile::keyExists(QStringView section, QStringView key) const { return findLine(section, key) != nullptr; }

QString IniFile::readString(QStringView section, QStringView key, const QString& defaultValue) const
{
    const Line* line = findLine(section, key);
    if (!line)
        return defaultValue;
    return decode(QByteArrayView(line->text).sliced(line->equals + 1)).trimmed();
}

int IniFile::readInteger(QStringView section, QStringView key, int defaultValue) const
{
    const Line* line = findLine(section, key);
    if (!line)
        return defaultValue;
    const QString text = decode(QByteArrayView(line->text).sliced(line->equals + 1));
    QStringView value = QStringView(text).trimmed();
    bool negative = false;
    if (!value.isEmpty() && (value.front() == QLatin1Char('-') || value.front() == QLatin1Char('+'))) {
        negative = value.front() == QLatin1Char('-');
        value = value.mid(1);
    }
    if (value.isEmpty())
        return defaultValue;
    // Accumulated as a magnitude, which for the most negative number is one
    // more than the largest positive one.
    const std::int64_t limit = std::int64_t(std::numeric_limits<int>::max()) + (negative ? 1 : 0);
    std::int64_t magnitude = 0;
    for (const QChar c : value) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return defaultValue;
        magnitude = magnitude * 10 + (c.unicode() - '0');
        if (magnitude > limit)
            return defaultValue;
    }
    return int(negative ? -magnitude : magnitude);
}

bool IniFile::readBool(QStringView section, QStringView key, bool defaultValue) const
{
    const Line* line = findLine(section, key);
    if (!line)
        return defaultValue;
    const QString value = decode(QByteArrayView(line->text).sliced(line->equals + 1)).trimmed();
    if (value.isEmpty())
        return defaultValue;
    return value.front() == QLatin1Char('1');
}

void IniFile::addLine(Section& section, QByteArray text)
{
    // After the last non-blank line, so that the blank line before the next
    // section stays where it is.
    const qsizetype at = section.lastNonBlank + 1;
    Line line{std::move(text), -1};
    line.equals = line.text.indexOf('=');
    section.lines.insert(section.lines.begin() + at, std::move(line));
    section.lastNonBlank = at;
    // Only blank lines follow, so no key's index moves.
}

void IniFile::writeString(QStringView section, QStringView key, QStringView value)
{
    const QString newSection = oneLine(section.trimmed());
    const QString keyName = oneLine(key.trimmed());
    const QByteArray text = (keyName + QLatin1Char('=') + oneLine(value)).toUtf8();

    auto s = sectionIndex_.constFind(fold(newSection));
    if (s == sectionIndex_.constEnd()) {
        if (!sections_.empty()) {
            Section& last = sections_.back();
            const bool lastIsBlank = last.lines.empty() ? !last.hasHeader : isBlank(last.lines.back().text);
            if (!lastIsBlank)
                last.lines.push_back(Line{});
        }
        Section fresh;
        fresh.header = (QLatin1Char('[') + newSection + QLatin1Char(']')).toUtf8();
        fresh.hasHeader = true;
        sections_.push_back(std::move(fresh));
        s = sectionIndex_.insert(fold(newSection), qsizetype(sections_.size()) - 1);
    }
    Section& sec = sections_[std::size_t(*s)];
    const QString folded = fold(keyName);
    const auto k = sec.keys.constFind(folded);
    if (k != sec.keys.constEnd()) {
        // The key keeps the spelling (and the bytes) the file gave it.
        Line& line = sec.lines[std::size_t(*k)];
        const QByteArray existing = line.text.left(line.equals).trimmed();
        line.text = existing + '=' + oneLine(value).toUtf8();
        line.equals = existing.size();
        return;
    }
    addLine(sec, text);
    sec.keys.insert(folded, sec.lastNonBlank);
}

void IniFile::writeInteger(QStringView section, QStringView key, int value)
{
    writeString(section, key, QString::number(value));
}

void IniFile::writeBool(QStringView section, QStringView key, bool value)
{
    writeString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

void IniFile::eraseSection(QStringView section)
{
    const QString name = fold(section);
    if (!sectionIndex_.contains(name))
        return;
    std::vector<Section> kept;
    kept.reserve(sections_.size());
    for (Section& s : sections_) {
        if (s.hasHeader && sectionName(s.header) == name)
            continue;
        kept.push_back(std::move(s));
    }
    sections_ = std::move(kept);
    rebuildSectionIndex();
}

}  // namespace varno
