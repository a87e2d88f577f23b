#!/usr/bin/env bash
# The server's load over PostgreSQL: a throwaway cluster filled with N stored runs of N players
# in a few statements, then `server_load` against it with PostgreSQL's defaults (fsync and
# synchronous commit on).
# A benchmark: it stops by itself and CI does not run it.
#   bench/server-postgres.sh [BUILD] [N]   (defaults: build, 1000000)
# CORES picks the cores the cluster and the load run on (default 2,3); other arguments for
# server_load go in LOAD_ARGS.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build=${1:-build}
n=${2:-1000000}
[[ "$build" = /* ]] || build="$root/$build"
load="$build/bin/server_load"
cores=${CORES:-2,3}
[ -x "$load" ] || { echo "server-postgres: $load is missing (make bench-server builds it)" >&2; exit 1; }
# shellcheck source=scripts/lib/throwaway-postgres.sh
. "$root/scripts/lib/throwaway-postgres.sh"
PG_START_PREFIX="taskset -c $cores" throwaway_postgres server-postgres
url=$pg_url
psql=("${pg_as[@]}" "$pg_bin/psql" -h "$pg_dir" -U numbrook -d numbrook -v ON_ERROR_STOP=1 -q)

# The server makes its schema; the rows then go in as the storage would write them.
taskset -c "$cores" "$load" --db "$url" --runs 0 --reads 0 >/dev/null
t0=$(date +%s.%N)
"${psql[@]}" <<SQL
BEGIN;
CREATE TEMP TABLE fill AS
  SELECT n, lpad(to_hex(4294967296 + n), 32, '0') AS id FROM generate_series(0, $n - 1) AS n;
INSERT INTO players(id, name, secret_hash, created)
  SELECT id, 'Amber Otter 1', encode(sha256(convert_to(id, 'UTF8')), 'hex'), 0 FROM fill;
INSERT INTO runs(hash, player, board, seed, moves, score, end_state, time)
  SELECT encode(sha256(convert_to('preload ' || id, 'UTF8')), 'hex'), id, 'points', n::text, '[]',
         (hashtext(id)::bigint & 2147483647) % 20000, '', n
  FROM fill;
INSERT INTO best(board, player, neg, time, run) SELECT 'points', player, -score, time, id FROM runs;
DELETE FROM score_count;
INSERT INTO score_count
  SELECT board, level, (-neg) >> (8 * level) AS bucket, COUNT(*)
  FROM best, generate_series(0, 7) AS level
  GROUP BY board, level, bucket;
COMMIT;
VACUUM ANALYZE;
CHECKPOINT;
SQL
echo "filled $("${psql[@]}" -tAc "SELECT count(*) FROM runs") runs in $(echo "$(date +%s.%N) - $t0" | bc) s"
# shellcheck disable=SC2086
taskset -c "$cores" "$load" --db "$url" --runs 3000 --reads 4000 --rate 1000 --clients 8 --seconds 300 ${LOAD_ARGS:-}
