#include "core/sharedstate.h"
#include "fixturemachine.h"
#include "gui/mainwindow.h"
#include "host/versioninfo.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QFileInfo>
#include <QMessageBox>
#include <QRegularExpression>
#include <QTimer>
#include <QUrl>
#include <gtest/gtest.h>

#include <memory>

using namespace varno;
using namespace varno::testsupport;

namespace {

std::string str(const QString& s) { return s.toStdString(); }

// What the About box showed before the test closed it.
struct SeenBox {
    bool shown = false;
    bool modal = false;
    QString caption;
    QString text;
    QMessageBox::Icon icon = QMessageBox::Warning;
    QList<QAbstractButton*>::size_type buttonCount = 0;
    bool hasOk = false;
};

// Triggers the item and answers the modal box it opens.
SeenBox openAbout(Thlokno& window)
{
    SeenBox seen;
    QTimer::singleShot(0, [&seen] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr)
            return;
        seen.shown = true;
        seen.modal = box->isModal();
        seen.caption = box->windowTitle();
        seen.text = box->text();
        seen.icon = box->icon();
        seen.buttonCount = box->buttons().size();
        seen.hasOk = box->button(QMessageBox::Ok) != nullptr;
        box->accept();
    });
    window.aboutmn->trigger();
    return seen;
}

class AboutBox : public ::testing::Test {
protected:
    void SetUp() override
    {
        resetSharedState();
        ASSERT_TRUE(machine.isValid());
        machine.write("host/proc/sys/kernel/arch", "x86_64\n");
        machine.write("host/sys/class/dmi/id/product_name", "OptiPlex 7010\n");
        machine.write("host/etc/os-release", "PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n");
        window = std::make_unique<Thlokno>();
        window->show();
        QCoreApplication::processEvents();
    }
    void TearDown() override
    {
        window.reset();
        versionMetadataPath = QString::fromLatin1(embeddedVersionMetadataPath);
        resetBuildInfo();
    }
    FixtureMachine machine;
    std::unique_ptr<Thlokno> window;
};

}  // namespace

TEST_F(AboutBox, ShowsTheBuildAndTheMachineInAPlainModalBox)
{
    resetBuildInfo();
    const SeenBox seen = openAbout(*window);
    ASSERT_TRUE(seen.shown);
    EXPECT_TRUE(seen.modal);
    EXPECT_EQ(str(seen.caption), "VARNO");
    EXPECT_EQ(seen.icon, QMessageBox::NoIcon);
    EXPECT_EQ(seen.buttonCount, 1);
    EXPECT_TRUE(seen.hasOk);

    const QStringList lines = seen.text.split('\n');
    ASSERT_EQ(lines.size(), 17) << str(seen.text);
    EXPECT_TRUE(lines[1].contains(QRegularExpression(
        R"(^Version: 0\.63\.65\.174 compiled \d{4}-\d{2}-\d{2} at \d{2}:\d{2}:\d{2}$)")))
        << str(lines[1]);
    EXPECT_EQ(str(lines[2]), str(versionStringValue(QString::fromLatin1(legalNoticeKey)) + " / quandrel"));
    EXPECT_EQ(str(lines[14]), "Debian GNU/Linux 12 (bookworm)");
    EXPECT_EQ(str(lines[16]), "x86_64 OptiPlex 7010");
}

TEST_F(AboutBox, OpensWithoutMetadataAndRereadsTheBoardEachTime)
{
    versionMetadataPath = machine.filePath("no-metadata");
    resetBuildInfo();
    SeenBox seen = openAbout(*window);
    ASSERT_TRUE(seen.shown);
    QStringList lines = seen.text.split('\n');
    ASSERT_EQ(lines.size(), 17);
    EXPECT_EQ(str(lines[0]), "N/A");
    EXPECT_TRUE(lines[1].startsWith("Version: Not available compiled ")) << str(lines[1]);
    EXPECT_EQ(str(lines[2]), "N/A / N/A");

    machine.write("host/proc/sys/kernel/arch", "aarch64\n");
    machine.write("host/sys/firmware/devicetree/base/model", QByteArray("Raspberry Pi 5 Model B Rev 1.0\0", 31));
    seen = openAbout(*window);
    lines = seen.text.split('\n');
    ASSERT_EQ(lines.size(), 17);
    EXPECT_EQ(str(lines[16]), "ARM64 Raspberry Pi 5 Model B Rev 1.0");
}

namespace {

class UrlCatcher : public QObject {
    Q_OBJECT
public:
    QList<QUrl> opened;
    Q_INVOKABLE void open(const QUrl& url) { opened.append(url); }
};

}  // namespace

TEST_F(AboutBox, WebPageItemOpensWhatTheBoxNames)
{
    UrlCatcher catcher;
    for (const char* scheme : {"file", "http", "https"})
        QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), &catcher, "open");
    window->MenuItem34->trigger();
    for (const char* scheme : {"file", "http", "https"})
        QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));

    ASSERT_EQ(catcher.opened.size(), 1);
    const QUrl url = catcher.opened.front();
    if (url.isLocalFile()) {
        // No web page was given to the build: the README, which exists.
        EXPECT_EQ(str(QFileInfo(url.toLocalFile()).fileName()), "README.md");
        EXPECT_TRUE(QFileInfo::exists(url.toLocalFile())) << str(url.toString());
    }
    const QStringList lines = openAbout(*window).text.split('\n');
    ASSERT_EQ(lines.size(), 17);
    EXPECT_EQ(str(lines[12]), str("Download the latest version from: " + url.toString(QUrl::PreferLocalFile)));
}

#include "test_aboutbox.moc"
