// Configuration files with the windows: the default file applied at start,
// saving and loading through the menus, and what the user is told.
#include "test_camerawindow_fixture.h"

#include "gui/calibrationwindow.h"
#include "gui/filedialogs.h"
#include "specialfiles.h"

#include <QFileDialog>
#include <QLineEdit>
#include <QGroupBox>
#include <QMenu>
#include <QStatusBar>

#include <algorithm>
#include <cctype>
#include <tuple>
#include <utility>

namespace varno {
namespace {

using testsupport::CameraWindowTest;

// Runs the windows against configuration files in a temporary home folder. SetUp fixes the paths,
// a test then writes the files it needs, and startRecording opens the windows, whose start-up
// loads the default file. Questions, warnings, errors and opened folders go to lists instead of
// boxes, and answer decides what the questions return. Files therefore have to be in place before
// startRecording, while answer may change at any time after it.
class Configuration : public CameraWindowTest {
protected:
    void SetUp() override
    {
        CameraWindowTest::SetUp();
        // Points the program at a home inside the test's own folder, which sets configDir and
        // defaultConfigFile before a window needs them.
        startConfigurationFiles({dir.filePath("home"), QString(), QString()});
    }

    void TearDown() override
    {
        // Removes a writer that a test has put in place, so the next test does not inherit its
        // failures.
        setConfigurationWriter({});
        CameraWindowTest::TearDown();
    }

    // The program's start with every box answered and recorded: the camera
    // window gets its hooks before its start-up loads the default file.
    void startRecording()
    {
        // The two rounds of events below are separate steps: the first creates the camera window,
        // the second runs its start-up. The hooks must go in between, or messages from the
        // start-up would not be recorded.
        window = std::make_unique<Thlokno>();
        window->askTerminate = [] { return true; };
        window->askLoadConfiguration = [this](const QString& text) {
            questions << text;
            // The member is read when the question comes, so a test can change the reply between
            // two actions.
            return answer;
        };
        window->openFolder = [this](const QString& folder) { opened << folder; };
        window->show();
        QCoreApplication::processEvents();  // the other windows
        // Ends this helper, not the test, when the camera window was not created.
        ASSERT_NE(kmokno, nullptr);
        cam = kmokno;
        cam->showError = [this](const QString& caption, const QString& text) { errors.push_back({caption, text}); };
        cam->endProcess = [this] { ++endRequests; };
        cam->askQuestion = [this](const QString& text, bool yesIsDefault) {
            // The suffix records which button the box would offer as its default, so tests can
            // check that too.
            questions << text + (yesIsDefault ? " [Yes]" : " [No]");
            return answer;
        };
        cam->showWarning = [this](const QString& text) { warnings << text; };
        QCoreApplication::processEvents();  // the camera window's start-up
    }

    // The file is closed when f goes out of scope, so its content is complete on return. The
    // folder must exist, since opening a file does not create it.
    static void writeText(const QString& path, const QByteArray& text)
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }

