#!/usr/bin/env bash
# Installs, without questions, every Debian package the build, the tests and
# the program need that is not installed yet. Does nothing when all are there.
#
# With the argument arm64 it also installs what a build for 64-bit ARM needs
# (scripts/build-arm64.sh, scripts/test-arm64.sh): the cross compiler, the
# emulator, and the arm64 form of every package below that is a library of
# the target (Multi-Arch: same), so that a package added here is there for
# both builds.
set -euo pipefail
target=${1:-}
if [[ -n $target && $target != arm64 ]]; then
  echo "usage: $0 [arm64]" >&2
  exit 2
fi

packages=(
  build-essential      # C++ compiler and make
  cmake                # build system
  qt6-base-dev         # Qt 6 Core, Gui and Widgets (pulls in the platform plugins)
  libgtest-dev         # GoogleTest
  libgmock-dev         # GoogleMock (matchers used by the tests)
  libbenchmark-dev     # Google Benchmark
  linux-libc-dev       # linux/videodev2.h, the V4L2 request layouts
  libv4l-0             # libv4l2.so.0, loaded at run time to convert camera formats
  libjpeg62-turbo-dev  # libjpeg-turbo: Motion-JPEG frames decoded row by row on the capture thread
  libmosquitto-dev     # libmosquitto: a recording's spectra fed to an MQTT broker
  mosquitto            # the MQTT broker the feed's tests start on a free port
  fonts-dejavu-core    # a font for the graph's labels, also on headless machines
  desktop-file-utils   # desktop-file-validate, for the package test's desktop entry check
  file                 # the packager's dependency scan (dpkg-shlibdeps, from build-essential's dpkg-dev) needs it
)

need_root() {
  if [[ $(id -u) -ne 0 ]]; then
    echo "$1" >&2
    echo "Run this command as root (or with sudo) so that they can be installed." >&2
    exit 1
  fi
}

if [[ $target == arm64 ]]; then
  if ! dpkg --print-foreign-architectures | grep -qx arm64; then
    need_root "The arm64 packages need the arm64 architecture added to dpkg."
    echo "Adding the arm64 architecture to dpkg"
    dpkg --add-architecture arm64
  fi
  # Which packages are the target's libraries is read from the package
  # lists, which know the arm64 packages only after an update.
  if ! apt-cache show --no-all-versions libc6:arm64 >/dev/null 2>&1; then
    need_root "The package lists lack the arm64 packages."
    apt-get update -qq
  fi
  host=("${packages[@]}")
  packages=(
    crossbuild-essential-arm64  # aarch64-linux-gnu-g++ and the arm64 C library to link with
    qemu-user-static            # runs the arm64 tests and program on this machine
  )
  for p in "${host[@]}"; do
    packages+=("$p")
    # Read whole: grep -q would stop early, and pipefail take apt-cache's
    # broken pipe for a failure.
    if [[ $'\n'$(apt-cache show --no-all-versions "$p" 2>/dev/null)$'\n' == *$'\nMulti-Arch: same\n'* ]]; then
      packages+=("$p:arm64")
    fi
  done
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if ((${#missing[@]} == 0)); then
  exit 0
fi

need_root "These packages are missing: ${missing[*]}"

echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${missing[@]}"
