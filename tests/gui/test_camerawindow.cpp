// The camera window's device half: listing, probing, choosing, connecting,
// device information and the no-data watchdog.
#include "test_camerawindow_fixture.h"

#include "capture/videoio.h"
#include "gui/formcontrols.h"

#include <QGroupBox>
#include <QHelpEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QStatusBar>
#include <QToolTip>

#include <cerrno>

namespace varno {
namespace {

using testsupport::CameraWindowTest;
using testsupport::waitFor;

class CameraDevices : public CameraWindowTest {};

const QString times = QString(QChar(0x00D7));

// ------------------------------------------------------------- listing --

TEST_F(CameraDevices, OnlyNamedDevicesZeroToNineteenAreListed)
{
    addEntry(7, "Cam Seven");
    addEntry(5, "");        // empty name
    addEntry(6, nullptr);   // no name file
    addEntry(12, "Cam Twelve");
    addEntry(19, "Cam Nineteen");
    addEntry(20, "Cam Twenty");
    start();
    cam->allownoresmn->setChecked(true);
    cam->ListDevices(false);
    EXPECT_EQ(entries(cam->DevCB), (QStringList{"7 Cam Seven", "12 Cam Twelve", "19 Cam Nineteen"}));
    EXPECT_EQ(cam->DevCB->currentIndex(), 0);
    EXPECT_EQ(window->camnamemn->text(), "7 Cam Seven");
    EXPECT_TRUE(window->connectcammn->isEnabled());
}

TEST_F(CameraDevices, PathComesFromTheFirstTwoCharactersOfTheEntry)
{
    addEntry(7, "Cam Seven");
    addEntry(12, "Cam Twelve");
    start();
    cam->allownoresmn->setChecked(true);
    cam->ListDevices(false);
    EXPECT_EQ(cam->devicePath(), nodePath(7));
    cam->DevCB->setCurrentIndex(1);
    cam->DevCBSelect();
    EXPECT_EQ(cam->devicePath(), nodePath(12));
    EXPECT_EQ(cam->DevCB->toolTip(), nodePath(12));
    EXPECT_EQ(window->camnamemn->text(), "12 Cam Twelve");
}

TEST_F(CameraDevices, WithoutResolutionCheckDevicesAreListedUnprobedAndFallBackTo1280x720)
{
    addEntry(3, "Unprobed");  // no device node at all
    start();
    EXPECT_TRUE(entries(cam->DevCB).isEmpty());
    videoWidth = 640;
    videoHeight = 480;
    cam->allownoresmn->setChecked(true);
    cam->ListDevices(false);
    EXPECT_EQ(entries(cam->DevCB), QStringList{"3 Unprobed"});
    EXPECT_EQ(cam->ResolCB->count(), 0);
    EXPECT_EQ(videoWidth, 1280);
    EXPECT_EQ(videoHeight, 720);
}

TEST_F(CameraDevices, ProbingListsOnlyDevicesWithABgrResolution)
{
    addCamera(0, "Webcam");
    addEntry(1, "Gone");  // named but no node
    SimulatedCameraOptions yuyvOnly;
    yuyvOnly.offerBgr3 = false;
    addCamera(2, "YUYV only", yuyvOnly);
    start();
    EXPECT_EQ(entries(cam->DevCB), QStringList{"0 Webcam"});
    EXPECT_EQ(entries(cam->ResolCB),
              (QStringList{"24-bit BGR 8-8-8 - 640" + times + "480", "24-bit BGR 8-8-8 - 1280" + times + "720",
                           "24-bit BGR 8-8-8 - 1920" + times + "1080"}));
    EXPECT_EQ(videoWidth, 640);
    EXPECT_EQ(videoHeight, 480);

    EXPECT_EQ(cam->CheckResolutions(nodePath(1)), QString());
    EXPECT_EQ(cam->statusText(), "Error: " + nodePath(1) + " get resolution failed.");
    EXPECT_EQ(cam->CheckResolutions(nodePath(2)), QString());
}

// The second node uvcvideo creates for every camera carries its name but
// no video: it is never offered, probed for sizes or not.
TEST_F(CameraDevices, MetadataNodesAreLeftOut)
{
    addUvcCamera(0, "Webcam");
    addUvcCamera(2, "USB Camera");
    start();
    const QStringList cameras{"0 Webcam", "2 USB Camera"};
    EXPECT_EQ(entries(cam->DevCB), cameras);
    cam->allownoresmn->setChecked(true);
    cam->ListDevices(false);
    EXPECT_EQ(entries(cam->DevCB), cameras);
    cam->MenuItem7->trigger();
    const QString panel = cam->devinfom->toPlainText();
    EXPECT_TRUE(panel.contains("2 USB Camera")) << panel.toStdString();
    EXPECT_FALSE(panel.contains("1 Webcam")) << panel.toStdString();
    EXPECT_FALSE(panel.contains("3 USB Camera")) << panel.toStdString();
}

TEST_F(CameraDevices, NoCameraLeavesConnectDisabled)
{
    start();  // no video4linux folder at all
    EXPECT_EQ(cam->DevCB->count(), 0);
    EXPECT_EQ(window->camnamemn->text(), "No camera found!");
    EXPECT_FALSE(window->connectcammn->isEnabled());

    // A camera that offers no usable format is not listed either.
    SimulatedCameraOptions yuyvOnly;
    yuyvOnly.offerBgr3 = false;
    addCamera(4, "YUYV only", yuyvOnly);
    cam->ListDevices(false);
    EXPECT_EQ(cam->DevCB->count(), 0);
    EXPECT_FALSE(window->connectcammn->isEnabled());
}

struct ResolutionCase {
    const char* line;
    int width, height;
};

void PrintTo(const ResolutionCase& c, std::ostream* os) { *os << '"' << c.line << '"'; }

class ResolutionLines : public ::testing::TestWithParam<ResolutionCase> {};

TEST_P(ResolutionLines, GiveWidthAndHeight)
{
    const QString line = QString::fromUtf8(GetParam().line);
    EXPECT_EQ(resolutionOfLine(line), QSize(GetParam().width, GetParam().height)) << GetParam().line;
}

INSTANTIATE_TEST_SUITE_P(Forms, ResolutionLines,
                         ::testing::Values(ResolutionCase{"24-bit BGR 8-8-8 - 640×480", 640, 480},
                                           ResolutionCase{"24-bit BGR 8-8-8 - 1280*720", 1280, 720},
                                           ResolutionCase{"24-bit BGR 8-8-8 - 1920:1080", 1920, 1080},
                                           ResolutionCase{"800×600", 800, 600},
                                           ResolutionCase{"", 1280, 720},
                                           ResolutionCase{"BGR - wide×600", 1280, 600},
                                           ResolutionCase{"BGR - 1024×tall", 1024, 720},
                                           ResolutionCase{"a - b - 320×240", 1280, 240}));

TEST_F(CameraDevices, SteppedSizesOfferTheThreeLineForms)
{
    SimulatedCameraOptions stepped;
    stepped.stepwise = true;
    stepped.stepMax = QSize(1920, 1080);
    addCamera(0, "Stepper", stepped);
    start();
    const QStringList lines = entries(cam->ResolCB);
    ASSERT_EQ(lines.size(), 5);
    const QSize expected[] = {{1280, 720}, {640, 480}, {1920, 1080}, {960, 540}, {480, 270}};
    for (int i = 0; i < 5; ++i) {
        cam->ResolCB->setCurrentIndex(i);
        cam->ResolCBSelect();
        EXPECT_EQ(QSize(videoWidth, videoHeight), expected[i]) << lines[i].toStdString();
    }
}

TEST_F(CameraDevices, ListingLoadsTheCurrentConfigurationAndSetsTheStripControls)
{
    QStringList loaded;
    currentConfigFile = dir.filePath("Default.varno");
    setConfigurationLoader([&](const QString& file) {
        loaded << file;
        subtractNoise = true;
        levelCut = 30;
        stripType = 2;
        flipStrip = true;
    });
    start();
    EXPECT_EQ(loaded, QStringList{currentConfigFile});
    EXPECT_EQ(cam->cursetmn->text(), currentConfigFile);
    EXPECT_TRUE(cam->AutoLevelSubCB->isChecked());
    EXPECT_EQ(cam->levcutUD->position(), 30);
    EXPECT_EQ(cam->striptypecb->currentIndex(), 2);
    EXPECT_TRUE(cam->FlipStripCB->isChecked());
    cam->refreshdevicesmn->trigger();
    cam->MenuItem7->trigger();
    EXPECT_EQ(loaded.size(), 3);
}

TEST_F(CameraDevices, RefreshWithAutomaticConnectionDisconnectsAConnectedCamera)
{
    addCamera(0, "Webcam");
    start();
    connect();
    ASSERT_TRUE(CameraConnected());
    // Automatic connection finds the stored camera and asks for code 10.
    setConfigurationLoader([this](const QString&) { postMessage(cam, CameraRequest::ConnectOrDisconnect); });
    cam->refreshdevicesmn->trigger();
    dispatch();
    EXPECT_FALSE(CameraConnected());
}

TEST_F(CameraDevices, VirtualCameraTakesTheFirstFreeNumber)
{
    virtualCameraRequested = true;
    addCamera(0, "Webcam");
    addEntry(1, nullptr);  // a device whose name cannot be read still owns its number
    start();
    // The fluorescent lamp, its metadata node on 3, then the other lamps.
    EXPECT_EQ(entries(cam->DevCB),
              (QStringList{"0 Webcam", "2 Virtual spectrometer camera",
                           "4 Virtual spectrometer camera: halogen lamp",
                           "5 Virtual spectrometer camera: halogen lamp and sample",
                           "6 Virtual spectrometer camera: lamp off",
                           "7 Virtual spectrometer camera: white LED"}));
    const auto virtualCamera = SimulatedCameraRegistry::find(nodePath(2));
    ASSERT_TRUE(virtualCamera);
    cam->DevCB->setCurrentIndex(1);
    cam->DevCBSelect();
    connect();
    EXPECT_TRUE(CameraConnected());
    EXPECT_EQ(virtualCamera->openCount(), 1);

    // A refresh keeps the same registration while it is in use.
    cam->refreshdevicesmn->trigger();
    EXPECT_EQ(SimulatedCameraRegistry::find(nodePath(2)), virtualCamera);
    window.reset();
    EXPECT_FALSE(SimulatedCameraRegistry::find(nodePath(2)));
    EXPECT_EQ(virtualCamera->openCount(), 0);
}

// Numbered as uvcvideo numbers a camera's nodes: the capture node, then
// its metadata node, on two free numbers in a row.
TEST_F(CameraDevices, VirtualCameraAndItsMetadataNodeTakeTwoFreeNumbers)
{
    virtualCameraRequested = true;
    addUvcCamera(0, "Webcam");
    addEntry(3, nullptr);
    start();
    EXPECT_EQ(entries(cam->DevCB), (QStringList{"0 Webcam", "4 Virtual spectrometer camera",
                                                "6 Virtual spectrometer camera: halogen lamp",
                                                "7 Virtual spectrometer camera: halogen lamp and sample",
                                                "8 Virtual spectrometer camera: lamp off",
                                                "9 Virtual spectrometer camera: white LED"}));
    EXPECT_FALSE(SimulatedCameraRegistry::find(nodePath(2)));
    const auto metadata = SimulatedCameraRegistry::find(nodePath(5));
    ASSERT_TRUE(metadata);
    EXPECT_TRUE(metadata->options().metadataOnly);

    // Device 4 appears: both move on together.
    addEntry(4, "Capture card");
    cam->refreshdevicesmn->trigger();
    EXPECT_FALSE(SimulatedCameraRegistry::find(nodePath(4)));
    EXPECT_TRUE(SimulatedCameraRegistry::find(nodePath(5)));
    EXPECT_TRUE(SimulatedCameraRegistry::find(nodePath(6)));
    EXPECT_TRUE(entries(cam->DevCB).contains("5 Virtual spectrometer camera"));
    EXPECT_EQ(entries(cam->DevCB).last(), "10 Virtual spectrometer camera: white LED");
    window.reset();
    for (int n = 5; n <= 10; ++n)
        EXPECT_FALSE(SimulatedCameraRegistry::find(nodePath(n))) << n;
}

// ---------------------------------------------------------- connection --

TEST_F(CameraDevices, ConnectAndDisconnectCaptionsAndTexts)
{
    const auto webcam = addCamera(0, "Webcam");
    start();
    EXPECT_EQ(cam->connectmn->text(), "Co&nnect selected device!");
    EXPECT_EQ(window->connectcammn->text(), "Connect Camera!");  // the main window's own caption

    cam->connectmnClick();
    ASSERT_TRUE(CameraConnected());
    const QString disconnect = "Disco&nnect " + nodePath(0) + "!";
    EXPECT_EQ(cam->connectmn->text(), disconnect);
    EXPECT_EQ(window->connectcammn->text(), disconnect);
    EXPECT_EQ(cam->VideoInfoL->text(), " Opened ... " + nodePath(0));
    EXPECT_EQ(window->statusText(), " Get Controls ... 0 Webcam");
    EXPECT_TRUE(cam->BrightnessUD->isEnabled());
    EXPECT_EQ(webcam->currentSize(), QSize(640, 480));
    EXPECT_EQ(webcam->currentPixelFormat(), fourccOf(uvcpf_BGR24));
    EXPECT_EQ(webcam->currentFrameRate(), 10);
    QCoreApplication::sendPostedEvents(cam);
    EXPECT_EQ(window->statusText(), " Set Controls ... 0 Webcam");

    cam->connectmnClick();
    EXPECT_FALSE(CameraConnected());
    EXPECT_EQ(cam->VideoInfoL->text(), " Closed ... ");
    EXPECT_EQ(cam->connectmn->text(), "Co&nnect selected device!");
    EXPECT_EQ(window->connectcammn->text(), "Connect Camera!");
    EXPECT_EQ(window->statusText(), " Disconnected ... 0 Webcam");
    for (QWidget* w : std::initializer_list<QWidget*>{cam->BrightnessUD, cam->ExposureUD, cam->AutoWhiteCB,
                                                      cam->FlipHorixontalCB, cam->PlFeCB, cam->ExposureAutoLB})
        EXPECT_FALSE(w->isEnabled());
    EXPECT_EQ(webcam->openCount(), 0);
    EXPECT_TRUE(errors.empty());
}

// Another camera chosen in the list while one streams is only the next
// one to connect: until then the menu, the messages and the export name the
// camera that streams.
TEST_F(CameraDevices, ACameraChosenWhileAnotherStreamsIsNamedOnlyOnceThatOneIsLetGo)
{
    addCamera(0, "Webcam");
    addCamera(2, "Microscope");
    start();
    ASSERT_EQ(cam->DevCB->currentText(), "0 Webcam");
    cam->connectmnClick();
    ASSERT_TRUE(CameraConnected());

    cam->DevCB->setCurrentIndex(1);
    cam->DevCBSelect();
    EXPECT_EQ(window->camnamemn->text(), "0 Webcam");
    postMessage(cam, CameraRequest::ListDevicesAndLoad);
    dispatch();
    EXPECT_EQ(window->camnamemn->text(), "0 Webcam") << "a refresh while it streams";
    cam->DevCB->setCurrentIndex(1);
    cam->DevCBSelect();

    cam->connectmnClick();
    ASSERT_FALSE(CameraConnected());
    EXPECT_EQ(window->statusText(), " Disconnected ... 0 Webcam");
    EXPECT_EQ(window->camnamemn->text(), "2 Microscope");
    cam->connectmnClick();
    ASSERT_TRUE(CameraConnected());
    EXPECT_EQ(cam->devicePath(), nodePath(2));
    EXPECT_EQ(window->camnamemn->text(), "2 Microscope");
    EXPECT_EQ(instrumentName, "Microscope");
}

// The device and format boxes: a text wider than the box ends in "…" and
// is whole in the hint, beside the device path the hint already gives.
TEST_F(CameraDevices, TextsWiderThanTheirBoxesAreCutVisiblyAndWholeInTheHint)
{
    addCamera(0, "Webcam");
    start();
    for (QComboBox* box : {cam->DevCB, cam->ResolCB}) {
        auto* eliding = dynamic_cast<TElidingComboBox*>(box);
        ASSERT_NE(eliding, nullptr);
        EXPECT_EQ(eliding->shownText(), eliding->currentText()) << "a short text whole";
    }
    auto* devices = static_cast<TElidingComboBox*>(cam->DevCB);
    const QString longName = "3 " + QString(200, QLatin1Char('W'));
    devices->addItem(longName);
    devices->setCurrentIndex(devices->count() - 1);
    const QString path = devices->toolTip();
    EXPECT_TRUE(devices->shownText().endsWith(QChar(0x2026))) << devices->shownText().toStdString();
    EXPECT_LT(devices->shownText().size(), longName.size());
    QHelpEvent help(QEvent::ToolTip, QPoint(5, 5), devices->mapToGlobal(QPoint(5, 5)));
    QCoreApplication::sendEvent(devices, &help);
    EXPECT_EQ(QToolTip::text(), longName + "\n" + path);
    EXPECT_EQ(devices->toolTip(), path) << "the box's own hint stays";
    QToolTip::hideText();
}

TEST_F(CameraDevices, FramesReachTheHandlerAndTheDriversSizeIsKept)
{
    addCamera(0, "Webcam");
    start();
    selectResolution("24-bit BGR 8-8-8 - 1280" + times + "720");
    frameRate = 30;
    connect();
    ASSERT_TRUE(waitFrames(3));
    EXPECT_TRUE(cam->VideoInfoL->text().startsWith("Video size: 1280" + times + "720 px   "));
    EXPECT_EQ(cam->widthud->maximum(), 1280);
    EXPECT_EQ(QSize(videoWidth, videoHeight), QSize(1280, 720));
}

TEST_F(CameraDevices, NodeThatCannotBeOpenedShowsAnErrorAndTheNextConnectTriesAgain)
{
    addEntry(3, "Unplugged");
    start();
    cam->allownoresmn->setChecked(true);
    cam->ListDevices(false);
    connect();
    EXPECT_FALSE(CameraConnected());
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].caption, "VARNO Error");
    EXPECT_EQ(errors[0].text, "Error: Can't open: " + nodePath(3));
    EXPECT_EQ(cam->connectmn->text(), "Co&nnect selected device!");

