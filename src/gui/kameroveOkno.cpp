#include "gui/kameroveOkno.h"

#include "core/konstatyapremenne.h"
#include "core/windowmessages.h"

namespace varno {

Tkmokno* kmokno = nullptr;

Tkmokno::Tkmokno(QWidget* parent) : QWidget(parent, Qt::Window)
{
    setWindowTitle(QStringLiteral(" Camera settings "));
    cameraWnd = this;
}

Tkmokno::~Tkmokno()
{
    if (cameraWnd == this)
        cameraWnd = nullptr;
}

bool Tkmokno::event(QEvent* e)
{
    if (const WindowMessage* m = WindowMessage::match(e, msgCamera)) {
        // Code 11 releases the capture component; without one there is
        // nothing to release.
        (void)m;
        return true;
    }
    return QWidget::event(e);
}

bool CameraConnected() { return false; }

}  // namespace varno
