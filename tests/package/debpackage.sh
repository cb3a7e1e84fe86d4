#!/usr/bin/env bash
# Makes the Debian package from a build folder and checks what it holds and
# what it depends on, then runs the packaged program without a display.
# Usage: debpackage.sh <cpack> <build folder> [<emulator>]
# (emulator: what runs the program of a cross build on this machine)
# Ends with 77 (skipped) where the Debian tools are missing.
set -euo pipefail
cpack=$1
build=$2
emulator=${3:-}

for tool in "$cpack" dpkg-deb file; do
  if ! command -v "$tool" >/dev/null; then
    echo "skipped: $tool is not installed"
    exit 77
  fi
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
if ! "$cpack" -G DEB --config "$build/CPackConfig.cmake" -B "$work" >"$work/cpack.log" 2>&1; then
  cat "$work/cpack.log"
  echo "FAIL: cpack could not make the package"
  exit 1
fi
shopt -s nullglob
debs=("$work"/*.deb)
if ((${#debs[@]} != 1)); then
  echo "FAIL: expected one .deb, found ${#debs[@]}"
  exit 1
fi
deb=${debs[0]}

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# --- the files
files=$(dpkg-deb -c "$deb" | awk '{print $NF}' | grep -v '/$')
for f in ./usr/bin/varno \
         ./usr/share/applications/varno.desktop \
         ./usr/share/icons/hicolor/scalable/apps/varno.svg \
         ./usr/share/doc/varno/README.md; do
  grep -qx -- "$f" <<<"$files" || fail "the package lacks $f"
done
# Nothing but the program and its data: no test programs, nothing outside /usr.
unexpected=$(grep -v -x -e ./usr/bin/varno -e './usr/share/.*' <<<"$files" || true)
[[ -z $unexpected ]] || fail "unexpected files: $unexpected"

# --- the control fields
[[ $(dpkg-deb -f "$deb" Package) == varno ]] || fail "package name $(dpkg-deb -f "$deb" Package)"
[[ $(dpkg-deb -f "$deb" Version) == 0.63.65.174 ]] || fail "version $(dpkg-deb -f "$deb" Version)"
# The package's architecture is its program's.
architecture=$(dpkg-deb -f "$deb" Architecture)
root=$work/root
dpkg-deb -x "$deb" "$root"
machine=$(file -b "$root/usr/bin/varno")
case $architecture in
  amd64) grep -q 'x86-64' <<<"$machine" ;;
  arm64) grep -q 'aarch64' <<<"$machine" ;;
  *) false ;;
esac || fail "architecture $architecture for a program that is: $machine"
[[ $(basename "$deb") == "varno_0.63.65.174_$architecture.deb" ]] || fail "file name $(basename "$deb")"
depends=$(dpkg-deb -f "$deb" Depends)
for p in libqt6widgets6 libqt6gui6 libqt6core6 libjpeg62-turbo libmosquitto1 libv4l-0 fonts-dejavu-core; do
  grep -qE "(^|, )$p( |,|$)" <<<"$depends" || fail "Depends lacks $p: $depends"
done

# --- the installed tree
if command -v desktop-file-validate >/dev/null; then
  # Hints are advice; warnings and errors fail.
  report=$(desktop-file-validate "$root/usr/share/applications/varno.desktop" 2>&1 || true)
  problems=$(grep -v ': hint: ' <<<"$report" | grep . || true)
  [[ -z $problems ]] || fail "desktop entry: $problems"
else
  echo "note: desktop-file-validate is not installed; the desktop entry was not validated"
fi
grep -qx 'Exec=varno' "$root/usr/share/applications/varno.desktop" || fail "desktop entry does not start varno"
grep -qx 'Icon=varno' "$root/usr/share/applications/varno.desktop" || fail "desktop entry does not name the icon"
version=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM $emulator "$root/usr/bin/varno" --version) ||
  fail "the packaged program's --version failed"
grep -q 'Version: 0\.63\.65\.174 compiled ' <<<"$version" || fail "packaged --version printed: $version"
# A recording starts without a display (and here refuses at once, before
# any camera is looked for).
mkdir -p "$work/home"
set +e
refusal=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM -u XDG_CONFIG_HOME HOME="$work/home" \
  "$root/usr/bin/varno" --record "$work/run.csv" --quantity power 2>&1)
status=$?
set -e
[[ $status == 2 ]] || fail "the packaged program's --record refusal ended with $status: $refusal"
grep -q 'needs a stored spectral response' <<<"$refusal" || fail "packaged --record printed: $refusal"
[[ ! -e $work/run.csv ]] || fail "the refused recording left a file"

if ((failures > 0)); then
  echo "$failures check(s) failed; package fields:"
  dpkg-deb -I "$deb"
  exit 1
fi
echo "package ok: $(basename "$deb")"