    registered.push_back(nodePath(3));
    SimulatedCameraRegistry::add(nodePath(3));
    connect();
    EXPECT_TRUE(CameraConnected());
    EXPECT_EQ(errors.size(), 1u);
}

TEST_F(CameraDevices, LaterOpenFailureIsShownInTheTextsAndTheNextConnectTriesAgain)
{
    SimulatedCameraOptions refusing;
    refusing.refuseFormat = true;
    const auto camera = addCamera(0, "Picky", refusing);
    start();
    connect();
    EXPECT_FALSE(CameraConnected());
    EXPECT_EQ(cam->VideoInfoL->text(), " Error: Can't open: " + nodePath(0));
    EXPECT_EQ(window->statusText(), " Error: Can't open: " + nodePath(0));
    EXPECT_TRUE(errors.empty());
    EXPECT_EQ(camera->openCount(), 0);

    refusing.refuseFormat = false;
    camera->setOptions(refusing);
    connect();
    EXPECT_TRUE(CameraConnected());
}

TEST_F(CameraDevices, MissingConversionLibraryGoesToTheErrorReport)
{
    addEntry(0, "Webcam");
    start();
    cam->allownoresmn->setChecked(true);
    cam->ListDevices(false);
    setLibV4l2Name(dir.filePath("no-such-libv4l2.so.0"));
    connect();
    setLibV4l2Name(QStringLiteral("libv4l2.so.0"));
    EXPECT_FALSE(CameraConnected());
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].caption, QCoreApplication::applicationName());
    EXPECT_EQ(errors[0].text, "Could not load " + dir.filePath("no-such-libv4l2.so.0"));
}

