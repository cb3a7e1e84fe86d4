#include "core/devicelisting.h"

#include <QFile>
#include <QFileInfo>

namespace varno {

namespace {

DeviceRoots& roots()
{
    static DeviceRoots r;
    return r;
}

int decimalOr(const QString& text, int fallback)
{
    bool ok = false;
    const int v = text.toInt(&ok, 10);
    return ok ? v : fallback;
}

}  // namespace

void setDeviceRoots(const DeviceRoots& r) { roots() = r; }

const DeviceRoots& deviceRoots() { return roots(); }

QString video4linuxDir() { return roots().sys + QStringLiteral("/class/video4linux"); }

QString deviceNodePath(int number) { return roots().nodePrefix + QString::number(number); }

bool deviceEntryExists(int number)
{
    return QFileInfo(video4linuxDir() + QStringLiteral("/video") + QString::number(number)).isDir();
}

DeviceNames readDeviceNames()
{
    DeviceNames names;
    if (!QFileInfo(video4linuxDir()).isDir())
        return names;
    for (int n = 0; n < maxVideoDevices; ++n) {
        if (!deviceEntryExists(n))
            continue;
        QFile file(video4linuxDir() + QStringLiteral("/video") + QString::number(n) + QStringLiteral("/name"));
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
            continue;
        QString line = QString::fromUtf8(file.readLine());
        while (line.endsWith(QLatin1Char('\n')) || line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        names[static_cast<std::size_t>(n)] = line;
    }
    return names;
}

QString devicePathOfEntry(const QString& entry)
{
    QString number = entry.left(2);
    number.remove(QLatin1Char(' '));
    return roots().nodePrefix + number;
}

QSize resolutionOfLine(const QString& line)
{
    const QString dash = QStringLiteral(" - ");
    const QChar times(0x00D7);
    QString text = line;
    const int at = text.indexOf(dash);
    if (at >= 0)
        text.remove(0, at + dash.size());
    text.replace(QLatin1Char(':'), times);
    text.replace(QLatin1Char('*'), times);
    const int sep = text.indexOf(times);
    const QString widthPart = sep >= 0 ? text.left(sep) : text;
    const QString heightPart = sep >= 0 ? text.mid(sep + 1) : QString();
    return QSize(decimalOr(widthPart, 1280), decimalOr(heightPart, 720));
}

}  // namespace varno
