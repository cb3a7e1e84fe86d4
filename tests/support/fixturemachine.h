// A machine of the tests' own: the host's /sys, /proc and /etc and the video
// device folders all point into a temporary folder, empty until a test puts
// files there, so no test reads the real sensors or probes the real cameras.
#pragma once

#include "core/devicelisting.h"
#include "host/hostmonitor.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace varno::testsupport {

class FixtureMachine {
public:
    FixtureMachine()
    {
        HostRoots host;
        host.sys = filePath(QStringLiteral("host/sys"));
        host.proc = filePath(QStringLiteral("host/proc"));
        host.etc = filePath(QStringLiteral("host/etc"));
        setHostRoots(host);
        setDeviceRoots(DeviceRoots{filePath(QStringLiteral("sys")),
                                   filePath(QStringLiteral("dev/video"))});
    }
    ~FixtureMachine()
    {
        setDeviceRoots(DeviceRoots{});
        setHostRoots(HostRoots{});
    }
    FixtureMachine(const FixtureMachine&) = delete;
    FixtureMachine& operator=(const FixtureMachine&) = delete;

    bool isValid() const { return dir_.isValid(); }
    QString filePath(const QString& name) const { return dir_.filePath(name); }

    // Puts a file on the machine, its folders too; name as for filePath,
    // e.g. "host/sys/class/hwmon/hwmon0/name".
    void write(const QString& name, const QByteArray& content) const
    {
        const QString path = filePath(name);
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path())) << path.toStdString();
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
        ASSERT_EQ(f.write(content), content.size());
    }

private:
    QTemporaryDir dir_;
};

}  // namespace varno::testsupport
