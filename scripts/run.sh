#!/usr/bin/env bash
# Builds Kinorell and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
cmake --preset default >/dev/null
cmake --build --preset default
if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "run: no display. Start it on a virtual one with: xvfb-run scripts/run.sh" >&2
  echo "     or without any screen at all with: QT_QPA_PLATFORM=offscreen scripts/run.sh" >&2
  exit 1
fi
# Kinorell keeps its movies (*.rec) and Kinorell.log in its own folder: here build/src/app.
exec build/src/app/kinorell "$@"
