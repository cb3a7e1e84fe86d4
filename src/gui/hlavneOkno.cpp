#include "gui/hlavneOkno.h"

#include "core/konstatyapremenne.h"

namespace varno {

Thlokno* hlokno = nullptr;

Thlokno::Thlokno(QWidget* parent) : QMainWindow(parent)
{
    setWindowTitle(QStringLiteral("VARNO"));
    resize(760, 561);
    mainWnd = this;
}

Thlokno::~Thlokno()
{
    if (mainWnd == this)
        mainWnd = nullptr;
}

}  // namespace varno
