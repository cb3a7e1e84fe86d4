/*
 * Creates the totaliser as a top-level window and keeps the shared pointer totaliserWnd in step
 * with its lifetime.
 */
#include "gui/totalokno.h"

#include "core/konstatyapremenne.h"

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