    // A file that cannot be opened reads as empty, so tests that need to tell the two apart also
    // check that it exists.
    static QByteArray readText(const QString& path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    QString inConfigDir(const char* name) const { return configDir + '/' + QString::fromUtf8(name); }

    // These lists grow over a whole test; a test that starts the windows more than once has to
    // clear them itself.
    QStringList questions, warnings, opened;
    bool answer = true;
};

// One file sets strip, program and camera values, and the start-up alone must apply them and
// connect. In the resolution the multiplication sign is written as its two UTF-8 bytes, and the
// literal is split after it because the digits of 480 would otherwise be read as part of the hex
// escape.
TEST_F(Configuration, TheDefaultFileConnectsTheStoredCameraAndAppliesTheStripAtStart)
{
    EXPECT_EQ(configDir, dir.filePath("home/.config/quandrel/varno"));
    // Stored under another device number: the first character is not compared.
    writeText(defaultConfigFile,
              "[Strip]\nTop=300\nLeft=100\nWidth=500\nHeight=4\nLow_nm=380\nHigh_nm=780\nType=0\n"
              "DetectNoise=1\nFlip=1\nVisible=1\n\n"
              "[Program]\nAutoConnect=1\nVerticalZoom=1500\n\n"
              "[Camera]\nResolution=24-bit BGR 8-8-8 - 640\xC3\x97" "480\nName=7 Virtual spectrometer camera\n"
              "LevelCut=3\nFramerate=30\n");
    // Set before the start, because the start-up connects without further help and needs the
    // camera to be there.
    virtualCameraRequested = true;
    startRecording();
    dispatch();
    ASSERT_TRUE(CameraConnected());
    ASSERT_TRUE(waitFrames(5));
    // The list shows device 0 although the file names device 7; the rest of the name decided.
    EXPECT_EQ(cam->DevCB->currentText(), "0 Virtual spectrometer camera");
    EXPECT_EQ(QSize(videoWidth, videoHeight), QSize(640, 480));
    EXPECT_EQ(cam->frameSize(), QSize(640, 480));
    EXPECT_EQ(cam->topud->position(), 300);
    EXPECT_EQ(cam->leftud->position(), 100);
    EXPECT_EQ(stripTop, 299) << "rows count from 1 on the up-down";
    EXPECT_EQ(stripWidth, 500);
    EXPECT_EQ(stripHeight, 4);
    EXPECT_EQ(lowNm, 380);
    EXPECT_EQ(highNm, 780);
    EXPECT_EQ(cam->nmminud->position(), 380);
    EXPECT_TRUE(subtractNoise);
    EXPECT_TRUE(cam->AutoLevelSubCB->isChecked());
    EXPECT_TRUE(cam->FlipStripCB->isChecked());
    EXPECT_EQ(cam->levcutUD->position(), 3);
    EXPECT_EQ(frameRate, 30);
    // The file stores the zoom in thousandths: 1500 stands for 1.5.
    EXPECT_EQ(verticalZoom, 1.5);
    EXPECT_TRUE(cam->autoconnectmn->isChecked());
    EXPECT_TRUE(warnings.isEmpty());
    EXPECT_TRUE(errors.empty());
}

// With no file to read, the controls, the shared variables and the menus must agree on the same
// defaults.
TEST_F(Configuration, AFirstStartWithoutFilesShowsEveryDefault)
{
    ASSERT_FALSE(QFile::exists(defaultConfigFile));
    startRecording();
    const StripPositions p = cam->stripPositions();
    EXPECT_EQ(p.top, 236);
    EXPECT_EQ(p.left, 219);
    EXPECT_EQ(p.width, 717);
    EXPECT_EQ(p.height, 5);
    EXPECT_EQ(cam->nmminud->position(), 401);
    EXPECT_EQ(cam->nmmaxud->position(), 851);
    EXPECT_EQ(lowNm, 401);
    EXPECT_EQ(highNm, 851);
    EXPECT_EQ(cam->striptypecb->currentIndex(), 0);
    EXPECT_FALSE(cam->AutoLevelSubCB->isChecked());
    EXPECT_FALSE(cam->FlipStripCB->isChecked());
    EXPECT_TRUE(window->previewstripmn->isChecked());
    EXPECT_FALSE(cam->autoconnectmn->isChecked());
    EXPECT_EQ(verticalZoom, 1.0);
    EXPECT_EQ(frameRate, 10);
    EXPECT_EQ(levelCut, -1);
    EXPECT_EQ(cam->levcutUD->position(), -1);
    // The camera's own controls have no default value; the marker says that none was stored.
    for (const CameraControl& c : cameraControls)
        EXPECT_EQ(*c.saved, controlNotSet) << c.key;
    // The table reports an empty row after the filled ones, here and after a load.
    EXPECT_EQ(calokno->tableRows(), (std::vector<CalibrationRow>{{"10", "400"}, {"24", "424"}, {}}));
    EXPECT_EQ(cam->cursetmn->text(), defaultConfigFile);
    EXPECT_TRUE(errors.empty());
    EXPECT_TRUE(warnings.isEmpty());
}

// One stored camera name and the warning it should cause. The warning quotes the name without its
// first character, so "0 Spectro" appears as " Spectro" and "12 Webcam" as "2 Webcam".
struct MissingDeviceCase {
    const char* stored;
    bool cameraListed;
    const char* warning;  // null: none
};

// The last case shows why a two-digit number does not match: "2 Webcam" is compared with "
// Webcam". Names of one character or none leave an empty line in the warning.
TEST_F(Configuration, AStoredCameraThatIsNotListedIsReportedOnlyWhenCamerasAre)
{
    const MissingDeviceCase cases[] = {
        {"0 Spectro", false, nullptr},
        {"0 Spectro", true, "Device: \n Spectro\nNot found!"},
        {"", true, "Device: \n\nNot found!"},
        {"0", true, "Device: \n\nNot found!"},
        {"12 Webcam", true, "Device: \n2 Webcam\nNot found!"},
    };
    // The case without a camera has to stay first, because a registered camera remains for the
    // cases after it.
    for (const MissingDeviceCase& c : cases) {
        writeText(defaultConfigFile, QByteArray("[Program]\nAutoConnect=1\n[Camera]\nName=") + c.stored + "\n");
        // Registers the camera once, at the first case that wants it.
        if (c.cameraListed && registered.empty())
            addCamera(0, "Webcam");
        startRecording();
        dispatch();
        EXPECT_EQ(warnings, c.warning ? QStringList{QString::fromUtf8(c.warning)} : QStringList{}) << c.stored;
        EXPECT_FALSE(CameraConnected()) << c.stored;
        // The window is destroyed before the next case writes its file and starts again; the
        // events processed afterwards let pending work of the old windows finish.
        window.reset();
        warnings.clear();
        QCoreApplication::processEvents();
    }
}

// Saves a full set of values, changes them and loads the file again, so a setting missing from
// either direction shows up as the changed value. The file starts with a section the program does
// not use and an outdated Top.
TEST_F(Configuration, ASaveAndALoadKeepEverySettingTheTableTheCurveAndForeignSections)
{
    writeText(inConfigDir("lab.cfg"), "[Spectrometer]\nslit=0.1 mm\n\n[Strip]\nTop=5\n");
    startRecording();
    cam->topud->setPosition(120);
    cam->leftud->setPosition(30);
    cam->widthud->setPosition(600);
    cam->heightud->setPosition(7);
    cam->autoconnectmn->setChecked(false);
    // The variables are set directly and not through their controls, so the saved values come from
    // the variables.
    lowNm = 390;
    highNm = 820;
    stripType = 2;
    subtractNoise = true;
    flipStrip = true;
    levelCut = 9;
    frameRate = 15;
    verticalZoom = 2.5;
    camExposure = 250;
    camHorizontalFlip = 1;
    window->previewstripmn->setChecked(false);
    window->usecalcumn->setChecked(true);
    calokno->setTableRows({{"100", "436"}, {"400", "546"}});
    // A strip of 600 columns uses the curve's elements 0 to 600, which the loop below fills.
    stripWidth = 600;
    for (int i = 0; i <= 600; ++i)
        calCurve[static_cast<std::size_t>(i)] = 380.0 + i * 0.75;
    ASSERT_TRUE(saveConfiguration(inConfigDir("lab.cfg")));

    // Everything changed, then the file loaded again.
    cam->topud->setPosition(2);
    cam->widthud->setPosition(10);
    lowNm = highNm = 500;
    stripType = 0;
    subtractNoise = flipStrip = false;
    levelCut = 0;
    frameRate = 10;
    verticalZoom = 1.0;
    camExposure = camHorizontalFlip = controlNotSet;
    window->previewstripmn->setChecked(true);
    window->usecalcumn->setChecked(false);
    calokno->setTableRows({});
    // Clears the curve so that its later values can only come from the file.
    calCurve.fill(0.0);
    // Loaded as the user's choice from the menu loads it: in place of the
    // session, not under it.
    window->replaceSessionAtLoad = true;
    loadWindowConfiguration(inConfigDir("lab.cfg"));

    EXPECT_EQ(cam->stripPositions().top, 120);
    EXPECT_EQ(cam->stripPositions().left, 30);
    EXPECT_EQ(cam->stripPositions().width, 600);
    EXPECT_EQ(cam->stripPositions().height, 7);
    EXPECT_EQ(lowNm, 390);
    EXPECT_EQ(highNm, 820);
    // The load sets the control as well as the variable; before the save only the variable was
    // changed.
    EXPECT_EQ(cam->nmmaxud->position(), 820);
    EXPECT_EQ(stripType, 2);
    EXPECT_TRUE(subtractNoise);
    EXPECT_TRUE(flipStrip);
    EXPECT_EQ(levelCut, 9);
    EXPECT_EQ(frameRate, 15);
    EXPECT_EQ(verticalZoom, 2.5);
    EXPECT_EQ(camExposure, 250);
    EXPECT_EQ(camHorizontalFlip, 1);
    EXPECT_FALSE(window->previewstripmn->isChecked());
    // Loading the menu entry's state must also act on the window, so the live group is hidden
    // again.
    EXPECT_TRUE(window->livegb->isHidden());
    EXPECT_TRUE(window->usecalcumn->isChecked());
    EXPECT_EQ(calokno->tableRows(), (std::vector<CalibrationRow>{{"100", "436"}, {"400", "546"}, {}}));
    EXPECT_DOUBLE_EQ(calCurve[0], 380.0);
    // The last point in use: 380 + 600 * 0.75 = 830.
    EXPECT_DOUBLE_EQ(calCurve[600], 830.0);
    // Saving replaces values in place: the foreign section keeps its text and position, and Top
    // changes from 5 to 120.
    EXPECT_TRUE(readText(inConfigDir("lab.cfg")).startsWith("[Spectrometer]\nslit=0.1 mm\n\n[Strip]\nTop=120\n"));
    EXPECT_TRUE(errors.empty());
}

TEST_F(Configuration, AFailedSaveShowsThePathAndTheReasonAndKeepsTheOldFile)
{
    const QByteArray old = "[Strip]\nTop=5\n";
    writeText(defaultConfigFile, old);
    startRecording();
    // Replaces the writing step with one that reports a full disk. It goes in after the start, and
    // TearDown takes it out.
    setConfigurationWriter([](const QString&, const QByteArray&) {
        return FileWriteResult{FileWriteResult::Step::Write, ENOSPC};
    });
    cam->savecurconfig->trigger();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].text,
              "Unable to write configuration file \"" + defaultConfigFile + "\": No space left on device");
    // The substitute writer touches nothing, so a changed file would mean the program had altered
    // it before or outside the writer.
    EXPECT_EQ(readText(defaultConfigFile), old);
}

