#include "core/sharedstate.h"
#include "core/spectrumexport.h"
#include "commalocale.h"
#include "ordinaryuser.h"
#include "specialfiles.h"
#include "syntheticspectrum.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

// Readable failure messages for bytes of text.
inline void PrintTo(const QByteArray& bytes, std::ostream* os) { *os << '"' << bytes.toStdString() << '"'; }

using namespace varno;
using varno::testsupport::CommaLocale;

namespace {

QList<QByteArray> linesOf(const QByteArray& text)
{
    QList<QByteArray> lines = text.split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();  // after the last line's LF
    return lines;
}

QByteArray readAll(const QString& name)
{
    QFile f(name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

QStringList entriesOf(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

class SpectrumExport : public ::testing::Test {
protected:
    void SetUp() override
    {
        resetSharedState();
        ASSERT_TRUE(dir.isValid());
        testsupport::useFirstStartStrip();
    }
    void TearDown() override { resetSharedState(); }

    QString path(const QString& name) const { return dir.filePath(name); }

    QTemporaryDir dir;
};

TEST_F(SpectrumExport, HeaderAndOneRowPerStripColumn)
{
    const QList<QByteArray> lines = linesOf(spectrumText(QStringLiteral("Webcam C270"), false));
    ASSERT_EQ(lines.size(), 4 + 717);
    EXPECT_EQ(lines[0], QByteArray(";Device: \tWebcam C270"));
    EXPECT_EQ(lines[1], QByteArray(";Resolution: \t1280\xC3\x97" "720"));
    EXPECT_EQ(lines[2], QByteArray(";Spectra: \t717\xC3\x97" "5"));
    EXPECT_EQ(lines[3], QByteArray(";px\tnm\tB\tG\tR\tmean\tMax\tFiltered"));
    for (int i = 0; i < 717; ++i) {
        const QList<QByteArray> fields = lines[4 + i].split('\t');
        ASSERT_EQ(fields.size(), 8) << i;
        EXPECT_EQ(fields[0], QByteArray::number(i));
    }
    EXPECT_EQ(lines.last().left(10), QByteArray("716\t849.37"));
}

TEST_F(SpectrumExport, LineFeedsOnlyAndNoTrailer)
{
    const QByteArray text = spectrumText(QStringLiteral("No camera found!"), false);
    EXPECT_FALSE(text.contains('\r'));
    EXPECT_EQ(text.count('\n'), 721);
    EXPECT_TRUE(text.endsWith("\n")) << "the last row ends with its line feed";
    EXPECT_FALSE(text.endsWith("\n\n"));
}

TEST_F(SpectrumExport, DeviceNameIsCopiedUnchanged)
{
    // Whatever the camera calls itself, as UTF-8, ampersands and all.
    const QString name = QStringLiteral("Kamera & Gitter × 2 – Ünïcode");
    const QList<QByteArray> lines = linesOf(spectrumText(name, false));
    EXPECT_EQ(lines[0], ";Device: \t" + name.toUtf8());
}

// Only the blue..filtered slots are written; the peak wave is not.
TEST_F(SpectrumExport, RowCarriesColumnWavelengthAndSixSlotsWithTwoDecimals)
{
    lowNm = 401;
    spectrum[0] = {12.5, 0.125, 0.375, 2.675, 255.0, 1e-9, 99.0};
    spectrum[1] = {-0.001, 100.004, 100.005, 7.0, 0.0, 33.333333, 77.0};
    const QList<QByteArray> lines = linesOf(spectrumText(QString(), false));
    // printf's rounding of the exact binary value: 0.125 and 0.375 are ties
    // (to even), 2.675 is stored a little below and goes down.
    EXPECT_EQ(lines[4], QByteArray("0\t401.00\t12.50\t0.12\t0.38\t2.67\t255.00\t0.00"));
    EXPECT_EQ(lines[5], QByteArray("1\t401.63\t-0.00\t100.00\t100.00\t7.00\t0.00\t33.33"));
}

TEST_F(SpectrumExport, CalibrationCurveGivesTheWavelengthsWhenChosen)
{
    for (int i = 0; i < lineOffsetCount; ++i)
        calCurve[static_cast<std::size_t>(i)] = 380.0 + 0.5 * i;
    struct Case {
        bool useCurve;
        QByteArray column0, column716;
    };
    for (const Case& c : {Case{true, "380.00", "738.00"}, Case{false, "400.00", "849.37"}}) {
        const QList<QByteArray> lines = linesOf(spectrumText(QString(), c.useCurve));
        EXPECT_EQ(lines[4].split('\t')[1], c.column0) << c.useCurve;
        EXPECT_EQ(lines[4 + 716].split('\t')[1], c.column716) << c.useCurve;
    }
}

// A spectrum not (yet) sized to the strip must not be read past its end.
TEST_F(SpectrumExport, ShortSpectrumReadsAsDark)
{
    spectrum.resize(2);
    spectrum[1].fill(9.0);
    const QList<QByteArray> lines = linesOf(spectrumText(QString(), false));
    ASSERT_EQ(lines.size(), 721);
    EXPECT_EQ(lines[5], QByteArray("1\t400.63\t9.00\t9.00\t9.00\t9.00\t9.00\t9.00"));
    EXPECT_EQ(lines[6], QByteArray("2\t401.26\t0.00\t0.00\t0.00\t0.00\t0.00\t0.00"));
}

TEST_F(SpectrumExport, PointAndNoGroupingWhateverTheLocale)
{
    stripWidth = 1500;
    highNm = 1900;
    resizeSharedArrays();
    for (auto& c : spectrum)
        c.fill(1234.5);
    const QByteArray inC = spectrumText(QStringLiteral("cam"), false);
    QByteArray inGerman;
    {
        const CommaLocale german;
        if (!CommaLocale::commaInCLibrary())
            GTEST_SKIP() << "no locale with a decimal comma could be had for the C library";
        inGerman = spectrumText(QStringLiteral("cam"), false);
    }
    EXPECT_EQ(inGerman, inC);
    EXPECT_EQ(linesOf(inGerman)[4 + 1234], QByteArray("1234\t1634.00\t1234.50\t1234.50\t1234.50\t1234.50\t1234.50\t1234.50"));
}

// The comma-separated file: comments, one header row, one row per column,
// empty cells where a value is undefined or not stored.
TEST_F(SpectrumExport, CsvForSpreadsheetsWithEmptyCellsForWhatIsUndefined)
{
    stripWidth = 3;
    stripHeight = 5;
    stripLeft = 218;
    stripTop = 235;
    lowNm = 500;
    highNm = 530;
    averageFrames = 16;
    resizeSharedArrays();
    for (int k = 0; k < 3; ++k)
        spectrum[static_cast<std::size_t>(k)] = {10.0 + k, 20.0, 30.0, 20.0 + k / 3.0, 30.0, 25.125, 99.0};
    const QDateTime time(QDate(2026, 3, 5), QTime(14, 7, 9), Qt::OffsetFromUTC, 3600);

    // Nothing stored: the last four cells of every row empty.
    QList<QByteArray> lines = linesOf(spectrumCsv(QStringLiteral("2 Cam\nera"), false, time));
    ASSERT_EQ(lines.size(), 11 + 3);
    EXPECT_EQ(lines[0], "# VARNO spectrum");
    EXPECT_EQ(lines[1], "# Date: 2026-03-05T14:07:09+01:00");
    EXPECT_EQ(lines[2], "# Device: 2 Cam era");
    EXPECT_EQ(lines[3], "# Resolution: 1280x720");
    EXPECT_EQ(lines[4], "# Strip: 3x5 (columns x rows) at left 219, top 236") << "as the camera window counts";
    EXPECT_EQ(lines[5], "# Frame averaging: 16");
    EXPECT_EQ(lines[6], "# Calibration curve: not in use");
    EXPECT_EQ(lines[7], "# Dark spectrum: not stored");
    EXPECT_EQ(lines[8], "# Blank spectrum: not stored");
    EXPECT_TRUE(lines[9].startsWith("# Channels as the camera gave them (no dark spectrum taken off);"))
        << lines[9].toStdString();
    EXPECT_EQ(lines[10], "nm,blue,green,red,mean,max,filtered,dark,blank,transmittance,absorbance");
    EXPECT_EQ(lines[11], "500.00,10.000,20.000,30.000,20.000,30.000,25.125,,,,");

    // Dark and blank stored; column 1 undefined, column 2 without absorbance.
    darkSpectrum.bgr = std::vector<double>(9, 5.0);
    darkSpectrum.frames = 10;
    blankSpectrum.bgr = {105, 105, 105, 6, 5, 4, 105, 105, 105};
    blankSpectrum.frames = 16;
    ratioWave = {{0.5, -std::log10(0.5), true, true}, {}, {-0.01, 0.0, true, false}};
    lines = linesOf(spectrumCsv(QStringLiteral("cam"), true, time));
    EXPECT_EQ(lines[6], "# Calibration curve: in use");
    EXPECT_EQ(lines[7], "# Dark spectrum: stored (average of 10 frames)");
    EXPECT_EQ(lines[8], "# Blank spectrum: stored (average of 16 frames)");
    EXPECT_TRUE(lines[9].startsWith("# Channels with the dark spectrum taken off;")) << lines[9].toStdString();
    EXPECT_TRUE(lines[11].endsWith(",5.000,105.000,50.000,0.3010")) << lines[11].toStdString();
    EXPECT_TRUE(lines[12].endsWith(",5.000,5.000,,")) << lines[12].toStdString();
    EXPECT_TRUE(lines[13].endsWith(",5.000,105.000,-1.000,")) << lines[13].toStdString();

    // A blank taken from a file says so; a dark of another strip's width
    // is not taken off the channels (nor written).
    blankSpectrum.sourceFile = QStringLiteral("halogen.csv");
    darkSpectrum.bgr = std::vector<double>(12, 5.0);
    lines = linesOf(spectrumCsv(QStringLiteral("cam"), true, time));
    EXPECT_EQ(lines[8], "# Blank spectrum: stored (from halogen.csv)");
    EXPECT_TRUE(lines[9].startsWith("# Channels as the camera gave them")) << lines[9].toStdString();
    EXPECT_TRUE(lines[11].endsWith(",,105.000,50.000,0.3010")) << lines[11].toStdString();

    // A point in any locale.
    const QByteArray inC = spectrumCsv(QStringLiteral("cam"), false, time);
    {
        const CommaLocale german;
        if (!CommaLocale::commaInCLibrary())
            GTEST_SKIP() << "no locale with a decimal comma could be had for the C library";
        EXPECT_EQ(spectrumCsv(QStringLiteral("cam"), false, time), inC);
    }
}

TEST_F(SpectrumExport, WrittenFileHoldsTheTextAndNothingBeside)
{
    const QString name = path(QStringLiteral("spectrum.txt"));
    const FileWriteResult written = writeSpectrumText(name, QStringLiteral("cam"), false);
    EXPECT_TRUE(written.ok()) << written.errorNumber;
    EXPECT_EQ(readAll(name), spectrumText(QStringLiteral("cam"), false));
    EXPECT_EQ(entriesOf(dir.path()), QStringList{QStringLiteral("spectrum.txt")});
}

TEST_F(SpectrumExport, ExistingFileIsReplacedWhole)
{
    const QString name = path(QStringLiteral("spectrum.txt"));
    {
        QFile old(name);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write(QByteArray(200000, 'x'));
    }
    ASSERT_TRUE(writeFileWhole(name, "short\n").ok());
    EXPECT_EQ(readAll(name), QByteArray("short\n"));
}

TEST_F(SpectrumExport, FileThatCannotBeCreatedReportsTheSystemErrorAndLeavesNothing)
{
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("locked")));
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("taken.txt")));
    ASSERT_EQ(::chmod(QFile::encodeName(path(QStringLiteral("locked"))).constData(), 0555), 0);
    struct Case {
        const char* name;
        int errorNumber;
        const char* reason;     // the system's English words, whatever the locale
        bool needsPermissions;  // root writes into read-only folders
    };
    for (const Case& c : {Case{"missing/spectrum.txt", ENOENT, "No such file or directory", false},
                          Case{"locked/spectrum.txt", EACCES, "Permission denied", true},
                          Case{"taken.txt", EISDIR, "Is a directory", false}}) {
        SCOPED_TRACE(c.name);
        if (c.needsPermissions && ::geteuid() == 0)
            continue;
        const QString name = path(QString::fromLatin1(c.name));
        const QStringList before = entriesOf(dir.path());
        const FileWriteResult written = writeSpectrumText(name, QStringLiteral("cam"), false);
        EXPECT_EQ(written.step, FileWriteResult::Step::Rewrite);
        EXPECT_EQ(written.errorNumber, c.errorNumber);
        EXPECT_EQ(fileWriteErrorText(written, name),
                  QStringLiteral("Error in file operation Rewrite: %1 (%2)\n").arg(c.errorNumber).arg(QLatin1String(c.reason))
                      + name);
        EXPECT_EQ(entriesOf(dir.path()), before);
        EXPECT_TRUE(entriesOf(path(QStringLiteral("locked"))).isEmpty());
    }
}

