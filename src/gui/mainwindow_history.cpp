// The main window's history: freezing the display and choosing which of the
// recorded spectra it shows, from the keys, the waterfall and its marker.
#include "gui/mainwindow.h"

#include "core/sharedstate.h"

#include <QAction>
#include <QFrame>
#include <QGroupBox>
#include <QPushButton>

namespace varno {

void Thlokno::selectHistoryLine()
{
    historyLine = clampHistoryLine(historyLine);
    if (!frozen())
        return;
    spectrum = history[historyLine];
    Histla->setText(QString::number(historyLine + 1));
    RedrawGraph();
    histbevel->move(histbevel->x(), fallIMG->y() + historyLine - 1);
}

void Thlokno::freezemnClick()
{
    // Flips the mark itself, so a caller must not have flipped it already. The button is then set
    // to agree.
    freezemn->setChecked(!freezemn->isChecked());
    Histla->setChecked(frozen());
    if (frozen()) {
        measspgb->setTitle(QStringLiteral(" Me&asured Spectra - Frozen! "));
        historyLine = 0;
        histbevel->show();
        histbevel->resize(fallIMG->width() + 6, histbevel->height());
        selectHistoryLine();
    } else {
        spectrum = history[0];
        measspgb->setTitle(QStringLiteral(" Me&asured Spectra - live "));
        histbevel->hide();
        Histla->setText(QStringLiteral("&Live"));
    }
}

void Thlokno::histlaClick() { freezemnClick(); }

void Thlokno::fallIMGClick(QPoint pos)
{
    // May be out of range; selectHistoryLine clamps it.
    historyLine = pos.y();
    selectHistoryLine();
}

void Thlokno::fallIMGDblClick() {}

void Thlokno::stepHistoryLine(int step)
{
    historyLine = steppedHistoryLine(historyLine, step);
    selectHistoryLine();
}

void Thlokno::fallIMGMouseWheelDown() { stepHistoryLine(1); }

void Thlokno::fallIMGMouseWheelUp() { stepHistoryLine(-1); }

void Thlokno::histbevelMouseWheelDown() { fallIMGMouseWheelDown(); }

void Thlokno::histbevelMouseWheelUp() { fallIMGMouseWheelUp(); }

}  // namespace varno
