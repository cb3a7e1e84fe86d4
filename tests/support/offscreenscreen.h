// The offscreen platform with one screen of a fixed size, so that window
// tests see the same screen on every machine. Call before the application
// is made; the file lives as long as dir.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QSize>
#include <QTemporaryDir>
#include <QtGlobal>

namespace varno::testsupport {

inline void useOffscreenScreen(const QTemporaryDir& dir, QSize size)
{
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    if (!platform.isEmpty() && platform != "offscreen")
        return;
    const QString path = dir.filePath(QStringLiteral("screen.json"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return;
    // Frame margins on, as a window manager would draw them: a window's
    // frame, not only its inside, has to fit.
    file.write(QStringLiteral(R"({"synchronousWindowSystemEvents": false, "windowFrameMargins": true,
  "screens": [{"name": "fixed", "x": 0, "y": 0, "width": %1, "height": %2,
               "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})")
                   .arg(size.width())
                   .arg(size.height())
                   .toUtf8());
    file.close();
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + QFile::encodeName(path));
}

}  // namespace varno::testsupport
