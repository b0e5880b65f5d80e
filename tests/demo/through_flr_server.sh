#!/usr/bin/env bash
# Plays the demo's shift against a freshly started `flr-server --sample-tools`
# with empty folders, on a free port; exits with the demo's code. With
# "token", the server is started with a token file and the demo given it.
#
#   through_flr_server.sh FLR_SERVER KESTWICK_DEMO [token]
set -euo pipefail
server=$1
demo=$2
folder=$(mktemp -d)
token=()
if [[ ${3:-} == token ]]; then
  (umask 077 && echo "shift-$$-$RANDOM" >"$folder/token")
  token=(--token "$folder/token")
fi
pid=
cleanup() {
  if [ -n "$pid" ]; then kill "$pid" 2>/dev/null || true; fi
  rm -rf "$folder"
}
trap cleanup EXIT

# The server's first line names the address it listens on; the rest of its
# trace is drained into a log, so that it never waits on a full pipe.
exec 3< <(exec "$server" --listen 127.0.0.1:0 --sample-tools --tools "$folder/tools" --exchange "$folder/exchange" "${token[@]}" 2>&1)
pid=$!
if ! read -r -t 30 first <&3 || [[ $first != "flr-server: listening on "* ]]; then
  echo "flr-server did not start: ${first:-no output}" >&2
  exit 1
fi
cat <&3 >"$folder/server.log" &
address=${first#flr-server: listening on }
address=${address%% *}
"$demo" --link "tcp://$address" "${token[@]}"
