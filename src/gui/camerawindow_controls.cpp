// The camera window's camera controls. Each control the program offers has
// one row in cameraControls (core/cameracontrols.h) and, at the same place,
// one row below that names its widgets and how they behave; building,
// reading, writing, the default resets, disabling and the saved values all
// walk these rows.
#include "gui/camerawindow.h"

#include "capture/video4l2capture.h"
#include "core/cameracontrols.h"
#include "core/sharedstate.h"
#include "core/windowmessages.h"
#include "gui/camerawindow_common.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>

#include <linux/videodev2.h>

#include <algorithm>
#include <array>
#include <tuple>

namespace varno {

using namespace camerawindow;

namespace {

enum FormFlag : unsigned {
    // Reading ends on this control (the lowest id, read last); its name
    // shows even when the camera reports it disabled, so a reading always
    // ends on the same status text.
    namedWhenDisabled = 1u << 0,
    // The manual partner is locked before the camera is asked for the
    // automatic mode, so it stays locked even if the camera refuses.
    locksPartnerFirst = 1u << 1,
    // Writing the saved value frees the partner's up-down for the manual
    // mode; its edit stays as it is.
    savedValueFreesPartner = 1u << 2,
};

}  // namespace

struct CameraControlForm {
    const CameraControl* control;  // its row in cameraControls
    // The widgets of the control's kind; the others stay null.
    TUpDown* Tkmokno::*upDown = nullptr;
    QLineEdit* Tkmokno::*edit = nullptr;
    QCheckBox* Tkmokno::*box = nullptr;
    QComboBox* Tkmokno::*list = nullptr;
    TLabel* Tkmokno::*listLabel = nullptr;
    const char* caption = nullptr;
    int x = 0;  // design place in the image settings group
    int y = 0;
    std::array<const char*, 4> entries{};  // of a list, whose index is the value
    // A write the camera may refuse without harm is only tried, and a
    // refusal shows this in the status line; any other refusal is an error.
    const char* refused = nullptr;
    // After a write the status line shows this followed by the value.
    const char* echo = nullptr;
    // The manual control an automatic box locks while it is on.
    std::uint32_t partner = 0;
    unsigned flags = 0;
};

namespace {

constexpr int leftColumn = 8;
constexpr int rightColumn = 300;
constexpr int pairLabelWidth = 118;
constexpr int listWidth = 164;

constexpr const CameraControl* row(std::uint32_t id) { return findCameraControl(id); }

// In the order of cameraControls.
constexpr std::array<CameraControlForm, cameraControls.size()> controlForms{{
    {.control = row(V4L2_CID_EXPOSURE_AUTO_PRIORITY), .box = &Tkmokno::AutoExpPriCB, .caption = "Exposure Prio.",
     .x = rightColumn, .y = 80, .refused = "Error: Exposure Priority was Not Set!"},
    {.control = row(V4L2_CID_EXPOSURE_AUTO), .list = &Tkmokno::EposureAutoCB, .listLabel = &Tkmokno::ExposureAutoLB,
     .caption = "Auto. Exposure", .x = rightColumn, .y = 8,
     .entries = {"Automatic", "Manual", "Shutter Priority", "Aperture Priority"},
     .refused = "Error: Exposure Automatic was Not Set!", .echo = ""},
    {.control = row(V4L2_CID_EXPOSURE_ABSOLUTE), .upDown = &Tkmokno::ExposureUD, .edit = &Tkmokno::ExposureLE,
     .caption = " &Exposure", .x = rightColumn, .y = 42, .refused = "Error: Exposure was Not Set!", .echo = ""},
    {.control = row(V4L2_CID_AUTOGAIN), .box = &Tkmokno::AutoGainCB, .caption = "A&uto Gain", .x = rightColumn,
     .y = 114, .partner = V4L2_CID_GAIN},
    {.control = row(V4L2_CID_GAIN), .upDown = &Tkmokno::GainUD, .edit = &Tkmokno::GainLE, .caption = " Gai&n",
     .x = rightColumn, .y = 144},
    {.control = row(V4L2_CID_BRIGHTNESS), .upDown = &Tkmokno::BrightnessUD, .edit = &Tkmokno::BrightnessLE,
     .caption = " &Brightness", .x = leftColumn, .y = 8, .echo = "Set to:", .flags = namedWhenDisabled},
    {.control = row(V4L2_CID_CONTRAST), .upDown = &Tkmokno::ContrastUD, .edit = &Tkmokno::ContrastLE,
     .caption = "&Contrast", .x = leftColumn, .y = 42},
    {.control = row(V4L2_CID_SATURATION), .upDown = &Tkmokno::SaturationUD, .edit = &Tkmokno::SaturationLE,
     .caption = "&Saturation", .x = leftColumn, .y = 76},
    {.control = row(V4L2_CID_HUE), .upDown = &Tkmokno::HueUD, .edit = &Tkmokno::HueLE, .caption = "&Hue",
     .x = leftColumn, .y = 110},
    {.control = row(V4L2_CID_GAMMA), .upDown = &Tkmokno::GammaUD, .edit = &Tkmokno::GammaLE, .caption = "&Gamma",
     .x = leftColumn, .y = 144},
    {.control = row(V4L2_CID_AUTO_WHITE_BALANCE), .box = &Tkmokno::AutoWhiteCB, .caption = "Auto &White",
     .x = rightColumn, .y = 182, .partner = V4L2_CID_WHITE_BALANCE_TEMPERATURE,
     .flags = locksPartnerFirst | savedValueFreesPartner},
    {.control = row(V4L2_CID_WHITE_BALANCE_TEMPERATURE), .upDown = &Tkmokno::WhiteTempUD,
     .edit = &Tkmokno::WhiteTempLE, .caption = "White &Temperature", .x = rightColumn, .y = 212},
    {.control = row(V4L2_CID_SHARPNESS), .upDown = &Tkmokno::SharpnessUD, .edit = &Tkmokno::SharpnessLE,
     .caption = "S&harpness", .x = leftColumn, .y = 178},
    {.control = row(V4L2_CID_BACKLIGHT_COMPENSATION), .upDown = &Tkmokno::backlightUD,
     .edit = &Tkmokno::BackLightLE, .caption = "Bac&klight", .x = leftColumn, .y = 212},
    {.control = row(V4L2_CID_POWER_LINE_FREQUENCY), .list = &Tkmokno::PlFeCB, .listLabel = &Tkmokno::PlFeLB,
     .caption = "Power Line Freq.", .x = rightColumn, .y = 246, .entries = {"Disabled", "50 Hz", "60 Hz"},
     .refused = "Error: Power Line Frequency was Not Set!", .echo = ""},
    {.control = row(V4L2_CID_HFLIP), .box = &Tkmokno::FlipHorixontalCB, .caption = "Horiz. &Flip",
     .x = leftColumn, .y = 250, .refused = "Error: Horizontal flip was Not Set!"},
}};

constexpr const CameraControlForm* findForm(std::uint32_t id)
{
    for (const CameraControlForm& form : controlForms)
        if (form.control->id == id)
            return &form;
    return nullptr;
}

// The row of a control the table holds; any other id does not compile.
consteval const CameraControlForm* formOf(std::uint32_t id)
{
    const CameraControlForm* form = findForm(id);
    if (form == nullptr)
        throw "not a camera control of this window";
    return form;
}

// Each row at its control's place, with exactly the widgets of its kind, and
// partners only from an automatic box to an up-down.
constexpr bool formsFitTheControls()
{
    for (std::size_t i = 0; i < controlForms.size(); ++i) {
        const CameraControlForm& form = controlForms[i];
        if (form.control != &cameraControls[i])
            return false;
        const bool pair = form.upDown != nullptr && form.edit != nullptr;
        const bool box = form.box != nullptr;
        const bool list = form.list != nullptr && form.listLabel != nullptr;
        const ControlKind kind = form.control->kind;
        if (pair != (kind == ControlKind::pair) || box != (kind == ControlKind::box)
            || list != (kind == ControlKind::list))
            return false;
        if (form.partner != 0) {
            const CameraControlForm* partner = findForm(form.partner);
            if (!box || partner == nullptr || partner->control->kind != ControlKind::pair)
                return false;
        }
    }
    return true;
}
static_assert(formsFitTheControls());

std::uint32_t tagId(const QObject* control) { return static_cast<std::uint32_t>(tagOf(control)); }

// The widget that carries the control's id and value.
QWidget* valueWidget(const Tkmokno& w, const CameraControlForm& form)
{
    switch (form.control->kind) {
    case ControlKind::pair: return w.*form.upDown;
    case ControlKind::box: return w.*form.box;
    case ControlKind::list: return w.*form.list;
    }
    return nullptr;
}

// Every widget of the control.
std::array<QWidget*, 2> widgetsOf(const Tkmokno& w, const CameraControlForm& form)
{
    switch (form.control->kind) {
    case ControlKind::pair: return {w.*form.upDown, w.*form.edit};
    case ControlKind::box: return {w.*form.box, nullptr};
    case ControlKind::list: return {w.*form.list, w.*form.listLabel};
    }
    return {};
}

std::int32_t widgetValue(const Tkmokno& w, const CameraControlForm& form)
{
    switch (form.control->kind) {
    case ControlKind::pair: return (w.*form.upDown)->position();
    case ControlKind::box: return (w.*form.box)->isChecked() ? 1 : 0;
    case ControlKind::list: return (w.*form.list)->currentIndex();
    }
    return 0;
}

void setWidgetsEnabled(const Tkmokno& w, const CameraControlForm& form, bool enabled)
{
    for (QWidget* widget : widgetsOf(w, form))
        if (widget != nullptr)
            widget->setEnabled(enabled);
}

void setPartnerEnabled(const Tkmokno& w, const CameraControlForm& form, bool enabled)
{
    if (const CameraControlForm* partner = findForm(form.partner))
        setWidgetsEnabled(w, *partner, enabled);
}

// A control the camera reports inactive (the exposure while an automatic
// mode governs it) is shown disabled, so that it takes no value the camera
// would refuse; it is still one the camera offers, and a saved value reaches
// it once a saved mode written before it frees it.
const char* const inactiveProperty = "cameraControlInactive";

// A manual control that its automatic box locks and frees itself.
constexpr bool lockedByBox(const CameraControlForm& form)
{
    for (const CameraControlForm& other : controlForms)
        if (other.partner == form.control->id)
            return true;
    return false;
}

// Read from the camera at the last reading (shown, or shown disabled as
// inactive).
bool offered(const Tkmokno& w, const CameraControlForm& form)
{
    const QWidget* widget = valueWidget(w, form);
    return widget->isEnabled() || widget->property(inactiveProperty).toBool();
}

void showActivity(const Tkmokno& w, const CameraControlForm& form, std::uint32_t flags)
{
    if (lockedByBox(form))
        return;
    const bool inactive = (flags & V4L2_CTRL_FLAG_INACTIVE) != 0;
    valueWidget(w, form)->setProperty(inactiveProperty, inactive);
    setWidgetsEnabled(w, form, !inactive);
}

// A mode just written may have freed or locked other controls (uvcvideo
// marks them inactive): the camera is asked again about each one read.
void refreshActivity(const Tkmokno& w)
{
    for (const CameraControlForm& form : controlForms)
        if (offered(w, form))
            showActivity(w, form, w.MVid1->GetFeatureFlags(tagId(valueWidget(w, form))));
}

// Sends a value; false when a tried write was refused (and said so).
bool sendControl(Tkmokno& w, const CameraControlForm& form, const QObject* widget, std::int32_t value)
{
    if (form.refused == nullptr) {
        w.MVid1->SetFeature(tagId(widget), value);
        return true;
    }
    if (w.MVid1->TrySetFeature(tagId(widget), value))
        return true;
    w.showImportantStatus(QString::fromUtf8(form.refused));
    return false;
}

}  // namespace

// --------------------------------------------------------------- building --

void Tkmokno::buildCameraControls(QWidget* client)
{
    imagegb = new QGroupBox(QStringLiteral(" &Image settings "), client);
    imagegb->setGeometry(24, 304, 608, 312);

    // Created kind by kind, each column top to bottom: that is the tab order.
    std::array<const CameraControlForm*, controlForms.size()> order{};
    std::ranges::transform(controlForms, order.begin(), [](const CameraControlForm& form) { return &form; });
    std::ranges::stable_sort(order, {}, [](const CameraControlForm* form) {
        return std::tuple(form->control->kind, form->x, form->y);
    });

    for (const CameraControlForm* form : order) {
        const QString caption = QString::fromUtf8(form->caption);
        const auto changed = [this, form] { controlChanged(*form); };
        const auto reset = [this, form] { controlReset(*form); };
        switch (form->control->kind) {
        case ControlKind::pair: {
            TUpDown* ud = addPair(imagegb, caption, form->x, form->y, &(this->*form->edit), pairLabelWidth);
            this->*form->upDown = ud;
            ud->setWide(true);
            connect(ud, &TUpDown::clicked, this, changed);
            connect(ud, &TUpDown::enterPressed, this, changed);
            connect(ud, &TUpDown::editDoubleClicked, this, reset);
            break;
        }
        case ControlKind::box: {
            auto* box = new QCheckBox(caption, imagegb);
            placeInGroup(box, imagegb, form->x, form->y);
            connect(box, &QCheckBox::toggled, this, changed);
            this->*form->box = box;
            break;
        }
        case ControlKind::list: {
            auto* label = new TLabel(caption, imagegb);
            placeInGroup(label, imagegb, form->x, form->y + 4);
            auto* list = new QComboBox(imagegb);
            for (const char* entry : form->entries)
                if (entry != nullptr)
                    list->addItem(QString::fromUtf8(entry));
            placeInGroup(list, imagegb, form->x + pairLabelWidth, form->y);
            list->resize(listWidth, upDownHeight);
            connect(list, &QComboBox::activated, this, changed);
            connect(label, &TLabel::doubleClicked, this, reset);
            this->*form->list = list;
            this->*form->listLabel = label;
            break;
        }
        }
    }
    for (const CameraControlForm& form : controlForms)
        if (form.control->kind == ControlKind::pair)
            (this->*form.upDown)->setPosition(0);
    disableCameraControls();
}

void Tkmokno::disableCameraControls()
{
    for (const CameraControlForm& form : controlForms) {
        setWidgetsEnabled(*this, form, false);
        valueWidget(*this, form)->setProperty(inactiveProperty, false);
    }
}

// ---------------------------------------------------------------- reading --

void Tkmokno::setCheckedRunningHandler(const CameraControlForm& form, bool checked)
{
    QCheckBox* box = this->*form.box;
    if (box->isChecked() == checked)
        return;
    {
        const QSignalBlocker quiet(box);
        box->setChecked(checked);
    }
    writeControl(form);
}

void Tkmokno::readControl(const v4l2_queryctrl& c)
{
    const std::uint32_t id = c.id;
    const CameraControlForm* form = findForm(id);
    if (form == nullptr)
        return;
    const QString named = QString::fromUtf8(form->control->label) + QString::number(id);
    if (form->flags & namedWhenDisabled)
        setStatusText(named);
    if (c.flags & V4L2_CTRL_FLAG_DISABLED)
        return;
    try {
        setStatusText(named);
        const QString defaultValue = QString::number(c.default_value);
        setWidgetsEnabled(*this, *form, true);
        setTag(valueWidget(*this, *form), id);
        switch (form->control->kind) {
        case ControlKind::pair: {
            TUpDown* ud = this->*form->upDown;
            QLineEdit* edit = this->*form->edit;
            ud->setLimits(c.minimum, c.maximum);
            ud->setPosition(MVid1->GetFeature(id));
            setControlHint(ud, defaultValue);
            setControlHint(edit, QString::asprintf("%d ... %d", ud->minimum(), ud->maximum()));
            setTag(edit, c.default_value);
            break;
        }
        case ControlKind::box: {
            QCheckBox* box = this->*form->box;
            const bool on = MVid1->GetFeature(id) == 1;
            if (on && (form->flags & locksPartnerFirst))
                setPartnerEnabled(*this, *form, false);
            setCheckedRunningHandler(*form, on);
            // A box that already showed the automatic mode ran no handler.
            if (on && form->partner != 0)
                setPartnerEnabled(*this, *form, false);
            setControlHint(box, defaultValue);
            break;
        }
        case ControlKind::list: {
            QComboBox* list = this->*form->list;
            const int value = MVid1->GetFeature(id);
            // A value without an entry (a mode the list does not name) shows
            // no entry.
            list->setCurrentIndex(value >= 0 && value < list->count() ? value : -1);
            setControlHint(list, defaultValue);
            setTag(this->*form->listLabel, c.default_value);
            break;
        }
        }
        // Asked now: the flags listed at the connection may be old.
        showActivity(*this, *form, MVid1->GetFeatureFlags(id));
    } catch (const std::exception&) {
        showError(errorCaption, QStringLiteral("Error: Can't get controls: ") + devicePath() + QStringLiteral("  ")
                                    + QString::number(id));
    }
}

void Tkmokno::getcamcontrlmnClick()
{
    if (MVid1 == nullptr)
        return;
    TVideo4L2Capture* camera = MVid1;
    // A copy: a message box shown for one control runs the event loop, which
    // may disconnect the camera before the next.
    const std::vector<v4l2_queryctrl> controls = camera->Controls();
    for (auto it = controls.rbegin(); it != controls.rend(); ++it) {
        if (MVid1 != camera)
            return;
        readControl(*it);
    }
}

// ---------------------------------------------------------------- writing --

void Tkmokno::writeControl(const CameraControlForm& form)
{
    if (MVid1 == nullptr)
        return;
    const std::int32_t value = widgetValue(*this, form);
    if (value == 1 && (form.flags & locksPartnerFirst))
        setPartnerEnabled(*this, form, false);
    const bool written = sendControl(*this, form, valueWidget(*this, form), value);
    if (written && form.echo != nullptr)
        setStatusText(QString::fromUtf8(form.echo) + QString::number(value));
    if (form.partner != 0)
        setPartnerEnabled(*this, form, value == 0);
    *form.control->saved = value;
    if (form.control->kind != ControlKind::pair)
        refreshActivity(*this);
}

void Tkmokno::controlChanged(const CameraControlForm& form)
{
    reportingErrors([&] { writeControl(form); });
}

void Tkmokno::controlReset(const CameraControlForm& form)
{
    if (MVid1 == nullptr)
        return;
    reportingErrors([&] {
        switch (form.control->kind) {
        case ControlKind::pair:
            (this->*form.upDown)->setPosition(static_cast<int>(tagOf(this->*form.edit)));
            writeControl(form);
            break;
        case ControlKind::list:
            sendControl(*this, form, this->*form.list, static_cast<std::int32_t>(tagOf(this->*form.listLabel)));
            // The list shows the mode the camera took.
            postMessage(this, CameraRequest::ReadControls);
            break;
        case ControlKind::box:
            return;
        }
        // The camera stands at its default; nothing is sent next time.
        *form.control->saved = controlNotSet;
    });
}

void Tkmokno::ApplySavedControls()
{
    if (MVid1 == nullptr)
        return;
    mainStatus(QStringLiteral(" Set Controls ... ") + cameraName());
    TVideo4L2Capture* camera = MVid1;
    for (const CameraControlForm& form : controlForms) {
        const QWidget* widget = valueWidget(*this, form);
        const std::int32_t saved = *form.control->saved;
        if (!offered(*this, form) || !controlValueIsSet(saved))
            continue;
        const std::uint32_t id = tagId(widget);
        // While its automatic mode is on, a UVC camera refuses a manual value
        // (the exposure of a webcam in aperture priority, its usual mode):
        // that is the user's choice of mode, not a fault. Asked now, since a
        // mode written a moment ago may have freed the control.
        if (camera->GetFeatureFlags(id) & V4L2_CTRL_FLAG_INACTIVE)
            continue;
        try {
            camera->SetFeature(id, saved);
        } catch (const VideoCaptureError& e) {
            reportError(e.message());
            // The message box runs the event loop, which may have
            // disconnected the camera.
            if (MVid1 != camera)
                return;
            continue;
        }
        if (form.flags & savedValueFreesPartner)
            (this->*findForm(form.partner)->upDown)->setEnabled(saved == 0);
    }
    // The saved modes may have freed the exposure or locked it.
    if (MVid1 == camera)
        refreshActivity(*this);
}

// ------------------------------------------- handlers of single controls --

void Tkmokno::BrightnessUDClick() { controlChanged(*formOf(V4L2_CID_BRIGHTNESS)); }
void Tkmokno::ContrastUDClick() { controlChanged(*formOf(V4L2_CID_CONTRAST)); }
void Tkmokno::SaturationUDClick() { controlChanged(*formOf(V4L2_CID_SATURATION)); }
void Tkmokno::HueUDClick() { controlChanged(*formOf(V4L2_CID_HUE)); }
void Tkmokno::GammaUDClick() { controlChanged(*formOf(V4L2_CID_GAMMA)); }
void Tkmokno::GainUDClick() { controlChanged(*formOf(V4L2_CID_GAIN)); }
void Tkmokno::WhiteTempUDClick() { controlChanged(*formOf(V4L2_CID_WHITE_BALANCE_TEMPERATURE)); }
void Tkmokno::SharpnessUDClick() { controlChanged(*formOf(V4L2_CID_SHARPNESS)); }
void Tkmokno::backlightUDClick() { controlChanged(*formOf(V4L2_CID_BACKLIGHT_COMPENSATION)); }
void Tkmokno::ExposureUDClick() { controlChanged(*formOf(V4L2_CID_EXPOSURE_ABSOLUTE)); }
void Tkmokno::AutoWhiteCBChange() { controlChanged(*formOf(V4L2_CID_AUTO_WHITE_BALANCE)); }
void Tkmokno::AutoGainCBChange() { controlChanged(*formOf(V4L2_CID_AUTOGAIN)); }
void Tkmokno::AutoExpPriCBChange() { controlChanged(*formOf(V4L2_CID_EXPOSURE_AUTO_PRIORITY)); }
void Tkmokno::FlipHorixontalCBChange() { controlChanged(*formOf(V4L2_CID_HFLIP)); }
void Tkmokno::EposureAutoCBChange() { controlChanged(*formOf(V4L2_CID_EXPOSURE_AUTO)); }
void Tkmokno::PlFeCBChange() { controlChanged(*formOf(V4L2_CID_POWER_LINE_FREQUENCY)); }

void Tkmokno::BrightnessLEDblClick() { controlReset(*formOf(V4L2_CID_BRIGHTNESS)); }
void Tkmokno::ContrastLEDblClick() { controlReset(*formOf(V4L2_CID_CONTRAST)); }
void Tkmokno::SaturationLEDblClick() { controlReset(*formOf(V4L2_CID_SATURATION)); }
void Tkmokno::HueLEDblClick() { controlReset(*formOf(V4L2_CID_HUE)); }
void Tkmokno::GammaLEDblClick() { controlReset(*formOf(V4L2_CID_GAMMA)); }
void Tkmokno::GainLEDblClick() { controlReset(*formOf(V4L2_CID_GAIN)); }
void Tkmokno::WhiteTempLEDblClick() { controlReset(*formOf(V4L2_CID_WHITE_BALANCE_TEMPERATURE)); }
void Tkmokno::SharpnessLEDblClick() { controlReset(*formOf(V4L2_CID_SHARPNESS)); }
void Tkmokno::BackLightLEDblClick() { controlReset(*formOf(V4L2_CID_BACKLIGHT_COMPENSATION)); }
void Tkmokno::ExposureLEDblClick() { controlReset(*formOf(V4L2_CID_EXPOSURE_ABSOLUTE)); }
void Tkmokno::ExposureAutoLBDblClick() { controlReset(*formOf(V4L2_CID_EXPOSURE_AUTO)); }
void Tkmokno::PlFeLBDblClick() { controlReset(*formOf(V4L2_CID_POWER_LINE_FREQUENCY)); }

}  // namespace varno