TEST_F(CameraDevices, CodeNineOnlyDisconnectsCodeTenToggles)
{
    addCamera(0, "Webcam");
    start();
    postMessage(cam, CameraRequest::DisconnectIfConnected);
    dispatch();
    EXPECT_FALSE(CameraConnected());
    postMessage(cam, CameraRequest::ConnectOrDisconnect);
    dispatch();
    EXPECT_TRUE(CameraConnected());
    postMessage(cam, CameraRequest::ConnectOrDisconnect);
    dispatch();
    EXPECT_FALSE(CameraConnected());
    postMessage(cam, CameraRequest::ConnectOrDisconnect);
    dispatch();
    EXPECT_TRUE(CameraConnected());
    postMessage(cam, CameraRequest::DisconnectIfConnected);
    dispatch();
    EXPECT_FALSE(CameraConnected());
    EXPECT_TRUE(errors.empty());
}

TEST_F(CameraDevices, CodeElevenReleasesTheCaptureAndUnknownCodesDoNothing)
{
    const auto camera = addCamera(0, "Webcam");
    start();
    connect();
    ASSERT_TRUE(CameraConnected());
    for (int code : {3, 8, 16, 1031})
        sendMessage(cam, msgCamera, code);
    EXPECT_TRUE(CameraConnected());
    sendMessage(cam, CameraRequest::ReleaseCapture);
    EXPECT_FALSE(CameraConnected());
    EXPECT_EQ(camera->openCount(), 0);
}