// Read-only folders stop everyone but root; /proc stops root too.
TEST_F(SpectrumExport, FolderNobodyMayWriteReportsItsError)
{
    const QString name = QStringLiteral("/proc/varno-spectrum.txt");
    const FileWriteResult written = writeSpectrumText(name, QStringLiteral("cam"), false);
    EXPECT_EQ(written.step, FileWriteResult::Step::Rewrite);
    EXPECT_NE(written.errorNumber, 0);
    EXPECT_NE(written.errorNumber, EIO) << "the probe found no reason";
    EXPECT_FALSE(QFile::exists(name));
}

// A file size limit stops the writing after the first few kilobytes, as a
// full disk would: the old file stays as it was and no part of the new one
// is left anywhere.
TEST_F(SpectrumExport, FailureHalfWayLeavesTheOldFileWhole)
{
    const QString name = path(QStringLiteral("spectrum.txt"));
    const QByteArray old = "the previous export\n";
    {
        QFile f(name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(old);
    }
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);  // EFBIG instead of the signal
    rlimit small = saved;
    small.rlim_cur = 4096;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const FileWriteResult written = writeSpectrumText(name, QStringLiteral("cam"), false);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);

    EXPECT_EQ(written.step, FileWriteResult::Step::Write);
    EXPECT_EQ(written.errorNumber, EFBIG);
    EXPECT_EQ(fileWriteErrorText(written, name), QStringLiteral("Error in file operation Write: %1 (File too large)\n").arg(EFBIG) + name);
    EXPECT_EQ(readAll(name), old);
    EXPECT_EQ(entriesOf(dir.path()), QStringList{QStringLiteral("spectrum.txt")});
}

