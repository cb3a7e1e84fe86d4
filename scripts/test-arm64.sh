#!/usr/bin/env bash
# Builds the tests for 64-bit ARM and runs them under user-mode emulation
# (qemu-aarch64-static) through ctest, ending with ctest's summary; the check
# to run before a release. Installs what is missing first, as
# scripts/build-arm64.sh does. The tests join that script's Release build in
# build/arm64 (the code as the arm64 package has it, and the libraries built
# once for both); no sanitizers, which do not run under the emulator.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh arm64
export QT_QPA_PLATFORM=offscreen
cmake -S . -B build/arm64 -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-arm64.cmake \
  -DCMAKE_BUILD_TYPE=Release -DVARNO_TESTS=ON -DVARNO_SANITIZE=OFF -DVARNO_BENCH=OFF >/dev/null
cmake --build build/arm64 -j"$(nproc)"
cd build/arm64
ctest --output-on-failure -j"$(nproc)" --timeout 600
