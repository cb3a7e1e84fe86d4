// Keeping windows on their screen: every window opens, moves and grows only
// within the part of its screen that windows may cover, and a window whose
// designed size is larger than that part is made as large as the part (its
// content scrolls). On a 800 × 480 touchscreen without a window manager
// nothing else would stop a window's menu bar from lying above the screen.
#pragma once

#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QSize>

class QScrollArea;
class QScreen;
class QWidget;

namespace varno {

// --- the rules, on plain rectangles ---

// A frame wanted at wanted's place, made no larger than area and moved
// right, left, down or up only as far as it takes to lie wholly inside.
QRect frameInside(const QRect& wanted, const QRect& area);

// The largest window size, at most wanted, whose frame (the window plus the
// margins the window system draws around it) fits into area.
QSize sizeInside(const QSize& wanted, const QMargins& frame, const QRect& area);

// The same for a window whose content scrolls when cut: where one side is
// cut, the other side grows by a scroll bar's width (scrollBar), as far as
// area allows, so that the content is not cut there too.
QSize scrollingSizeInside(const QSize& wanted, const QMargins& frame, const QRect& area, int scrollBar);

// The reduction 1/n (n = 1, 2, 3 ...) that makes a picture of size picture,
// with room around it, fit into room; 1 when it fits as it is.
int pictureReduction(const QSize& picture, const QSize& room);

// --- windows ---

// The screen a window is on, or for a window not shown yet the screen at
// the given point, else the main window's, else the primary screen.
QScreen* screenForWindow(const QWidget* window, const QPoint& near);
// QScreen::availableGeometry of that screen.
QRect availableArea(const QWidget* window, const QPoint& near);
QRect availableArea(const QWidget* window);

// Title bar and borders around the window as the window system reports them;
// none before the window has been shown (and none without a window manager).
QMargins windowFrameMargins(const QWidget* window);

// A window size at most wanted that fits on the window's screen with its
// frame.
QSize sizeOnScreen(const QWidget* window, const QSize& wanted);

// The same for a window whose content scrolls when cut (scrollingSizeInside).
QSize scrollingSizeOnScreen(const QWidget* window, const QSize& wanted, int scrollBar);

// A scroll area, without a frame of its own, holding client at the size
// the client is given: scroll bars show only while the window is smaller.
QScrollArea* scrollingClient(QWidget* client, QWidget* parent);
// The width of a scroll bar in the application's style.
int scrollBarExtent();

// Moves a top-level window so that its frame, wanted with its top-left at
// topLeft, lies inside its screen's available area.
void moveInsideScreen(QWidget* window, const QPoint& topLeft);
// The same for the window's present place: after it has grown, or before a
// first show at a place a rule chose.
void keepInsideScreen(QWidget* window);
// Centres a window over another window (or over its screen without one),
// inside the screen.
void centreInsideScreen(QWidget* window, const QWidget* over);

}  // namespace varno
