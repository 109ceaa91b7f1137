#!/usr/bin/env bash
# frontdesk in a real X session: Xvfb with a window manager, driven by the
# keyboard through xdotool, on a fresh sample database. It runs inside the
# session that tests/support/x11-session.sh starts:
#
#   x11-session.sh frontdesk-x11.sh BUILD_DIR SOURCE_DIR
#
# Checks: the window's title; Escape ends with IDCANCEL and exit 1; the
# typical run by keyboard queues exactly its two rows and prints IDOK; a wrong
# pass word queues nothing and says so in a box; a refused wakeup text shows
# the notice once, puts the earlier text back and leaves the focus in the
# next field.
set -euo pipefail
build=$1
src=$2
work="$build/tests/x11/session"
rm -rf "$work"
mkdir -p "$work"
export ODBCSYSINI="$work/odbc" ODBCINI="$work/odbc/odbc.ini" XDG_RUNTIME_DIR="$work/runtime"
mkdir -p -m 700 "$XDG_RUNTIME_DIR"
"$src/tools/odbc-setup.sh" "$work/odbc" "$work/phone.db" >/dev/null
conn="DSN=vorlenphone"
phonedb="$build/tools/phonedb"
"$phonedb" init --connect "$conn" --sample >/dev/null
printf 'pw-4711\n' | "$phonedb" passwd --connect "$conn" desk >/dev/null

fail() { echo "FAIL: $*"; exit 1; }
[ -n "${DISPLAY:-}" ] || fail "no X display: run me through tests/support/x11-session.sh"

wait_window() {  # NAME: waits until a window of that title exists; prints its id
    for _ in $(seq 100); do
        id=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -1 || true)
        [ -n "$id" ] && { echo "$id"; return 0; }
        sleep 0.05
    done
    return 1
}
count_windows() { xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | wc -l; }
active_name() { xdotool getactivewindow getwindowname 2>/dev/null || true; }

run_frontdesk() {  # starts frontdesk in the background; its output in $work/out
    "$build/host/frontdesk" --connect "$conn" --operator desk --ask-operator >"$work/out" 2>"$work/err" &
    fd=$!
    wait_window "按主叫号设置" >/dev/null || fail "no window titled 按主叫号设置"
    sleep 0.3
}
finish() {  # EXPECTED_OUTPUT EXPECTED_EXIT
    set +e; wait $fd; status=$?; set -e
    [ "$(cat "$work/out")" = "$1" ] || fail "frontdesk printed '$(cat "$work/out")', not $1"
    [ "$status" = "$2" ] || fail "frontdesk exited $status, not $2"
}
rows() { "$phonedb" rows --connect "$conn"; }
key() { xdotool key --delay 30 "$@"; sleep 0.1; }
type_text() { xdotool type --delay 20 "$1"; }

# 1. Escape ends the run with IDCANCEL; nothing is written.
run_frontdesk
key Escape
finish IDCANCEL 1
[ -z "$(rows)" ] || fail "cancelling wrote rows"
echo "ok: Escape gives IDCANCEL, exit 1, no row"

# 2. The typical run by keyboard: extension 8101 (check-in 1, grade 2, no
#    wakeup call), do-not-disturb set, a wakeup time, operator and pass word.
run_frontdesk
key Down                                  # the first extension, 8101
key Tab Tab Tab                           # to the wakeup field
type_text "12-24-2026 07:30:00"
key Tab Tab Down                          # past the message lamp; DND "1 - 设置"
key Tab Tab Tab Tab Tab                   # to the operator field
type_text desk
key Tab
type_text pw-4711
key Return
finish IDOK 0
expected=$(printf '1\t8101\t2\t1\t1\t\t\tdesk\t\t\n2\t8101\t4\t1\t1\t\t12-24-2026 07:30:00\tdesk\t\t')
[ "$(rows)" = "$expected" ] || fail "the typical run queued:\n$(rows)"
echo "ok: the typical run queues its two rows and prints IDOK"

# 3. A wrong pass word: the refusal box, nothing queued, IDOK.
run_frontdesk
key Down Tab Tab Tab                      # 8101; an empty wakeup field would be refused on leaving
type_text "12-25-2026 06:00:00"
key Tab Tab Down                          # DND set
key Tab Tab Tab Tab Tab
type_text desk
key Tab
type_text wrong
key Return
box=$(wait_window "提示信息") || fail "no refusal box"
key Return
finish IDOK 0
[ "$(rows | wc -l)" = 2 ] || fail "a wrong pass word queued rows"
echo "ok: a wrong pass word queues nothing and says so"

# 4. A refused wakeup text: the notice once; afterwards the field holds its
#    earlier (empty) text and the focus is in the message-lamp list.
run_frontdesk
key Down Tab Tab Tab
type_text "not a time"
key Tab
wait_window "提示信息" >/dev/null || fail "no notice for 'not a time'"
sleep 0.3
[ "$(count_windows "提示信息")" = 1 ] || fail "more than one notice"
key Return
for _ in $(seq 40); do [ "$(active_name)" = "按主叫号设置" ] && break; sleep 0.05; done
[ "$(active_name)" = "按主叫号设置" ] || fail "the dialog is not active after the notice"
[ "$(count_windows "提示信息")" = 0 ] || fail "a second notice came up"
key Down                                  # the focused message-lamp list: "1 - 设置"
key Tab Tab Tab Tab Tab Tab
type_text desk
key Tab
type_text pw-4711
key Return
finish IDOK 0
expected_new=$(printf '3\t8101\t3\t1\t1\t\t\tdesk\t\t')
[ "$(rows | tail -n +3)" = "$expected_new" ] || fail "after the notice the run queued:\n$(rows | tail -n +3)"
echo "ok: the notice comes once, the earlier text is back, the focus went on"

# 5. A driver error at the start (a queue table without serialNo) comes in a
#    box with the dialog's notice caption, not the program's name.
broken="Driver=SQLite3;Database=$work/broken.db"
"$phonedb" init --connect "$broken" --sample >/dev/null
sqlite3 "$work/broken.db" "DROP TABLE phoneCtrl; CREATE TABLE phoneCtrl (maincode VARCHAR(255), command SMALLINT, process SMALLINT, newStatus SMALLINT, toMaincode VARCHAR(255), comment VARCHAR(255), operator VARCHAR(255), reserve1 VARCHAR(255), reserve2 VARCHAR(255));"
"$build/host/frontdesk" --connect "$broken" --operator desk >"$work/out" 2>"$work/err" &
fd=$!
wait_window "提示信息" >/dev/null || fail "no box for the driver's error"
[ "$(count_windows frontdesk)" = 0 ] || fail "a box is titled with the program's name"
key Return
sleep 0.3
xdotool search --onlyvisible --name "^按主叫号设置\$" >/dev/null 2>&1 && key Escape
set +e; wait $fd; set -e
echo "ok: a driver error comes with the notice caption"
echo "5 passed, 0 failed"
