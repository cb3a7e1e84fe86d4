// The kernel under libv4l2, for the cameras of this test program.
//
// libv4l2 (and libv4lconvert, which it loads) never call the C library's
// open, ioctl or mmap: they reach the kernel through syscall() - for a
// streaming camera SYS_openat, SYS_ioctl, SYS_mmap, SYS_munmap and
// SYS_close, nothing else (SYS_read and SYS_write serve cameras without
// streaming, and are answered too). This program
// defines syscall() itself and exports it from the executable (the link
// option next to the test binary in CMakeLists.txt), and the executable
// comes first in the dynamic linker's global lookup scope, so when the
// capture component dlopens libv4l2.so.0 the library's calls bind to this
// definition (the library's mplane plugin's too).
//
// What is real and what is simulated:
//   real       the capture component with UseLibV4l on; libv4l2's v4l2_open,
//              v4l2_ioctl, v4l2_mmap, v4l2_munmap and v4l2_close, its format
//              negotiation, buffer handling, retries and libv4lconvert's
//              YUYV and JPEG conversion to BGR3; poll() and fcntl() on the
//              descriptor (the C library's, on a real eventfd); the
//              mappings (real mmap of the camera's memfd).
//   simulated  the driver: an open of a path registered with
//              SimulatedCameraAccess::SystemCalls, and the ioctl, mmap,
//              close, read and write of the descriptors such an open
//              returned, go to simulatedVideoIo(), which answers with the
//              kernel's semantics and error codes.
// Every other call, and every call on another descriptor, goes on to the C
// library's syscall() unchanged (munmap always does: it takes no
// descriptor, and the camera's buffers are plain mappings of its memfd).
//
// A preloaded library could do the same, but under AddressSanitizer it
// would have to come after the sanitizer's runtime in the link order, and
// the test would have to run itself again with LD_PRELOAD set; a
// definition in the executable needs neither.
#pragma once

#include <cstdint>

namespace varno::testsupport {

// Calls routed to simulated cameras since the program started.
struct RoutedCalls {
    std::uint64_t opens = 0;
    std::uint64_t closes = 0;
    std::uint64_t ioctls = 0;
    std::uint64_t mmaps = 0;
    std::uint64_t readsOrWrites = 0;  // refused with EINVAL: the cameras stream only
};

RoutedCalls routedCalls();

// Descriptors opened through the routing and not closed yet.
int routedDescriptorsOpen();

}  // namespace varno::testsupport