TEST_F(CameraDevices, DisconnectClosesTheLiveWindowAndReconnectLeavesItClosed)
{
    addCamera(0, "Webcam");
    start();
    connect();
    postMessage(cam, CameraRequest::ToggleLiveWindow);
    dispatch();
    EXPECT_TRUE(kamLivef->isVisible());
    postMessage(cam, CameraRequest::ConnectOrDisconnect);
    dispatch();
    EXPECT_FALSE(kamLivef->isVisible());
    EXPECT_FALSE(cam->livevideowindmn->isChecked());
    connect();
    EXPECT_TRUE(CameraConnected());
    EXPECT_FALSE(kamLivef->isVisible());
}

// A size picked from the box while the camera streams takes effect at once,
// with the strip settings and the live window kept; only the user's pick
// does it, a listing chooses the size of the next connection.
TEST_F(CameraDevices, ASizePickedWhileStreamingIsAppliedAtOnce)
{
    SimulatedCameraOptions options;
    options.paced = false;
    const auto camera = addCamera(0, "Webcam", options);
    start();
    selectResolution("24-bit BGR 8-8-8 - 640" + times + "480");
    connect();
    ASSERT_TRUE(waitFrames(2));
    postMessage(cam, CameraRequest::ToggleLiveWindow);
    dispatch();
    cam->topud->setPosition(300);
    cam->leftud->setPosition(100);
    cam->widthud->setPosition(600);
    cam->ApplyStripSettings();

    struct Case {
        int width, height;
    };
    for (const Case c : {Case{1280, 720}, Case{640, 480}, Case{1920, 1080}}) {
        const QString size = QString::number(c.width) + times + QString::number(c.height);
        const int i = cam->ResolCB->findText("24-bit BGR 8-8-8 - " + size);
        ASSERT_GE(i, 0);
        cam->ResolCB->setCurrentIndex(i);
        emit cam->ResolCB->activated(i);
        dispatch();
        ASSERT_TRUE(CameraConnected()) << size.toStdString();
        EXPECT_EQ(camera->currentSize(), QSize(c.width, c.height));
        ASSERT_TRUE(waitFrames(3));
        EXPECT_TRUE(cam->VideoInfoL->text().startsWith("Video size: " + size + " px")) << size.toStdString();
        EXPECT_EQ(cam->frameSize(), QSize(c.width, c.height));
        EXPECT_TRUE(kamLivef->isVisible());
        EXPECT_TRUE(cam->livevideowindmn->isChecked());
        EXPECT_EQ(kamLivef->picture().size(), QSize(c.width, c.height));
        EXPECT_EQ(cam->stripPositions().top, 300);
        EXPECT_EQ(cam->leftud->position(), 100);
        EXPECT_EQ(stripLeft, 99);
        EXPECT_EQ(stripWidth, std::min(600, c.width - 99));
        EXPECT_EQ(spectrum.size(), static_cast<std::size_t>(stripWidth) + 1);
    }
    EXPECT_TRUE(errors.empty());

    // Refreshing the list selects its first size, for the next connection.
    cam->refreshdevicesmn->trigger();
    dispatch();
    EXPECT_EQ(QSize(videoWidth, videoHeight), QSize(640, 480));
    ASSERT_TRUE(waitFrames(2));
    EXPECT_EQ(cam->frameSize(), QSize(1920, 1080));
    EXPECT_TRUE(cam->VideoInfoL->text().startsWith("Video size: 1920" + times + "1080 px"));
}

