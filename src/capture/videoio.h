// The five functions through which every access to a video device node goes.
// Three sets exist: the plain system calls, libv4l2 (loaded at run time, it
// converts the camera's native pixel format to the one asked for) and the
// simulated camera of simulatedcamera.h.
#pragma once

#include <QString>

#include <cstddef>
#include <cstdint>
#include <memory>

namespace varno {

struct VideoIo {
    // Same signatures as libv4l2's v4l2_open, v4l2_close, v4l2_ioctl,
    // v4l2_mmap and v4l2_munmap; open takes a creation mode and ioctl one
    // pointer argument after the request.
    int (*open)(const char* file, int oflag, ...);
    int (*close)(int fd);
    int (*ioctl)(int fd, unsigned long request, ...);
    void* (*mmap)(void* start, std::size_t length, int prot, int flags, int fd, std::int64_t offset);
    int (*munmap)(void* start, std::size_t length);
};

// open (read-write requests get creation mode 0666 and large-file support),
// close, ioctl, mmap and munmap of the C library.
const VideoIo& systemVideoIo();

// libv4l2 once loaded: the library stays loaded while any copy of the
// pointer is alive, so a device opened through it can be closed through it
// even after the owner switched back to the system calls.
struct LibV4l2 {
    VideoIo io{};
    std::shared_ptr<void> library;  // the dlopen handle; dlclose when released
};

// Loads the library named by libV4l2Name() and resolves its five functions.
// Returns nullptr when the library cannot be loaded or lacks one of them
// (it is then unloaded again).
std::shared_ptr<LibV4l2> loadLibV4l2();

// "libv4l2.so.0" unless a test named another file.
QString libV4l2Name();
void setLibV4l2Name(const QString& name);

}  // namespace varno
