#!/usr/bin/env bash
# Builds Kinorell's Debian package from a build folder and checks it the way a user meets it:
#   - lintian finds no error in it; the desktop entry and the AppStream metainfo validate;
#   - it installs with apt-get (its dependencies come from the programs' libraries);
#   - the installed kinorell --version and kinorell-movie --help run;
#   - the installed kinorell, started offscreen by a user who cannot write /usr/bin, starts and
#     writes its log into that user's data folder.
# Installing needs root (CI's machine is disposable); the package is removed again at the end
# unless it was installed before. Usage: scripts/package-check.sh [build-dir]   (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "${1:-build}")
[ -f "$build/CMakeCache.txt" ] || { echo "package-check: $build is not a configured build" >&2; exit 1; }
[ "$(id -u)" -eq 0 ] || { echo "package-check: run as root (it installs the package)" >&2; exit 1; }

step() { echo "package-check: $*"; }
fail() { echo "package-check: FAILED: $*" >&2; exit 1; }

work=$(mktemp -d)
home=""
installed_before=$(dpkg-query -W -f='${Status}' kinorell 2>/dev/null | grep -c "install ok installed" || true)
app_pid=""
cleanup() {
  if [ -n "$app_pid" ]; then kill "$app_pid" 2>/dev/null || true; fi
  if [ "$installed_before" = 0 ] && dpkg-query -W kinorell >/dev/null 2>&1; then
    DEBIAN_FRONTEND=noninteractive apt-get remove -y -qq kinorell >/dev/null || true
  fi
  rm -rf "$work" ${home:+"$home"}
}
trap cleanup EXIT

step "building the package"
cmake --build "$build" --target kinorell kinorell-movie KinorellSetup kinorell_packaging_files >/dev/null
(cd "$build" && cpack -G DEB -B "$work/out" >/dev/null)
deb=$(ls "$work"/out/kinorell_*_amd64.deb)
[ "$(basename "$deb")" = "kinorell_$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")_amd64.deb" ] ||
  fail "unexpected package name $(basename "$deb")"
step "$(basename "$deb"): $(du -k "$deb" | cut -f1) KiB"

step "contents"
dpkg-deb -c "$deb" | awk '{print $6}' >"$work/contents"
for f in ./usr/bin/kinorell ./usr/bin/kinorell-movie ./usr/bin/KinorellSetup \
         ./usr/share/applications/kinorell.desktop ./usr/share/icons/hicolor/scalable/apps/kinorell.svg \
         ./usr/share/icons/hicolor/64x64/apps/kinorell.png ./usr/share/man/man1/kinorell.1.gz \
         ./usr/share/man/man1/kinorell-movie.1.gz; do
  grep -qx "$f" "$work/contents" || fail "$f is missing from the package"
done
grep -q '^\./usr/share/metainfo/.*\.metainfo\.xml$' "$work/contents" || fail "no AppStream metainfo"
if grep -E 'kinorell-sim|_test|_bench|_fuzz' "$work/contents"; then fail "tools of the tests are in the package"; fi
dpkg-deb -f "$deb" Depends | grep -q 'libqt6widgets6' || fail "dependencies not computed from the programs"

step "lintian"
# Warnings are shown; an error fails the check.
lintian_status=0
lintian --fail-on error "$deb" >"$work/lintian.out" 2>&1 || lintian_status=$?
grep -v "running with root privileges" "$work/lintian.out" || true
[ "$lintian_status" -eq 0 ] || fail "lintian reports errors"

step "desktop-file-validate and appstreamcli validate"
dpkg-deb -x "$deb" "$work/root"
desktop-file-validate "$work/root/usr/share/applications/kinorell.desktop"
appstreamcli validate --no-net "$work"/root/usr/share/metainfo/*.metainfo.xml

step "apt-get install ./$(basename "$deb")"
DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "$deb" >/dev/null
[ "$(/usr/bin/kinorell --version)" = "Kinorell $(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")" ] ||
  fail "kinorell --version says: $(/usr/bin/kinorell --version)"
/usr/bin/kinorell-movie --help | grep -q '^Usage: kinorell-movie' || fail "kinorell-movie --help"

step "kinorell started by a user who cannot write /usr/bin"
# A home of its own for the user "nobody", outside the root-only work folder.
home=$(mktemp -d)
chown nobody "$home"
runuser -u nobody -- mkdir -m 700 "$home/run"
runuser -u nobody -- test ! -w /usr/bin || fail "nobody can write /usr/bin: nothing to check"
runuser -u nobody -- env -i PATH=/usr/bin:/bin HOME="$home" QT_QPA_PLATFORM=offscreen \
  XDG_RUNTIME_DIR="$home/run" kinorell >"$work/kinorell.out" 2>&1 &
app_pid=$!
log="$home/.local/share/Kinorell/Kinorell.log"
expected=$(printf 'Kinorell loaded.\r\nMovies in: %s/.local/share/Kinorell\r' "$home")
for _ in $(seq 1 100); do
  [ -f "$log" ] && [ "$(cat "$log")" = "$expected" ] && break
  sleep 0.2
done
[ -f "$log" ] && [ "$(cat "$log")" = "$expected" ] ||
  fail "no log in the user's data folder; kinorell said: $(cat "$work/kinorell.out")"
kill -0 "$app_pid" 2>/dev/null || fail "kinorell did not keep running: $(cat "$work/kinorell.out")"
[ ! -e /usr/bin/Kinorell.log ] || fail "a log beside the installed program"
kill "$app_pid"
wait "$app_pid" 2>/dev/null || true
app_pid=""

step "passed"
