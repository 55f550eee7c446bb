#!/usr/bin/env bash
# Builds Qt 6 for 64-bit Windows from Debian's own qt6-base source package, once, into a cache
# folder outside the checkout, for the `windows` preset (cmake --preset windows) and
# scripts/package-windows.sh.
#
#   build-qt-windows.sh [--prefix DIR] [--keep-build]
#
#   --prefix DIR   where Qt for Windows goes (default $KINORELL_QT_WINDOWS, else
#                  ~/.cache/kinorell/qt6-windows-6.4.2)
#   --keep-build   keep the source and build folders (about 1.4 GB) beside the prefix afterwards
#
# Only what Kinorell uses is built: Core, Gui, Widgets, Network, Concurrent, the Windows platform
# plugin and the Windows style plugin; and, for its tests, Test and the offscreen platform plugin.
# The compilers are Debian's mingw-w64 (posix threads); moc, rcc and uic are the Linux Qt's. The
# source comes from the Debian archive (a deb-src entry is added for the release when there is
# none); our patches in packaging/windows/qt-patches/ go on top of Debian's. When the prefix holds
# a finished build, the script says so and does nothing. Each stage prints how long it took. The
# build runs with two jobs under `nice -n 19` ($KINORELL_NICE to change), so that a shared machine
# stays usable.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)

qt_version=6.4.2
prefix=${KINORELL_QT_WINDOWS:-${XDG_CACHE_HOME:-$HOME/.cache}/kinorell/qt6-windows-$qt_version}
keep_build=false
while [ $# -gt 0 ]; do
    case $1 in
    --prefix)
        [ $# -ge 2 ] || { echo "build-qt-windows: --prefix needs a folder" >&2; exit 2; }
        prefix=$2
        shift 2
        ;;
    --keep-build)
        keep_build=true
        shift
        ;;
    -h | --help)
        sed -n '2,20p' "$0" | sed 's/^# \{0,1\}//'
        exit 0
        ;;
    *)
        echo "build-qt-windows: unknown argument $1 (--help says what it takes)" >&2
        exit 2
        ;;
    esac
done
prefix=$(realpath -m "$prefix")
work=$prefix.build
marker=$prefix/kinorell-qt-windows.txt
nice_level=${KINORELL_NICE:-19}
jobs=2

say() { echo "build-qt-windows: $*"; }

if [ -f "$marker" ]; then
    say "Qt $qt_version for Windows is ready in $prefix (nothing to do)"
    exit 0
fi

stage() {
    local name=$1
    shift
    local start=$SECONDS
    say "== $name"
    "$@"
    say "$name took $((SECONDS - start)) s"
}

as_root() {
    if [ "$(id -u)" -eq 0 ]; then
        "$@"
    else
        sudo "$@"
    fi
}

install_packages() {
    "$here/scripts/install-deps.sh" windows
}

# Debian's archive is the only source: the release's own main component, as a deb-src entry of
# the same mirror, with the same key as the binary entry (apt refuses two keys for one mirror).
add_source_entry() {
    if apt-cache showsrc qt6-base 2>/dev/null | grep -q "^Version: $qt_version"; then
        return
    fi
    local codename uri entry file key list=/etc/apt/sources.list.d/kinorell-deb-src.list
    codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-bookworm}")
    read -r uri entry < <(apt-get indextargets --format '$(REPO_URI) $(SOURCESENTRY)' \
        "Release: $codename" 'Component: main' 'Created-By: Packages' 2>/dev/null | head -n 1) ||
        true
    uri=${uri:-http://deb.debian.org/debian/}
    file=${entry%:*}
    key=""
    case $file in
    *.sources) # deb822: the Signed-By of the stanza that names this mirror
        key=$(awk -v uri="${uri%/}" '
            /^$/ { if (match_uri && signed) exit; match_uri = 0; signed = "" }
            /^URIs:/ { for (i = 2; i <= NF; i++) { u = $i; sub("/$", "", u); if (u == uri) match_uri = 1 } }
            /^Signed-By:/ { signed = $2 }
            END { if (match_uri && signed) print signed }' "$file") ;;
    *.list) # one-line form: the [signed-by=...] option of that line
        key=$(sed -n "${entry##*:}p" "$file" | sed -n 's/.*signed-by=\([^] ]*\).*/\1/p') ;;
    esac
    local line="deb-src ${key:+[signed-by=$key] }$uri $codename main"
    say "adding '$line' in $list"
    echo "$line" | as_root tee "$list" >/dev/null
    as_root apt-get update -qq
}