// writeFileWhole's result as an exit status, so that it can cross a
// process boundary: 0 written, else 40 × step + the error number (below 40).
int resultCode(const FileWriteResult& r) { return r.ok() ? 0 : 40 * int(r.step) + std::min(r.errorNumber, 39); }
// What writeFileWhole gives when run as a user who is not root.
int writeAsOrdinaryUser(const QString& name, const QByteArray& bytes)
{
    return testsupport::runAsOrdinaryUser([&] { return resultCode(writeFileWhole(name, bytes)); });
}

// A file the user may write, in a folder where they may not create one (a
// shared folder, a mounted card's root): the temporary file of the
// replacement cannot be made, so the file is written in place. A file they
// may not write stays refused, and where the folder allows it the file is
// still replaced whole, never written in place.
TEST_F(SpectrumExport, AWritableFileInAFolderThatTakesNoNewFilesIsWrittenInPlace)
{
    const QString folder = path(QStringLiteral("shared"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString writable = folder + QStringLiteral("/spectrum.txt");
    const QString readOnly = folder + QStringLiteral("/old.txt");
    for (const auto& [name, mode] : {std::pair{writable, 0666}, std::pair{readOnly, 0444}}) {
        QFile f(name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("the previous export\n");
        f.close();
        ASSERT_EQ(::chmod(QFile::encodeName(name).constData(), mode_t(mode)), 0);
    }
    // Root's test reaches the folder as nobody: every folder on the way
    // must let others through. An ordinary user's folder lets nobody add.
    const bool root = ::geteuid() == 0;
    ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0755), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), root ? 0755 : 0555), 0);
    struct Restore {
        QString folder;
        ~Restore() { ::chmod(QFile::encodeName(folder).constData(), 0755); }
    } restore{folder};

    const int written = writeAsOrdinaryUser(writable, "new\n");
    if (written == testsupport::couldNotDropRoot)
        GTEST_SKIP() << "could not give up root for the account nobody";
    EXPECT_EQ(written, 0);
    EXPECT_EQ(readAll(writable), QByteArray("new\n"));

    EXPECT_EQ(writeAsOrdinaryUser(readOnly, "new\n"), resultCode({FileWriteResult::Step::Rewrite, EACCES}));
    EXPECT_EQ(readAll(readOnly), QByteArray("the previous export\n"));
    EXPECT_EQ(entriesOf(folder), (QStringList{QStringLiteral("old.txt"), QStringLiteral("spectrum.txt")}));

    // Where a new file may be made, the file is replaced by one: another
    // inode, so that a failure could never have left it half written.
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0755), 0);
    struct stat before {}, after {};
    ASSERT_EQ(::stat(QFile::encodeName(writable).constData(), &before), 0);
    ASSERT_TRUE(writeFileWhole(writable, "newer\n").ok());
    ASSERT_EQ(::stat(QFile::encodeName(writable).constData(), &after), 0);
    EXPECT_NE(before.st_ino, after.st_ino);
    EXPECT_EQ(readAll(writable), QByteArray("newer\n"));
}

