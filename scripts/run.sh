#!/usr/bin/env bash
# Installs what is missing, builds the program (Release) and starts it.
# Arguments are passed on to the program, e.g. --virtual-camera.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DVARNO_TESTS=OFF -DVARNO_BENCH=OFF >/dev/null
cmake --build build/release --target varno -j"$(nproc)"

if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" && -z "${QT_QPA_PLATFORM:-}" ]]; then
  cat >&2 <<'MSG'
The program is built (build/release/varno) but there is no display to show it on.
Start it from a desktop session, or give it one:
  - over SSH:                ssh -X user@host, then run this command again
  - on a virtual display:    apt-get install xvfb && xvfb-run -a bash scripts/run.sh
  - to a VNC or X server:    DISPLAY=:0 bash scripts/run.sh
MSG
  exit 2
fi

exec build/release/varno "$@"
