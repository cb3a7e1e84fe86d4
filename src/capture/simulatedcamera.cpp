#include "capture/simulatedcamera_private.h"

#include <linux/videodev2.h>
#include <sys/eventfd.h>
#include <sys/mman.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdarg>
#include <cstring>
#include <map>
#include <mutex>

namespace varno {

using namespace simulated;

namespace {

std::mutex tableMutex;
std::map<int, std::shared_ptr<OpenFile>>& fileTable()
{
    static std::map<int, std::shared_ptr<OpenFile>> table;
    return table;
}

struct Registration {
    std::shared_ptr<SimulatedCamera> camera;
    SimulatedCameraAccess access = SimulatedCameraAccess::VideoIo;
};

std::mutex registryMutex;
std::map<QString, Registration>& registry()
{
    static std::map<QString, Registration> map;
    return map;
}

std::shared_ptr<OpenFile> lookup(int fd)
{
    std::lock_guard lock(tableMutex);
    auto it = fileTable().find(fd);
    return it == fileTable().end() ? nullptr : it->second;
}

}  // namespace

SimulatedCamera::SimulatedCamera(const SimulatedCameraOptions& options)
    : d(std::make_unique<Private>(options))
{
}

SimulatedCamera::~SimulatedCamera()
{
    std::unique_lock lock(d->m);
    d->stopStreaming(lock);
    d->freeBuffers();
}

SimulatedCameraOptions SimulatedCamera::options() const
{
    std::lock_guard lock(d->m);
    return d->opt;
}

void SimulatedCamera::setOptions(const SimulatedCameraOptions& options)
{
    std::lock_guard lock(d->m);
    d->opt = options;
    d->updateReadiness();
    d->cv.notify_all();
}

void SimulatedCamera::unplug()
{
    std::lock_guard lock(d->m);
    d->unplugged = true;
    d->updateReadiness();
    d->cv.notify_all();
}

int SimulatedCamera::openCount() const
{
    std::lock_guard lock(d->m);
    return static_cast<int>(d->files.size());
}

std::uint64_t SimulatedCamera::opensSoFar() const
{
    std::lock_guard lock(d->m);
    return d->opens;
}

bool SimulatedCamera::streaming() const
{
    std::lock_guard lock(d->m);
    return d->streaming;
}

int SimulatedCamera::mappedBufferCount() const
{
    std::lock_guard lock(d->m);
    return static_cast<int>(d->buffers.size());
}

std::uint64_t SimulatedCamera::framesFilled() const
{
    std::lock_guard lock(d->m);
    return d->framesFilled;
}

double SimulatedCamera::fillingCpuSeconds() const
{
    std::lock_guard lock(d->m);
    return static_cast<double>(d->producerCpuNs) * 1e-9;
}

std::int32_t SimulatedCamera::controlValue(std::uint32_t id) const
{
    std::lock_guard lock(d->m);
    auto it = d->values.find(id);
    return it == d->values.end() ? 0 : it->second;
}

QSize SimulatedCamera::currentSize() const
{
    std::lock_guard lock(d->m);
    return {static_cast<int>(d->width), static_cast<int>(d->height)};
}

std::uint32_t SimulatedCamera::currentPixelFormat() const
{
    std::lock_guard lock(d->m);
    return d->format->fourcc;
}

int SimulatedCamera::currentFrameRate() const
{
    std::lock_guard lock(d->m);
    return d->fps;
}

std::uint64_t SimulatedCamera::failedDequeues(int error) const
{
    std::lock_guard lock(d->m);
    auto it = d->dequeueFailures.find(error);
    return it == d->dequeueFailures.end() ? 0 : it->second;
}

std::shared_ptr<SimulatedCamera> SimulatedCameraRegistry::add(const QString& path,
                                                              const SimulatedCameraOptions& options,
                                                              SimulatedCameraAccess access)
{
    auto camera = std::make_shared<SimulatedCamera>(options);
    std::lock_guard lock(registryMutex);
    registry()[path] = Registration{camera, access};
    return camera;
}

bool SimulatedCameraRegistry::remove(const QString& path)
{
    std::shared_ptr<SimulatedCamera> gone;  // released outside the lock
    std::lock_guard lock(registryMutex);
    auto it = registry().find(path);
    if (it == registry().end())
        return false;
    gone = std::move(it->second.camera);
    registry().erase(it);
    return true;
}

std::shared_ptr<SimulatedCamera> SimulatedCameraRegistry::find(const QString& path)
{
    std::lock_guard lock(registryMutex);
    auto it = registry().find(path);
    return it == registry().end() ? nullptr : it->second.camera;
}

std::shared_ptr<SimulatedCamera> SimulatedCameraRegistry::find(const QString& path, SimulatedCameraAccess access)
{
    std::lock_guard lock(registryMutex);
    auto it = registry().find(path);
    return it == registry().end() || it->second.access != access ? nullptr : it->second.camera;
}

std::vector<QString> SimulatedCameraRegistry::paths()
{
    std::lock_guard lock(registryMutex);
    std::vector<QString> list;
    for (const auto& entry : registry())
        list.push_back(entry.first);
    return list;
}

namespace {

int simOpen(const char* file, int oflag, ...)
{
    if (!file)
        return fail(EFAULT);
    auto camera = SimulatedCameraRegistry::find(QString::fromLocal8Bit(file));
    if (!camera)
        return fail(ENOENT);
    {
        std::lock_guard lock(camera->d->m);
        if (camera->d->unplugged)
            return fail(ENODEV);
    }
    const int fd = ::eventfd(0, EFD_CLOEXEC | ((oflag & O_NONBLOCK) ? EFD_NONBLOCK : 0));
    if (fd < 0)
        return -1;
    auto f = std::make_shared<OpenFile>();
    f->fd = fd;
    f->camera = camera;
    {
        std::lock_guard lock(tableMutex);
        fileTable()[fd] = f;
    }
    std::lock_guard lock(camera->d->m);
    camera->d->files.insert(f.get());
    ++camera->d->opens;
    camera->d->updateReadiness();
    return fd;
}

int simClose(int fd)
{
    std::shared_ptr<OpenFile> f;
    {
        std::lock_guard lock(tableMutex);
        auto it = fileTable().find(fd);
        if (it == fileTable().end())
            return fail(EBADF);
        f = it->second;
        fileTable().erase(it);
    }
    SimulatedCamera::Private& d = *f->camera->d;
    {
        std::unique_lock lock(d.m);
        f->closed = true;
        if (d.owner == f.get()) {
            d.stopStreaming(lock);
            d.freeBuffers();
            d.owner = nullptr;
        }
        d.files.erase(f.get());
        d.cv.notify_all();
    }
    // A dequeue still waiting on this descriptor holds its own reference
    // and returns EBADF; the number is reused only after this.
    ::close(fd);
    return 0;
}

int simIoctl(int fd, unsigned long request, ...)
{
    va_list ap;
    va_start(ap, request);
    void* arg = va_arg(ap, void*);
    va_end(ap);
    auto f = lookup(fd);
    if (!f)
        return fail(EBADF);
    if (!arg)
        return fail(EFAULT);
    SimulatedCamera::Private& d = *f->camera->d;
    std::unique_lock lock(d.m);
    const int result = d.ioctl(f.get(), request, arg, lock);
    if (result < 0 && request == VIDIOC_DQBUF) {
        const int error = errno;
        ++d.dequeueFailures[error];
        errno = error;
    }
    return result;
}

void* simMmap(void* start, std::size_t length, int prot, int flags, int fd, std::int64_t offset)
{
    auto f = lookup(fd);
    if (!f) {
        errno = EBADF;
        return MAP_FAILED;
    }
    SimulatedCamera::Private& d = *f->camera->d;
    std::lock_guard lock(d.m);
    auto failed = [](int error) {
        errno = error;
        return MAP_FAILED;
    };
    if (d.unplugged)
        return failed(ENODEV);
    if (!(flags & MAP_SHARED) || d.buffers.empty() || length == 0 || offset < 0 || d.bufferStride == 0 ||
        static_cast<std::size_t>(offset) % d.bufferStride != 0 ||
        static_cast<std::size_t>(offset) / d.bufferStride >= d.buffers.size() || length > d.bufferStride)
        return failed(EINVAL);
    if (d.opt.failMapAt >= 0 && static_cast<std::size_t>(offset) / d.bufferStride == static_cast<std::size_t>(d.opt.failMapAt))
        return failed(ENOMEM);
    return ::mmap(start, length, prot, flags, d.memfd, static_cast<off_t>(offset));
}

int simMunmap(void* start, std::size_t length)
{
    return ::munmap(start, length);
}

}  // namespace

const VideoIo& simulatedVideoIo()
{
    static const VideoIo io{&simOpen, &simClose, &simIoctl, &simMmap, &simMunmap};
    return io;
}

}  // namespace varno
