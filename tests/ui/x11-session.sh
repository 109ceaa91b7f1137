#!/bin/sh
# Runs a test program in a real X session: a virtual X server (Xvfb) with a
# window manager (openbox), both started here, in a folder under the current
# directory, and stopped when the program ends, whatever its result.
#
#   x11-session.sh PROGRAM [ARGS...]
set -eu

program="$1"
shift
work="$PWD/x11-session.$$"
mkdir -p "$work"
xvfb=""
wm=""
cleanup() {
    [ -n "$wm" ] && kill "$wm" 2>/dev/null || true
    [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null || true
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM

# Xvfb picks a free display and writes its number to file descriptor 3.
# Servers started at the same moment by other tests can race for the same
# number, and the loser dies: then start another one.
start_xvfb() {
    rm -f "$work/display"
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
    xvfb=$!
    tries=0
    # The number is complete once its line ends.
    until [ -s "$work/display" ] && [ "$(tail -c 1 "$work/display" | od -An -c | tr -d ' ')" = '\n' ]; do
        tries=$((tries + 1))
        if [ "$tries" -gt 100 ] || ! kill -0 "$xvfb" 2>/dev/null; then
            return 1
        fi
        sleep 0.1
    done
    DISPLAY=":$(head -n 1 "$work/display")"
    export DISPLAY
    # Serving: a client can open the display.
    tries=0
    until xprop -root >/dev/null 2>&1; do
        tries=$((tries + 1))
        if [ "$tries" -gt 100 ] || ! kill -0 "$xvfb" 2>/dev/null; then
            return 1
        fi
        sleep 0.1
    done
}
start_openbox() {
    openbox --sm-disable >"$work/openbox.log" 2>&1 &
    wm=$!
    tries=0
    until xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; do
        tries=$((tries + 1))
        if [ "$tries" -gt 100 ] || ! kill -0 "$wm" 2>/dev/null; then
            return 1
        fi
        sleep 0.1
    done
}
attempt=0
until start_xvfb && start_openbox; do
    attempt=$((attempt + 1))
    for pid in $wm $xvfb; do
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    wm=""
    xvfb=""
    if [ "$attempt" -ge 3 ]; then
        echo "x11-session: no X session with a window manager came up" >&2
        cat "$work/xvfb.log" "$work/openbox.log" >&2
        exit 1
    fi
done

QT_QPA_PLATFORM=xcb "$program" "$@"
