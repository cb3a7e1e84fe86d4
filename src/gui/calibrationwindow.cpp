#include "gui/calibrationwindow.h"

namespace varno {

Tcalokno* calokno = nullptr;

Tcalokno::Tcalokno(QWidget* parent) : QWidget(parent, Qt::Window)
{
    setWindowTitle(QStringLiteral(" Calibration "));
}

}  // namespace varno
