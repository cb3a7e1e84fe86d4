// The main window's configuration commands: the "Saved configurations ..."
// submenu, loading a saved or the default configuration, and opening the
// configuration folder.
#include "gui/mainwindow.h"

#include "core/configuration.h"
#include "core/sharedstate.h"
#include "core/windowmessages.h"

#include <QAction>
#include <QDesktopServices>
#include <QFileInfo>
#include <QMenu>
#include <QMessageBox>
#include <QStatusBar>
#include <QUrl>

namespace varno {

// Rebuilds the submenu from a fresh listing. It runs when the Camera menu opens and again when the
// submenu does, so it empties the menu first and repeated calls do not double the entries.
void Thlokno::fillSavedConfigurationsMenu()
{
    MenuItem24->clear();
    // clear() deletes the actions the menu owns, the placeholder among them, so the pointer is
    // reset before anything can use it.
    MenuItem28 = nullptr;
    listSavedConfigurations();
    for (int i = 0; i < savedConfigList.size(); ++i) {
        QAction* entry = MenuItem24->addAction(QStringLiteral(" ") + QFileInfo(savedConfigList[i]).fileName());
        entry->setData(i);
        // The entry keeps its index, not its file name, so it is only good for the list this call
        // has just filled.
        connect(entry, &QAction::triggered, this, [this, i] { savedConfigurationClick(i); });
    }
    if (savedConfigList.isEmpty()) {
        MenuItem28 = MenuItem24->addAction(QStringLiteral("No saved configurations found!"));
        MenuItem28->setEnabled(false);
    }
}

void Thlokno::MenuItem24Click()
{
    fillSavedConfigurationsMenu();
    setStatusText(configDir + QStringLiteral(" Found: ") + QString::number(savedConfigList.size()));
}

void Thlokno::savedConfigurationClick(int index)
{
    // An index that no longer fits the current list is ignored.
    if (index < 0 || index >= savedConfigList.size())
        return;
    const QString file = savedConfigList[index];
    if (!askLoadConfiguration(QStringLiteral("Do you want to load configuration?\n\n") + file))
        return;
    // The camera is let go first, so that the new file's camera and frame
    // size take effect when it connects again.
    postMessage(cameraWnd, CameraRequest::DisconnectIfConnected);
    waitWithMessages(10);
    // Set between the disconnect and the start-up request, so that the start-up finds the new file
    // already in place.
    replaceSessionAtLoad = true;
    currentConfigFile = file;
    postMessage(cameraWnd, CameraRequest::StartUp);
    waitWithMessages(10);
    postMessage(cameraWnd, CameraRequest::ReadControls);
}

// Takes the same steps as savedConfigurationClick, but without a question and without the closing
// ReadControls request.
void Thlokno::MenuItem35Click()
{
    postMessage(cameraWnd, CameraRequest::DisconnectIfConnected);
    waitWithMessages(10);
    replaceSessionAtLoad = true;
    currentConfigFile = defaultConfigFile;
    postMessage(cameraWnd, CameraRequest::StartUp);
}

void Thlokno::MenuItem33Click()
{
    if (!configDir.isEmpty())
        openFolder(configDir);
}

bool Thlokno::loadQuestionBox(const QString& text)
{
    QMessageBox box(QMessageBox::Question, QStringLiteral("VARNO"), text, QMessageBox::Yes | QMessageBox::No,
                    this);
    box.setDefaultButton(QMessageBox::Yes);
    // Closing the box or pressing Esc counts as No.
    return box.exec() == QMessageBox::Yes;
}

void Thlokno::openFolderInDesktop(const QString& folder) { QDesktopServices::openUrl(QUrl::fromLocalFile(folder)); }

}  // namespace varno
