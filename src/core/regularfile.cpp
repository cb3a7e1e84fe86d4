#include "core/regularfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace varno {

RegularFileRead readRegularFile(const QByteArray& path, std::int64_t maxBytes)
{
    RegularFileRead result;
    const auto fail = [&](RegularFileRead::Outcome outcome, int error = 0) {
        result.outcome = outcome;
        result.error = error;
        result.bytes.clear();
        return result;
    };
    if (path.isEmpty())
        return fail(RegularFileRead::Outcome::SystemError, ENOENT);
    struct stat info {};
    if (::stat(path.constData(), &info) != 0)
        return fail(RegularFileRead::Outcome::SystemError, errno);
    if (S_ISDIR(info.st_mode))
        return fail(RegularFileRead::Outcome::SystemError, EISDIR);
    if (!S_ISREG(info.st_mode))
        return fail(RegularFileRead::Outcome::NotRegular);
    const int fd = ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return fail(RegularFileRead::Outcome::SystemError, errno);
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    if (::fstat(fd, &info) != 0)
        return fail(RegularFileRead::Outcome::SystemError, errno);
    if (!S_ISREG(info.st_mode))
        return fail(RegularFileRead::Outcome::NotRegular);
    if (info.st_size > maxBytes)
        return fail(RegularFileRead::Outcome::TooLarge);

    // Read to the end rather than to the size seen, which may have changed.
    result.bytes.reserve(static_cast<qsizetype>(info.st_size));
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return fail(RegularFileRead::Outcome::SystemError, errno);
        }
        if (n == 0)
            break;
        result.bytes.append(buffer, n);
        if (result.bytes.size() > maxBytes)
            return fail(RegularFileRead::Outcome::TooLarge);
    }
    return result;
}

}  // namespace varno
