// What the parts of the camera window share: captions, the sizes of its
// form, and the main window's status line, to which connection news goes.
#pragma once

#include "gui/mainwindow.h"

#include <QAction>
#include <QString>

namespace varno::camerawindow {

inline const QString errorCaption = QStringLiteral("VARNO Error");
// The connect command while no camera is connected.
inline const QString connectCaption = QStringLiteral("Co&nnect selected device!");

constexpr int upDownWidth = 96;
constexpr int upDownHeight = 26;

inline void mainStatus(const QString& text)
{
    if (hlokno != nullptr)
        hlokno->setStatusText(text, true);
}

// News the user must know, held against the main window's hints.
inline void mainImportantStatus(const QString& text)
{
    if (hlokno != nullptr)
        hlokno->showImportantStatus(text);
}

inline QString cameraName() { return hlokno != nullptr ? hlokno->camnamemn->text() : QString(); }

}  // namespace varno::camerawindow