// --------------------------------------------------- device information --

TEST_F(CameraDevices, DeviceInformationWidensTheWindow)
{
    addCamera(0, "Webcam");
    start();
    EXPECT_EQ(cam->width(), Tkmokno::designWidth);
    cam->getdeviceinfomn->trigger();
    const QString text = cam->devinfom->toPlainText();
    EXPECT_TRUE(text.startsWith("Device: " + nodePath(0) + "\n\n")) << text.toStdString();
    EXPECT_TRUE(text.contains("Brightness\t1\t[0 .. 255][1]\t0")) << text.toStdString();
    EXPECT_TRUE(text.contains("24-bit BGR 8-8-8 - 1280" + times + "720"));
    EXPECT_TRUE(text.contains("Webcam\t"));
    EXPECT_FALSE(cam->DevInfoGB->isHidden());
    EXPECT_EQ(cam->width(), Tkmokno::infoWidth);

    // Unreadable information leaves the panel as it was.
    cam->DevCB->setToolTip(nodePath(9));
    cam->getdeviceinfomn->trigger();
    EXPECT_EQ(cam->devinfom->toPlainText(), text);

    cam->show();
    cam->close();
    EXPECT_TRUE(cam->DevInfoGB->isHidden());
    EXPECT_EQ(cam->width(), Tkmokno::designWidth);
}

