#!/usr/bin/env bash
# Uses Kinorell as a player would, on a virtual display, and saves screenshots into docs/:
# the main window, Options, Help and About; then a game recorded through Kinorell between the
# simulated login and game servers and a pretend game client, that movie played back, and the
# library (Movies) with the movie selected and its timeline.
#
#   scripts/screenshots.sh [build-dir]      (default: build; OUT_DIR=docs)
#
# The recording goes through the test login server of the Options list, so its host name must
# reach the simulated login server on this machine. As root the script runs in a private mount
# namespace whose /etc/hosts says so; the system's own file is never touched. Without root it
# takes the window screenshots only.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
out=${OUT_DIR:-docs}

if [ -z "${KINORELL_SCREENSHOTS_INNER:-}" ]; then
  scripts/install-deps.sh
  if [ "$build" = build ]; then
    cmake --preset default >/dev/null
  fi
  cmake --build "$build" --target kinorell kinorell-sim
  if [ "$(id -u)" -eq 0 ] && unshare --mount --propagation private true 2>/dev/null; then
    exec unshare --mount --propagation private env KINORELL_SCREENSHOTS_INNER=game "$0" "$@"
  fi
  echo "screenshots: no private mount namespace (not root): the windows only, no game" >&2
  export KINORELL_SCREENSHOTS_INNER=windows
fi

work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  exec 3>&- 4>&- 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

say() { echo "screenshots: $*"; }
wait_for() { # wait_for SECONDS COMMAND...: polls until the command succeeds
  local deadline=$((SECONDS + $1)); shift
  until "$@" >/dev/null 2>&1; do
    [ $SECONDS -lt $deadline ] || { echo "screenshots: timed out waiting for: $*" >&2; exit 1; }
    sleep 0.2
  done
}
window_named() { xdotool search --onlyvisible --name "^$1\$" | head -1; }
click() { # click WINDOW X Y: a left click at a point of the window's inside
  xdotool mousemove --window "$1" "$2" "$3" click 1
  sleep 0.4
}
shot() { # shot WINDOW NAME
  import -window "$1" "$out/$2.png"
  say "saved $out/$2.png"
}

# Kinorell keeps its movies and log beside itself: give it a folder of its own.
cp "$build/src/app/kinorell" "$work/"
sim="$build/tools/sim/kinorell-sim"
mkdir -p "$out"

Xvfb -displayfd 5 -screen 0 1024x768x24 -nolisten tcp 5>"$work/display" 2>/dev/null &
pids+=($!)
wait_for 10 test -s "$work/display"
export DISPLAY=":$(cat "$work/display")"
export QT_QPA_PLATFORM=xcb

"$work/kinorell" >"$work/kinorell.out" 2>&1 &
pids+=($!)
wait_for 20 window_named Kinorell
main=$(window_named Kinorell)
# The menu bar sits above the 241 x 263 client area; its items and the controls by their positions.
menu=$(($(xdotool getwindowgeometry "$main" | sed -n 's/.*Geometry: [0-9]*x//p') - 263))
at() { echo "$1" $(($2 + menu)); } # a point of the client area
sleep 1
shot "$main" main-window

# Secondary windows open over the main window's corner (there is no window manager to place
# them): move each aside so that the main window stays clickable.
open_aside() { # open_aside MENU-X TITLE
  click "$main" "$1" $((menu / 2))
  wait_for 10 window_named "$2"
  xdotool windowmove "$(window_named "$2")" 260 0
  sleep 0.4
}
open_aside 25 Options
shot "$(window_named Options)" options-window
click "$(window_named Options)" 296 304 # Cancel
open_aside 85 Help
shot "$(window_named Help)" help-window
xdotool windowunmap "$(window_named Help)"
open_aside 131 "About Kinorell"
shot "$(window_named 'About Kinorell')" about-window
click "$(window_named 'About Kinorell')" 368 232 # OK

if [ "$KINORELL_SCREENSHOTS_INNER" != game ]; then
  exit 0
fi

# The test login server (the last of the Options list) is reached on port 7172: point its name
# at this machine, where the simulated login server listens.
test_server=$(grep -o '"test[^"]*"' src/core/settings.h | tr -d '"')
printf '127.0.0.1 localhost\n127.0.0.1 %s\n' "$test_server" >"$work/hosts"
mount --bind "$work/hosts" /etc/hosts

"$sim" game-server --port 7173 --count 80 --min-gap 40 --max-gap 160 >"$work/game.out" 2>&1 &
pids+=($!)
"$sim" login-server --port 7172 --game-port 7173 >"$work/login.out" 2>&1 &
pids+=($!)
wait_for 10 grep -q listening "$work/game.out"
wait_for 10 grep -q listening "$work/login.out"

start_client() { # start_client FD: a pretend game client reading its commands from FD
  local fifo="$work/client$1.in"
  mkfifo "$fifo"
  "$sim" fake-client --build 4 <"$fifo" >"$work/client$1.out" 2>&1 &
  pids+=($!)
  eval "exec $1>\"$fifo\""
  wait_for 10 grep -q ready "$work/client$1.out"
}

# Choose the test server in Options, name the movie, activate and record.
open_aside 25 Options
options=$(window_named Options)
click "$options" 60 115 # the test login server, the last of the five names
sleep 0.3
click "$options" 208 304 # Ok
start_client 3
click "$main" $(at 160 65)   # Text1
xdotool type --delay 40 "first-game"
click "$main" $(at 120 12)   # Activate
click "$main" $(at 64 36)    # Record
echo login >&3
wait_for 20 grep -q "game-world login" "$work/game.out"
sleep 8
shot "$main" recording
click "$main" $(at 64 36)    # Stop Recording
wait_for 10 test -s "$work/first-game.rec"
say "recorded $(stat -c %s "$work/first-game.rec") bytes into first-game.rec"
echo quit >&3
exec 3>&-

# A fresh client, activated again, logs in while Play is engaged and picks the movie.
start_client 4
click "$main" $(at 120 12)   # Activate
click "$main" $(at 184 36)   # Play
echo login >&4
sleep 3
shot "$main" playback
say "the client was sent: $(tail -n 1 "$work/client4.out")"

# The library, with the movie just recorded selected so that its timeline shows.
open_aside 182 Movies
library=$(window_named Movies)
xdotool windowsize "$library" 760 480 # beside the main window, whole on the screen
sleep 0.4
click "$library" 100 76 # the first row of the table
sleep 1
shot "$library" library-window
