#!/bin/sh
# Runs the cross-compiled Windows platform test under Wine: a private Wine prefix in the build tree
# (made once, within a bounded time), a headless X server, and every Wine process of that prefix
# ended afterwards.
#   run_wine_test.sh <folder with platform_wine_test.exe and fake_client_win.exe>
set -u
dir=$(cd "$1" && pwd)
export WINEPREFIX="$dir/wine-prefix" WINEARCH=win64 WINEDEBUG=-all
# No Mono or Gecko: the test needs neither, and asking for them would wait for a download.
export WINEDLLOVERRIDES="mscoree,mshtml="

# One run at a time per prefix.
exec 9>"$dir/wine.lock"
flock 9

cd "$dir" || exit 1
xvfb-run -a sh -c '
  if [ ! -f "$WINEPREFIX/.kinorell-ready" ]; then
    rm -rf "$WINEPREFIX"
    echo "creating the Wine prefix $WINEPREFIX"
    timeout 240 wine wineboot -i >/dev/null 2>&1 && timeout 120 wineserver -w ||
      { echo "wine-test: wineboot failed or took too long"; wineserver -k; exit 1; }
    touch "$WINEPREFIX/.kinorell-ready"
  fi
  timeout 180 wine platform_wine_test.exe fake_client_win.exe 2>/dev/null
  status=$?
  wineserver -k 2>/dev/null
  exit $status
'
