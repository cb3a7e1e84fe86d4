// Qt's file dialogs keep their history and column widths in the user's Qt
// settings; while one of these lives, the tests' dialogs keep theirs in a
// folder of their own instead.
#pragma once

#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace varno::testsupport {

class PrivateQtSettings {
public:
    PrivateQtSettings() { QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir_.path()); }
    ~PrivateQtSettings()
    {
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                           QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation));
    }
    PrivateQtSettings(const PrivateQtSettings&) = delete;
    PrivateQtSettings& operator=(const PrivateQtSettings&) = delete;

private:
    QTemporaryDir dir_;
};

}  // namespace varno::testsupport
