// Small controls the settings windows are built from: an up-down with its
// associated edit, a label that reports double clicks, a list box whose text
// is never cut off unseen, and the tag and hint every control can carry.
#pragma once

#include <QComboBox>
#include <QLabel>
#include <QSpinBox>

#include <cstdint>
#include <optional>
#include <utility>

class QGroupBox;
class QShowEvent;
class QLineEdit;

namespace varno {

// An up-down and its associated edit in one: the edit shows the position and
// takes any text; a whole number typed there becomes the position, clamped to
// the range, as soon as the position is read. The range is that of a 16-bit
// signed position unless the up-down is made wide.
class TUpDown : public QSpinBox {
    Q_OBJECT
public:
    explicit TUpDown(QWidget* parent = nullptr);

    QLineEdit* edit() const { return lineEdit(); }

    // The position, after taking a number typed in the edit.
    int position();
    void setPosition(int value);

    // Minimum and maximum, cut to −32768 .. 32767 unless wide.
    void setLimits(int minimum, int maximum);
    // The same for limits that follow something outside the user's hands (the
    // size of the camera's frames): while the user edits the field they wait
    // until the editing ends, so that they never rewrite what is being typed;
    // limits equal to the present ones change nothing.
    void setLimitsWhenIdle(int minimum, int maximum);
    void setWide(bool wide) { wide_ = wide; }
    bool wide() const { return wide_; }

    // A press on the arrows: takes a typed number, steps, reports the click.
    void stepBy(int steps) override;

signals:
    // A press on the arrows (or an arrow key in the edit); the position has
    // stepped, or stayed at its limit.
    void clicked();
    // Enter in the edit; the typed number is taken when the position is read.
    void enterPressed();
    void editDoubleClicked();

protected:
    QValidator::State validate(QString& input, int& pos) const override;
    int valueFromText(const QString& text) const override;
    void fixup(QString& input) const override;
    void keyPressEvent(QKeyEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    // The field has the keyboard focus or shows text not yet taken as the
    // position.
    bool editing() const;
    bool uncommittedText() const;
    void applyWaitingLimits(bool editingEnded = false);

    bool wide_ = false;
    std::optional<std::pair<int, int>> waitingLimits_;
};

// The whole number in an up-down's edit text (blanks around it and thousands
// separators ignored), or false.
bool parseWholeNumber(const QString& text, std::int64_t& value);

class TLabel : public QLabel {
    Q_OBJECT
public:
    using QLabel::QLabel;

signals:
    void doubleClicked();

protected:
    void mouseDoubleClickEvent(QMouseEvent* e) override;
};

// A list or up-down under the pointer takes the wheel only while it has the
// keyboard focus (given by a click or Tab, not by the wheel); otherwise the
// wheel goes on to what is around it, and a window that scrolls scrolls, so
// that scrolling past a camera control never changes the camera.
void takeWheelOnlyWithFocus(QWidget* control);

// A drop-down list box that shows a text wider than itself cut short with
// "…" at its end, and the whole text in its hint (above the hint the box
// carries itself, which stays as it was set).
class TElidingComboBox : public QComboBox {
public:
    using QComboBox::QComboBox;

    // The current text as the box shows it.
    QString shownText() const;

protected:
    void paintEvent(QPaintEvent* e) override;
    bool event(QEvent* e) override;

private:
    int textWidth() const;
};

// A control's tag: a number the program stores with it.
void setTag(QObject* control, std::int64_t tag);
std::int64_t tagOf(const QObject* control);

// A hint shows as tool tip and in the status bar.
void setControlHint(QObject* control, const QString& hint);
QString controlHint(const QObject* control);

// Design positions inside a group box count from the inside of its frame,
// below the caption.
QPoint groupOrigin(const QGroupBox* box);
void placeInGroup(QWidget* child, QGroupBox* box, int left, int top);

// A window's first own show puts it over the middle of the main window;
// later shows leave it where the user moved it. Either way the window lies
// inside its screen. placed remembers the first.
void centreOnMainWindowOnce(QWidget* window, bool& placed, const QShowEvent* e);

}  // namespace varno
