#!/bin/sh
# Run inside an X session (tests/ui/x11-session.sh): frontdesk started as from
# an icon, on a display, with a database it cannot reach, shows the reason in
# a box as well as on standard error, and exits 2 once the box is closed.
set -u
frontdesk=$1
fail() { echo "FAIL: $*"; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

missing="$work/missing.db"
"$frontdesk" --connect "Driver=$2;Database=$missing;" 2>"$work/err" &
desk=$!
caption=$(printf '\346\217\220\347\244\272\344\277\241\346\201\257')  # 提示信息
box=""
tries=0
until box=$(xdotool search --onlyvisible --name "^$caption\$" 2>/dev/null | head -n 1) && [ -n "$box" ]; do
    tries=$((tries + 1))
    if [ "$tries" -gt 300 ] || ! kill -0 "$desk" 2>/dev/null; then
        kill "$desk" 2>/dev/null
        fail "no box came up; standard error: $(cat "$work/err")"
    fi
    sleep 0.1
done
# The box waits for the operator: the program is still running.
sleep 0.3
kill -0 "$desk" 2>/dev/null || fail "frontdesk ended without waiting for the box"
xdotool windowactivate --sync "$box" key --clearmodifiers Return
wait "$desk"
status=$?
[ $status = 2 ] || fail "frontdesk exited $status, not 2"
grep -q "frontdesk: cannot connect: The database file \"$missing\" does not exist" "$work/err" ||
    fail "no reason on standard error: $(cat "$work/err")"
[ -e "$missing" ] && fail "the database file was made"
echo "1 passed, 0 failed"
