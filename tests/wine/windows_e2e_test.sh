#!/usr/bin/env bash
# Kinorell for Windows from end to end, under Wine on a virtual display, as a player uses it:
#
#   1. Kinorell.exe as `cmake --install` lays it out, in C:\Program Files\Kinorell of a Wine prefix
#      (made read-only where this runs as root, so the data folder must be %APPDATA%\Kinorell).
#   2. For client builds 7 and 4: the Windows fake client (tests/wine/fake_client_win.cpp) in the
#      same prefix; Activate; a game of the Linux side's simulated login and game servers, played by
#      the Linux side's scripted client (kinorell-sim), relayed, recorded and saved; the movie
#      checked with kinorell-movie.exe; played back into the scripted client; Kinorell closed; the
#      client's login host entries read back from its memory: build 7's as they were before
#      Activate, build 4's all holding its first built-in host name.
#   3. When an installer is given or lies in the build folder: installed silently (/S), the
#      installed Kinorell started, then uninstalled silently.
#
# It clicks Kinorell's controls with xdotool at their places in the fixed layout of the main
# window, talks only to 127.0.0.1, bounds every wait, and ends every process it started.
#
#   windows_e2e_test.sh --build BUILD --sim KINORELL-SIM --fake-client FAKE.exe
#                       [--installer SETUP.exe] [--screenshots DIR]
#
# BUILD is the Windows build folder (build-windows), KINORELL-SIM the Linux build's kinorell-sim.
# Exit code 77 (CTest: skipped) when something it needs is missing, with the reason.
set -euo pipefail

build="" sim="" fake="" installer="" shots=""
while [ $# -gt 0 ]; do
    case $1 in
    --build) build=$2 ;;
    --sim) sim=$2 ;;
    --fake-client) fake=$2 ;;
    --installer) installer=$2 ;;
    --screenshots) shots=$2 ;;
    *) echo "windows_e2e_test: unknown argument $1" >&2; exit 2 ;;
    esac
    shift 2
done
[ -n "$build" ] && [ -n "$sim" ] && [ -n "$fake" ] || {
    sed -n '2,24p' "$0" >&2
    exit 2
}
build=$(cd "$build" && pwd)

say() { echo "e2e: $*"; }
skip() { echo "e2e: skipped: $*"; exit 77; }
fail() { echo "e2e: FAILED: $*" >&2; exit 1; }

[ -x "$sim" ] || skip "no Linux kinorell-sim at $sim (cmake --build --preset default builds it)"
[ -f "$fake" ] || skip "no fake client at $fake"
for tool in wine wineserver Xvfb xdotool import cmake; do
    command -v "$tool" >/dev/null || skip "$tool is missing (scripts/install-deps.sh windows)"
done
if [ -z "$installer" ]; then
    installer=$(find "$build" -maxdepth 1 -name 'kinorell-*-windows-x64-setup.exe' | head -n 1)
fi

# As root, the whole test runs in a private mount namespace, where Kinorell's folder can be made
# read-only (permissions do not stop root); nothing outside the namespace changes.
if [ -z "${KINORELL_E2E_INNER:-}" ]; then
    if [ "$(id -u)" -eq 0 ] && unshare --mount --propagation private true 2>/dev/null; then
        exec env KINORELL_E2E_INNER=readonly unshare --mount --propagation private "$0" \
            --build "$build" --sim "$sim" --fake-client "$fake" --installer "$installer" \
            --screenshots "$shots"
    fi
    export KINORELL_E2E_INNER=writable
fi

work=$build/tests/wine/e2e
rm -rf "$work"
mkdir -p "$work"
export WINEPREFIX=$build/wine-prefix-e2e WINEARCH=win64 WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
unset WINEPATH

