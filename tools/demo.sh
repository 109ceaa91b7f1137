#!/usr/bin/env bash
# make demo: the sample hotel on the embedded SQLite database, and the dialog on it.
#
# Creates the sample database and its data source `vorlenphone` once (a second
# run reuses them), sets a fresh pass word for the demo operator and prints it
# once, then opens the dialog. Without a display it runs a short scripted
# session on the offscreen platform, saves a screenshot and prints the queued rows.
set -euo pipefail

build=${1:?usage: demo.sh BUILD_DIR}
build=$(cd "$build" && pwd)
src=$(cd "$(dirname "$0")/.." && pwd)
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
echo "demo: the command rows this run queued in phoneCtrl, one per property changed:"
"$build/tools/phonedb" rows --connect "$conn" --since "$before" --header --format table
cat <<'EOF'
demo: each row asks the phone-switch controller to change one property of one
demo: extension (maincode) on the telephone exchange; operator is who confirmed.
demo:   command 2 (DND)     do-not-disturb; newStatus 1 sets it, 0 cancels it
demo:   command 4 (wakeup)  a wakeup call at the time in comment; its newStatus is
demo:                       carried over from the row before and means nothing here
demo:   process 1           on every row the dialog queues
demo: Other properties queue codes 0 check-in, 1 grade, 3 message lamp, 5 room
demo: password, 6 room move, 7 information text, 12 room status.
EOF
exit $(( status > 1 ? status : 0 ))
