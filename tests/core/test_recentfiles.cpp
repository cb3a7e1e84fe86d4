#include "core/recentfiles.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <ostream>

static void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

using namespace varno;

namespace {

QStringList names(std::initializer_list<const char*> list)
{
    QStringList out;
    for (const char* s : list)
        out << QString::fromUtf8(s);
    return out;
}

TEST(RecentFiles, MostRecentFirstWithoutRepeatsUpToEight)
{
    RecentFiles recent;
    EXPECT_TRUE(recent.isEmpty());
    recent.add(QStringLiteral("/a.txt"));
    recent.add(QStringLiteral("/b.txt"));
    recent.add(QString());  // ignored
    EXPECT_EQ(recent.files(), names({"/b.txt", "/a.txt"}));
    // Opened again: back on top, once.
    recent.add(QStringLiteral("/x/../a.txt"));
    EXPECT_EQ(recent.files(), names({"/a.txt", "/b.txt"}));
    for (int i = 1; i <= 8; ++i)
        recent.add(QStringLiteral("/%1.csv").arg(i));
    EXPECT_EQ(recent.files(), names({"/8.csv", "/7.csv", "/6.csv", "/5.csv", "/4.csv", "/3.csv", "/2.csv", "/1.csv"}));
}

TEST(RecentFiles, RemovingOneOrTheMissingOnes)
{
    RecentFiles recent = RecentFiles::fromStrings(names({"/a", "/b", "/c", "/d"}));
    EXPECT_TRUE(recent.remove(QStringLiteral("/b")));
    EXPECT_FALSE(recent.remove(QStringLiteral("/b")));
    EXPECT_EQ(recent.files(), names({"/a", "/c", "/d"}));
    const auto gone = [](const QString& n) { return n == QLatin1String("/a") || n == QLatin1String("/d"); };
    EXPECT_EQ(recent.removeMissing([&](const QString& n) { return !gone(n); }), 2);
    EXPECT_EQ(recent.files(), names({"/c"}));
    recent.clear();
    EXPECT_TRUE(recent.isEmpty());
}

// The default check asks the file system: a folder is no file to open.
TEST(RecentFiles, MissingMeansNoRegularFileThere)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString kept = dir.filePath(QStringLiteral("kept.txt"));
    QFile f(kept);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    RecentFiles recent = RecentFiles::fromStrings({kept, dir.filePath(QStringLiteral("gone.txt")), dir.path()});
    EXPECT_EQ(recent.removeMissing(), 2);
    EXPECT_EQ(recent.files(), QStringList{kept});
}

// What the configuration keeps, edited by hand or written by an older
// program: gaps and repeats dropped, the first eight kept in order.
TEST(RecentFiles, StringsRoundTripAndUntidyLists)
{
    const QStringList tidy = names({"/s/1.txt", "/s/2.csv", "/s/3 with space.txt"});
    EXPECT_EQ(RecentFiles::fromStrings(tidy).toStrings(), tidy);
    const QStringList untidy = names({"", "/a", "/b", "/a", "/c", "/d", "/e", "/f", "/g", "/h", "/i"});
    EXPECT_EQ(RecentFiles::fromStrings(untidy).toStrings(), names({"/a", "/b", "/c", "/d", "/e", "/f", "/g", "/h"}));
    EXPECT_TRUE(RecentFiles::fromStrings({}).isEmpty());
}

}  // namespace
