/*
 * The live video window, kept top-level by Qt::Window even under a parent.
 */
#include "gui/KameraLive.h"

namespace varno {

TkamLivef* kamLivef = nullptr;

TkamLivef::TkamLivef(QWidget* parent) : QWidget(parent, Qt::Window)
{
    setWindowTitle(QStringLiteral("Camera Live"));
}

}  // namespace varno