TEST_F(Configuration, AFileThatCannotBeReadIsReportedAndChangesNothing)
{
    // A folder can be opened by name but not read as a file, which gives a failure that does not
    // depend on the user's permissions.
    ASSERT_TRUE(QDir().mkpath(defaultConfigFile));  // a folder where the file should be
    startRecording();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].text, "Unable to read configuration file \"" + defaultConfigFile + "\": Is a directory");
    // The start continues with the default strip after the error.
    EXPECT_EQ(cam->topud->position(), 236);
}

// Saving under another name writes a copy and does not switch files: the current file, and with it
// the target of a plain save, stays the same.
TEST_F(Configuration, SaveAsWritesTheChosenFileAndSaveKeepsWritingTheLoadedOne)
{
    startRecording();
    QString proposed;
    // Takes the dialog's place. It notes the folder and name the dialog proposes, then returns the
    // path as if the user had chosen it.
    cam->runSaveDialog = [&](QFileDialog& dialog) {
        proposed = dialog.directory().absolutePath() + " " + dialog.selectedFiles().value(0);
        return inConfigDir("lab.cfg");
    };
    cam->topud->setPosition(111);
    cam->savesetasmn->trigger();
    EXPECT_EQ(proposed, configDir + " " + inConfigDir("config.cfg"));
    // The entry shows the bare name after a save under another name, whereas a loaded file appears
    // there with its full path.
    EXPECT_EQ(cam->cursetmn->text(), "lab.cfg");
    EXPECT_EQ(currentConfigFile, defaultConfigFile);

    cam->topud->setPosition(222);
    cam->savecurconfig->trigger();
    // Two different numbers show which save reached which file: 111 went to the copy, 222 to the
    // default.
    EXPECT_TRUE(readText(inConfigDir("lab.cfg")).contains("Top=111\n"));
    EXPECT_TRUE(readText(defaultConfigFile).contains("Top=222\n"));
}

