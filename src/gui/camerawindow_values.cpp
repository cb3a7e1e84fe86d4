// The camera window's "Camera Values" menu: which decoding turns the
// connected camera's values into linear counts, kept per camera, and the
// linearity check that finds it.
#include "gui/camerawindow.h"

#include "core/darkblank.h"
#include "core/sharedstate.h"
#include "gui/camerawindow_common.h"
#include "gui/linearitycheckwindow.h"

#include <QAction>
#include <QActionGroup>
#include <QComboBox>
#include <QMenu>

namespace varno {

namespace {

QAction* addDecodingItem(QMenu* menu, QActionGroup* group, CameraDecoding decoding)
{
    QAction* item = menu->addAction(cameraDecodingCaption(decoding));
    item->setCheckable(true);
    item->setData(static_cast<int>(decoding));
    group->addAction(item);
    return item;
}

}  // namespace

void Tkmokno::buildCameraValuesMenu()
{
    cameravaluesmn = cameramenu->addMenu(QStringLiteral("Camera &Values"));
    auto* group = new QActionGroup(cameravaluesmn);
    group->setExclusive(true);
    linearvaluesmn = addDecodingItem(cameravaluesmn, group, CameraDecoding::Linear);
    srgbvaluesmn = addDecodingItem(cameravaluesmn, group, CameraDecoding::Srgb);
    rec709valuesmn = addDecodingItem(cameravaluesmn, group, CameraDecoding::Rec709);
    linearvaluesmn->setChecked(true);
    connect(group, &QActionGroup::triggered, this,
            [this](QAction* item) { chooseCameraValues(static_cast<CameraDecoding>(item->data().toInt())); });
    cameravaluesmn->addSeparator();
    checklinearitymn = cameravaluesmn->addAction(QStringLiteral("Check &Linearity ..."));
    connect(checklinearitymn, &QAction::triggered, this, &Tkmokno::checklinearitymnClick);
    // Another camera may have been chosen or a configuration read since.
    connect(cameravaluesmn, &QMenu::aboutToShow, this, &Tkmokno::showCameraValues);
}

QString Tkmokno::valuesInstrument() const
{
    if (MVid1 != nullptr)
        return instrumentName;
    return DevCB->count() > 0 ? instrumentOfDevice(DevCB->currentText()) : QString();
}

void Tkmokno::showCameraValues()
{
    const QString instrument = valuesInstrument();
    const CameraDecoding decoding = cameraDecodings.of(instrument);
    for (QAction* item : {linearvaluesmn, srgbvaluesmn, rec709valuesmn}) {
        item->setEnabled(!instrument.isEmpty());
        item->setChecked(static_cast<CameraDecoding>(item->data().toInt()) == decoding);
    }
}

void Tkmokno::chooseCameraValues(CameraDecoding decoding)
{
    const QString instrument = valuesInstrument();
    if (!instrument.isEmpty() && cameraDecodings.of(instrument) != decoding) {
        // The next frame is decoded so; a dark or blank taken under the old
        // values is dropped there, with its message.
        cameraDecodings.set(instrument, decoding);
        setStatusText(QStringLiteral(" Camera values: ") + cameraDecodingCaption(decoding) + QLatin1Char(' '));
    }
    showCameraValues();
}

void Tkmokno::checklinearitymnClick()
{
    if (linearityCheck == nullptr)
        linearityCheck = new TLinearityCheck(this);
    linearityCheck->start();
}

}  // namespace varno
