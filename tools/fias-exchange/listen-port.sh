# shellcheck shell=bash
# Sourced by the scripts that start fias-exchange with --listen 127.0.0.1:0.
#
# fias_exchange_port LOG: the port the exchange says in LOG (its standard
# error) that it listens on; waits for it up to 5 s and prints nothing when
# it does not come.
fias_exchange_port() {
  local port="" _
  for _ in $(seq 100); do
    port=$(sed -n 's/.*listening on 127.0.0.1:\([0-9]*\).*/\1/p' "$1")
    [ -n "$port" ] && break
    sleep 0.05
  done
  printf '%s' "$port"
}