TEST_F(CameraDevices, ListingAllDevicesFillsTheInformationPanel)
{
    addCamera(0, "Webcam");
    addEntry(1, "Gone");
    start();
    cam->MenuItem7->trigger();
    const QStringList lines = cam->devinfom->toPlainText().split('\n');
    ASSERT_GE(lines.size(), 6);
    EXPECT_EQ(lines[0], "-v4l-devices-");
    EXPECT_EQ(lines[1], "0 Webcam");
    EXPECT_EQ(lines[2], "24-bit BGR 8-8-8 - 640" + times + "480");
    EXPECT_EQ(lines[5], "1 Gone");
    // A device that offers no size still gets its (empty) line of sizes.
    EXPECT_EQ(lines.mid(6), (QStringList{"", "_v4l_devices_____"}));
    EXPECT_EQ(cam->width(), Tkmokno::infoWidth);
}

TEST_F(CameraDevices, DeviceInformationWithoutTheConversionLibraryIsReportedAndShowsNoPanel)
{
    addCamera(0, "Webcam");
    start();
    setLibV4l2Name(dir.filePath("no-such-libv4l2.so.0"));
    cam->getdeviceinfomn->trigger();
    setLibV4l2Name(QStringLiteral("libv4l2.so.0"));
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].caption, QCoreApplication::applicationName());
    EXPECT_EQ(errors[0].text, "Could not load " + dir.filePath("no-such-libv4l2.so.0"));
    EXPECT_TRUE(cam->DevInfoGB->isHidden());
    EXPECT_EQ(cam->width(), Tkmokno::designWidth);
    EXPECT_TRUE(cam->devinfom->toPlainText().isEmpty());
}

