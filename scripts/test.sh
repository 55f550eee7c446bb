#!/usr/bin/env bash
# Builds Kinorell and runs every check, stopping at the first that fails:
#   format   clang-format over the C++ sources, changing nothing
#   build    the normal build (build/), with everything in it
#   tidy     clang-tidy over src/, tools/ and setup/ with .clang-tidy, from
#            build/compile_commands.json
#   test     the unit, integration, window, setup and Wine tests of the normal build
#   windows  the Windows build (build-windows/) and its tests under Wine, end to end included,
#            when Qt for Windows is there (scripts/build-qt-windows.sh); otherwise one line says so
#   asan     the unit and integration tests again, built with ASan and UBSan (build-asan/)
#   package  the Debian package built, checked (lintian, AppStream, desktop entry), installed and
#            started as a user who cannot write /usr/bin (scripts/package-check.sh)
#   fuzz     a short, bounded run of each fuzz target in a clang build with ASan and UBSan
# Each step prints how long it took and the load average when it ended.
set -euo pipefail
cd "$(dirname "$0")/.."

# Two jobs, the machine's two cores, wherever a step can run in parallel.
jobs=2

step() {
    local name=$1
    shift
    local start=$SECONDS
    echo "test.sh: == $name"
    "$@"
    local load
    load=$(cut -d' ' -f1-3 /proc/loadavg 2>/dev/null || echo "?")
    echo "test.sh: $name took $((SECONDS - start)) s (load average $load)"
}

check_format() {
    find src setup tools tests fuzz bench -name '*.cpp' -o -name '*.h' | sort |
        xargs -P"$jobs" -n20 clang-format --dry-run --Werror
}

build_default() {
    cmake --preset default
    cmake --build --preset default
}

check_tidy() {
    # The project's own sources of the programs (src/, tools/, setup/), as compiled in build/ (Qt's
    # generated files are left out); warnings are errors (.clang-tidy).
    run-clang-tidy -p build -j "$jobs" -quiet "^$PWD/(src|tools|setup)/.*\.cpp$" \
        >build/clang-tidy.log 2>&1 || {
        grep -v '^[0-9]* warnings\? generated\.$' build/clang-tidy.log
        return 1
    }
}

test_default() {
    ctest --preset default
}

test_windows() {
    local qt=${KINORELL_QT_WINDOWS:-${XDG_CACHE_HOME:-$HOME/.cache}/kinorell/qt6-windows-6.4.2}
    if [ ! -f "$qt/kinorell-qt-windows.txt" ]; then
        echo "test.sh: no Qt for Windows in $qt: the Windows build is not tried" \
            "(scripts/build-qt-windows.sh makes it once, in about two hours)"
        return 0
    fi
    scripts/install-deps.sh windows
    local launcher=()
    if command -v ccache >/dev/null; then
        launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
    fi
    cmake --preset windows "${launcher[@]}"
    cmake --build --preset windows
    # The installer, so that the end-to-end test installs it too.
    (cd build-windows && cpack -G NSIS >cpack-NSIS.log)
    ctest --preset windows
}

test_asan() {
    cmake --preset asan
    cmake --build --preset asan
    ctest --preset asan
}

test_fuzz() {
    cmake --preset fuzz
    cmake --build --preset fuzz
    ctest --preset fuzz
}

total=$SECONDS
step install-deps scripts/install-deps.sh
step format check_format
step build build_default
step tidy check_tidy
step test test_default
step windows test_windows
step package scripts/package-check.sh build
step asan test_asan
step fuzz test_fuzz
echo "test.sh: all checks passed in $((SECONDS - total)) s"
