#include "gui/statusline.h"

#include "core/windowmessages.h"

#include <QEvent>
#include <QMainWindow>
#include <QPainter>
#include <QStatusTipEvent>
#include <QStyle>
#include <QStyleOption>

namespace varno {

StatusLine::StatusLine(QMainWindow* window) : QStatusBar(window)
{
    window->setStatusBar(this);
    // The window shows the hints of its controls and menu items through
    // status-tip events; seen here first, they yield to a held message.
    window->installEventFilter(this);
    connect(this, &QStatusBar::messageChanged, this, [this] { updateToolTip(); });
}

void StatusLine::showText(const QString& text, StatusWeight weight, bool repaintNow)
{
    if (!hold_.offer(weight, tickCount()))
        return;
    showMessage(text);
    if (repaintNow)
        repaint();
}

bool StatusLine::holding() const { return hold_.holding(tickCount()); }

bool StatusLine::eventFilter(QObject* watched, QEvent* e)
{
    if (e->type() == QEvent::StatusTip && watched == parent()) {
        showText(static_cast<QStatusTipEvent*>(e)->tip(), StatusWeight::passing);
        return true;
    }
    return QStatusBar::eventFilter(watched, e);
}

// Where QStatusBar itself writes its message.
QRect StatusLine::textRect() const { return QRect(6, 0, std::max(width() - 12, 0), height()); }

QString StatusLine::shownLine() const
{
    QString line = currentMessage();
    line.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return fontMetrics().elidedText(line, Qt::ElideRight, textRect().width());
}

void StatusLine::updateToolTip()
{
    const QString whole = currentMessage();
    // A cut text, or one of several lines, can be read whole from the tool tip.
    setToolTip(shownLine() != whole ? whole : QString());
}

void StatusLine::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    QStyleOption opt;
    opt.initFrom(this);
    style()->drawPrimitive(QStyle::PE_PanelStatusBar, &opt, &p, this);
    if (currentMessage().isEmpty())
        return;
    p.setPen(palette().windowText().color());
    p.drawText(textRect(), Qt::AlignLeading | Qt::AlignVCenter | Qt::TextSingleLine, shownLine());
}

void StatusLine::resizeEvent(QResizeEvent* e)
{
    QStatusBar::resizeEvent(e);
    updateToolTip();
}

}  // namespace varno
