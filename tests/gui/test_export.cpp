// The File menu's export: the text file and the image through their save
// dialogs, the clipboard, and a real camera's spectrum exported.
#include "test_camerawindow_fixture.h"

#include "core/spectrumexport.h"
#include "gui/filedialogs.h"
#include "mainwindowwithspectrum.h"
#include "privateqtsettings.h"
#include "syntheticspectrum.h"

#include <QClipboard>
#include <QFileDialog>
#include <QGuiApplication>
#include <QImage>
#include <QRegularExpression>
#include <QStatusBar>

#include <cmath>

namespace varno {
namespace {

using testsupport::CameraWindowTest;
using testsupport::PrivateQtSettings;

QByteArray readAll(const QString& name)
{
    QFile f(name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// What the program set up in a save dialog before running it.
struct DialogSeen {
    QString title;
    QString defaultSuffix;
    QStringList nameFilters;
    QString selectedNameFilter;
    QString directory;
    QStringList selectedFiles;
    bool save = false;
    bool asksBeforeOverwriting = false;
    bool detailView = false;
};

class Export : public testsupport::MainWindowWithSpectrum {
protected:
    void SetUp() override
    {
        MainWindowWithSpectrum::SetUp();
        window->runSaveDialog = [this](QFileDialog& d) {
            dialogs.push_back({d.windowTitle(), d.defaultSuffix(), d.nameFilters(), d.selectedNameFilter(),
                               d.directory().absolutePath(), d.selectedFiles(),
                               d.acceptMode() == QFileDialog::AcceptSave,
                               !d.testOption(QFileDialog::DontConfirmOverwrite),
                               d.viewMode() == QFileDialog::Detail});
            return chosen;
        };
    }

    std::vector<DialogSeen> dialogs;
};

TEST_F(Export, TextFileOfTheSpectrumUnderTheChosenName)
{
    window->camnamemn->setText(QStringLiteral("1 Webcam C270"));
    chosen = path(QStringLiteral("lamp.txt"));
    window->savetxtmn->trigger();
    const QByteArray text = readAll(chosen);
    EXPECT_EQ(text, spectrumText(QStringLiteral("1 Webcam C270"), false));
    const QList<QByteArray> lines = text.split('\n');
    ASSERT_EQ(lines.size(), 722);  // 721 lines and nothing after the last LF
    EXPECT_EQ(lines[0], QByteArray(";Device: \t1 Webcam C270"));
    EXPECT_EQ(lines[2], QByteArray(";Spectra: \t717\xC3\x97" "5"));
    EXPECT_EQ(window->statusText(), QStringLiteral("Creating TXT file: ") + chosen);
    EXPECT_TRUE(messages.isEmpty()) << messages.join(u'|').toStdString();
}

TEST_F(Export, TextFileTakesTheCalibrationCurveWhenItsItemIsChecked)
{
    for (int i = 0; i < lineOffsetCount; ++i)
        calCurve[static_cast<std::size_t>(i)] = 390.0 + 0.5 * i;
    struct Case {
        bool checked;
        QByteArray firstRow;
    };
    for (const Case& c : {Case{true, "0\t390.00\t"}, Case{false, "0\t400.00\t"}}) {
        window->usecalcumn->setChecked(c.checked);
        chosen = path(QStringLiteral("curve%1.txt").arg(c.checked));
        window->savetxtmn->trigger();
        EXPECT_TRUE(readAll(chosen).split('\n').value(4).startsWith(c.firstRow)) << c.checked;
    }
}

TEST_F(Export, SaveDialogsAsTheUserSeesThem)
{
    struct Case {
        QAction* Thlokno::*item;
        QFileDialog* Thlokno::*dialog;
        QString title, suffix;
        QStringList filters;
    };
    const Case cases[] = {
        {&Thlokno::savetxtmn, &Thlokno::savespectrumdg, "Save Spectrum to tab separated file ... ", "txt",
         {"text files (*.txt)", "all files (*.*)"}},
        {&Thlokno::saveimgmn, &Thlokno::savesppicd, "Save Spectrum image as ...", "png",
         {"Portable Network Graphics (*.png)", "Bitmap (*.bmp)", "all files (*.*)"}},
        {&Thlokno::savecsvmn, &Thlokno::savecsvdg, "Save Spectrum as comma separated values ... ", "csv",
         {"CSV files (*.csv)", "all files (*.*)"}},
    };
    const QRegularExpression defaultName(QStringLiteral(
        R"(^VARNO-spectra_(\d{4}-\d\d-\d\d_\d\d-\d\d-\d\d)\.%1$)"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title.toStdString());
        dialogs.clear();
        (window.get()->*c.item)->trigger();  // cancelled: nothing chosen
        ASSERT_EQ(dialogs.size(), 1u);
        const DialogSeen& d = dialogs[0];
        EXPECT_NE(window.get()->*c.dialog, nullptr);
        EXPECT_EQ(d.title, c.title);
        EXPECT_EQ(d.defaultSuffix, c.suffix);
        EXPECT_EQ(d.nameFilters, c.filters);
        EXPECT_EQ(d.selectedNameFilter, c.filters[0]);
        EXPECT_EQ(d.directory, QDir::homePath());
        EXPECT_TRUE(d.save);
        EXPECT_TRUE(d.asksBeforeOverwriting);
        EXPECT_TRUE(d.detailView);
        // The proposed name: the local date and time of the command.
        ASSERT_EQ(d.selectedFiles.size(), 1);
        const QFileInfo proposed(d.selectedFiles[0]);
        EXPECT_EQ(proposed.absolutePath(), QDir::homePath());
        const QRegularExpressionMatch m =
            QRegularExpression(defaultName.pattern().arg(c.suffix)).match(proposed.fileName());
        ASSERT_TRUE(m.hasMatch()) << proposed.fileName().toStdString();
        const QDateTime stamp = QDateTime::fromString(m.captured(1), QStringLiteral("yyyy-MM-dd_HH-mm-ss"));
        EXPECT_LE(std::abs(stamp.secsTo(QDateTime::currentDateTime())), 5) << m.captured(1).toStdString();
    }
    // Cancelled: no file, no message, no status.
    EXPECT_TRUE(QDir(files.path()).isEmpty());
    EXPECT_TRUE(messages.isEmpty());
    EXPECT_FALSE(window->statusText().startsWith(QStringLiteral("Creating")));
}

TEST_F(Export, CsvFileWholeOrAMessage)
{
    window->camnamemn->setText(QStringLiteral("1 Webcam C270"));
    chosen = path(QStringLiteral("lamp.csv"));
    window->savecsvmn->trigger();
    const QList<QByteArray> lines = readAll(chosen).split('\n');
    ASSERT_EQ(lines.size(), 11 + 717 + 1);
    EXPECT_EQ(lines[2], QByteArray("# Device: 1 Webcam C270"));
    EXPECT_EQ(lines[10], QByteArray("nm,blue,green,red,mean,max,filtered,dark,blank,transmittance,absorbance"));
    EXPECT_EQ(window->statusText(), QStringLiteral("Creating CSV file: ") + chosen);
    EXPECT_TRUE(messages.isEmpty()) << messages.join(u'|').toStdString();

    chosen = path(QStringLiteral("no such folder/lamp.csv"));
    window->savecsvmn->trigger();
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].startsWith(QStringLiteral("Error in file operation Rewrite: 2 (No such file or directory)\n"))) << messages[0].toStdString();
    EXPECT_FALSE(QFileInfo::exists(chosen));
}

TEST_F(Export, ImageIsPngWhateverTheNameSays)
{
    const QImage graph = window->graphImage().convertToFormat(QImage::Format_RGB32);
    for (const char* name : {"picture.bmp", "picture.png", "picture"}) {
        SCOPED_TRACE(name);
        chosen = path(QString::fromLatin1(name));
        window->saveimgmn->trigger();
        const QByteArray bytes = readAll(chosen);
        EXPECT_TRUE(bytes.startsWith("\x89PNG\r\n\x1a\n"));
        const QImage saved = QImage::fromData(bytes, "PNG");
        EXPECT_EQ(saved.size(), graph.size());
        EXPECT_TRUE(saved.convertToFormat(QImage::Format_RGB32) == graph);
    }
    EXPECT_TRUE(messages.isEmpty()) << messages.join(u'|').toStdString();
}

TEST_F(Export, FilesThatCannotBeCreatedAreReported)
{
    struct Case {
        QAction* Thlokno::*item;
        QString name;
        QString message;
    };
    const QString missing = path(QStringLiteral("no such folder/"));
    const Case cases[] = {
        {&Thlokno::savetxtmn, missing + "a.txt",
         QStringLiteral("Error in file operation Rewrite: %1 (No such file or directory)\n").arg(ENOENT) + missing + "a.txt"},
        {&Thlokno::saveimgmn, missing + "a.png",
         "Unable to create file \"" + missing + "a.png\": No such file or directory"},
    };
    for (const Case& c : cases) {
        messages.clear();
        chosen = c.name;
        (window.get()->*c.item)->trigger();
        EXPECT_EQ(messages, QStringList{c.message});
    }
    EXPECT_TRUE(QDir(files.path()).isEmpty());
}

TEST_F(Export, ClipboardGetsTheGraph)
{
    QGuiApplication::clipboard()->clear();
    window->graphtoclipmn->trigger();
    const QImage copied = QGuiApplication::clipboard()->image();
    EXPECT_EQ(copied.size(), window->GrafIM->picture().size());
    EXPECT_TRUE(copied.convertToFormat(QImage::Format_RGB32)
                == window->graphImage().convertToFormat(QImage::Format_RGB32));
    EXPECT_EQ(window->statusText(), QStringLiteral(" Spectra Image copied to clipboard..."));
}

TEST(SaveDialogFilters, PairsBecomeQtFilters)
{
    struct Case {
        const char* pairs;
        const char* filters;
    };
    for (const Case& c : {
             Case{"text files|*.txt|all files|*.*", "text files (*.txt);;all files (*.*)"},
             // The pattern already in the description is not shown twice.
             Case{"Portable Network Graphics (*.png)|*.png|Bitmap (*.bmp)|*.bmp",
                  "Portable Network Graphics (*.png);;Bitmap (*.bmp)"},
             Case{"configurations|*.cfg;*.varno", "configurations (*.cfg *.varno)"},
             Case{"", ""},
         })
        EXPECT_EQ(qtNameFilters(QString::fromUtf8(c.pairs)), QString::fromUtf8(c.filters)) << c.pairs;
}

class ExportWithCamera : public CameraWindowTest {
protected:
    PrivateQtSettings qtSettings;
};

// The simulated camera's lamp, exported as the user would: the brightest
// row is mercury's green line.
TEST_F(ExportWithCamera, LampSpectrumPeaksAtMercuryGreen)
{
    virtualCameraRequested = true;
    start();
    frameRate = 30;
    connect();
    ASSERT_TRUE(CameraConnected());
    ASSERT_TRUE(waitFrames(40));
    ASSERT_EQ(stripWidth, 717);

    QTemporaryDir files;
    const QString name = files.filePath(QStringLiteral("lamp.txt"));
    window->runSaveDialog = [&name](QFileDialog&) { return name; };
    window->savetxtmn->trigger();
    const QList<QByteArray> lines = readAll(name).split('\n');
    ASSERT_EQ(lines.size(), 722);
    EXPECT_EQ(lines[0], ";Device: \t" + window->camnamemn->text().toUtf8());
    EXPECT_EQ(lines[1], QByteArray(";Resolution: \t1280\xC3\x97" "720"));
    double brightestNm = 0.0, brightestMean = -1.0;
    for (int i = 4; i < 4 + 717; ++i) {
        const QList<QByteArray> f = lines[i].split('\t');
        ASSERT_EQ(f.size(), 8) << i;
        if (f[5].toDouble() > brightestMean) {
            brightestMean = f[5].toDouble();
            brightestNm = f[1].toDouble();
        }
    }
    EXPECT_NEAR(brightestNm, 546.1, 1.0);
    EXPECT_TRUE(errors.empty());
}

}  // namespace
}  // namespace varno
