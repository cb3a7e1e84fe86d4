// The program's windows started as the program starts them, on a machine
// whose sysfs and device nodes are fixture trees: cameras are simulated ones
// registered at the fixture's device paths.
#pragma once

#include "capture/simulatedcamera.h"
#include "capture/video4l2capture.h"
#include "capture/virtualcamera.h"
#include "core/configuration.h"
#include "core/devicelisting.h"
#include "core/sharedstate.h"
#include "core/windowmessages.h"
#include "gui/calibrationwindow.h"
#include "gui/camerawindow.h"
#include "gui/livevideowindow.h"
#include "gui/mainwindow.h"
#include "host/hostmonitor.h"

#include <QAction>
#include <QCheckBox>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include "eventwait.h"
#include "fixturemachine.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>
#include <vector>

// Readable failure messages for texts.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace varno::testsupport {


struct ShownError {
    QString caption;
    QString text;
};

class CameraWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        resetSharedState();
        ASSERT_TRUE(dir.isValid());
        virtualCameraRequested = false;
        liveRefreshInterval = 0;
        infoSeparator = QStringLiteral(" \\ ");
    }

    void TearDown() override
    {
        window.reset();
        QCoreApplication::processEvents();
        for (const QString& p : registered)
            SimulatedCameraRegistry::remove(p);
        setConfigurationLoader({});
        setTickSource({});
        virtualCameraRequested = false;
        resetSharedState();
    }

    QString nodePath(int n) const { return deviceNodePath(n); }

    // A sysfs entry for device n; name null means no name file.
    void addEntry(int n, const char* name)
    {
        const QString folder = dir.filePath(QStringLiteral("sys/class/video4linux/video%1").arg(n));
        ASSERT_TRUE(QDir().mkpath(folder));
        if (name == nullptr)
            return;
        QFile f(folder + QStringLiteral("/name"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(name);
        f.write("\n");
    }

    // A simulated camera listed as device n.
    std::shared_ptr<SimulatedCamera> addCamera(int n, const char* name, SimulatedCameraOptions options = {})
    {
        addEntry(n, name);
        options.card = QString::fromUtf8(name);
        registered.push_back(nodePath(n));
        return SimulatedCameraRegistry::add(nodePath(n), options);
    }

    // A camera as uvcvideo presents it: the capture node n and, as n + 1
    // under the same name, the node of its metadata.
    std::shared_ptr<SimulatedCamera> addUvcCamera(int n, const char* name, SimulatedCameraOptions options = {})
    {
        auto camera = addCamera(n, name, options);
        SimulatedCameraOptions metadata;
        metadata.metadataOnly = true;
        addCamera(n + 1, name, metadata);
        return camera;
    }

    // The main window as the program creates it; it creates the others and
    // the camera window lists the devices.
    void start()
    {
        window = std::make_unique<Thlokno>();
        programAskTerminate = window->askTerminate;
        window->askTerminate = [] { return true; };
        window->show();
        QCoreApplication::processEvents();  // the other windows
        QCoreApplication::processEvents();  // the camera window's start-up
        ASSERT_NE(kmokno, nullptr);
        cam = kmokno;
        cam->showError = [this](const QString& caption, const QString& text) {
            errors.push_back({caption, text});
        };
        cam->endProcess = [this] { ++endRequests; };
    }

    // Runs posted messages to the camera window (and whatever they post).
    void dispatch()
    {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }

    void connect()
    {
        postMessage(cam, CameraRequest::ConnectOrDisconnect);
        dispatch();
    }

    bool waitFrames(std::uint64_t count)
    {
        const std::uint64_t until = cam->framesHandled + count;
        return waitFor([&] { return cam->framesHandled >= until; });
    }

    // Connects the listed camera whose name ends in `name` (disconnecting
    // the one streaming first) and waits for its first frames.
    void useCamera(const QString& name)
    {
        if (CameraConnected())
            connect();  // disconnects
        ASSERT_FALSE(CameraConnected());
        const int i = cam->DevCB->findText(name, Qt::MatchEndsWith);
        ASSERT_GE(i, 0) << name.toStdString();
        cam->DevCB->setCurrentIndex(i);
        cam->DevCBSelect();
        frameRate = 30;
        connect();
        ASSERT_TRUE(CameraConnected());
        ASSERT_TRUE(waitFrames(3));
    }

    // Stores the dark or blank spectrum through its menu item and waits
    // until it is in.
    void store(QAction* item)
    {
        item->trigger();
        ASSERT_TRUE(spectrumCapture.running());
        ASSERT_TRUE(waitFor([] { return !spectrumCapture.running(); }, 30000));
    }

    void selectResolution(const QString& text)
    {
        const int i = cam->ResolCB->findText(text);
        ASSERT_GE(i, 0) << text.toStdString();
        cam->ResolCB->setCurrentIndex(i);
        cam->ResolCBSelect();
    }

    // The program started with --virtual-camera, streaming the simulated
    // lamp at 1280×720 and 30 frames a second; the calibration window's
    // messages go to errors.
    void streamVirtualCameraAt720p()
    {
        virtualCameraRequested = true;
        start();
        for (int i = 0; i < cam->ResolCB->count(); ++i)
            if (cam->ResolCB->itemText(i).endsWith(QStringLiteral(" - 1280×720")))
                selectResolution(cam->ResolCB->itemText(i));
        frameRate = 30;
        connect();
        ASSERT_TRUE(CameraConnected());
        ASSERT_NE(calokno, nullptr);
        calokno->showMessage = [this](QMessageBox::Icon, const QString& caption, const QString& text) {
            errors.push_back({caption, text});
        };
    }

    QStringList entries(const QComboBox* box) const
    {
        QStringList list;
        for (int i = 0; i < box->count(); ++i)
            list << box->itemText(i);
        return list;
    }

    FixtureMachine dir;  // the sysfs tree of each case lives here too
    std::vector<QString> registered;
    std::unique_ptr<Thlokno> window;
    std::function<bool()> programAskTerminate;  // the question the program itself asks
    Tkmokno* cam = nullptr;
    std::vector<ShownError> errors;
    int endRequests = 0;
};

}  // namespace varno::testsupport
