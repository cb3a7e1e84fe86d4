/*
 * Follows the version metadata from raw text to the About box: parsing, lookup by key, build date
 * and toolchain texts, the README location and the finished lines of the box. The metadata comes
 * from the file named by the global versionMetadataPath, and build info and host state are reset
 * whenever a test changes that path. MetadataFixture does both, so a test creates it before the
 * first query and keeps it alive until the last one. One test skips the fixture to look at the
 * metadata the program itself carries.
 */
#include "fixturemachine.h"
#include "host/hostmonitor.h"
#include "host/versioninfo.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <optional>

using namespace varno;

namespace {

// A std::string compares directly with the literals below and prints as readable text when a check
// fails.
std::string str(const QString& s) { return s.toStdString(); }

// Points the program's metadata at a file of the test's own (or at none)
// and gives it a private /sys, /proc and /etc; everything real comes back
// when it goes out of scope.
class MetadataFixture {
public:
    // Without metadata the path names a file that is never written, which is how a missing file is
    // simulated. The resets come after the new path is set, so the next query starts from it and
    // not from what an earlier test loaded.
    explicit MetadataFixture(const std::optional<QByteArray>& metadata)
    {
        // A constructor cannot use the ASSERT macros, because they return from the function on
        // failure.
        EXPECT_TRUE(machine_.isValid());
        if (metadata)
            machine_.write("versioninfo.txt", *metadata);
        versionMetadataPath = machine_.filePath(metadata ? "versioninfo.txt" : "absent.txt");
        resetBuildInfo();
        resetHostMonitorState();
    }
    // The body runs before machine_ is destroyed, so the path already points back at the embedded
    // metadata when the fixture's files go.
    ~MetadataFixture()
    {
        versionMetadataPath = QString::fromLatin1(embeddedVersionMetadataPath);
        resetBuildInfo();
        resetHostMonitorState();
    }
    // A copy would put the globals back when it dies, while the other object still relies on its
    // own path.
    MetadataFixture(const MetadataFixture&) = delete;
    MetadataFixture& operator=(const MetadataFixture&) = delete;

    // path under the private host root, e.g. "etc/os-release".
    void write(const QString& path, const QByteArray& content) { machine_.write("host/" + path, content); }

private:
    // Holds the metadata file at its top and the imitated host tree under host/, so the two cannot
    // collide.
    testsupport::FixtureMachine machine_;
};

// The blank after the equals sign in FileDescription is deliberate: it has to survive as far as
// the first line of the About box.
const QByteArray fullMetadata = "FILEVERSION 1,2,3,4\n"
                                "BLOCK 040904B0\n"
                                "CompanyName=quandrel\n"
                                "FileDescription= A test build\n"
                                "LegalCopyright=Rights reserved\n"
                                "ProductName=VARNO\n";

}  // namespace

// ------------------------------------------------------------ the metadata text

TEST(ParseVersionMetadata, ReadsTheFixedPartAndTheTablesInOrder)
{
    // Mixes a CRLF ending, an empty line and plain LF endings, all of which must parse. A line
    // splits at its first equals sign, so the value of FileDescription keeps both its leading
    // blank and the later "=and". The parser also keeps an empty value as an entry; blank values
    // are dropped later, in versionStrings.
    const auto m = parseVersionMetadata("FILEVERSION 0,63,65,174\r\n"
                                        "\n"
                                        "BLOCK 040904B0\n"
                                        "FileDescription= leading blank kept=and equals too\n"
                                        "Empty=\n"
                                        "BLOCK 040704B0\n"
                                        "CompanyName=second\n");
    ASSERT_TRUE(m.has_value());
    EXPECT_EQ(m->fileVersion[0], 0);
    EXPECT_EQ(m->fileVersion[1], 63);
    EXPECT_EQ(m->fileVersion[2], 65);
    EXPECT_EQ(m->fileVersion[3], 174);
    ASSERT_EQ(m->stringTables.size(), 2u);
    ASSERT_EQ(m->stringTables[0].size(), 2u);
    EXPECT_EQ(str(m->stringTables[0][0].first), "FileDescription");
    EXPECT_EQ(str(m->stringTables[0][0].second), " leading blank kept=and equals too");
    EXPECT_EQ(str(m->stringTables[0][1].second), "");
    EXPECT_EQ(str(m->stringTables[1][0].second), "second");
}

