#!/bin/bash
# fias-exchange as a user runs it: every option of --help is in the man page
# and the other way round; started with & from an interactive shell it keeps
# running (it does not read the terminal it is not the foreground of); it
# takes commands from a pipe, and none with --no-stdin; a usage mistake is
# one line and a pointer to --help.
set -u
exe=$1
man=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail=0
problem() { echo "exchange-cli: $*" >&2; fail=1; }
# shellcheck source=SCRIPTDIR/../../tools/fias-exchange/listen-port.sh
. "$(dirname "$0")/../../tools/fias-exchange/listen-port.sh"

# The options, each once: from --help, and from the man page's .B/.BR lines.
"$exe" --help | grep -oE -- '--[a-z][a-z-]*' | sort -u >"$work/help"
sed -e 's/\\-/-/g' "$man" | grep -oE -- '--[a-z][a-z-]*' | sort -u >"$work/man"
if ! diff -u "$work/help" "$work/man" >"$work/diff"; then
  problem "the options of --help (-) and of the man page (+) differ:"; cat "$work/diff" >&2
fi
[ "$(wc -l <"$work/help")" -ge 20 ] || problem "--help names too few options: $(tr '\n' ' ' <"$work/help")"

# A usage mistake: the error and one pointer, not the whole help.
"$exe" --listen 127.0.0.1:0 --profile nonsense >"$work/out" 2>"$work/err"
rc=$?
[ $rc -eq 2 ] || problem "an unknown profile exits $rc, not 2"
grep -q "unknown profile 'nonsense'" "$work/err" || problem "no reason for the unknown profile: $(cat "$work/err")"
[ "$(wc -l <"$work/err")" -le 2 ] || problem "a usage mistake printed $(wc -l <"$work/err") lines"

# Commands from a pipe: quit ends it.
printf 'state\nquit\n' | timeout 10 "$exe" --listen 127.0.0.1:0 2>"$work/pipe.log"
rc=$?
[ $rc -eq 0 ] || problem "quit from a pipe: exit $rc"; 
# --no-stdin: it reads nothing, so quit does not end it; SIGTERM does.
printf 'quit\n' | timeout -s TERM 1 "$exe" --listen 127.0.0.1:0 --no-stdin 2>"$work/nostdin.log"
rc=$?
[ $rc -eq 124 ] || problem "--no-stdin read a quit from its input (exit $rc)"

# Started with & from an interactive shell on a terminal: still running, not
# stopped for terminal input, a second later.
if command -v script >/dev/null; then
  cat >"$work/session.sh" <<EOS
set -m
"$exe" --listen 127.0.0.1:0 2>"$work/bg.log" &
pid=\$!
sleep 1
cut -d' ' -f3 /proc/\$pid/stat >"$work/bg.state"
kill -TERM \$pid
wait \$pid 2>/dev/null
echo \$? >"$work/bg.rc"
EOS
  timeout 30 script -qec "bash --norc --noprofile -i $work/session.sh" /dev/null </dev/null >/dev/null 2>&1
  state=$(cat "$work/bg.state" 2>/dev/null || echo missing)
  case "$state" in
    T|t) problem "in the background it was stopped (state $state)";;
    S|R|D) ;;
    *) problem "no state of the background exchange: $state";;
  esac
  grep -q "listening on 127.0.0.1:" "$work/bg.log" || problem "the background exchange did not listen: $(cat "$work/bg.log")"
else
  echo "exchange-cli: no script(1) here; the background check is skipped"
fi

# A command on standard input reaches the hotel system on the wire: the
# default profile starts on the hotel system's LS, and sends DND as Y.
fifo="$work/commands"
mkfifo "$fifo"
exec 4<>"$fifo"
"$exe" --listen 127.0.0.1:0 --no-resync <"$fifo" 2>"$work/wire.log" &
pid=$!
port=$(fias_exchange_port "$work/wire.log")
if [ -z "$port" ]; then
  problem "the exchange did not listen: $(cat "$work/wire.log")"
else
  exec 3<>"/dev/tcp/127.0.0.1/$port"
  printf '\002LS|DA261225|TI120000|\003' >&3
  timeout 2 cat <&3 >"$work/start.bin"
  printf '\002LA|DA261225|TI120000|\003' >&3
  sleep 0.3
  echo "dnd 8101 Y" >&4
  timeout 2 cat <&3 >"$work/wire.bin"
  exec 3>&-
  grep -qa 'LR|RIRE|FLRNRSMLCSDN|' "$work/start.bin" || problem "no LR records after LS: $(tr '\002\003' '<>' <"$work/start.bin")"
  grep -qa 'RE|RN8101|DNY|' "$work/wire.bin" || problem "dnd 8101 Y did not send RE|RN8101|DNY|: $(tr '\002\003' '<>' <"$work/wire.bin")"
fi
kill -TERM "$pid" 2>/dev/null
wait "$pid" 2>/dev/null
exec 4>&-

exit $fail
