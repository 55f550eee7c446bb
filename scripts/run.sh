#!/usr/bin/env bash
# Builds Kinorell and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
cmake --preset default >/dev/null
cmake --build --preset default
exec build/tools/movie/kinorell-movie "$@"
