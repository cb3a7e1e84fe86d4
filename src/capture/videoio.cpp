#include "capture/videoio.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdarg>
#include <mutex>

namespace varno {

namespace {

int sysOpen(const char* file, int oflag, ...)
{
    return ::open(file, oflag | O_LARGEFILE, 0666);
}

int sysClose(int fd)
{
    return ::close(fd);
}

int sysIoctl(int fd, unsigned long request, ...)
{
    va_list ap;
    va_start(ap, request);
    void* arg = va_arg(ap, void*);
    va_end(ap);
    return ::ioctl(fd, request, arg);
}

void* sysMmap(void* start, std::size_t length, int prot, int flags, int fd, std::int64_t offset)
{
    return ::mmap64(start, length, prot, flags, fd, static_cast<off64_t>(offset));
}

int sysMunmap(void* start, std::size_t length)
{
    return ::munmap(start, length);
}

std::mutex nameMutex;
QString libName = QStringLiteral("libv4l2.so.0");

}  // namespace

const VideoIo& systemVideoIo()
{
    static const VideoIo io{&sysOpen, &sysClose, &sysIoctl, &sysMmap, &sysMunmap};
    return io;
}

QString libV4l2Name()
{
    std::lock_guard lock(nameMutex);
    return libName;
}

void setLibV4l2Name(const QString& name)
{
    std::lock_guard lock(nameMutex);
    libName = name;
}

std::shared_ptr<LibV4l2> loadLibV4l2()
{
    const QByteArray name = libV4l2Name().toLocal8Bit();
    void* handle = ::dlopen(name.constData(), RTLD_NOW | RTLD_LOCAL);
    if (!handle)
        return nullptr;
    auto result = std::make_shared<LibV4l2>();
    result->library = std::shared_ptr<void>(handle, [](void* h) { ::dlclose(h); });

    // A library without all five would leave the component half on libv4l2
    // and half on the system calls, which cannot work on one descriptor.
    void* open = ::dlsym(handle, "v4l2_open");
    void* close = ::dlsym(handle, "v4l2_close");
    void* ioctl = ::dlsym(handle, "v4l2_ioctl");
    void* mmap = ::dlsym(handle, "v4l2_mmap");
    void* munmap = ::dlsym(handle, "v4l2_munmap");
    if (!open || !close || !ioctl || !mmap || !munmap)
        return nullptr;
    result->io.open = reinterpret_cast<decltype(VideoIo::open)>(open);
    result->io.close = reinterpret_cast<decltype(VideoIo::close)>(close);
    result->io.ioctl = reinterpret_cast<decltype(VideoIo::ioctl)>(ioctl);
    result->io.mmap = reinterpret_cast<decltype(VideoIo::mmap)>(mmap);
    result->io.munmap = reinterpret_cast<decltype(VideoIo::munmap)>(munmap);
    return result;
}

}  // namespace varno