fetch_source() {
    rm -rf "$work"
    mkdir -p "$work"
    # apt-get source fetches the package's files and unpacks them with Debian's own patches.
    local version
    version=$(apt-cache showsrc qt6-base | awk -v v="$qt_version" 'index($2, v) == 1 && /^Version:/ { print $2; exit }')
    [ -n "$version" ] || { say "the archive has no qt6-base $qt_version source" >&2; return 1; }
    (cd "$work" && apt-get source -qq "qt6-base=$version" >fetch.log 2>&1) || {
        cat "$work/fetch.log" >&2
        return 1
    }
    local source
    source=$(find "$work" -maxdepth 1 -type d -name "qt6-base-*" | head -n 1)
    [ -n "$source" ] || { say "apt-get source left no qt6-base folder in $work" >&2; return 1; }
    mv "$source" "$work/src"
    rm -f "$work"/*.tar.* "$work"/*.dsc
}

apply_patches() {
    local patch
    for patch in "$here"/packaging/windows/qt-patches/*.patch; do
        say "applying $(basename "$patch")"
        patch -d "$work/src" -p1 --forward --quiet <"$patch"
    done
}

configure_qt() {
    mkdir -p "$work/build"
    cd "$work/build"
    # A shared release build for win32-g++ whose host tools are the Linux Qt's (Debian keeps their
    # CMake packages under the multiarch folder). Third-party libraries are Qt's bundled copies,
    # so that nothing but Qt's own DLLs goes beside the program. Everything Kinorell does not use
    # is left out, modules and features alike. Two features go for the source Debian ships:
    # tablet events need Wintab's header, which Debian's source leaves out, and the DirectWrite font
    # database needs direct2d (see packaging/windows/qt-patches/).
    nice -n "$nice_level" "$work/src/configure" \
        -prefix "$prefix" -release -shared \
        -xplatform win32-g++ -qt-host-path /usr \
        -nomake tests -nomake examples \
        -qt-zlib -qt-pcre -qt-libpng -qt-harfbuzz -qt-freetype -qt-doubleconversion \
        -no-opengl -no-dbus -no-icu -no-openssl -no-zstd -no-libjpeg -no-gif \
        -no-feature-sql -no-feature-xml -no-feature-printsupport -no-feature-androiddeployqt \
        -no-feature-schannel -no-feature-networklistmanager -no-feature-tuiotouch \
        -no-feature-direct2d -no-feature-tabletevent \
        -- \
        -G Ninja \
        -DCMAKE_TOOLCHAIN_FILE="$here/cmake/mingw-w64-x86_64.cmake" \
        -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
        >configure.log 2>&1 || {
        tail -n 40 configure.log >&2
        return 1
    }
    sed -n '/^Qt modules and options:/,/^Support enabled for:/p' configure.log | grep -E ' (yes|no)$' || true
}

build_qt() {
    cd "$work/build"
    nice -n "$nice_level" cmake --build . --parallel "$jobs" >build.log 2>&1 || {
        tail -n 40 build.log >&2
        return 1
    }
}

install_qt() {
    cd "$work/build"
    cmake --install . >install.log 2>&1 || {
        tail -n 40 install.log >&2
        return 1
    }
    {
        echo "Qt $qt_version for Windows (x86_64-w64-mingw32, posix threads), built $(date -u +%F)"
        echo "from Debian's qt6-base $(cd "$work/src" && dpkg-parsechangelog -S Version)"
        echo "with $(basename -a "$here"/packaging/windows/qt-patches/*.patch | tr '\n' ' ')"
    } >"$marker"
    if ! $keep_build; then
        rm -rf "$work"
    fi
}

total=$SECONDS
stage packages install_packages
stage source add_source_entry
stage fetch fetch_source
stage patch apply_patches
stage configure configure_qt
stage build build_qt
stage install install_qt
say "Qt $qt_version for Windows is in $prefix ($(du -sh "$prefix" | cut -f1)); took $((SECONDS - total)) s"
