#!/usr/bin/env bash
# Installs everything Kinorell needs to build, test and run, from Debian 12's packages.
# Idempotent: when every package is already there it changes nothing and asks no mirror.
#   install-deps.sh           what the normal build, its tests and the Debian package need
#   install-deps.sh windows   that, and what the Windows build, its Wine tests and its release
#                             need (scripts/build-qt-windows.sh, scripts/package-windows.sh)
set -euo pipefail

packages=(
  # build
  build-essential cmake ninja-build pkg-config ccache
  qt6-base-dev qt6-base-dev-tools libgl-dev libxcb1-dev
  # tests, fuzzing, benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev clang libclang-rt-14-dev clang-format clang-tidy
  xvfb xauth xdotool x11-utils imagemagick socat fonts-dejavu-core
  # the platform layer: X11 key symbols; the Windows layer cross-compiled and run under Wine
  libxcb-keysyms1-dev g++-mingw-w64-x86-64-posix wine wine64
  # the windows: a narrow sans-serif face, so the fixed-size main window shows its texts whole
  fonts-liberation2
  # the Debian package and its checks (scripts/package-check.sh)
  dpkg-dev fakeroot file lintian appstream desktop-file-utils
)
if [ "${1:-}" = windows ]; then
  packages+=(
    # Qt for Windows from Debian's qt6-base source, built with the Linux Qt's host tools
    perl patch
    # GoogleTest's sources, built for Windows; the release's zip and installer
    googletest nsis
    # Wine's own Tahoma and system fonts, so that windows under Wine look as they do on Windows
    fonts-wine
  )
fi

# A package whose triggers have not run yet is installed and usable: asking apt for it again would
# fail on a machine where an earlier dpkg run was cut short.
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null |
    grep -Eq "^install ok (installed|triggers-pending|triggers-awaited)$" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null || { echo "install-deps: run as root or install sudo" >&2; exit 1; }
  sudo="sudo"
fi
echo "install-deps: installing ${missing[*]}"
# Finish what an interrupted dpkg run left half done, or apt-get refuses to install anything.
$sudo dpkg --configure -a
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
