#!/usr/bin/env bash
# The server's tests against a real PostgreSQL, in a throwaway cluster.
#   postgres_test.sh <server_tests> <numbrook-server> <python3> <process_test.py>
set -euo pipefail
tests=$1 server=$2 python=$3 process_test=$4
# shellcheck source=scripts/lib/throwaway-postgres.sh
. "$(dirname "${BASH_SOURCE[0]}")/../../scripts/lib/throwaway-postgres.sh"
throwaway_postgres postgres_test -c fsync=off
cd "$pg_dir"
url=$pg_url
NUMBROOK_TEST_POSTGRES="$url" \
  "$tests" --gtest_filter='ServerTest.*:ServerStorage.*'
# The program on the same database, which is stopped and started again under it.
pg_ctl="${pg_as[*]} $pg_bin/pg_ctl -D $pg_dir/data -w -t 60 -l $pg_dir/log"
"$python" "$process_test" "$server" "$url" --stop-db "$pg_ctl -m fast stop" \
  --start-db "$pg_ctl -o \"$pg_options\" start"
