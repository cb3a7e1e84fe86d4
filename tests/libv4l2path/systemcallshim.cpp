#include "systemcallshim.h"

#include "capture/simulatedcamera.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdarg>

namespace varno::testsupport {

namespace {

// Plain arrays and atomics only: every futex wait of libstdc++, Qt and glib
// in every thread passes through syscall() too, before and after static
// construction, so nothing here may need a constructor or take a lock on
// that path.
constexpr int maxRoutedDescriptor = 4096;
std::atomic<bool> routed[maxRoutedDescriptor];

std::atomic<std::uint64_t> opens{0};
std::atomic<std::uint64_t> closes{0};
std::atomic<std::uint64_t> ioctls{0};
std::atomic<std::uint64_t> mmaps{0};
std::atomic<std::uint64_t> readsOrWrites{0};

using SyscallFunction = long (*)(long, ...);
std::atomic<SyscallFunction> cLibrarySyscall{nullptr};

SyscallFunction next()
{
    SyscallFunction f = cLibrarySyscall.load(std::memory_order_acquire);
    if (!f) {
        f = reinterpret_cast<SyscallFunction>(::dlsym(RTLD_NEXT, "syscall"));
        cLibrarySyscall.store(f, std::memory_order_release);
    }
    return f;
}

// Descriptors are passed as int: only the low half of the register counts.
bool isRouted(long argument)
{
    const int fd = static_cast<int>(argument);
    return fd >= 0 && fd < maxRoutedDescriptor && routed[fd].load(std::memory_order_acquire);
}

long refuse(int error)
{
    errno = error;
    return -1;
}

// An open of a path registered for the system calls; -2 when the path is
// not one (the call goes on to the kernel).
long openCamera(long dirfd, const char* path, long flags, long mode)
{
    if (!path || (path[0] != '/' && static_cast<int>(dirfd) != AT_FDCWD))
        return -2;
    if (!SimulatedCameraRegistry::find(QString::fromLocal8Bit(path), SimulatedCameraAccess::SystemCalls))
        return -2;
    const int fd = simulatedVideoIo().open(path, static_cast<int>(flags), static_cast<int>(mode));
    if (fd < 0)
        return -1;
    if (fd >= maxRoutedDescriptor) {
        simulatedVideoIo().close(fd);
        return refuse(EMFILE);
    }
    routed[fd].store(true, std::memory_order_release);
    ++opens;
    return fd;
}

}  // namespace

RoutedCalls routedCalls()
{
    return {opens.load(), closes.load(), ioctls.load(), mmaps.load(), readsOrWrites.load()};
}

int routedDescriptorsOpen()
{
    int n = 0;
    for (const auto& r : routed)
        n += r.load() ? 1 : 0;
    return n;
}

}  // namespace varno::testsupport

using namespace varno;
using namespace varno::testsupport;

// Like the C library's own, it takes six arguments whatever the call, and
// the sixth may lie in the caller's frame beyond what it passed: the reads
// are left unchecked by the sanitizers.
extern "C" __attribute__((no_sanitize("address", "undefined"))) long syscall(long number, ...) noexcept
{
    va_list ap;
    va_start(ap, number);
    const long a = va_arg(ap, long);
    const long b = va_arg(ap, long);
    const long c = va_arg(ap, long);
    const long d = va_arg(ap, long);
    const long e = va_arg(ap, long);
    const long f = va_arg(ap, long);
    va_end(ap);

    switch (number) {
    case SYS_openat: {
        const long fd = openCamera(a, reinterpret_cast<const char*>(b), c, d);
        if (fd != -2)
            return fd;
        break;
    }
#ifdef SYS_open
    case SYS_open: {
        const long fd = openCamera(AT_FDCWD, reinterpret_cast<const char*>(a), b, c);
        if (fd != -2)
            return fd;
        break;
    }
#endif
    case SYS_close:
        if (isRouted(a)) {
            // Unmarked first: once closed, the number may come back from
            // another open at once.
            routed[static_cast<int>(a)].store(false, std::memory_order_release);
            ++closes;
            return simulatedVideoIo().close(static_cast<int>(a));
        }
        break;
    case SYS_ioctl:
        if (isRouted(a)) {
            ++ioctls;
            return simulatedVideoIo().ioctl(static_cast<int>(a), static_cast<unsigned long>(b),
                                            reinterpret_cast<void*>(c));
        }
        break;
#ifdef SYS_mmap
    case SYS_mmap:
        if (isRouted(e)) {
            ++mmaps;
            return reinterpret_cast<long>(simulatedVideoIo().mmap(reinterpret_cast<void*>(a),
                                                                  static_cast<std::size_t>(b), static_cast<int>(c),
                                                                  static_cast<int>(d), static_cast<int>(e), f));
        }
        break;
#endif
#ifdef SYS_mmap2
    case SYS_mmap2:  // the offset in 4096-byte units
        if (isRouted(e)) {
            ++mmaps;
            return reinterpret_cast<long>(simulatedVideoIo().mmap(reinterpret_cast<void*>(a),
                                                                  static_cast<std::size_t>(b), static_cast<int>(c),
                                                                  static_cast<int>(d), static_cast<int>(e),
                                                                  static_cast<std::int64_t>(f) * 4096));
        }
        break;
#endif
    case SYS_read:
    case SYS_write:
        // Like a uvcvideo node: streaming I/O only.
        if (isRouted(a)) {
            ++readsOrWrites;
            return refuse(EINVAL);
        }
        break;
    default:
        break;
    }
    return next()(number, a, b, c, d, e, f);
}
