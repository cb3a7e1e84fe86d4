// A window's status bar that keeps its messages readable: a message the user
// must know stands against the hints of the controls under the pointer for
// a while (core/statushold.h), and a text wider than the bar ends in "…"
// with the whole text as the bar's tool tip.
#pragma once

#include "core/statushold.h"

#include <QStatusBar>

class QMainWindow;

namespace varno {

class StatusLine : public QStatusBar {
    Q_OBJECT
public:
    // Becomes the window's status bar and takes over its status tips.
    explicit StatusLine(QMainWindow* window);

    // The whole text shown (a message, or a hint passing over it).
    QString text() const { return currentMessage(); }
    // Shows the text unless its weight yields to a held message; repaints at
    // once when asked, for progress shown before a long step.
    void showText(const QString& text, StatusWeight weight, bool repaintNow = false);
    // Timed by the program's millisecond tick (tickCount).
    bool holding() const;

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    QRect textRect() const;
    // The text on one line, cut with "…" to the bar's width.
    QString shownLine() const;
    void updateToolTip();

    StatusHold hold_;
};

}  // namespace varno
