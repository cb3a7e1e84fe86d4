#!/usr/bin/env bash
# Installs, without questions, every Debian package the build, the tests and
# the program need that is not installed yet. Does nothing when all are there.
set -euo pipefail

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

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if ((${#missing[@]} == 0)); then
  exit 0
fi

if [[ $(id -u) -ne 0 ]]; then
  echo "These packages are missing: ${missing[*]}" >&2
  echo "Run this command as root (or with sudo) so that they can be installed." >&2
  exit 1
fi

echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${missing[@]}"
