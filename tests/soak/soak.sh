#!/usr/bin/env bash
# Soak over TCP: shifts of the component against flr-server for SECONDS,
# the server killed and restarted every 30 s on the same port. Prints the
# descriptors and resident memory of both processes at the start and the
# end; fails if a shift broke an invariant.
#
#   bash tests/soak/soak.sh [SECONDS] [BUILD]     (default 600, build)
set -euo pipefail

seconds="${1:-600}"
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
bin="$root/${2:-build}/bin"
work="$(mktemp -d)"
server_pid=""
trap '[ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null; rm -rf "$work"' EXIT

port=$(( 20000 + RANDOM % 20000 ))

start_server() {
  "$bin/flr-server" --listen "127.0.0.1:$port" --sample-tools \
    --tools "$work/tools" --exchange "$work/exchange" >"$work/server.log" 2>&1 &
  server_pid=$!
  for _ in $(seq 50); do
    grep -q "127.0.0.1:$port" "$work/server.log" 2>/dev/null && return
    sleep 0.1
  done
  echo "flr-server did not start:"; cat "$work/server.log"; exit 1
}

resources() {
  local pid="$1" name="$2" when="$3"
  echo "$name $when: descriptors $(ls "/proc/$pid/fd" | wc -l), resident $(awk '/VmRSS/ {print $2, $3}' "/proc/$pid/status")"
}

start_server
resources "$server_pid" flr-server "at the start"
"$bin/kestwick-soak" "$port" "$seconds" &
soak_pid=$!
elapsed=0
while kill -0 "$soak_pid" 2>/dev/null; do
  sleep 1
  elapsed=$(( elapsed + 1 ))
  if (( elapsed % 30 == 0 )) && kill -0 "$soak_pid" 2>/dev/null; then
    kill -9 "$server_pid"; wait "$server_pid" 2>/dev/null || true
    start_server
  fi
done
status=0
wait "$soak_pid" || status=$?
resources "$server_pid" flr-server "at the end"
exit "$status"
