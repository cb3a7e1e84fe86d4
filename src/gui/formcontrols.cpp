#include "gui/formcontrols.h"

#include "core/sharedstate.h"
#include "gui/screenplacement.h"

#include <QAction>
#include <QEvent>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>
#include <QHelpEvent>
#include <QShowEvent>
#include <QStyleOptionComboBox>
#include <QStylePainter>
#include <QToolTip>
#include <QVariant>

#include <algorithm>
#include <limits>

namespace varno {

namespace {

constexpr int positionMin = -32768;
constexpr int positionMax = 32767;

}  // namespace

bool parseWholeNumber(const QString& text, std::int64_t& value)
{
    QString t = text.trimmed();
    t.remove(QLatin1Char(','));
    const QString group = QLocale().groupSeparator();
    if (!group.isEmpty() && group != QStringLiteral("."))
        t.remove(group);
    bool ok = false;
    const qlonglong v = QLocale::c().toLongLong(t, &ok);
    if (ok)
        value = v;
    return ok;
}

namespace {

class WheelNeedsFocus : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (e->type() != QEvent::Wheel)
            return false;
        const auto* control = qobject_cast<QWidget*>(watched);
        if (control == nullptr || control->hasFocus())
            return false;
        // Unaccepted, the event travels on to the parents.
        e->ignore();
        return true;
    }
};

}  // namespace

void takeWheelOnlyWithFocus(QWidget* control)
{
    control->setFocusPolicy(Qt::StrongFocus);
    control->installEventFilter(new WheelNeedsFocus(control));
}

TUpDown::TUpDown(QWidget* parent) : QSpinBox(parent)
{
    takeWheelOnlyWithFocus(this);
    setLocale(QLocale::c());
    setRange(0, 100);
    setKeyboardTracking(false);
    setCorrectionMode(QAbstractSpinBox::CorrectToPreviousValue);
    lineEdit()->installEventFilter(this);
    // Enter or leaving the field ends the editing, the focus may stay.
    connect(this, &QAbstractSpinBox::editingFinished, this, [this] { applyWaitingLimits(true); });
}

int TUpDown::position()
{
    std::int64_t typed = 0;
    if (parseWholeNumber(lineEdit()->text(), typed)) {
        const int v = static_cast<int>(std::clamp<std::int64_t>(typed, minimum(), maximum()));
        setValue(v);
        if (lineEdit()->text() != textFromValue(v))
            lineEdit()->setText(textFromValue(v));
    } else if (lineEdit()->text() != textFromValue(value())) {
        lineEdit()->setText(textFromValue(value()));
    }
    // The typed text is taken: limits that waited for it may come now.
    applyWaitingLimits();
    return value();
}

void TUpDown::setPosition(int v)
{
    setValue(v);
    // setValue leaves the edit alone when the value does not change.
    if (lineEdit()->text() != textFromValue(value()))
        lineEdit()->setText(textFromValue(value()));
}

void TUpDown::setLimits(int lo, int hi)
{
    if (!wide_) {
        lo = std::clamp(lo, positionMin, positionMax);
        hi = std::clamp(hi, positionMin, positionMax);
    }
    hi = std::max(lo, hi);
    // The same range again would only reset the arrows' state.
    if (lo != minimum() || hi != maximum())
        setRange(lo, hi);
}

void TUpDown::setLimitsWhenIdle(int lo, int hi)
{
    waitingLimits_ = {lo, hi};
    applyWaitingLimits();
}

bool TUpDown::editing() const { return hasFocus() || uncommittedText(); }

bool TUpDown::uncommittedText() const { return lineEdit()->text() != textFromValue(value()); }

void TUpDown::applyWaitingLimits(bool editingEnded)
{
    if (!waitingLimits_ || (editingEnded ? uncommittedText() : editing()))
        return;
    const auto [lo, hi] = *waitingLimits_;
    waitingLimits_.reset();
    setLimits(lo, hi);
}

void TUpDown::stepBy(int steps)
{
    position();
    QSpinBox::stepBy(steps);
    emit clicked();
}

QValidator::State TUpDown::validate(QString& input, int&) const
{
    // Anything may be typed; only a whole number counts when it is read.
    std::int64_t v = 0;
    return parseWholeNumber(input, v) ? QValidator::Acceptable : QValidator::Intermediate;
}

int TUpDown::valueFromText(const QString& text) const
{
    std::int64_t v = 0;
    if (!parseWholeNumber(text, v))
        return value();
    return static_cast<int>(std::clamp<std::int64_t>(v, minimum(), maximum()));
}

void TUpDown::fixup(QString& input) const { input = textFromValue(value()); }

void TUpDown::keyPressEvent(QKeyEvent* e)
{
    const bool enter = e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter;
    QSpinBox::keyPressEvent(e);
    if (enter)
        emit enterPressed();
}

bool TUpDown::eventFilter(QObject* watched, QEvent* e)
{
    if (watched == lineEdit() && e->type() == QEvent::MouseButtonDblClick)
        emit editDoubleClicked();
    return QSpinBox::eventFilter(watched, e);
}

void TLabel::mouseDoubleClickEvent(QMouseEvent* e)
{
    QLabel::mouseDoubleClickEvent(e);
    emit doubleClicked();
}

void setTag(QObject* control, std::int64_t tag) { control->setProperty("tag", QVariant::fromValue<qint64>(tag)); }

std::int64_t tagOf(const QObject* control) { return control->property("tag").toLongLong(); }

void setControlHint(QObject* control, const QString& hint)
{
    if (auto* a = qobject_cast<QAction*>(control)) {
        a->setToolTip(hint);
        a->setStatusTip(hint);
    } else if (auto* w = qobject_cast<QWidget*>(control)) {
        w->setToolTip(hint);
        w->setStatusTip(hint);
    }
}

QPoint groupOrigin(const QGroupBox* box) { return box->contentsRect().topLeft(); }

void placeInGroup(QWidget* child, QGroupBox* box, int left, int top)
{
    child->move(groupOrigin(box) + QPoint(left, top));
}

QString controlHint(const QObject* control)
{
    if (auto* a = qobject_cast<const QAction*>(control))
        return a->toolTip();
    if (auto* w = qobject_cast<const QWidget*>(control))
        return w->toolTip();
    return {};
}

void centreOnMainWindowOnce(QWidget* window, bool& placed, const QShowEvent* e)
{
    if (e->spontaneous())
        return;
    if (placed) {
        // The screen may have changed since, or the window's size.
        keepInsideScreen(window);
        return;
    }
    placed = true;
    centreInsideScreen(window, qobject_cast<QWidget*>(mainWnd.data()));
}

// ------------------------------------------------------ eliding list box --

int TElidingComboBox::textWidth() const
{
    QStyleOptionComboBox option;
    initStyleOption(&option);
    return style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this).width();
}

QString TElidingComboBox::shownText() const
{
    return fontMetrics().elidedText(currentText(), Qt::ElideRight, textWidth());
}

void TElidingComboBox::paintEvent(QPaintEvent*)
{
    QStylePainter painter(this);
    QStyleOptionComboBox option;
    initStyleOption(&option);
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    option.currentText = shownText();
    painter.drawControl(QStyle::CE_ComboBoxLabel, option);
}

bool TElidingComboBox::event(QEvent* e)
{
    if (e->type() == QEvent::ToolTip && shownText() != currentText()) {
        const QString own = toolTip();
        QToolTip::showText(static_cast<QHelpEvent*>(e)->globalPos(),
                           own.isEmpty() ? currentText() : currentText() + QLatin1Char('\n') + own, this);
        return true;
    }
    return QComboBox::event(e);
}

}  // namespace varno
