#!/usr/bin/env bash
# make demo: the sample hotel on the embedded SQLite database, and the dialog on it.
#
# Creates the sample database and its data source `vorlenphone` once (a second
# run reuses them), sets a fresh pass word for the demo operator and prints it
# once, then opens the dialog. Without a display it runs a short scripted
# session on the offscreen platform, saves a screenshot and prints the queued rows.
# Beside it run a simulated exchange and phonectl, which carries the rows
# the dialog queues to the exchange and writes its answers into phoneRoom.
set -euo pipefail

build=${1:?usage: demo.sh BUILD_DIR}
build=$(cd "$build" && pwd)
src=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=SCRIPTDIR/fias-exchange/listen-port.sh
. "$src/tools/fias-exchange/listen-port.sh"
demo="$build/demo"
mkdir -p "$demo"

"$src/tools/odbc-setup.sh" "$demo/odbc" "$demo/vorlenphone.db" >/dev/null
export ODBCSYSINI="$demo/odbc" ODBCINI="$demo/odbc/odbc.ini"
conn="DSN=vorlenphone"
# Qt wants a private runtime folder; give it one when the session has none.
if [ -z "${XDG_RUNTIME_DIR:-}" ]; then
  export XDG_RUNTIME_DIR="$demo/runtime"
  mkdir -p -m 700 "$XDG_RUNTIME_DIR"
fi

if [ -s "$demo/vorlenphone.db" ]; then
  echo "demo: reusing the sample database $demo/vorlenphone.db"
else
  "$build/tools/phonedb" init --connect "$conn" --sample
fi

# The phone-switch side: a simulated exchange and phonectl carrying the
# queue to it, both stopped when the demo ends.
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
}
trap cleanup EXIT
rm -f "$demo/exchange.in"
mkfifo "$demo/exchange.in"
exec 3<>"$demo/exchange.in"
"$build/tools/fias-exchange" --listen 127.0.0.1:0 --profile lenient --no-resync <"$demo/exchange.in" \
    >"$demo/exchange.out" 2>"$demo/exchange.log" &
pids+=($!)
port=$(fias_exchange_port "$demo/exchange.log")
[ -n "$port" ] || { echo "demo: the simulated exchange did not start" >&2; cat "$demo/exchange.log" >&2; exit 1; }
( umask 077; printf 'connect = %s\nexchange = 127.0.0.1:%s\npoll_interval_ms = 200\n' "$conn" "$port" \
    >"$demo/phonectl.conf" )
"$build/controller/phonectl" --config "$demo/phonectl.conf" 2>"$demo/phonectl.log" &
pids+=($!)
echo "demo: phonectl carries the queue to a simulated exchange on 127.0.0.1:$port (logs in $demo)"

operator=demo
password=$(head -c 12 /dev/urandom | base64 | tr -dc 'A-Za-z0-9' | head -c 10)
printf '%s\n' "$password" | "$build/tools/phonedb" passwd --connect "$conn" "$operator" >/dev/null
echo "demo: operator \"$operator\", pass word for this run: $password"
echo "demo:   (a new one is made on every run; the one printed last time no longer works)"
# The rows this run queues are those after the last one already there.
before=$("$build/tools/phonedb" rows --connect "$conn" | tail -n 1 | cut -f 1)
before=${before:-0}

if [ -n "${DISPLAY:-}" ]; then
  set +e
  "$build/host/frontdesk" --connect "$conn" --operator "$operator"
  status=$?
  set -e
else
  shot="$build/demo/frontdesk.png"
  echo "demo: no display; running a scripted session on the offscreen platform"
  set +e
  printf '%s\n' "$password" | "$build/tools/demo-session/demo-session" --connect "$conn" --operator "$operator" \
      --screenshot "$shot" -platform offscreen
  status=$?
  set -e
  echo "demo: screenshot saved to $shot"
fi
# Wait (at most ten seconds) for phonectl to take every queued row.
for _ in $(seq 50); do
  [ "$(sqlite3 "$demo/vorlenphone.db" 'SELECT COUNT(*) FROM phoneCtrl WHERE process = 1')" = 0 ] && break
  sleep 0.2
done
if [ -z "$("$build/tools/phonedb" rows --connect "$conn" --since "$before")" ]; then
  echo "demo: this run queued no command row: extension 8101 already holds what the session"
  echo "demo: sets, since an earlier run queued it and the exchange's answers came back."
  echo "demo: The rows of the earlier runs:"
  "$build/tools/phonedb" rows --connect "$conn" --header --format table
else
  echo "demo: the command rows this run queued in phoneCtrl, one per property changed:"
  "$build/tools/phonedb" rows --connect "$conn" --since "$before" --header --format table
fi
cat <<'EOF'
demo: each row asks the phone-switch controller to change one property of one
demo: extension (maincode) on the telephone exchange; operator is who confirmed.
demo:   command 2 (DND)     do-not-disturb; newStatus 1 sets it, 0 cancels it
demo:   command 4 (wakeup)  a wakeup call at the time in comment; its newStatus is
demo:                       carried over from the row before and means nothing here
demo:   process             1 as the dialog queues it; phonectl moves it to 2 sent,
demo:                       3 confirmed (the exchange answered) or 4 failed, with the
demo:                       reason in reserve1 and the time in reserve2
demo: Other properties queue codes 0 check-in, 1 grade, 3 message lamp, 5 room
demo: password, 6 room move, 7 information text, 12 room status.
EOF
# What went over the link this run (nothing when the session changed nothing).
received=$(grep -E 'received (GI|GO|GC|RE|WR|WC|XL)' "$demo/exchange.log" | sed 's/^fias-exchange: link [0-9]* /  /' || true)
answered=$(grep -E 'wakeup answered|phoneRoom ' "$demo/phonectl.log" | sed 's/^/  /' || true)
echo "demo: the exchange received this run:"
printf '%s\n' "${received:-  nothing}"
echo "demo: and answered:"
printf '%s\n' "${answered:-  nothing}"
echo "demo: phoneRoom 8101 now holds:"
sqlite3 -header -column "$demo/vorlenphone.db" \
    "SELECT Maincode, CheckStatus, GradeStatus, DNDStatus, MWStatus, WakeupStatus, WakeupTime, RoomStatus FROM phoneRoom WHERE Maincode = '8101'"
exit $(( status > 1 ? status : 0 ))
