// Configuration files and the windows: loading a file into the controls of
// the camera, main and calibration windows, saving them, and the camera
// window's save commands.
#include "gui/camerawindow.h"

#include "core/configuration.h"
#include "core/sharedstate.h"
#include "core/viewcommands.h"
#include "core/windowmessages.h"
#include "gui/calibrationwindow.h"
#include "gui/filedialogs.h"
#include "gui/mainwindow.h"

#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QMessageBox>

namespace varno {

namespace {

// The settings as the windows and the shared variables hold them now.
ConfigurationSettings currentSettings()
{
    ConfigurationSettings s;
    takeSharedSettings(s);
    if (kmokno != nullptr) {
        const StripPositions p = kmokno->stripPositions();
        s.top = p.top;
        s.left = p.left;
        s.width = p.width;
        s.height = p.height;
        s.autoConnect = kmokno->autoconnectmn->isChecked();
        s.resolution = kmokno->ResolCB->currentText();
        s.deviceName = kmokno->DevCB->currentText();
    }
    if (hlokno != nullptr) {
        s.previewStrip = hlokno->previewstripmn->isChecked();
        s.useCalibrationCurve = hlokno->usecalcumn->isChecked();
    }
    // The spectrum files opened last.
    if (hlokno != nullptr)
        s.recentFiles = hlokno->recentFiles().toStrings();
    if (calokno != nullptr)
        s.calibrationTable = calokno->tableRows();
    return s;
}

void reportFileError(const QString& text)
{
    if (kmokno != nullptr && kmokno->showError)
        kmokno->showError(QCoreApplication::applicationName(), text);
}

// Without a home folder there is no configuration folder to save into.
bool haveConfigurationFile(const QString& fileName)
{
    if (!fileName.isEmpty())
        return true;
    reportFileError(QStringLiteral("There is no configuration folder: neither HOME nor XDG_CONFIG_HOME "
                                   "names an absolute folder."));
    return false;
}

}  // namespace

void loadWindowConfiguration(const QString& fileName)
{
    Tkmokno* cam = kmokno;
    if (cam == nullptr)
        return;
    if (hlokno != nullptr)
        hlokno->configurationComing();
    const ConfigurationReadResult file = readConfigurationFile(fileName);
    if (!file.ok()) {
        reportFileError(file.error);
        if (hlokno != nullptr)
            hlokno->configurationApplied();
        return;
    }

    ConfigurationSettings s = currentSettings();
    readConfiguration(file.ini, s, {cam->widthud->minimum(), cam->widthud->maximum()});

    // Up-down positions are 16 bits wide; setting them runs no handler.
    cam->topud->setPosition(static_cast<std::int16_t>(s.top));
    cam->leftud->setPosition(static_cast<std::int16_t>(s.left));
    cam->widthud->setPosition(static_cast<std::int16_t>(s.width));
    cam->heightud->setPosition(static_cast<std::int16_t>(s.height));
    cam->autoconnectmn->setChecked(s.autoConnect);
    applySharedSettings(s);
    cam->showCameraValues();
    if (hlokno != nullptr) {
        hlokno->previewstripmn->setChecked(s.previewStrip);
        // The preview box shows what its check mark says.
        hlokno->livegb->setVisible(s.previewStrip);
        hlokno->usecalcumn->setChecked(s.useCalibrationCurve);
        hlokno->vertzlevelmn->setText(zoomLevelCaption(verticalZoom));
        hlokno->showAverageFrames();
        hlokno->updateDisplayModeItems();
    }
    // The spectrum files opened last.
    if (hlokno != nullptr)
        hlokno->setRecentFiles(RecentFiles::fromStrings(s.recentFiles));
    if (calokno != nullptr && calokno->tableRows() != s.calibrationTable)
        calokno->setTableRows(s.calibrationTable);
    if (calokno != nullptr)
        calokno->curveLoaded();
    cam->nmminud->setPosition(static_cast<std::int16_t>(lowNm));
    cam->nmmaxud->setPosition(static_cast<std::int16_t>(highNm));
    if (hlokno != nullptr)
        hlokno->configurationApplied();
    cam->showPxPerNm();

    if (!s.autoConnect)
        return;
    const QString name = storedDeviceName(s.deviceName);
    QStringList entries;
    for (int i = 0; i < cam->DevCB->count(); ++i)
        entries << cam->DevCB->itemText(i);
    const int found = findStoredDevice(entries, name);
    if (found >= 0) {
        cam->DevCB->setCurrentIndex(found);
        cam->DevCBSelect();
        cam->ResolCB->setCurrentText(s.resolution);
        cam->ResolCBSelect();
    }
    if (hlokno == nullptr || !hlokno->connectcammn->isEnabled())
        return;
    if (found >= 0)
        postMessage(cam, CameraRequest::ConnectOrDisconnect);
    else
        cam->showWarning(QStringLiteral("Device: \n") + name + QStringLiteral("\nNot found!"));
}

bool saveConfiguration(const QString& fileName)
{
    const QString error = saveConfigurationFile(fileName, currentSettings(), stripWidth);
    if (error.isEmpty())
        return true;
    reportFileError(error);
    return false;
}

void startConfigurationFiles(const ConfigurationRoots& roots)
{
    initConfigurationPaths(roots);
    setConfigurationLoader(&loadWindowConfiguration);
}

// ------------------------------------------------------- save commands --

QString Tkmokno::execSaveDialog(QFileDialog& dialog)
{
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().constFirst();
}

bool Tkmokno::questionBox(const QString& text, bool yesIsDefault)
{
    QMessageBox box(QMessageBox::Question, QStringLiteral("VARNO"), text, QMessageBox::Yes | QMessageBox::No,
                    this);
    box.setDefaultButton(yesIsDefault ? QMessageBox::Yes : QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

void Tkmokno::warningBox(const QString& text)
{
    QMessageBox box(QMessageBox::Warning, QStringLiteral("VARNO"), text, QMessageBox::Ok, this);
    box.exec();
}

void Tkmokno::savecurconfigClick()
{
    if (haveConfigurationFile(currentConfigFile))
        saveConfiguration(currentConfigFile);
}

void Tkmokno::savesetasmnClick()
{
    if (savesetasDG == nullptr) {
        savesetasDG = new SaveDialog(this);
        setUpSaveDialog(*savesetasDG, QStringLiteral("Save current settings as ..."),
                        QStringLiteral("configuration files|*.cfg|all files|*.*"), QStringLiteral("cfg"));
    }
    if (!configDir.isEmpty())
        savesetasDG->setDirectory(configDir);
    savesetasDG->selectNameFilter(qtNameFilters(QStringLiteral("configuration files|*.cfg")));
    savesetasDG->selectFile(QStringLiteral("config.cfg"));
    const QString name = runSaveDialog(*savesetasDG);
    if (name.isEmpty())
        return;
    // currentConfigFile stays: "Save current settings!" keeps writing the
    // file loaded last.
    if (saveConfiguration(name))
        cursetmn->setText(QFileInfo(name).fileName());
}

void Tkmokno::saveConfigmnClick()
{
    if (!askQuestion(QStringLiteral("Do you want to save current configuration as Default?"), false))
        return;
    if (haveConfigurationFile(defaultConfigFile))
        saveConfiguration(defaultConfigFile);
}

}  // namespace varno
