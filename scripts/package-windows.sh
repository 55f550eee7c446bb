#!/usr/bin/env bash
# Makes Kinorell's Windows release on this Debian 12 machine, from Debian's packages only:
#   build-windows/kinorell-<version>-windows-x64.zip        programs, DLLs, Qt's plugins, README
#   build-windows/kinorell-<version>-windows-x64-setup.exe  the installer (per user, Start menu,
#                                                           uninstaller)
# Qt for Windows is built first when its cache is missing (scripts/build-qt-windows.sh, once,
# about two hours on two shared cores). Each stage prints how long it took.
#
#   package-windows.sh [--test]    --test: then runs the Windows build's tests under Wine too,
#                                  the end-to-end test with this installer among them
set -euo pipefail
cd "$(dirname "$0")/.."
run_tests=false
case ${1:-} in
--test) run_tests=true ;;
"") ;;
*) echo "package-windows: unknown argument $1 (--test or nothing)" >&2; exit 2 ;;
esac

stage() {
    local name=$1
    shift
    local start=$SECONDS
    echo "package-windows: == $name"
    "$@"
    echo "package-windows: $name took $((SECONDS - start)) s"
}

configure() {
    local launcher=()
    if command -v ccache >/dev/null; then
        launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
    fi
    cmake --preset windows "${launcher[@]}" >/dev/null
}

build_programs() {
    nice -n "${KINORELL_NICE:-10}" cmake --build --preset windows --target kinorell kinorell-movie \
        KinorellSetup
}

pack() { # pack GENERATOR
    (cd build-windows && cpack -G "$1" >"cpack-$1.log" 2>&1) || {
        tail -n 30 "build-windows/cpack-$1.log" >&2
        return 1
    }
}

test_windows() {
    nice -n "${KINORELL_NICE:-10}" cmake --build --preset windows
    [ -x build/tools/sim/kinorell-sim ] || {
        cmake --preset default >/dev/null
        nice -n "${KINORELL_NICE:-10}" cmake --build --preset default --target kinorell-sim
    }
    ctest --preset windows
}

total=$SECONDS
stage packages scripts/install-deps.sh windows
stage qt scripts/build-qt-windows.sh
stage configure configure
stage build build_programs
stage zip pack ZIP
stage installer pack NSIS
if $run_tests; then
    stage test test_windows
fi
version=$(sed -n 's/^project(Kinorell VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
for file in "build-windows/kinorell-$version-windows-x64.zip" \
    "build-windows/kinorell-$version-windows-x64-setup.exe"; do
    [ -f "$file" ] || { echo "package-windows: $file was not made" >&2; exit 1; }
    echo "package-windows: $file ($(du -h "$file" | cut -f1))"
done
echo "package-windows: done in $((SECONDS - total)) s"