// One malformed line rejects the whole text, even when the lines before it were good. For example,
// a valid FILEVERSION and BLOCK followed by "nonsense" still give no result.
TEST(ParseVersionMetadata, RejectsTextsThatAreNotMetadata)
{
    const struct {
        const char* what;
        QByteArray text;
    } cases[] = {
        {"empty", ""},
        {"no fixed part", "BLOCK 040904B0\nA=b\n"},
        {"three numbers", "FILEVERSION 1,2,3\n"},
        {"five numbers", "FILEVERSION 1,2,3,4,5\n"},
        {"beyond 16 bits", "FILEVERSION 1,2,3,65536\n"},
        {"negative", "FILEVERSION 1,-2,3,4\n"},
        {"not a number", "FILEVERSION 1,x,3,4\n"},
        {"empty number", "FILEVERSION 1,,3,4\n"},
        {"value before any table", "FILEVERSION 1,2,3,4\nA=b\n"},
        {"line without equals", "FILEVERSION 1,2,3,4\nBLOCK 0\nnonsense\n"},
        {"empty key", "FILEVERSION 1,2,3,4\nBLOCK 0\n=value\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(parseVersionMetadata(c.text).has_value());
    }
    // 65535 is the largest part that fits in 16 bits, one below the rejected 65536. The text also
    // shows that a fixed part without any table is complete.
    const auto top = parseVersionMetadata("FILEVERSION 65535,0,0,0\n");
    ASSERT_TRUE(top.has_value());
    EXPECT_EQ(top->fileVersion[0], 65535);
}

// ---------------------------------------------------------------- the routines

TEST(VersionInfo, TheBuiltProgramCarriesItsVersion)
{
    // No fixture here: the path must still name the embedded metadata, so this test depends on the
    // others having restored it.
    resetBuildInfo();
    EXPECT_TRUE(buildInfo().available);
    EXPECT_EQ(str(fileVersionText()), "0.63.65.174");
    EXPECT_EQ(str(versionStringValue("CompanyName")), "quandrel");
    const QString description = versionStringValue("FileDescription");
    EXPECT_TRUE(description.startsWith(u' ')) << str(description);
    EXPECT_GT(description.trimmed().size(), 0);
    EXPECT_FALSE(versionStringValue(QString::fromLatin1(legalNoticeKey)).trimmed().isEmpty());
    resetBuildInfo();
}

TEST(VersionInfo, ValuesWithAndWithoutMetadata)
{
    const struct {
        const char* what;
        std::optional<QByteArray> metadata;
        const char* fileVersion;
        const char* company;
        // An unknown key reads as empty text when metadata was loaded, but as N/A when there is
        // none at all.
        const char* missingKey;
        bool listed;
    } cases[] = {
        {"with metadata", fullMetadata, "1.2.3.4", "quandrel", "", true},
        {"without metadata", std::nullopt, "Not available", "N/A", "N/A", false},
        {"unreadable metadata", QByteArray("FILEVERSION 1,2\n"), "Not available", "N/A", "N/A", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        MetadataFixture f(c.metadata);
        EXPECT_EQ(buildInfo().available, c.listed);
        EXPECT_EQ(str(fileVersionText()), c.fileVersion);
        EXPECT_EQ(str(versionStringValue("CompanyName")), c.company);
        EXPECT_EQ(str(versionStringValue("NoSuchKey")), c.missingKey);
        // The list starts with an entry of its own to show that versionStrings clears it first,
        // also when it returns false.
        QMap<QString, QString> list{{"stale", "entry"}};
        EXPECT_EQ(versionStrings(list), c.listed);
        EXPECT_EQ(list.contains("stale"), false);
    }
}

TEST(VersionInfo, BlankValuesCountAsAbsentAndLaterTablesOverride)
{
    MetadataFixture f(QByteArray("FILEVERSION 1,2,3,4\n"
                                 "BLOCK 040904B0\n"
                                 "CompanyName=first\n"
                                 "LegalCopyright=kept\n"
                                 "Blank=   \n"
                                 "BLOCK 040704B0\n"
                                 "CompanyName=second\n"
                                 "LegalCopyright=  \n"));
    QMap<QString, QString> list;
    ASSERT_TRUE(versionStrings(list));
    EXPECT_EQ(str(list.value("CompanyName")), "second");
    // A blank value in a later table does not hide an earlier real one.
    EXPECT_EQ(str(list.value("LegalCopyright")), "kept");
    EXPECT_FALSE(list.contains("Blank"));
    // A key whose value is blank in each table reads like a key that was never there: empty, not
    // N/A.
    EXPECT_EQ(str(versionStringValue("Blank")), "");
}

// ---------------------------------------------------------------- build texts

TEST(BuildDate, ShownAsYearMonthDayAtTime)
{
    EXPECT_EQ(str(buildDateTextFrom("2022/12/10", "19:00:58")), "2022-12-10 at 19:00:58");

    // The compiler's __DATE__ pads a one-digit day with a blank, so "Jan  1 2024" has two blanks
    // and must become 2024/01/01. An unknown month or a missing part gives empty text instead of a
    // partial date.
    const struct {
        const char* compiler;
        const char* slashed;
    } cases[] = {
        {"Dec 10 2022", "2022/12/10"}, {"Jan  1 2024", "2024/01/01"}, {"Sep 30 1999", "1999/09/30"},
        {"Foo 10 2022", ""},           {"Dec 10", ""},                {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.compiler);
        EXPECT_EQ(str(slashedDateFromCompiler(c.compiler)), c.slashed);
    }

    const QRegularExpression form(R"(^\d{4}-\d{2}-\d{2} at \d{2}:\d{2}:\d{2}$)");
    EXPECT_TRUE(form.match(buildDateText()).hasMatch()) << str(buildDateText());
}

TEST(BuildFlags, SixtyFourBitAndVfpOnlyWhereTheyHold)
{
    const struct {
        int bits;
        bool armFloat;
        const char* text;
    } cases[] = {
        {64, true, " 64b VFP"},  // 64-bit ARM
        {64, false, " 64b"},     // PC
        {32, true, " VFP"},      // ARM with hardware floating point
        {32, false, ""},         // 32-bit PC, or ARM without it
    };
    for (const auto& c : cases)
        EXPECT_EQ(str(buildFlagsFor(c.bits, c.armFloat)), c.text) << c.bits << " " << c.armFloat;

    // The bit count follows the pointer size of the build, so a 32-bit program on a 64-bit system
    // does not show 64b.
    EXPECT_EQ(buildFlagsText().contains("64b"), sizeof(void*) == 8);
#if defined(__x86_64__) || defined(__i386__)
    EXPECT_FALSE(buildFlagsText().contains("VFP"));
#endif
}

TEST(BuildTexts, NameTheRealToolchain)
{
    EXPECT_TRUE(toolkitVersionText().startsWith("Qt 6.")) << str(toolkitVersionText());
    EXPECT_TRUE(compilerVersionText().contains(QRegularExpression(R"(^(GCC|Clang) \d+\.\d+\.\d+$)")))
        << str(compilerVersionText());
    EXPECT_TRUE(targetText().contains(" - Linux")) << str(targetText());
}

// ------------------------------------------------------------ project's page

TEST(ProjectPage, TheInstalledReadmeBesideTheProgram)
{
    QTemporaryDir prefix;
    ASSERT_TRUE(QDir().mkpath(prefix.path() + "/bin"));
    ASSERT_TRUE(QDir().mkpath(prefix.path() + "/share/doc/varno"));
    // An empty file is enough, since the check is about the path and not the content. The expected
    // text has no ".." in it, although the folder passed in is the sibling bin.
    QFile readme(prefix.path() + "/share/doc/varno/README.md");
    ASSERT_TRUE(readme.open(QIODevice::WriteOnly));
    readme.close();

    EXPECT_EQ(str(readmePath(prefix.path() + "/bin")), str(prefix.path() + "/share/doc/varno/README.md"));
    // Run from a build folder: the source tree's README.
    QTemporaryDir buildFolder;
    EXPECT_TRUE(QFileInfo::exists(readmePath(buildFolder.path()))) << str(readmePath(buildFolder.path()));
}

// ----------------------------------------------------------------- About box

namespace {

// Builds the box for an imitated ARM board. The text is made and split while f still exists; the
// returned list holds its own strings and outlives the fixture.
QStringList aboutLines(const std::optional<QByteArray>& metadata)
{
    MetadataFixture f(metadata);
    f.write("proc/sys/kernel/arch", "aarch64\n");
    // Device tree strings end in a NUL byte. The explicit length of 31, 30 characters plus that
    // NUL, keeps it in the array, and the box must show the model without it.
    f.write("sys/firmware/devicetree/base/model", QByteArray("Raspberry Pi 4 Model B Rev 1.4\0", 31));
    f.write("etc/os-release", "PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n");
    return aboutText("/nonexistent/bin").split('\n');
}

}  // namespace

TEST(AboutText, SeventeenLinesWithMetadata)
{
    const QStringList lines = aboutLines(fullMetadata);
    ASSERT_EQ(lines.size(), 17) << str(lines.join("|"));
    EXPECT_EQ(str(lines[0]), " A test build");
    EXPECT_TRUE(lines[1].startsWith("Version: 1.2.3.4 compiled ")) << str(lines[1]);
    EXPECT_TRUE(lines[1].contains(QRegularExpression(R"( compiled \d{4}-\d{2}-\d{2} at \d{2}:\d{2}:\d{2}$)")));
    EXPECT_EQ(str(lines[2]), "Rights reserved / quandrel");
    EXPECT_EQ(str(lines[3]), "");
    EXPECT_EQ(str(lines[4]), str(toolkitVersionText() + "  " + compilerVersionText()));
    // The flags begin with their own blank, or are empty, so they can be joined to the target
    // without a separator.
    EXPECT_EQ(str(lines[5]), str(targetText() + buildFlagsText()));
    EXPECT_EQ(str(lines[6]), "");
    EXPECT_EQ(str(lines[7]), "Used code from:");
    for (int i = 8; i <= 10; ++i) {
        EXPECT_TRUE(lines[i].startsWith(' ')) << str(lines[i]);
        EXPECT_GT(lines[i].trimmed().size(), 0);
    }
    EXPECT_EQ(str(lines[11]), "");
    EXPECT_TRUE(lines[12].startsWith("Download the latest version from: ")) << str(lines[12]);
    EXPECT_GT(lines[12].size(), QString("Download the latest version from: ").size());
    EXPECT_EQ(str(lines[13]), "");
    EXPECT_EQ(str(lines[14]), "Debian GNU/Linux 12 (bookworm)");
    EXPECT_EQ(str(lines[15]), "");
    EXPECT_EQ(str(lines[16]), "ARM64 Raspberry Pi 4 Model B Rev 1.4");
}

TEST(AboutText, WithoutMetadataTheBoxStillTellsWhatItKnows)
{
    const QStringList lines = aboutLines(std::nullopt);
    ASSERT_EQ(lines.size(), 17);
    EXPECT_EQ(str(lines[0]), "N/A");
    EXPECT_TRUE(lines[1].startsWith("Version: Not available compiled ")) << str(lines[1]);
    // With no metadata both the notice and the company fall back to N/A, and the slash between
    // them stays.
    EXPECT_EQ(str(lines[2]), "N/A / N/A");
    EXPECT_EQ(str(lines[16]), "ARM64 Raspberry Pi 4 Model B Rev 1.4");
}

// Metadata is present here and just lacks the LegalCopyright key, so the notice is empty rather
// than N/A and the line starts with the blank before the slash.
TEST(AboutText, AbsentLegalNoticeLeavesNothingBeforeTheSlash)
{
    const QStringList lines = aboutLines(QByteArray("FILEVERSION 0,63,65,174\n"
                                                    "BLOCK 040904B0\n"
                                                    "FileDescription= Spectra\n"
                                                    "CompanyName=quandrel\n"));
    ASSERT_EQ(lines.size(), 17);
    EXPECT_EQ(str(lines[0]), " Spectra");
    EXPECT_EQ(str(lines[2]), " / quandrel");
}

// Only the architecture file exists. Missing host data must not remove lines, because the box
// keeps its 17 positions. x86_64 is shown unchanged, whereas aarch64 appears as ARM64 in the tests
// above.
TEST(AboutText, MachineLinesWhenTheHostFilesAreMissing)
{
    MetadataFixture f(fullMetadata);
    f.write("proc/sys/kernel/arch", "x86_64\n");
    const QStringList lines = aboutText("/nonexistent/bin").split('\n');
    ASSERT_EQ(lines.size(), 17);
    // No os-release and no issue: a single blank.
    EXPECT_EQ(str(lines[14]), " ");
    // No device tree and no firmware product name: the label and a blank.
    EXPECT_EQ(str(lines[16]), "x86_64 ");
}
