#include "app/commandline.h"
#include "capture/virtualcamera.h"
#include "core/sharedstate.h"
#include "gui/camerawindow.h"
#include "gui/mainwindow.h"

#include <QApplication>

int main(int argc, char** argv)
{
    if (const auto exitCode = varno::handleCommandLine(argc, argv))
        return *exitCode;
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral(" VARNO"));
    // The live window is refreshed on every frame while the program runs.
    varno::liveRefreshInterval = 0;
    varno::virtualCameraRequested =
        QApplication::arguments().contains(QStringLiteral("--virtual-camera"));

    // The configuration folder exists before any window, and the camera
    // window's device listing loads the default file through this loader.
    varno::startConfigurationFiles();

    varno::Thlokno window;
    varno::hlokno = &window;
    window.show();
    const int rc = app.exec();
    varno::hlokno = nullptr;
    return rc;
}