// ------------------------------------------------------------ watchdog --

class Watchdog : public CameraWindowTest {
protected:
    void SetUp() override
    {
        CameraWindowTest::SetUp();
        setTickSource([this] { return now; });
        SimulatedCameraOptions silent;
        silent.stopAfterFrames = 0;  // streams, but never delivers a frame
        addCamera(0, "Silent", silent);
        start();
        cam->Timer1->stop();  // ticks are given by hand
        connect();
        ASSERT_TRUE(CameraConnected());
        lastFrameTick = now;
    }

    // One watchdog tick `ms` after the last frame.
    void tickAt(std::uint32_t ms)
    {
        now = lastFrameTick + ms;
        cam->Timer1Timer();
    }

    std::uint32_t now = 4000000000u;  // the counter wraps during the test
};

TEST_F(Watchdog, CountdownAfterThreeSecondsAndTheEndAfterTwentyPointFour)
{
    const QString text = " Error: No data from camera. Application will close. ";
    for (std::uint32_t ms = 100; ms <= 3000; ms += 100)
        tickAt(ms);
    EXPECT_FALSE(window->statusText().startsWith(text));
    tickAt(3100);
    EXPECT_EQ(window->statusText(), text + "173");
    for (std::uint32_t ms = 3200; ms <= 20300; ms += 100)
        tickAt(ms);
    EXPECT_EQ(window->statusText(), text + "1");
    EXPECT_EQ(noDataTicks, 3);
    EXPECT_EQ(endRequests, 0);
    tickAt(20400);
    EXPECT_EQ(window->statusText(), text + "0");
    EXPECT_EQ(endRequests, 1);
}

TEST_F(Watchdog, FramesThatArriveAgainResetTheCount)
{
    for (std::uint32_t ms = 20100; ms <= 20300; ms += 100)
        tickAt(ms);
    EXPECT_EQ(noDataTicks, 3);
    lastFrameTick = now;  // a frame
    tickAt(100);
    EXPECT_EQ(noDataTicks, 0);
    for (std::uint32_t ms = 20100; ms <= 20300; ms += 100)
        tickAt(ms);
    EXPECT_EQ(endRequests, 0);
}

