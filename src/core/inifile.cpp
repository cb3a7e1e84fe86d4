#include "core/inifile.h"

#include <cstdint>
#include <limits>

namespace varno {

namespace {

bool isBlank(QStringView text) { return text.trimmed().isEmpty(); }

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

IniFile IniFile::fromBytes(const QByteArray& utf8) { return fromText(QString::fromUtf8(utf8)); }

IniFile IniFile::fromText(QStringView text)
{
    IniFile ini;
    while (!text.isEmpty() && text.front() == QChar(0xFEFF))
        text = text.mid(1);

    ini.sections_.emplace_back();  // the text before the first section
    qsizetype pos = 0;
    while (pos < text.size()) {
        qsizetype end = text.indexOf(QLatin1Char('\n'), pos);
        const qsizetype next = end < 0 ? text.size() : end + 1;
        if (end < 0)
            end = text.size();
        QStringView line = text.mid(pos, end - pos);
        // Every trailing CR goes, so that reading back what was written
        // gives the same lines.
        while (!line.isEmpty() && line.back() == QLatin1Char('\r'))
            line.chop(1);
        pos = next;

        const QStringView trimmed = line.trimmed();
        if (isSectionHeader(trimmed)) {
            Section section;
            section.header = line.toString();
            section.hasHeader = true;
            ini.sections_.push_back(std::move(section));
            continue;
        }
        Section& current = ini.sections_.back();
        Line entry{line.toString(), -1};
        if (!isComment(trimmed))
            entry.equals = entry.text.indexOf(QLatin1Char('='));
        if (entry.equals >= 0 && current.hasHeader) {
            const QString key = fold(QStringView(entry.text).left(entry.equals));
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
        const QStringView trimmed = QStringView(s.header).trimmed();
        const QString name = fold(trimmed.mid(1, trimmed.size() - 2));
        if (!sectionIndex_.contains(name))
            sectionIndex_.insert(name, i);
    }
}

QString IniFile::toText() const
{
    qsizetype size = 0;
    for (const Section& s : sections_) {
        if (s.hasHeader)
            size += s.header.size() + 1;
        for (const Line& l : s.lines)
            size += l.text.size() + 1;
    }
    QString out;
    out.reserve(size);
    for (const Section& s : sections_) {
        if (s.hasHeader) {
            out += s.header;
            out += QLatin1Char('\n');
        }
        for (const Line& l : s.lines) {
            out += l.text;
            out += QLatin1Char('\n');
        }
    }
    return out;
}

QByteArray IniFile::toBytes() const { return toText().toUtf8(); }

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
    return QStringView(line->text).mid(line->equals + 1).trimmed().toString();
}

int IniFile::readInteger(QStringView section, QStringView key, int defaultValue) const
{
    const Line* line = findLine(section, key);
    if (!line)
        return defaultValue;
    QStringView value = QStringView(line->text).mid(line->equals + 1).trimmed();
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
    const QStringView value = QStringView(line->text).mid(line->equals + 1).trimmed();
    if (value.isEmpty())
        return defaultValue;
    return value.front() == QLatin1Char('1');
}

void IniFile::addLine(Section& section, QString text)
{
    // After the last non-blank line, so that the blank line before the next
    // section stays where it is.
    const qsizetype at = section.lastNonBlank + 1;
    Line line{std::move(text), -1};
    line.equals = line.text.indexOf(QLatin1Char('='));
    section.lines.insert(section.lines.begin() + at, std::move(line));
    section.lastNonBlank = at;
    // Only blank lines follow, so no key's index moves.
}

void IniFile::writeString(QStringView section, QStringView key, QStringView value)
{
    const QString sectionName = oneLine(section.trimmed());
    const QString keyName = oneLine(key.trimmed());
    const QString text = keyName + QLatin1Char('=') + oneLine(value);

    auto s = sectionIndex_.constFind(fold(sectionName));
    if (s == sectionIndex_.constEnd()) {
        if (!sections_.empty()) {
            Section& last = sections_.back();
            const bool lastIsBlank = last.lines.empty() ? !last.hasHeader : isBlank(last.lines.back().text);
            if (!lastIsBlank)
                last.lines.push_back(Line{});
        }
        Section fresh;
        fresh.header = QLatin1Char('[') + sectionName + QLatin1Char(']');
        fresh.hasHeader = true;
        sections_.push_back(std::move(fresh));
        s = sectionIndex_.insert(fold(sectionName), qsizetype(sections_.size()) - 1);
    }
    Section& sec = sections_[std::size_t(*s)];
    const QString folded = fold(keyName);
    const auto k = sec.keys.constFind(folded);
    if (k != sec.keys.constEnd()) {
        // The key keeps the spelling the file gave it.
        Line& line = sec.lines[std::size_t(*k)];
        const QString existing = QStringView(line.text).left(line.equals).trimmed().toString();
        line.text = existing + QLatin1Char('=') + oneLine(value);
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
        if (s.hasHeader) {
            const QStringView trimmed = QStringView(s.header).trimmed();
            if (fold(trimmed.mid(1, trimmed.size() - 2)) == name)
                continue;
        }
        kept.push_back(std::move(s));
    }
    sections_ = std::move(kept);
    rebuildSectionIndex();
}

}  // namespace varno