TEST_F(Configuration, SavingAsDefaultAsksFirstWithNoAsTheDefaultAnswer)
{
    startRecording();
    answer = false;
    cam->saveConfigmn->trigger();
    // The hook adds "[No]" when the question does not have Yes as its default.
    EXPECT_EQ(questions, QStringList{"Do you want to save current configuration as Default? [No]"});
    // Declining must not create the file.
    EXPECT_FALSE(QFile::exists(defaultConfigFile));
    answer = true;
    cam->saveConfigmn->trigger();
    EXPECT_TRUE(QFile::exists(defaultConfigFile));
}

// Four files exist, but two are listed: the default file and the one in the subfolder are left
// out. Each file has its own Top value, so the position tells which one was loaded.
TEST_F(Configuration, SavedConfigurationsAreListedAskedAboutAndLoaded)
{
    writeText(inConfigDir("b.cfg"), "[Strip]\nTop=444\n");
    writeText(inConfigDir("A.cfg"), "[Strip]\nTop=333\n");
    writeText(defaultConfigFile, "[Strip]\nTop=222\n");
    ASSERT_TRUE(QDir(configDir).mkpath("old"));
    writeText(inConfigDir("old/c.cfg"), "[Strip]\nTop=555\n");
    startRecording();
    EXPECT_EQ(cam->topud->position(), 222);

    // Emits the signal Qt sends before opening a menu, which fills the list without showing it.
    window->MenuItem24->aboutToShow();
    const QList<QAction*> entries = window->MenuItem24->actions();
    ASSERT_EQ(entries.size(), 2);
    // A comes before b although upper and lower case are mixed, and the texts carry a leading
    // space.
    EXPECT_EQ(entries[0]->text(), " A.cfg");
    EXPECT_EQ(entries[1]->text(), " b.cfg");
    EXPECT_EQ(window->statusText(), configDir + " Found: 2");

    answer = false;
    entries[1]->trigger();
    // Loading goes through the message queue, so the refusal is checked after dispatch(), when a
    // load would have taken effect.
    dispatch();
    EXPECT_EQ(questions, QStringList{"Do you want to load configuration?\n\n" + inConfigDir("b.cfg")});
    EXPECT_EQ(currentConfigFile, defaultConfigFile);
    EXPECT_EQ(cam->topud->position(), 222);

    answer = true;
    entries[1]->trigger();
    dispatch();
    EXPECT_EQ(currentConfigFile, inConfigDir("b.cfg"));
    EXPECT_EQ(cam->cursetmn->text(), inConfigDir("b.cfg"));
    EXPECT_EQ(cam->topud->position(), 444);

    // Goes back to the default file, here with the reply still set to yes.
    window->MenuItem35->trigger();
    dispatch();
    EXPECT_EQ(currentConfigFile, defaultConfigFile);
    EXPECT_EQ(cam->topud->position(), 222);

    window->MenuItem33->trigger();
    EXPECT_EQ(opened, QStringList{configDir});
}

