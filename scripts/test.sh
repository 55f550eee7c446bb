#!/usr/bin/env bash
# Builds Kinorell and runs every test: the unit, integration and window tests of the normal build,
# then a short, bounded run of each fuzz target in a clang build with ASan and UBSan.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh

cmake --preset default
cmake --build --preset default
ctest --preset default

cmake --preset fuzz
cmake --build --preset fuzz
ctest --preset fuzz
