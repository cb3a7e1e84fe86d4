/*
 * Gathers what the program can say about itself: version metadata from a file, facts fixed at
 * compile time, and the board and system names read at run time, joined into one text by
 * aboutText. The metadata is loaded at the first call of buildInfo and kept in one instance, which
 * fileVersionText and versionStrings query. That instance does not follow a changed
 * versionMetadataPath until resetBuildInfo drops it. Where the metadata cannot be loaded,
 * substitute texts stand in for it.
 */
#include "host/versioninfo.h"

#include "buildconfig.h"
#include "host/hostmonitor.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QStringList>
#include <QtGlobal>

#include <cstring>

namespace varno {

QString versionMetadataPath = QString::fromLatin1(embeddedVersionMetadataPath);

namespace {

std::unique_ptr<TVersionInfo> instance;

// Checks the digits itself because toUInt would also take a sign, as in "+5". Blanks around the
// number are dropped, so "1, 2, 3, 4" still yields four numbers; 65535 is the largest accepted,
// 65536 gives nullopt.
std::optional<std::uint16_t> parseVersionNumber(const QByteArray& text)
{
    const QByteArray t = text.trimmed();
    if (t.isEmpty())
        return std::nullopt;
    for (const char c : t)
        if (c < '0' || c > '9')
            return std::nullopt;
    bool ok = false;
    const uint v = t.toUInt(&ok);
    if (!ok || v > 0xFFFF)
        return std::nullopt;
    return static_cast<std::uint16_t>(v);
}

}  // namespace

// The first non-blank line must be the FILEVERSION line; after it, each BLOCK line opens a new
// table and each key=value line goes into the table opened last. One line that fits none of these
// rejects the whole text, as does a text with no lines to read.
std::optional<VersionMetadata> parseVersionMetadata(const QByteArray& text)
{
    VersionMetadata result;
    bool haveFixedPart = false;
    for (QByteArray line : text.split('\n')) {
        // Splitting at LF leaves the CR of a CR LF pair, which would otherwise become the last
        // character of a value.
        if (line.endsWith('\r'))
            line.chop(1);
        if (line.trimmed().isEmpty())
            continue;
        if (!haveFixedPart) {
            static const QByteArray fixedKey = "FILEVERSION ";
            if (!line.startsWith(fixedKey))
                return std::nullopt;
            const QList<QByteArray> parts = line.mid(fixedKey.size()).split(',');
            if (parts.size() != 4)
                return std::nullopt;
            for (int i = 0; i < 4; ++i) {
                const auto n = parseVersionNumber(parts[i]);
                if (!n)
                    return std::nullopt;
                result.fileVersion[static_cast<std::size_t>(i)] = *n;
            }
            haveFixedPart = true;
            continue;
        }
        if (line.startsWith("BLOCK ")) {
            result.stringTables.emplace_back();
            continue;
        }
        // Splits at the first equals sign, so "K=x=y" gives key K and value "x=y". A missing sign
        // (-1) and an empty key (0) are both refused, and so is a pair before the first BLOCK,
        // where back() would have no table to return.
        const qsizetype eq = line.indexOf('=');
        if (eq <= 0 || result.stringTables.empty())
            return std::nullopt;
        result.stringTables.back().emplace_back(QString::fromUtf8(line.left(eq)), QString::fromUtf8(line.mid(eq + 1)));
    }
    if (!haveFixedPart)
        return std::nullopt;
    return result;
}

void TVersionInfo::loadFromProgram()
{
    // Cleared first so that every early return leaves it false. A failed reload keeps the former
    // contents of metadata_, so readers must test available before using them.
    available = false;
    QFile f(versionMetadataPath);
    if (versionMetadataPath.isEmpty() || !f.open(QIODevice::ReadOnly))
        return;
    auto parsed = parseVersionMetadata(f.readAll());
    if (!parsed)
        return;
    *metadata_ = std::move(*parsed);
    available = true;
}

// A failed load is kept as well and not tried again on the next call. The reference stays valid
// until resetBuildInfo destroys the instance.
TVersionInfo& buildInfo()
{
    if (!instance) {
        instance = std::make_unique<TVersionInfo>();
        instance->loadFromProgram();
    }
    return *instance;
}

void resetBuildInfo() { instance.reset(); }

// ------------------------------------------------------------- build texts

QString compilerVersionText()
{
#if defined(__clang__)
    // Clang defines __GNUC__ too, so it has to be tested before GCC.
    return QStringLiteral("Clang %1.%2.%3").arg(__clang_major__).arg(__clang_minor__).arg(__clang_patchlevel__);
#elif defined(__GNUC__)
    return QStringLiteral("GCC %1.%2.%3").arg(__GNUC__).arg(__GNUC_MINOR__).arg(__GNUC_PATCHLEVEL__);
#else
    return QStringLiteral("C++ compiler");
#endif
}

QString toolkitVersionText() { return QStringLiteral("Qt ") + QStringLiteral(QT_VERSION_STR); }

QString targetText()
{
    return QStringLiteral(VARNO_TARGET_PROCESSOR) + QStringLiteral(" - ") + QStringLiteral(VARNO_TARGET_SYSTEM);
}

// Each flag brings its own leading blank, so the result can be appended directly to targetText: 64
// and true give " 64b VFP", 32 and false an empty string.
QString buildFlagsFor(int pointerBits, bool armHardwareFloat)
{
    QString flags;
    if (pointerBits == 64)
        flags += QStringLiteral(" 64b");
    if (armHardwareFloat)
        flags += QStringLiteral(" VFP");
    return flags;
}

QString buildFlagsText()
{
#if (defined(__arm__) || defined(__aarch64__)) && defined(__ARM_FP)
    constexpr bool armHardwareFloat = true;
#else
    constexpr bool armHardwareFloat = false;
#endif
    return buildFlagsFor(static_cast<int>(sizeof(void*) * 8), armHardwareFloat);
}

QString slashedDateFromCompiler(const char* compilerDate)
{
    // "Mmm dd yyyy", the day padded with a blank.
    static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    // Skipping empty parts absorbs the padding blank: "Mar  7" followed by the year still makes
    // three parts, and the day comes out as 07.
    const QStringList parts = QString::fromLatin1(compilerDate).split(u' ', Qt::SkipEmptyParts);
    if (parts.size() != 3)
        return QString();
    int month = 0;
    for (int i = 0; i < 12; ++i)
        if (parts[0] == QLatin1String(months[i]))
            month = i + 1;
    bool dayOk = false;
    bool yearOk = false;
    const int day = parts[1].toInt(&dayOk);
    const int year = parts[2].toInt(&yearOk);
    if (month == 0 || !dayOk || !yearOk || day < 1 || day > 31 || year < 0 || year > 9999)
        return QString();
    return QString::asprintf("%04d/%02d/%02d", year, month, day);
}

QString buildDateTextFrom(const QString& slashedDate, const QString& time)
{
    QString date = slashedDate;
    date.replace(u'/', u'-');
    return date + QStringLiteral(" at ") + time;
}

QString buildDateText()
{
    // The moment this file was compiled; SOURCE_DATE_EPOCH fixes it for
    // reproducible builds.
    return buildDateTextFrom(slashedDateFromCompiler(__DATE__), QStringLiteral(__TIME__));
}

// ---------------------------------------------------------------- metadata

QString fileVersionText()
{
    const TVersionInfo& info = buildInfo();
    if (!info.available)
        return QStringLiteral("Not available");
    const auto& v = info.metadata().fileVersion;
    return QString::asprintf("%d.%d.%d.%d", v[0], v[1], v[2], v[3]);
}

// The list is emptied even when false is returned. With several tables, a later non-blank value
// replaces an earlier one under the same key, while a blank one leaves it alone.
bool versionStrings(QMap<QString, QString>& list)
{
    const TVersionInfo& info = buildInfo();
    list.clear();
    if (!info.available)
        return false;
    for (const auto& table : info.metadata().stringTables)
        for (const auto& [key, value] : table)
            if (!value.trimmed().isEmpty())
                list[key] = value;
    return true;
}

// "N/A" means that no metadata was loaded; a key that is absent or has only a blank value gives an
// empty string.
QString versionStringValue(const QString& key)
{
    QMap<QString, QString> list;
    if (!versionStrings(list))
        return QStringLiteral("N/A");
    return list.value(key);
}

// --------------------------------------------------------- project's page

QString readmePath(const QString& programDir)
{
    // cleanPath resolves the ".." in the text alone, without looking at the disk, so a bin
    // directory leads to its sibling tree.
    const QString installed =
        QDir::cleanPath(programDir + QStringLiteral("/../") + QStringLiteral(VARNO_DOC_DIR) + QStringLiteral("/README.md"));
    if (QFileInfo::exists(installed))
        return installed;
    const QString source = QStringLiteral(VARNO_SOURCE_README);
    if (QFileInfo::exists(source))
        return source;
    // Neither file exists here, so the caller gets a path that cannot be opened but shows where
    // the file was expected.
    return installed;
}

QUrl projectPageUrl(const QString& programDir)
{
    const QString page = QStringLiteral(VARNO_WEB_PAGE);
    if (!page.isEmpty())
        return QUrl(page);
    return QUrl::fromLocalFile(readmePath(programDir));
}

// ------------------------------------------------------------- About box

QString aboutText(const QString& programDir)
{
    // Must come before the last line of the text is built, since it fills boardLabel and
    // boardModel.
    readBoardModel();
    const QString nl = QStringLiteral("\n");
    QString t;
    t += versionStringValue(QStringLiteral("FileDescription")) + nl;
    t += QStringLiteral("Version: ") + fileVersionText() + QStringLiteral(" compiled ") + buildDateText() + nl;
    t += versionStringValue(QString::fromLatin1(legalNoticeKey)) + QStringLiteral(" / ") +
         versionStringValue(QStringLiteral("CompanyName")) + nl;
    t += nl;
    t += toolkitVersionText() + QStringLiteral("  ") + compilerVersionText() + nl;
    t += targetText() + buildFlagsText() + nl;
    t += nl;
    t += QStringLiteral("Used code from:") + nl;
    t += QStringLiteral(" Qt 6 Core, Gui and Widgets - The Qt Company (LGPL 3)") + nl;
    t += QStringLiteral(" libv4l2 of v4l-utils - camera format conversion (LGPL 2.1)") + nl;
    t += QStringLiteral(" libjpeg-turbo through Qt and libv4l2 - Motion-JPEG frames") + nl;
    t += nl;
    // PreferLocalFile shows a local readme as a plain path instead of a file URL; a web address is
    // unaffected.
    t += QStringLiteral("Download the latest version from: ") + projectPageUrl(programDir).toString(QUrl::PreferLocalFile) + nl;
    t += nl;
    t += readOsName() + nl;
    t += nl;
    t += boardLabel + u' ' + boardModel;
    return t;
}

}  // namespace varno