// The submenu as a user opens it: hovering its entry in the Camera menu.
// A menu left without entries is never opened again by Qt, so a file saved
// after the first look must still show up on the next one.
TEST_F(Configuration, TheSavedConfigurationsSubmenuOpensAndShowsFilesSavedSince)
{
    startRecording();
    // Opens the Camera menu and activates the submenu's entry, which makes Qt open it as hovering
    // does. Visibility and texts are read before the menus are hidden, and hiding them lets the
    // next call start afresh.
    const auto hoverSubmenu = [this] {
        window->cameramn->popup(QPoint(0, 0));
        QCoreApplication::processEvents();
        window->cameramn->setActiveAction(window->MenuItem24->menuAction());
        QCoreApplication::processEvents();
        const bool shown = window->MenuItem24->isVisible();
        QStringList texts;
        for (const QAction* a : window->MenuItem24->actions())
            texts << a->text() + (a->isEnabled() ? "" : " (disabled)");
        window->MenuItem24->hide();
        window->cameramn->hide();
        QCoreApplication::processEvents();
        return std::pair{shown, texts};
    };

    auto [shown, texts] = hoverSubmenu();
    EXPECT_TRUE(shown);
    // The disabled entry keeps the menu from being empty, so Qt will open it again.
    EXPECT_EQ(texts, QStringList{"No saved configurations found! (disabled)"});
    EXPECT_EQ(window->statusText(), configDir + " Found: 0");

    cam->runSaveDialog = [this](QFileDialog&) { return inConfigDir("lab.cfg"); };
    cam->savesetasmn->trigger();
    std::tie(shown, texts) = hoverSubmenu();
    EXPECT_TRUE(shown);
    EXPECT_EQ(texts, QStringList{" lab.cfg"});
    EXPECT_EQ(window->statusText(), configDir + " Found: 1");

    // This file is written without the program's help, so the list must come from the folder and
    // not from the program's own saves.
    writeText(inConfigDir("copied.cfg"), "[Strip]\nTop=5\n");
    std::tie(shown, texts) = hoverSubmenu();
    EXPECT_TRUE(shown);
    EXPECT_EQ(texts, (QStringList{" copied.cfg", " lab.cfg"}));
}

