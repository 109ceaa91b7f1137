#!/bin/sh
# Runs a program in a real X session of its own: a virtual X server (Xvfb)
# with a window manager (openbox), both started here and stopped when the
# program ends, whatever its result. The program gets DISPLAY, and
# QT_QPA_PLATFORM=xcb; its exit status is the script's.
#
#   x11-session.sh PROGRAM [ARGS...]
#
# Every test and benchmark that needs an X session starts it through this
# script (the C++ desk driver too, with a program that waits for its end).
# The session's short-lived files live in a folder under /tmp, never under
# the build tree.
set -eu

program="$1"
shift
work=$(mktemp -d /tmp/tolvane-x11.XXXXXX)
xvfb=""
wm=""
probe=""
cleanup() {
    for pid in $probe $wm $xvfb; do
        kill "$pid" 2>/dev/null || true
    done
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM HUP

# Xvfb picks a free display and writes its number to file descriptor 3.
# Servers started at the same moment by other tests can race for the same
# number, and the loser dies: then start another one.
start_xvfb() {
    rm -f "$work/display"
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" </dev/null >/dev/null 2>"$work/xvfb.log" &
    xvfb=$!
    tries=0
    # The number is complete once its line ends.
    until [ -s "$work/display" ] && [ "$(tail -c 1 "$work/display" | od -An -c | tr -d ' ')" = '\n' ]; do
        tries=$((tries + 1))
        if [ "$tries" -gt 300 ] || ! kill -0 "$xvfb" 2>/dev/null; then
            return 1
        fi
        sleep 0.1
    done
    DISPLAY=":$(head -n 1 "$work/display")"
    export DISPLAY
    # Serving: under load a client can be refused for a moment after Xvfb
    # has named its display.
    tries=0
    until xprop -root >/dev/null 2>&1; do
        tries=$((tries + 1))
        if [ "$tries" -gt 300 ] || ! kill -0 "$xvfb" 2>/dev/null; then
            return 1
        fi
        sleep 0.1
    done
}
start_openbox() {
    openbox --sm-disable </dev/null >"$work/openbox.log" 2>&1 &
    wm=$!
    tries=0
    until xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; do
        tries=$((tries + 1))
        if [ "$tries" -gt 300 ] || ! kill -0 "$wm" 2>/dev/null; then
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
        cat "$work/xvfb.log" "$work/openbox.log" >&2 || true
        exit 1
    fi
done

# openbox names itself before it manages windows; a window it has put in a
# frame (_NET_FRAME_EXTENTS) shows that it does, so that a program's first
# window is not taken over half-way. The wait is bounded and its end is not
# an error: openbox sometimes leaves the probe unframed, and the program
# then starts all the same.
xmessage -title tolvane-session-ready ready </dev/null >/dev/null 2>&1 &
probe=$!
tries=0
while [ "$tries" -lt 100 ] && kill -0 "$probe" 2>/dev/null; do
    id=$(xdotool search --name '^tolvane-session-ready$' 2>/dev/null | head -n 1 || true)
    if [ -n "$id" ] && xprop -id "$id" _NET_FRAME_EXTENTS 2>/dev/null | grep -q ' = '; then
        break
    fi
    tries=$((tries + 1))
    sleep 0.05
done
kill "$probe" 2>/dev/null || true
wait "$probe" 2>/dev/null || true
probe=""

QT_QPA_PLATFORM=xcb
export QT_QPA_PLATFORM
set +e
"$program" "$@"
status=$?
exit "$status"
