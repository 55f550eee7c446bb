#!/usr/bin/env bash
# The quick loop before a commit, stopping at the first step that fails:
#   format   clang-format over the C++ files changed since main (on main: since HEAD), changing
#            nothing; files not yet added to git count as changed
#   build    the Debug build (build-debug/, the "debug" preset), through ccache when it is there
#   unit     the unit tests of that build (ctest -L unit)
# On a warm tree it takes well under two minutes. scripts/test.sh runs every check, as CI does.
set -euo pipefail
cd "$(dirname "$0")/.."

step() {
    local name=$1
    shift
    local start=$SECONDS
    echo "check.sh: == $name"
    "$@"
    echo "check.sh: $name took $((SECONDS - start)) s"
}

changed_sources() {
    local base=HEAD
    if git rev-parse -q --verify main >/dev/null &&
        [ "$(git rev-parse HEAD)" != "$(git rev-parse main)" ]; then
        base=$(git merge-base main HEAD)
    fi
    {
        git diff --name-only --diff-filter=d "$base" -- src setup tools tests fuzz bench
        git ls-files --others --exclude-standard -- src setup tools tests fuzz bench
    } | grep -E '\.(cpp|h)$' | sort -u
}

check_format() {
    local files
    mapfile -t files < <(changed_sources)
    if [ ${#files[@]} -eq 0 ]; then
        echo "check.sh: no C++ file changed"
        return 0
    fi
    clang-format --dry-run --Werror "${files[@]}"
}

build_debug() {
    local launcher=()
    if command -v ccache >/dev/null; then
        launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
    fi
    cmake --preset debug "${launcher[@]}" >/dev/null
    cmake --build --preset debug
}

total=$SECONDS
step install-deps scripts/install-deps.sh
step format check_format
step build build_debug
step unit ctest --preset debug -L unit
echo "check.sh: all passed in $((SECONDS - total)) s"
