// The camera window's strip settings: where the strip lies in the frame, its
// type, the nm range of the scale, and the level cut; applying them sizes
// the shared arrays and the main window's pictures.
#include "gui/camerawindow.h"

#include "core/sharedstate.h"
#include "core/wavelength.h"
#include "core/windowmessages.h"
#include "gui/calibrationwindow.h"
#include "gui/camerawindow_common.h"
#include "gui/livevideowindow.h"
#include "gui/mainwindow.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>

#include <algorithm>

namespace varno {

using namespace camerawindow;

namespace {
constexpr int stripLabelWidth = 72;
}  // namespace

void Tkmokno::buildStripControls(QWidget* client)
{
    stripgb = new QGroupBox(QStringLiteral("Camera &Strip position"), client);
    stripgb->setGeometry(24, 120, 424, 176);

    const auto position = [this](const QString& caption, int x, int y, PositionLimits limits, int pos,
                                 QLineEdit** edit) {
        TUpDown* ud = addPair(stripgb, caption, x, y, edit, stripLabelWidth);
        ud->setLimits(limits.minimum, limits.maximum);
        ud->setPosition(pos);
        return ud;
    };
    // Start positions are those of a first start, which has no configuration
    // file: every strip key takes its default.
    const int right = 208;
    topud = position(QStringLiteral("Top"), 8, 8, stripTopLimits, 236, &toped);
    leftud = position(QStringLiteral("Left"), right, 8, stripLeftLimits, 219, &lefted);
    heightud = position(QStringLiteral("Height"), 8, 42, stripHeightLimits, 5, &bottomed);
    setControlHint(heightud, QStringLiteral(" Height in pixels (max. 50 for Strip) "));
    widthud = position(QStringLiteral("Width"), right, 42, stripWidthLimits, 717, &righted);
    levcutUD = position(QStringLiteral("Level cut"), 8, 110, {levelCutMinimum, levelCutMaximum}, 0, &levcutle);

    auto* typeLabel = new QLabel(QStringLiteral("Type"), stripgb);
    placeInGroup(typeLabel, stripgb, 8, 80);
    striptypecb = new QComboBox(stripgb);
    striptypecb->addItems({QStringLiteral("Strip"), QStringLiteral("Line Up"), QStringLiteral("Line Down")});
    striptypecb->setCurrentIndex(0);
    placeInGroup(striptypecb, stripgb, 8 + stripLabelWidth, 76);
    striptypecb->resize(upDownWidth, upDownHeight);

    FlipStripCB = new QCheckBox(QStringLiteral("&Flip"), stripgb);
    placeInGroup(FlipStripCB, stripgb, right + stripLabelWidth, 80);
    setControlHint(FlipStripCB, QStringLiteral(" Flip Spectrum Horizontally "));
    AutoLevelSubCB = new QCheckBox(QStringLiteral("&Subtract noise"), stripgb);
    placeInGroup(AutoLevelSubCB, stripgb, right + stripLabelWidth, 114);
    setControlHint(AutoLevelSubCB, QStringLiteral(" Automatically detect and subtract noise floor "));

    nmgb = new QGroupBox(QStringLiteral("Spectru&m nm"), client);
    nmgb->setGeometry(456, 120, 176, 176);
    const auto nm = [this](const QString& caption, int y, int lo, int hi, int pos, QLineEdit** edit) {
        auto* label = new QLabel(caption, nmgb);
        placeInGroup(label, nmgb, 8, y + 4);
        auto* ud = new TUpDown(nmgb);
        placeInGroup(ud, nmgb, 56, y);
        ud->resize(upDownWidth, upDownHeight);
        ud->setLimits(lo, hi);
        ud->setPosition(pos);
        label->setBuddy(ud);
        *edit = ud->edit();
        return ud;
    };
    nmminud = nm(QStringLiteral("Min"), 8, 2, 5000, 401, &nmminle);
    nmmaxud = nm(QStringLiteral("Max"), 42, 3, 5002, 851, &nmmaxle);
    pxnmlab = new QLabel(QStringLiteral("px/nm"), nmgb);
    placeInGroup(pxnmlab, nmgb, 8, 84);
    pxnmlab->resize(150, pxnmlab->sizeHint().height());

    connect(topud, &TUpDown::clicked, this, &Tkmokno::topudClick);
    connect(leftud, &TUpDown::clicked, this, &Tkmokno::leftudClick);
    connect(widthud, &TUpDown::clicked, this, &Tkmokno::widthudClick);
    connect(heightud, &TUpDown::clicked, this, &Tkmokno::heightudClick);
    // Enter in a position's edit is a press with the typed number.
    connect(topud, &TUpDown::enterPressed, this, &Tkmokno::topudClick);
    connect(leftud, &TUpDown::enterPressed, this, &Tkmokno::leftudClick);
    connect(widthud, &TUpDown::enterPressed, this, &Tkmokno::widthudClick);
    connect(heightud, &TUpDown::enterPressed, this, &Tkmokno::heightudClick);
    connect(nmminud, &TUpDown::clicked, this, &Tkmokno::nmminudClick);
    connect(nmmaxud, &TUpDown::clicked, this, &Tkmokno::nmmaxudClick);
    connect(nmminud, &TUpDown::enterPressed, this, &Tkmokno::nmminleKeyPress);
    connect(nmmaxud, &TUpDown::enterPressed, this, &Tkmokno::nmmaxleKeyPress);
    connect(levcutUD, &TUpDown::clicked, this, &Tkmokno::levcutUDClick);
    connect(striptypecb, &QComboBox::activated, this, [this] { striptypecbChange(); });
    connect(FlipStripCB, &QCheckBox::toggled, this, [this] { FlipStripCBChange(); });
    connect(AutoLevelSubCB, &QCheckBox::toggled, this, [this] { AutoLevelSubCBChange(); });
}

StripPositions Tkmokno::stripPositions()
{
    StripPositions p;
    p.top = topud->position();
    p.left = leftud->position();
    p.width = widthud->position();
    p.height = heightud->position();
    return p;
}

StripPositions Tkmokno::stripPositionsAsSet() const
{
    return {topud->value(), leftud->value(), widthud->value(), heightud->value()};
}

void Tkmokno::fitStripLimits(QSize frame)
{
    if (frame == stripLimitsFrame_)
        return;
    stripLimitsFrame_ = frame;
    // Left and Top can reach the frame's last column and row, no further;
    // strips wider than the shared arrays allow are refused here
    // (stripPositionsForFrame gives a recording without the window the same).
    leftud->setLimitsWhenIdle(leftud->minimum(), frame.width());
    topud->setLimitsWhenIdle(topud->minimum(), frame.height());
    widthud->setLimitsWhenIdle(widthud->minimum(),
                               std::clamp(frame.width(), widthud->minimum(), maxStripWidth));
}

void Tkmokno::ApplyStripSettings()
{
    // While a camera streams, the strip and its line offsets follow its
    // frames, whose size the driver may have chosen other than asked for.
    // The strip is cut to the frame, the controls keep what the user set:
    // moving the strip back restores its width.
    const QSize frame = frameSize();
    applyStripGeometry(stripPositions(), frame.width(), frame.height());
    showPxPerNm();
    if (hlokno != nullptr) {
        hlokno->setStripImageSize(stripWidth, stripType == 0 ? stripHeight : 4);
        hlokno->setHistoryImageWidth(stripWidth);
    }
    resizeSharedArrays();
    if (calokno != nullptr)
        calokno->stripWidthChanged();
    sendMessage(mainWnd.data(), MainRequest::LayoutGraph);
}

void Tkmokno::showPxPerNm()
{
    if (stripWidth > 0)
        pxnmlab->setText(pxPerNmText());
}

void Tkmokno::topudClick() { postMessage(this, CameraRequest::ApplyStripSettings); }
void Tkmokno::leftudClick() { postMessage(this, CameraRequest::ApplyStripSettings); }
void Tkmokno::widthudClick() { postMessage(this, CameraRequest::ApplyStripSettings); }
void Tkmokno::heightudClick() { postMessage(this, CameraRequest::ApplyStripSettings); }

void Tkmokno::nmminudClick()
{
    if (nmminud->position() >= nmmaxud->position())
        nmmaxud->setPosition(nmmaxud->position() + 2);
    lowNm = nmminud->position();
    postMessage(this, CameraRequest::ApplyStripSettings);
}

void Tkmokno::nmmaxudClick()
{
    if (nmminud->position() >= nmmaxud->position())
        nmminud->setPosition(nmminud->position() - 2);
    highNm = nmmaxud->position();
    postMessage(this, CameraRequest::ApplyStripSettings);
}

void Tkmokno::nmminleKeyPress()
{
    lowNm = nmminud->position();
    postMessage(this, CameraRequest::ApplyStripSettings);
}

void Tkmokno::nmmaxleKeyPress()
{
    highNm = nmmaxud->position();
    postMessage(this, CameraRequest::ApplyStripSettings);
}

void Tkmokno::striptypecbChange()
{
    stripType = striptypecb->currentIndex();
    postMessage(this, CameraRequest::ApplyStripSettings);
}

void Tkmokno::levcutUDClick() { levelCut = levcutUD->position(); }

void Tkmokno::FlipStripCBChange() { flipStrip = FlipStripCB->isChecked(); }

void Tkmokno::AutoLevelSubCBChange()
{
    subtractNoise = AutoLevelSubCB->isChecked();
    postMessage(totaliserWnd.data(), TotaliserRequest::FitHeight);
}

}  // namespace varno
