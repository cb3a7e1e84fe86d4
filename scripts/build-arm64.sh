#!/usr/bin/env bash
# Cross-builds the program for 64-bit ARM (Raspberry Pi OS 64-bit, Debian 12
# arm64) on a Debian 12 amd64 machine: installs what is missing (the cross
# compiler, the emulator and the arm64 libraries), makes a Release build in
# build/arm64 and from it the Debian package
# build/arm64/varno_<version>_arm64.deb, then starts the program once under
# emulation to see that it runs.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh arm64
cmake -S . -B build/arm64 -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-arm64.cmake \
  -DCMAKE_BUILD_TYPE=Release -DVARNO_TESTS=OFF -DVARNO_BENCH=OFF >/dev/null
cmake --build build/arm64 -j"$(nproc)"
(cd build/arm64 && cpack -G DEB >/dev/null)

version=$(sed -n 's/^set(VARNO_FILE_VERSION \([^)]*\))$/\1/p' cmake/version.cmake)
deb=build/arm64/varno_${version}_arm64.deb
if [[ ! -f $deb ]]; then
  echo "The package $deb was not made." >&2
  exit 1
fi
env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM qemu-aarch64-static build/arm64/varno --version
echo
dpkg-deb -f "$deb" Package Version Architecture Depends
echo
echo "Made $deb"
echo "On the board: sudo apt install ./$(basename "$deb")"
