#!/usr/bin/env bash
# Builds the simulated peers with Kinorell's engine and runs the demo: a simulated client plays a
# short game through Kinorell to simulated servers, Kinorell records it, saves the movie and plays
# it back into the client. Headless, on 127.0.0.1 only; each step is printed. Options go to the
# demo (scripts/demo.sh --help).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
cmake --preset default >/dev/null
cmake --build --preset default --target kinorell-sim
exec build/tools/sim/kinorell-sim demo "$@"