pids=()
cleanup() {
    local status=$?
    if [ $status -ne 0 ] && [ $status -ne 77 ] && [ -n "${DISPLAY:-}" ]; then
        # The screen as it was when the test failed, for the reader of the log.
        import -window root "$work/failure.png" 2>/dev/null && echo "e2e: the screen: $work/failure.png"
    fi
    wineserver -k 2>/dev/null || true
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    exec 3>&- 2>/dev/null || true
    if [ $status -ne 0 ] && [ $status -ne 77 ]; then
        for log in "$work"/*.out "$data"/Kinorell.log; do
            [ -f "$log" ] && { echo "--- $log"; tail -n 30 "$log"; }
        done
    fi
}
data=""
trap cleanup EXIT

wait_for() { # wait_for SECONDS WHAT COMMAND...: polls until the command succeeds
    local deadline=$((SECONDS + $1)) what=$2
    shift 2
    until "$@" >/dev/null 2>&1; do
        [ $SECONDS -lt $deadline ] || fail "timed out waiting for $what"
        sleep 0.2
    done
}
window_named() { xdotool search --onlyvisible --name "^$1\$" | head -n 1; }
click() { # click WINDOW X Y: a left click at a point inside the window
    xdotool mousemove --window "$1" "$2" "$3" click 1
    sleep 0.5
}
shot() { # shot WINDOW NAME: docs/windows-NAME.png, when screenshots are asked for
    [ -n "$shots" ] || return 0
    mkdir -p "$shots"
    import -window "$1" "$shots/windows-$2.png"
    say "saved $shots/windows-$2.png"
}
unix_path() { winepath -u "$1" 2>/dev/null | tr -d '\r'; }
log_has() { grep -qF -- "$1" "$data/Kinorell.log"; }

# --- The display, the prefix, Kinorell installed into it ---------------------------------------
Xvfb -displayfd 5 -screen 0 1024x768x24 -nolisten tcp 5>"$work/display" 2>/dev/null &
pids+=($!)
wait_for 10 "the virtual display" test -s "$work/display"
export DISPLAY=":$(cat "$work/display")"

if [ ! -f "$WINEPREFIX/.kinorell-ready" ]; then
    rm -rf "$WINEPREFIX"
    say "creating the Wine prefix $WINEPREFIX"
    timeout 240 wine wineboot -i >/dev/null 2>&1 && timeout 120 wineserver -w ||
        fail "wineboot failed or took too long"
    touch "$WINEPREFIX/.kinorell-ready"
fi
appdata=$(unix_path "$(wine cmd /c echo %APPDATA% 2>/dev/null | tr -d '\r')")
localappdata=$(unix_path "$(wine cmd /c echo %LOCALAPPDATA% 2>/dev/null | tr -d '\r')")
[ -d "$appdata" ] || fail "no %APPDATA% folder in the prefix ($appdata)"
rm -rf "$appdata/Kinorell"

program_dir="$WINEPREFIX/drive_c/Program Files/Kinorell"
rm -rf "$program_dir"
cmake --install "$build" --prefix "$program_dir" >"$work/install.out"
[ -f "$program_dir/Kinorell.exe" ] || fail "cmake --install left no Kinorell.exe"
if [ "$KINORELL_E2E_INNER" = readonly ]; then
    mount --bind "$program_dir" "$program_dir"
    mount -o remount,bind,ro "$program_dir"
    data=$appdata/Kinorell
    say "Kinorell in a read-only C:\\Program Files\\Kinorell: its data folder is %APPDATA%\\Kinorell"
else
    data=$program_dir
    say "not root: Kinorell's folder stays writable and keeps its data (%APPDATA% not shown)"
fi
cp "$fake" "$WINEPREFIX/drive_c/fake_client_win.exe"

# --- The Linux side: simulated login and game servers on ephemeral ports --------------------------
"$sim" game-server --port 0 --count 20 --min-gap 20 --max-gap 60 >"$work/game.out" 2>&1 &
pids+=($!)
wait_for 10 "the game server" grep -q "listening on" "$work/game.out"
game_port=$(sed -n 's/.*listening on 127\.0\.0\.1:\([0-9]*\).*/\1/p' "$work/game.out")
"$sim" login-server --port 0 --game-port "$game_port" >"$work/login.out" 2>&1 &
pids+=($!)
wait_for 10 "the login server" grep -q "listening on" "$work/login.out"
login_port=$(sed -n 's/.*listening on 127\.0\.0\.1:\([0-9]*\).*/\1/p' "$work/login.out")
say "simulated servers: login 127.0.0.1:$login_port, game 127.0.0.1:$game_port"

# --- Kinorell and the fake client ------------------------------------------------------------------
kinorell_pid=""
start_kinorell() { # start_kinorell WINDOWS-PATH: waits for the main window
    wine "$1" >"$work/kinorell.out" 2>&1 &
    kinorell_pid=$!
    pids+=($kinorell_pid)
    wait_for 60 "Kinorell's window" window_named Kinorell
    main=$(window_named Kinorell)
    # The menu bar sits above the 241 x 263 client area.
    menu=$(($(xdotool getwindowgeometry "$main" | sed -n 's/.*Geometry: [0-9]*x//p') - 263))
    sleep 1
}
at() { echo "$1" $(($2 + menu)); } # a point of the main window's client area
close_kinorell() { # asks Kinorell to close, as the window's close box does, and waits for its end
    wine taskkill /im Kinorell.exe >/dev/null 2>&1 || true
    local deadline=$((SECONDS + 30))
    while kill -0 "$kinorell_pid" 2>/dev/null; do
        [ $SECONDS -lt $deadline ] || fail "Kinorell did not close"
        sleep 0.2
    done
}

start_fake_client() { # start_fake_client ARGUMENTS...: on fd 3, output in client.out
    rm -f "$work/client.in" "$work/client.out"
    mkfifo "$work/client.in"
    # Appended to, so that the file can be emptied between two questions.
    wine 'C:\fake_client_win.exe' "$@" <"$work/client.in" >>"$work/client.out" 2>&1 &
    pids+=($!)
    exec 3>"$work/client.in"
    wait_for 30 "the fake client" grep -q "^ready" "$work/client.out"
}
entries() { # the fake client's entries as it reads them from its own memory now
    : >"$work/client.out"
    echo entries >&3
    wait_for 10 "the fake client's entries" grep -q "^entry 4:" "$work/client.out"
    sleep 0.3
    tr -d '\r' <"$work/client.out" | grep '^entry'
}
stop_fake_client() {
    echo quit >&3
    exec 3>&-
}

# Plays a game through Kinorell as client build BUILD, records it as NAME.rec and plays it back.
play_and_record() { # play_and_record BUILD NAME SHOT-PREFIX
    local build=$1 name=$2 prefix=$3
    local before
    before=$(entries)
    click "$main" $(at 120 12) # Command1, Activate
    wait_for 10 "the client's entries to point at Kinorell" sh -c \
        "echo entries >&3; sleep 0.3; grep -q '^entry 1: localhost' '$work/client.out'"
    local entry1 host port
    entry1=$(entries | sed -n 's/^entry 1: //p')
    host=${entry1%%:*}
    port=7171
    [ "$entry1" = "$host" ] || port=${entry1##*:}
    say "build $build: Activate wrote entry 1 = $entry1"

    click "$main" $(at 160 65) # Text1
    xdotool type --delay 30 "$name"
    click "$main" $(at 64 36) # Command2, Record
    # Kinorell refuses a logout while it records, so the player stops recording first and then
    # leaves the game: here, once the whole script has arrived, by closing the client.
    "$sim" client --host 127.0.0.1 --port "$port" --client-version 4 \
        >"$work/record-$build.out" 2>&1 &
    local client=$!
    pids+=($client)
    sleep 2
    shot "$main" "$prefix-recording"
    wait_for 60 "build $build: the whole game" grep -q "^game message 21:" "$work/record-$build.out"
    click "$main" $(at 64 36) # Command2, Stop Recording
    wait_for 20 "$name.rec" test -s "$data/$name.rec"
    kill "$client" 2>/dev/null || true
    wait "$client" 2>/dev/null || true
    grep -q "^game message 22:" "$work/record-$build.out" &&
        fail "build $build: the client got more than the game ($(sed -n '/^game message 22:/p' "$work/record-$build.out"))"
    local info
    info=$(wine "C:\\Program Files\\Kinorell\\kinorell-movie.exe" verify "$(winepath -w "$data/$name.rec")" 2>&1 | tr -d '\r') ||
        fail "build $build: kinorell-movie.exe verify: $info"
    say "build $build: recorded $(stat -c %s "$data/$name.rec") bytes; kinorell-movie.exe: ${info%%$'\n'*}"

    click "$main" $(at 184 36) # Command3, Play
    "$sim" client --host 127.0.0.1 --port "$port" --client-version 4 --character "$name.rec" \
        --logout-after 21 >"$work/play-$build.out" 2>&1 &
    client=$!
    pids+=($client)
    sleep 1
    shot "$main" "$prefix-playback"
    wait "$client" || fail "build $build: the playback failed ($(tail -n 1 "$work/play-$build.out"))"
    grep -q "connection closed after 21 game messages" "$work/play-$build.out" ||
        fail "build $build: the movie was not played back whole"
    say "build $build: the movie played back into the client: $(grep -c '^game message' "$work/play-$build.out") messages"

    close_kinorell
    # Builds 5-7 get back every entry as it was found; the older builds get the first built-in
    # host name in all of their entries.
    local after expected=$before
    after=$(entries)
    if [ "$build" -le 4 ]; then
        local first
        first=$(echo "$before" | sed -n 's/^entry 1: //p')
        expected=$(echo "$before" | sed "s/: .*/: $first/")
    fi
    [ "$after" = "$expected" ] || fail "build $build: the entries after Kinorell closed:
$after
are not:
$expected"
    say "build $build: on closing, Kinorell wrote back $(echo "$after" | tr '\n' ' ' | sed 's/entry [0-9]: //g')"
}

# Build 7 keeps host and port in its entries: Kinorell takes the login server from them.
start_kinorell 'C:\Program Files\Kinorell\Kinorell.exe'
wait_for 10 "Kinorell.log" test -s "$data/Kinorell.log"
head -c 200 "$data/Kinorell.log" | grep -q $'\r$' || fail "Kinorell.log lines do not end in CR LF"
say "log: $(head -n 2 "$data/Kinorell.log" | tr -d '\r' | tr '\n' '|')"
log_has "Movies in: $(winepath -w "$data" | tr -d '\r')" || fail "the log names another data folder"
shot "$main" main-window
start_fake_client 7 --server "127.0.0.1:$login_port"
play_and_record 7 wine-game-7 build7
log_has "Login server taken from the client: 127.0.0.1:$login_port" ||
    fail "build 7: the login server was not taken from the client"
stop_fake_client

# Build 4 keeps no port: Kinorell listens on 7171 and relays to the server chosen in Options,
# here the one the first run took from build 7 and kept in Kinorell.ini.
if (exec 9<>/dev/tcp/127.0.0.1/7171) 2>/dev/null; then
    say "build 4 skipped: port 7171, which build 4 needs, is taken on this machine"
else
    grep -q "OtherPort=$login_port" "$appdata/Kinorell/Kinorell.ini" ||
        fail "Kinorell.ini does not keep the login server"
    start_kinorell 'C:\Program Files\Kinorell\Kinorell.exe'
    start_fake_client 4
    play_and_record 4 wine-game-4 build4
    stop_fake_client
fi

# --- The installer -----------------------------------------------------------------------------------
if [ -z "$installer" ] || [ ! -f "$installer" ]; then
    say "no installer (cpack -G NSIS in $build makes it): install not tried"
    exit 0
fi
installed="$localappdata/Programs/Kinorell"
rm -rf "$installed"
cp "$installer" "$WINEPREFIX/drive_c/kinorell-setup.exe"
timeout 120 wine 'C:\kinorell-setup.exe' /S || fail "the installer failed"
for file in Kinorell.exe kinorell-movie.exe KinorellSetup.exe Uninstall.exe platforms/qwindows.dll \
    styles/qwindowsvistastyle.dll Qt6Core.dll; do
    [ -f "$installed/$file" ] || fail "the installer left no $file"
done
[ -f "$appdata/Microsoft/Windows/Start Menu/Programs/Kinorell.lnk" ] ||
    fail "no Start-menu entry"
wine reg query 'HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Kinorell' \
    /v UninstallString >/dev/null 2>&1 || fail "no uninstall entry"
say "installed silently into %LOCALAPPDATA%\\Programs\\Kinorell, with a Start-menu entry"
data=$installed
start_kinorell "$(winepath -w "$installed/Kinorell.exe" | tr -d '\r')"
wait_for 10 "the installed Kinorell's log" test -s "$installed/Kinorell.log"
say "the installed Kinorell started: $(sed -n 2p "$installed/Kinorell.log" | tr -d '\r')"
close_kinorell
wine "$(winepath -w "$installed/Uninstall.exe" | tr -d '\r')" /S
# The uninstaller goes on from a copy of itself: its work is done when the program is gone.
wait_for 60 "the uninstaller" test ! -e "$installed/Kinorell.exe"
[ ! -e "$appdata/Microsoft/Windows/Start Menu/Programs/Kinorell.lnk" ] ||
    fail "the uninstaller left the Start-menu entry"
[ -f "$installed/Kinorell.log" ] || fail "the uninstaller removed the user's log"
say "uninstalled silently; the log kept beside the program stays"
say "passed"
