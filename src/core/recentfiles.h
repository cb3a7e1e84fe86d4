// The spectrum files opened last, most recent first, as the File menu lists
// them and the configuration keeps them.
#pragma once

#include <QString>
#include <QStringList>

#include <functional>

namespace varno {

class RecentFiles {
public:
    static constexpr int capacity = 8;

    // Most recent first, no name twice, at most capacity.
    const QStringList& files() const { return files_; }
    bool isEmpty() const { return files_.isEmpty(); }

    // fileName to the top; the same file further down goes, and so does the
    // oldest beyond the capacity. Names are compared as written after
    // cleaning ("a//b/./c" is "a/b/c"); links are not followed, so that
    // nothing here touches the disk. An empty name is ignored.
    void add(const QString& fileName);
    // False when the name was not listed.
    bool remove(const QString& fileName);
    void clear() { files_.clear(); }
    // Drops every name that exists() says is gone; returns how many went.
    // The default asks the file system whether a regular file (or a link to
    // one) is there.
    int removeMissing(const std::function<bool(const QString&)>& exists = &isExistingFile);

    // The list as the configuration stores it, and back: empty and repeated
    // names are left out, and names beyond the capacity.
    QStringList toStrings() const { return files_; }
    static RecentFiles fromStrings(const QStringList& names);

    static bool isExistingFile(const QString& fileName);

private:
    QStringList files_;
};

}  // namespace varno
