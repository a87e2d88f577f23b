#!/usr/bin/env bash
# Runs a command beside numbrook-server on a free port of 127.0.0.1, over a SQLite file in a
# folder of its own, its address in NUMBROOK_TEST_SERVER ("http://127.0.0.1:PORT"); the server
# is stopped once the command ends, and the command's status is the script's. The Windows build's
# tests of the leaderboard client run this way under Wine, with the Linux server.
#   with-server.sh <numbrook-server> <command> [arguments...]
set -uo pipefail
server=$1
shift
dir=$(mktemp -d)
pid=
drain=
finish() {
  [ -n "$pid" ] && kill -TERM "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
  [ -n "$drain" ] && wait "$drain" 2>/dev/null
  rm -rf "$dir"
}
trap finish EXIT
mkfifo "$dir/log"
# A daily secret of the tests' own: the daily board is on.
NUMBROOK_DAILY_SECRET="client tests" "$server" --listen 127.0.0.1:0 --db "sqlite:$dir/board.db" 2>"$dir/log" >/dev/null &
pid=$!
exec 3<"$dir/log"
port=
while IFS= read -r line <&3; do
  if [[ "$line" =~ listening\ on\ 127\.0\.0\.1:([0-9]+) ]]; then
    port=${BASH_REMATCH[1]}
    break
  fi
  printf '%s\n' "$line" >&2
done
if [ -z "$port" ]; then
  echo "with-server: $server did not start" >&2
  exit 1
fi
# The request log is read on, so that the server never waits on a full pipe.
cat <&3 >/dev/null &
drain=$!
exec 3<&-
NUMBROOK_TEST_SERVER="http://127.0.0.1:$port" "$@"
exit $?