// The save dialogs keep the user in them while the folder typed does not
// exist, and say so, instead of closing on a name no file can take.
TEST_F(Configuration, SaveDialogsRefuseAFolderThatDoesNotExist)
{
    startRecording();
    QStringList problems;
    QString typed;
    bool accepted = false;
    // Called for each save below; it reads typed at that moment and reports through problems and
    // accepted. An empty result stands for a dialog left without a choice.
    cam->runSaveDialog = [&](QFileDialog& dialog) {
        // The cast to a reference throws if the program passes some other dialog, so the test
        // cannot go on with the wrong type.
        auto& save = dynamic_cast<SaveDialog&>(dialog);
        save.showProblem = [&](const QString& text) { problems << text; };
        // The object name Qt gives to the name field of its own file dialog; a platform's native
        // dialog has no such child.
        auto* nameEdit = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        EXPECT_NE(nameEdit, nullptr);
        if (nameEdit == nullptr)
            return QString();
        nameEdit->setText(typed);
        accepted = false;
        QObject::connect(&dialog, &QDialog::accepted, &dialog, [&] { accepted = true; }, Qt::SingleShotConnection);
        // Presses the button in effect without running the dialog's event loop. The accepted
        // signal comes only if the dialog lets the name through.
        save.accept();
        return accepted ? dialog.selectedFiles().value(0) : QString();
    };

    typed = configDir + "/missing/lab.cfg";
    cam->savesetasmn->trigger();
    EXPECT_FALSE(accepted);
    EXPECT_EQ(problems, QStringList{missingFolderText(configDir + "/missing")});
    // The refusal must not create the folder as a side effect.
    EXPECT_FALSE(QFileInfo::exists(configDir + "/missing"));
    EXPECT_TRUE(errors.empty());

    problems.clear();
    typed = configDir + "/lab.cfg";
    cam->savesetasmn->trigger();
    EXPECT_TRUE(accepted);
    EXPECT_TRUE(problems.isEmpty());
    EXPECT_TRUE(QFile::exists(configDir + "/lab.cfg"));
}

