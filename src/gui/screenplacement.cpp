/*
 * Fits window rectangles into the part of a screen that windows may cover. The functions on plain
 * rectangles do the arithmetic, and those taking a widget gather its frame margins and its
 * screen's area and pass them on. Moves go through moveInsideScreen, for which keepInsideScreen
 * and centreInsideScreen only choose the corner to ask for. The size functions hand their result
 * back and leave the resizing to the caller.
 */
#include "gui/screenplacement.h"

#include "core/sharedstate.h"

#include <QApplication>
#include <QScreen>
#include <QScrollArea>
#include <QStyle>
#include <QWidget>

#include <algorithm>

namespace varno {

QRect frameInside(const QRect& wanted, const QRect& area)
{
    // The inner std::max keeps the upper bound at 1 or more, since std::clamp is undefined when it
    // falls below the lower one.
    const int w = std::clamp(wanted.width(), 1, std::max(area.width(), 1));
    const int h = std::clamp(wanted.height(), 1, std::max(area.height(), 1));
    // Needs the final w, as the shift left over depends on it: in an area 800 wide from x = 0, a
    // frame 300 wide wanted at 700 lands at 500.
    const int x = std::clamp(wanted.x(), area.left(), area.left() + std::max(area.width() - w, 0));
    const int y = std::clamp(wanted.y(), area.top(), area.top() + std::max(area.height() - h, 0));
    return QRect(x, y, w, h);
}

QSize sizeInside(const QSize& wanted, const QMargins& frame, const QRect& area)
{
    const int roomW = area.width() - frame.left() - frame.right();
    const int roomH = area.height() - frame.top() - frame.bottom();
    return QSize(std::clamp(wanted.width(), 1, std::max(roomW, 1)),
                 std::clamp(wanted.height(), 1, std::max(roomH, 1)));
}

int pictureReduction(const QSize& picture, const QSize& room)
{
    // With a negative room the loop below would not end, as the quotients only sink to 0.
    if (room.width() < 1 || room.height() < 1)
        return std::max({picture.width(), picture.height(), 1});
    int n = 1;
    while (picture.width() / n > room.width() || picture.height() / n > room.height())
        ++n;
    return n;
}

QScreen* screenForWindow(const QWidget* window, const QPoint& near)
{
    // A hidden window may report a screen too, so its own answer counts here only while it is
    // visible; otherwise it comes after the point and the main window.
    if (window != nullptr && window->isVisible() && window->screen() != nullptr)
        return window->screen();
    if (QScreen* s = QGuiApplication::screenAt(near))
        return s;
    if (const auto* main = qobject_cast<const QWidget*>(mainWnd.data()); main != nullptr && main != window
        && main->screen() != nullptr)
        return main->screen();
    if (window != nullptr && window->screen() != nullptr)
        return window->screen();
    return QGuiApplication::primaryScreen();
}

QRect availableArea(const QWidget* window, const QPoint& near)
{
    QScreen* s = screenForWindow(window, near);
    return s != nullptr ? s->availableGeometry() : QRect(0, 0, 800, 480);
}

QRect availableArea(const QWidget* window)
{
    return availableArea(window, window != nullptr ? window->frameGeometry().center() : QPoint());
}

QMargins windowFrameMargins(const QWidget* window)
{
    if (window == nullptr || !window->testAttribute(Qt::WA_WState_Created))
        return {};
    const QRect frame = window->frameGeometry();
    const QRect inner = window->geometry();
    return QMargins(std::max(inner.left() - frame.left(), 0), std::max(inner.top() - frame.top(), 0),
                    std::max(frame.right() - inner.right(), 0), std::max(frame.bottom() - inner.bottom(), 0));
}

QSize sizeOnScreen(const QWidget* window, const QSize& wanted)
{
    return sizeInside(wanted, windowFrameMargins(window), availableArea(window));
}

QSize scrollingSizeOnScreen(const QWidget* window, const QSize& wanted, int scrollBar)
{
    return scrollingSizeInside(wanted, windowFrameMargins(window), availableArea(window), scrollBar);
}

QSize scrollingSizeInside(const QSize& wanted, const QMargins& frame, const QRect& area, int scrollBar)
{
    QSize want = wanted;
    QSize got = sizeInside(want, frame, area);
    // Two rounds: a scroll bar added one way may cut the other way.
    for (int round = 0; round < 2; ++round) {
        // Starts from wanted again, so a bar's width is added at most once each way. Wanted 400 ×
        // 600 in an area of 800 × 480 without margins, with a bar of 16: the height is cut, 416 ×
        // 600 is asked for, 416 × 480 comes out, and the second round changes nothing.
        QSize next = wanted;
        if (got.height() < wanted.height())
            next.rwidth() += scrollBar;
        if (got.width() < wanted.width())
            next.rheight() += scrollBar;
        if (next == want)
            break;
        want = next;
        got = sizeInside(want, frame, area);
    }
    return got;
}

QScrollArea* scrollingClient(QWidget* client, QWidget* parent)
{
    auto* area = new QScrollArea(parent);
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(false);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The area takes ownership of client and deletes it with itself.
    area->setWidget(client);
    return area;
}

int scrollBarExtent() { return QApplication::style()->pixelMetric(QStyle::PM_ScrollBarExtent); }

void moveInsideScreen(QWidget* window, const QPoint& topLeft)
{
    if (window == nullptr)
        return;
    const QMargins m = windowFrameMargins(window);
    const QSize frameSize = window->size().grownBy(m);
    const QRect wanted(topLeft, frameSize);
    // A visible window is held to the screen it is on, even when topLeft lies on another; for one
    // not visible the wanted frame's centre is tried first.
    const QRect placed = frameInside(wanted, availableArea(window, wanted.center()));
    // A frame larger than the area keeps its size here (the window decides
    // its own size); its top-left corner, with the menu bar, stays visible.
    if (placed.topLeft() != window->pos())
        window->move(placed.topLeft());
}

void keepInsideScreen(QWidget* window)
{
    if (window != nullptr)
        moveInsideScreen(window, window->pos());
}

void centreInsideScreen(QWidget* window, const QWidget* over)
{
    if (window == nullptr)
        return;
    const QSize frameSize = window->size().grownBy(windowFrameMargins(window));
    const QPoint centre = over != nullptr ? over->frameGeometry().center()
                                          : availableArea(window).center();
    moveInsideScreen(window, centre - QPoint(frameSize.width() / 2, frameSize.height() / 2));
}

}  // namespace varno
