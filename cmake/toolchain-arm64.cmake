# Cross-building for 64-bit ARM (Raspberry Pi OS 64-bit, Debian arm64) on a
# Debian amd64 machine with multiarch, as scripts/build-arm64.sh does it:
#
#   cmake -S . -B build/arm64 -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-arm64.cmake
#
# The compiler is Debian's cross compiler (crossbuild-essential-arm64); the
# arm64 libraries and headers are the :arm64 packages, installed beside the
# host's (/usr/lib/aarch64-linux-gnu, /usr/include/aarch64-linux-gnu), where
# the compiler and CMake's search find them by the library architecture.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)

# Programs found are the host's (dpkg-shlibdeps, the emulator); libraries
# and package configurations are looked for in the library architecture's
# folders, where only the target's lie.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)

# The arm64 Qt's CMake files look for moc, uic and rcc among the host's
# Qt (qt6-base-dev-tools and the host's qt6-base-dev).
set(QT_HOST_PATH /usr)
execute_process(COMMAND dpkg-architecture -qDEB_BUILD_MULTIARCH
                OUTPUT_VARIABLE _varno_build_multiarch OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
if(_varno_build_multiarch)
  set(QT_HOST_PATH_CMAKE_DIR /usr/lib/${_varno_build_multiarch}/cmake)
endif()

# Test programs (and gtest's listing of their tests) run under user-mode
# emulation. The arm64 loader and libraries are the multiarch ones
# (/lib/ld-linux-aarch64.so.1), so no library prefix is needed.
find_program(VARNO_QEMU_AARCH64 qemu-aarch64-static)
if(VARNO_QEMU_AARCH64)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${VARNO_QEMU_AARCH64})
endif()
