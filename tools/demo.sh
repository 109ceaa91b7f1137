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
echo "demo: phoneCtrl now holds:"
"$build/tools/phonedb" rows --connect "$conn"
exit $(( status > 1 ? status : 0 ))
