// The camera window's devices: listing the video devices, probing their
// frame sizes, choosing one, and the device information panel.
#include "gui/camerawindow.h"

#include "capture/cameralisting.h"
#include "capture/video4l2capture.h"
#include "capture/virtualcamera.h"
#include "core/configuration.h"
#include "core/devicelisting.h"
#include "core/sharedstate.h"
#include "gui/mainwindow.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QPlainTextEdit>

#include <memory>

namespace varno {

QString Tkmokno::devicePath() const { return DevCB->toolTip(); }

void Tkmokno::ListDevices(bool withInfoPanel)
{
    if (hlokno != nullptr) {
        hlokno->connectcammn->setEnabled(false);
        if (MVid1 == nullptr)
            hlokno->camnamemn->setText(QStringLiteral("unknown"));
    }
    DeviceNames names = readDeviceNames();

    // The simulated cameras take the first numbers no real device has.
    if (virtualCameraRequested)
        virtualCameras_.placeInto(names);

    DevCB->clear();
    if (withInfoPanel) {
        DevInfoGB->show();
        setWindowWidth(infoWidth);
        devinfom->appendPlainText(QStringLiteral("-v4l-devices-"));
    }
    for (int n = 0; n < maxVideoDevices; ++n) {
        const QString& name = names[static_cast<std::size_t>(n)];
        if (name.isEmpty() || isNotVideoCapture(deviceNodePath(n)))
            continue;
        const QString entry = QString::number(n) + QLatin1Char(' ') + name;
        if (withInfoPanel)
            devinfom->appendPlainText(entry);
        if (allownoresmn->isChecked()) {
            DevCB->addItem(entry);
            continue;
        }
        QString text = CheckResolutions(deviceNodePath(n));
        if (!text.isEmpty())
            DevCB->addItem(entry);
        if (withInfoPanel) {
            // A device without a usable size shows an empty line under its name.
            if (text.endsWith(QLatin1Char('\n')))
                text.chop(1);
            devinfom->appendPlainText(text);
        }
    }
    if (withInfoPanel)
        devinfom->appendPlainText(QStringLiteral("_v4l_devices_____"));
    DevCB->setCurrentIndex(DevCB->count() > 0 ? 0 : -1);
    DevCBSelect();

    cursetmn->setText(currentConfigFile);
    loadConfiguration(currentConfigFile);
    AutoLevelSubCB->setChecked(subtractNoise);
    levcutUD->setPosition(static_cast<std::int16_t>(levelCut));
    striptypecb->setCurrentIndex(stripType);
    FlipStripCB->setChecked(flipStrip);
}

QString Tkmokno::CheckResolutions(const QString& path)
{
    setStatusText(QStringLiteral("Checking ") + path + QStringLiteral(" resolution"), true);
    QString result;
    try {
        auto probe = std::make_unique<TVideo4L2Capture>(this);
        probe->setUseLibV4l(UseLibV4lmn->isChecked());
        probe->setDevice(path);
        probe->OpenDevice();
        result = probe->GetDeviceInfo(4);
        probe->CloseDevice();
        probe.reset();
        ResolCB->setCurrentIndex(ResolCB->count() > 0 ? 0 : -1);
        ResolCBSelect();
        if (hlokno != nullptr)
            hlokno->connectcammn->setEnabled(true);
    } catch (const std::exception&) {
        result.clear();
        showImportantStatus(QStringLiteral("Error: ") + path + QStringLiteral(" get resolution failed."));
    }
    return result;
}

void Tkmokno::DevCBSelect()
{
    const QString path = devicePathOfEntry(DevCB->currentText());
    setControlHint(DevCB, path);
    if (DevCB->count() == 0) {
        if (hlokno != nullptr) {
            hlokno->camnamemn->setText(QStringLiteral("No camera found!"));
            // A probe that found no usable format may have enabled it.
            hlokno->connectcammn->setEnabled(false);
        }
        return;
    }
    // While a camera streams the menu, the messages and the exports name
    // it, not the one chosen for the next connection.
    if (hlokno != nullptr && MVid1 == nullptr)
        hlokno->camnamemn->setText(DevCB->currentText());
    const QStringList lines = CheckResolutions(path).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ResolCB->clear();
    ResolCB->addItems(lines);
    if (ResolCB->count() > 0)
        ResolCB->setCurrentIndex(0);
    ResolCBSelect();
    if (hlokno != nullptr)
        hlokno->connectcammn->setEnabled(true);
}

void Tkmokno::ResolCBSelect()
{
    const QSize size = resolutionOfLine(ResolCB->currentText());
    videoWidth = size.width();
    videoHeight = size.height();
    // A size the user picks from the box while its camera streams is applied
    // at once. Listings and configurations only choose the size of the next
    // connection, and another device chosen meanwhile waits for it too.
    if (sender() == ResolCB && MVid1 != nullptr && MVid1->Device() == devicePath() && size != frameSize())
        reconnect();
}

void Tkmokno::refreshdevicesmnClick() { ListDevices(false); }

void Tkmokno::MenuItem7Click() { ListDevices(true); }

void Tkmokno::getdeviceinfomnClick()
{
    auto info = std::make_unique<TVideo4L2Capture>(this);
    bool ready = false;
    // A missing conversion library is reported and ends the command; the
    // panel stays as it is.
    reportingErrors([&] {
        info->setUseLibV4l(UseLibV4lmn->isChecked());
        ready = true;
    });
    if (!ready)
        return;
    const QString path = devicePath();
    try {
        info->setDevice(path);
        info->OpenDevice();
        infoSeparator = QStringLiteral("\t");
        const QChar lf(QLatin1Char('\n'));
        devinfom->setPlainText(QStringLiteral("Device: ") + path + lf + lf + info->GetDeviceInfo(6) + lf
                               + info->GetDeviceInfo(4) + lf + info->GetDeviceInfo(2) + lf
                               + info->GetDeviceInfo(1));
        info->CloseDevice();
    } catch (const std::exception&) {
        // The panel keeps what it showed.
    }
    info.reset();
    DevInfoGB->show();
    setWindowWidth(infoWidth);
}

}  // namespace varno
