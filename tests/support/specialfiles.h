// Names that are not regular files, as a hostile or unlucky user leaves
// them where the program expects a file: a FIFO (which blocks whoever opens
// it until the other end is opened), a symbolic link to one, a link to an
// endless device, a folder and a socket. And a guard that frees a test
// whose open blocks on a FIFO, so that a hang fails the test with a message
// instead of running into the test runner's time limit.
#pragma once

#include <QByteArray>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMap>
#include <QString>

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

namespace varno::testsupport {

enum class SpecialKind { Fifo, LinkToFifo, LinkToDevZero, Folder, Socket };

struct SpecialFileCase {
    SpecialKind kind;
    const char* what;
};

inline const std::vector<SpecialFileCase>& specialFileCases()
{
    static const std::vector<SpecialFileCase> cases = {
        {SpecialKind::Fifo, "a FIFO"},
        {SpecialKind::LinkToFifo, "a symbolic link to a FIFO"},
        {SpecialKind::LinkToDevZero, "a symbolic link to /dev/zero"},
        {SpecialKind::Folder, "a folder"},
        {SpecialKind::Socket, "a socket"},
    };
    return cases;
}

// Makes the special file at path; the FIFO a link points at is made beside
// it, with ".target" appended to its name. False when the system refuses.
inline bool makeSpecialFile(SpecialKind kind, const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    switch (kind) {
    case SpecialKind::Fifo:
        return ::mkfifo(name.constData(), 0644) == 0;
    case SpecialKind::LinkToFifo: {
        const QByteArray target = name + ".target";
        return ::mkfifo(target.constData(), 0644) == 0 && ::symlink(target.constData(), name.constData()) == 0;
    }
    case SpecialKind::LinkToDevZero:
        return ::symlink("/dev/zero", name.constData()) == 0;
    case SpecialKind::Folder:
        return QDir().mkpath(path);
    case SpecialKind::Socket: {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        if (name.size() >= qsizetype(sizeof address.sun_path))
            return false;
        std::memcpy(address.sun_path, name.constData(), std::size_t(name.size()));
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        if (fd < 0)
            return false;
        const bool bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
        ::close(fd);  // the socket file stays
        return bound;
    }
    }
    return false;
}

// The FIFOs a case leaves, for FifoHangGuard.
inline QStringList fifosOf(SpecialKind kind, const QString& path)
{
    if (kind == SpecialKind::Fifo)
        return {path};
    if (kind == SpecialKind::LinkToFifo)
        return {path + QStringLiteral(".target")};
    return {};
}

// Whether path is still the kind of special file it was made as.
inline bool isStillSpecial(SpecialKind kind, const QString& path)
{
    struct stat info {};
    const QByteArray name = QFile::encodeName(path);
    const bool follow = kind == SpecialKind::LinkToFifo || kind == SpecialKind::LinkToDevZero;
    if ((follow ? ::stat(name.constData(), &info) : ::lstat(name.constData(), &info)) != 0)
        return false;
    switch (kind) {
    case SpecialKind::Fifo:
    case SpecialKind::LinkToFifo:
        return S_ISFIFO(info.st_mode);
    case SpecialKind::LinkToDevZero:
        return S_ISCHR(info.st_mode);
    case SpecialKind::Folder:
        return S_ISDIR(info.st_mode);
    case SpecialKind::Socket:
        return S_ISSOCK(info.st_mode);
    }
    return false;
}

// Every regular file below folder with its bytes, to compare before and
// after: nothing the program was not asked to write may change.
inline QMap<QString, QByteArray> regularFilesIn(const QString& folder)
{
    QMap<QString, QByteArray> files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile f(path);
        files.insert(path, f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>"));
    }
    return files;
}

// While alive, watches the FIFOs given: if the guarded code has not finished
// after a few seconds, both ends of each FIFO are opened so that an open
// blocked on one returns, and the test fails naming the hang.
class FifoHangGuard {
public:
    explicit FifoHangGuard(QStringList fifos) : fifos_(std::move(fifos))
    {
        thread_ = std::thread([this] {
            std::unique_lock lock(mutex_);
            if (done_.wait_for(lock, std::chrono::seconds(10), [this] { return finished_; }))
                return;
            hung_ = true;
            // O_RDWR never blocks on Linux and counts as both ends, which
            // lets a blocked open return; closing it again soon after lets
            // the read that follows see the end of the file.
            std::vector<int> fds;
            for (const QString& fifo : fifos_) {
                const int fd = ::open(QFile::encodeName(fifo).constData(), O_RDWR | O_NONBLOCK);
                if (fd >= 0)
                    fds.push_back(fd);
            }
            lock.unlock();
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            for (int fd : fds)
                ::close(fd);
        });
    }
    ~FifoHangGuard()
    {
        {
            std::lock_guard lock(mutex_);
            finished_ = true;
        }
        done_.notify_all();
        thread_.join();
        EXPECT_FALSE(hung_) << "the program blocked on a FIFO";
    }
    FifoHangGuard(const FifoHangGuard&) = delete;
    FifoHangGuard& operator=(const FifoHangGuard&) = delete;

private:
    QStringList fifos_;
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable done_;
    bool finished_ = false;
    std::atomic<bool> hung_{false};
};

}  // namespace varno::testsupport
