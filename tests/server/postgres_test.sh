#!/usr/bin/env bash
# The server's tests against a real PostgreSQL: a throwaway cluster made by initdb under a
# temporary folder and started by pg_ctl, reached through a Unix socket in that folder only (no
# TCP port, no system service), stopped and removed at exit. PostgreSQL refuses to run as root:
# a root caller runs it as nobody.
#   postgres_test.sh <server_tests> <numbrook-server> <python3> <process_test.py>
set -euo pipefail
tests=$1 server=$2 python=$3 process_test=$4
bin=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)
if [ -z "$bin" ] || [ ! -x "$bin/initdb" ]; then
  echo "postgres_test: PostgreSQL's initdb is missing (scripts/install-deps.sh installs it)" >&2
  exit 1
fi
dir=$(mktemp -d "${TMPDIR:-/tmp}/numbrook-pg-XXXXXX")
as=()
if [ "$(id -u)" -eq 0 ]; then
  chown nobody: "$dir"
  as=(runuser -u nobody --)
fi
cleanup() {
  "${as[@]}" "$bin/pg_ctl" -D "$dir/data" -m immediate stop >/dev/null 2>&1 || true
  rm -rf "$dir"
}
trap cleanup EXIT
cd "$dir"
"${as[@]}" "$bin/initdb" -D "$dir/data" -U numbrook --auth=trust -E UTF8 >/dev/null
"${as[@]}" "$bin/pg_ctl" -D "$dir/data" -w -t 60 -l "$dir/log" \
  -o "-c listen_addresses='' -k $dir -c fsync=off" start >/dev/null || { cat "$dir/log" >&2; exit 1; }
"${as[@]}" "$bin/createdb" -h "$dir" -U numbrook numbrook
url="postgresql:///numbrook?host=$dir&user=numbrook"
NUMBROOK_TEST_POSTGRES="$url" \
  "$tests" --gtest_filter='ServerTest.*:ServerStorage.*'
# The program on the same database, which is stopped and started again under it.
pg_ctl="${as[*]} $bin/pg_ctl -D $dir/data -w -t 60 -l $dir/log"
"$python" "$process_test" "$server" "$url" --stop-db "$pg_ctl -m fast stop" \
  --start-db "$pg_ctl -o \"-c listen_addresses='' -k $dir -c fsync=off\" start"
