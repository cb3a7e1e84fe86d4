#include "core/recentfiles.h"

#include <QDir>
#include <QFile>

#include <sys/stat.h>

namespace varno {

namespace {

QString cleaned(const QString& fileName) { return fileName.isEmpty() ? QString() : QDir::cleanPath(fileName); }

}  // namespace

void RecentFiles::add(const QString& fileName)
{
    const QString name = cleaned(fileName);
    if (name.isEmpty())
        return;
    files_.removeAll(name);
    files_.prepend(name);
    while (files_.size() > capacity)
        files_.removeLast();
}

bool RecentFiles::remove(const QString& fileName) { return files_.removeAll(cleaned(fileName)) > 0; }

int RecentFiles::removeMissing(const std::function<bool(const QString&)>& exists)
{
    return int(files_.removeIf([&](const QString& name) { return !exists(name); }));
}

RecentFiles RecentFiles::fromStrings(const QStringList& names)
{
    RecentFiles recent;
    // Added oldest first, so that the first name ends up on top and a name
    // listed twice keeps its more recent place.
    for (auto it = names.crbegin(); it != names.crend(); ++it)
        recent.add(*it);
    return recent;
}

bool RecentFiles::isExistingFile(const QString& fileName)
{
    struct stat info {};
    return ::stat(QFile::encodeName(fileName).constData(), &info) == 0 && S_ISREG(info.st_mode);
}

}  // namespace varno