TEST_F(Watchdog, StopsCountingWhenDisconnected)
{
    tickAt(20100);
    tickAt(20200);
    cam->connectmnClick();
    EXPECT_EQ(noDataTicks, 0);
    now += 60000;
    cam->Timer1Timer();
    EXPECT_EQ(lastFrameTick, now);
    EXPECT_EQ(endRequests, 0);
}

// The same watchdog fed by the simulated camera: frames that really arrive,
// not a tick set by hand, are what keeps it quiet.
class WatchdogWithFrames : public CameraWindowTest {
protected:
    void SetUp() override
    {
        CameraWindowTest::SetUp();
        setTickSource([this] { return now; });
        SimulatedCameraOptions options;
        options.paced = false;  // a frame as soon as the last one is taken
        adjust(options);
        camera = addCamera(0, "Webcam", options);
        start();
        cam->Timer1->stop();  // ticks are given by hand
        connect();
        ASSERT_TRUE(CameraConnected());
    }

    // The clock moves on with no frame in between, and the timer ticks.
    void tickAfter(std::uint32_t ms)
    {
        now += ms;
        cam->Timer1Timer();
    }

    bool countdownShown() const { return window->statusText().startsWith(countdownText); }

    virtual void adjust(SimulatedCameraOptions&) {}

    const QString countdownText = " Error: No data from camera. Application will close. ";
    std::uint32_t now = 4294950000u;  // the counter wraps during the quiet gaps
    std::shared_ptr<SimulatedCamera> camera;
};

TEST_F(WatchdogWithFrames, ArrivingFramesKeepItQuietAndAStoppedCameraBringsTheCountdown)
{
    // Eight gaps of 3 s, each closed by a frame: 24 s in all, never a countdown.
    for (int gap = 0; gap < 8; ++gap) {
        tickAfter(3000);
        EXPECT_FALSE(countdownShown()) << "gap " << gap;
        ASSERT_TRUE(waitFrames(1));
    }
    EXPECT_EQ(noDataTicks, 0);

    // Beyond the limit a tick counts; the next frame clears the count.
    tickAfter(20100);
    EXPECT_EQ(noDataTicks, 1);
    ASSERT_TRUE(waitFrames(1));
    tickAfter(100);
    EXPECT_EQ(noDataTicks, 0);
    EXPECT_EQ(endRequests, 0);

    // The camera stops delivering; the frames it had filled still arrive.
    // (Stopped by hand, not after a count of frames: how many frames one
    // wait takes depends on the machine's load.)
    SimulatedCameraOptions stopped = camera->options();
    stopped.stopAfterFrames = 0;
    camera->setOptions(stopped);
    ASSERT_TRUE(waitFor([this] { return cam->framesHandled == camera->framesFilled(); }));
    const std::uint64_t lastFrames = cam->framesHandled;
    window->setStatusText(QString());
    tickAfter(3000);
    EXPECT_FALSE(countdownShown());
    tickAfter(100);
    EXPECT_EQ(window->statusText(), countdownText + "173");
    tickAfter(17000);  // 20.1 s
    tickAfter(100);
    tickAfter(100);
    EXPECT_EQ(noDataTicks, 3);
    EXPECT_EQ(endRequests, 0);
    tickAfter(100);  // 20.4 s
    EXPECT_EQ(window->statusText(), countdownText + "0");
    EXPECT_EQ(endRequests, 1);
    EXPECT_EQ(cam->framesHandled, lastFrames);
}

// The same watchdog through a run of frames that could not be decoded: the
// dequeues fail for a while, then the camera goes on.
class WatchdogThroughFailedDequeues : public WatchdogWithFrames {
protected:
    void adjust(SimulatedCameraOptions& options) override
    {
        options.burstAfterFrames = 10;
        options.failedDequeueBurst = 6;
    }
};

TEST_F(WatchdogThroughFailedDequeues, FramesAfterTheBurstKeepItQuiet)
{
    ASSERT_TRUE(waitFor([this] { return camera->failedDequeues(EAGAIN) >= 6; }));
    tickAfter(3000);  // the burst took its time
    EXPECT_FALSE(countdownShown());
    ASSERT_TRUE(waitFrames(1));
    // Without that frame this would be 6 s of silence.
    tickAfter(3000);
    EXPECT_FALSE(countdownShown());
    EXPECT_EQ(noDataTicks, 0);
    EXPECT_EQ(endRequests, 0);
}

}  // namespace
}  // namespace varno
