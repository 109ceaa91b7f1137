#!/usr/bin/env bash
# The README's picture of the desk board: the sample hotel on a fresh SQLite
# database, a controller's link, today's wakeups in every state, commands,
# one open alert and one acknowledged, shown in the Chinese locale by
# deskboard itself on the offscreen platform.
#
#   board/screenshot.sh BUILD_DIR OUTPUT.png
set -euo pipefail
build=$(cd "${1:?usage: screenshot.sh BUILD_DIR OUTPUT.png}" && pwd)
out=${2:?usage: screenshot.sh BUILD_DIR OUTPUT.png}
src=$(cd "$(dirname "$0")/.." && pwd)
work="$build/board-shot"
rm -rf "$work"
mkdir -p "$work"
db="$work/board.db"
"$src/tools/odbc-setup.sh" "$work/odbc" "$db" >/dev/null
export ODBCSYSINI="$work/odbc" ODBCINI="$work/odbc/odbc.ini"
conn="DSN=vorlenphone"
"$build/tools/phonedb" init --connect "$conn" --sample >/dev/null

# Times: the table's in UTC, the wakeups' as the desk types them, in local time.
utc() { date -u -d "@$1" '+%Y-%m-%d %H:%M:%S'; }
iso() { date -u -d "@$1" '+%Y-%m-%dT%H:%M:%SZ'; }
now=$(date +%s)
# A zone in which it is about noon now, so that the wakeups from hours ago to
# hours ahead all fall on today, whenever the picture is made.
offset=$(( $(date -u +%-H) - 12 ))
export TZ="BRD$( [ "$offset" -ge 0 ] && echo "+$offset" || echo "$offset" )"
wake() { date -d "@$((now + $1 * 60))" '+%m-%d-%Y %H:%M:%S'; }
ext() { sqlite3 "$db" "SELECT Maincode FROM phoneRoom ORDER BY Maincode LIMIT 1 OFFSET $1"; }

{
  echo "INSERT INTO phoneLink (linkName, state, since, peer, lastIn, lastInAt, lastOut, lastOutAt, heartbeat)"
  echo "  VALUES ('front-1', 'up', '$(utc $((now - 5400)))', '10.0.0.5:5010', 'LA|DA|TI|', '$(utc $((now - 20)))',"
  echo "          'WR|RN|DA|TI|', '$(utc $((now - 40)))', '$(utc "$now")');"
  # Today's wakeups, one in each state: process, minutes from noon, reason.
  i=0
  while IFS='|' read -r process minutes reason; do
    e=$(ext $i)
    stamp=""
    [ "$process" != 1 ] && stamp=$(iso $((now - 300 - i * 60)))
    echo "INSERT INTO phoneCtrl (maincode, command, process, newStatus, comment, operator, reserve1, reserve2)"
    echo "  VALUES ('$e', 4, $process, 1, '$(wake "$minutes")', '王芳', '$reason', '$stamp');"
    i=$((i + 1))
  done <<'ROWS'
3|-240|wakeup answered
4|-180|wakeup not answered
4|-150|line busy
4|-120|refused by the exchange
2|-25|
2|-4|the exchange is retrying
2|60|
1|120|
ROWS
  echo "INSERT INTO phoneCtrl (maincode, command, process, newStatus, comment, operator, reserve1, reserve2) VALUES"
  echo "  ('$(ext 1)', 2, 2, 1, '', '王芳', '', '$(iso $((now - 200)))'),"
  echo "  ('$(ext 2)', 7, 2, 1, '请于明早八点前退房', '李明', '', '$(iso $((now - 150)))'),"
  echo "  ('$(ext 3)', 12, 4, 5, '', '李明', 'the exchange does not carry this command', '$(iso $((now - 100)))');"
  echo "INSERT INTO phoneAlert (alertKey, kind, maincode, serialNo, text, raisedAt, ackOperator, ackAt) VALUES"
  echo "  ('wakeup-not-answered:2', 'wakeup-not-answered', '$(ext 1)', 2,"
  echo "   'wakeup call for $(ext 1) at $(wake -180) not answered', '$(utc $((now - 600)))', NULL, NULL),"
  echo "  ('link-back:front-1:x', 'link-back', NULL, NULL, 'link front-1 up again with 10.0.0.5:5010',"
  echo "   '$(utc $((now - 5400)))', '李明', '$(utc $((now - 5000)))');"
} | sqlite3 "$db"

mkdir -p -m 700 "$work/runtime"
XDG_RUNTIME_DIR="$work/runtime" LANG=zh_CN.UTF-8 LC_ALL= LC_MESSAGES= LANGUAGE= \
  "$build/board/deskboard" --connect "$conn" --screenshot "$out" -platform offscreen
echo "screenshot: $out"
