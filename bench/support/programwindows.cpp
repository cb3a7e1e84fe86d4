#include "programwindows.h"

#include "benchmain.h"

#include "capture/virtualcamera.h"
#include "core/sharedstate.h"
#include "gui/camerawindow.h"
#include "gui/mainwindow.h"

#include <QAction>
#include <QComboBox>

#include <algorithm>

namespace varno::bench {

int streamSeconds(int fallback)
{
    return qEnvironmentVariableIsSet("VARNO_STREAM_SECONDS")
               ? std::max(1, qEnvironmentVariableIntValue("VARNO_STREAM_SECONDS"))
               : fallback;
}

std::unique_ptr<Thlokno> startProgram(bool virtualCamera)
{
    resetSharedState();
    liveRefreshInterval = 0;
    virtualCameraRequested = virtualCamera;
    auto window = std::make_unique<Thlokno>();
    window->askTerminate = [] { return true; };
    window->show();
    settle();
    return window;
}

bool chooseResolution(Tkmokno& cam, int width, int height)
{
    const QString sizeText = QStringLiteral(" - %1×%2").arg(width).arg(height);
    bool chosen = false;
    for (int i = 0; i < cam.ResolCB->count(); ++i)
        if (cam.ResolCB->itemText(i).endsWith(sizeText)) {
            cam.ResolCB->setCurrentIndex(i);
            cam.ResolCBSelect();
            chosen = true;
        }
    return chosen;
}

void useBenchStrip(Thlokno& window, Tkmokno& cam, int width, int height)
{
    cam.topud->setPosition(height / 2 - benchStripHeight / 2);
    cam.leftud->setPosition((width - benchStripWidth) / 2);
    cam.widthud->setPosition(benchStripWidth);
    cam.heightud->setPosition(benchStripHeight);
    cam.ApplyStripSettings();
    settle();
    window.peakdetectmn->setChecked(true);
    window.horfiltermn->setChecked(true);
    window.previewstripmn->setChecked(true);
}

}  // namespace varno::bench
