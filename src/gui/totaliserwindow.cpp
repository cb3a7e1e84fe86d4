#include "gui/totaliserwindow.h"

#include "core/sharedstate.h"

namespace varno {

Tttotalokno* ttotalokno = nullptr;

Tttotalokno::Tttotalokno(QWidget* parent) : QWidget(parent, Qt::Window)
{
    setWindowTitle(QStringLiteral("Totaliser"));
    totaliserWnd = this;
}

Tttotalokno::~Tttotalokno()
{
    if (totaliserWnd == this)
        totaliserWnd = nullptr;
}

}  // namespace varno