// An export never waits on a FIFO or writes into a device: names that are
// not regular files are refused at once and stay as they were.
TEST_F(SpectrumExport, NamesThatAreNotRegularFilesAreRefusedAtOnce)
{
    using namespace varno::testsupport;
    for (const SpecialFileCase& c : specialFileCases()) {
        SCOPED_TRACE(c.what);
        const QString name = path(QStringLiteral("special.txt"));
        ASSERT_TRUE(makeSpecialFile(c.kind, name));
        FileWriteResult written;
        {
            const FifoHangGuard guard(fifosOf(c.kind, name));
            written = writeSpectrumText(name, QStringLiteral("cam"), false);
        }
        EXPECT_EQ(written.step, FileWriteResult::Step::Rewrite);
        EXPECT_EQ(written.errorNumber, c.kind == SpecialKind::Folder ? EISDIR : EINVAL);
        EXPECT_TRUE(isStillSpecial(c.kind, name));
        QFile::remove(name);
        QFile::remove(name + QStringLiteral(".target"));
        QDir(name).removeRecursively();
        EXPECT_TRUE(entriesOf(dir.path()).isEmpty()) << entriesOf(dir.path()).join(' ').toStdString();
    }
}

TEST_F(SpectrumExport, ImageMessageNamesTheFileAndTheReason)
{
    struct Case {
        FileWriteResult result;
        QString text;
    };
    for (const Case& c :
         {Case{{FileWriteResult::Step::Rewrite, ENOENT}, "Unable to create file \"/x/a.png\": No such file or directory"},
          Case{{FileWriteResult::Step::Write, ENOSPC}, "Unable to write file \"/x/a.png\": No space left on device"}})
        EXPECT_EQ(imageWriteErrorText(c.result, QStringLiteral("/x/a.png")), c.text);
}

TEST(ExportNames, DateAndTimeZeroPaddedInTwentyFourHours)
{
    struct Case {
        QDate date;
        QTime time;
        const char* extension;
        QString name;
    };
    for (const Case& c : {Case{{2024, 3, 5}, {14, 7, 9}, ".txt", "VARNO-spectra_2024-03-05_14-07-09.txt"},
                          Case{{2026, 12, 31}, {23, 59, 59}, ".png", "VARNO-spectra_2026-12-31_23-59-59.png"},
                          Case{{999, 1, 1}, {0, 0, 0}, ".txt", "VARNO-spectra_0999-01-01_00-00-00.txt"}})
        EXPECT_EQ(defaultExportName(QDateTime(c.date, c.time), QString::fromLatin1(c.extension)), c.name);
}

}  // namespace