// A name that is not a regular file, where the program reads or writes a
// configuration: the default file at start, a loaded file, a save target.
// Each is reported at once with its name; nothing is loaded, nothing else
// in the folder changes, and the special file stays what it was.
class SpecialConfigurationFile : public Configuration,
                                 public ::testing::WithParamInterface<testsupport::SpecialFileCase> {};

// Puts the special file both at the default name and at a second name, then goes through start,
// load, save, save as default and save as. After each step the error must name the file concerned.
TEST_P(SpecialConfigurationFile, IsReportedAtOnceAndChangesNothing)
{
    using namespace testsupport;
    const SpecialFileCase c = GetParam();
    writeText(inConfigDir("lab.cfg"), "[Strip]\nTop=333\n");
    ASSERT_TRUE(makeSpecialFile(c.kind, defaultConfigFile));
    const QString special = inConfigDir("special.cfg");
    ASSERT_TRUE(makeSpecialFile(c.kind, special));
    // Taken after the setup is complete, so the comparison at the end shows just what the program
    // changed.
    const auto before = regularFilesIn(configDir);
    // Looks for an error that names the file, then empties the list, so an earlier report cannot
    // satisfy a later step.
    const auto reportedFor = [this](const QString& name) {
        const bool found = std::any_of(errors.begin(), errors.end(), [&](const ShownError& e) {
            return e.text.startsWith("Unable to ") && e.text.contains("\"" + name + "\"");
        });
        errors.clear();
        return found;
    };

    {
        // Opening a FIFO can block until its other end is opened. The guard covers the FIFOs of
        // both names and lasts for the steps that might open them.
        const FifoHangGuard guard(fifosOf(c.kind, defaultConfigFile) + fifosOf(c.kind, special));
        startRecording();
        EXPECT_TRUE(reportedFor(defaultConfigFile)) << "at start";
        EXPECT_EQ(cam->topud->position(), 236);

        // Names the special file as current and posts the start-up request again, which loads it
        // the way the start does.
        currentConfigFile = special;
        postMessage(cam, CameraRequest::StartUp);
        dispatch();
        EXPECT_TRUE(reportedFor(special)) << "loading";
        EXPECT_EQ(cam->topud->position(), 236);

        cam->topud->setPosition(111);
        // The current file is still the special one, so a plain save aims at it.
        cam->savecurconfig->trigger();
        EXPECT_TRUE(reportedFor(special)) << "saving";
        answer = true;
        cam->saveConfigmn->trigger();
        EXPECT_TRUE(reportedFor(defaultConfigFile)) << "saving as default";
        cam->runSaveDialog = [&](QFileDialog&) { return special; };
        cam->savesetasmn->trigger();
        EXPECT_TRUE(reportedFor(special)) << "saving as";

        window->MenuItem24->aboutToShow();
        // Only lab.cfg counts as a saved configuration; the special file in the same folder is not
        // listed.
        EXPECT_EQ(window->statusText(), configDir + " Found: 1");
    }
    EXPECT_TRUE(isStillSpecial(c.kind, defaultConfigFile));
    EXPECT_TRUE(isStillSpecial(c.kind, special));
    EXPECT_EQ(regularFilesIn(configDir), before);
}

INSTANTIATE_TEST_SUITE_P(Kinds, SpecialConfigurationFile, ::testing::ValuesIn(testsupport::specialFileCases()),
                         [](const auto& info) {
                             // GoogleTest does not allow spaces or punctuation in a test's name,
                             // so only letters and digits of the description are kept.
                             std::string name;
                             // The cast in the loop matters: std::isalnum is undefined for a
                             // negative char.
                             for (const char* p = info.param.what; *p != 0; ++p)
                                 if (std::isalnum(static_cast<unsigned char>(*p)))
                                     name += *p;
                             return name;
                         });

}  // namespace
}  // namespace varno
