# shellcheck shell=bash
# Sourced: a throwaway PostgreSQL cluster made by initdb under a temporary folder and started by
# pg_ctl, reached through a Unix socket in that folder only (no TCP port, no system service),
# stopped and removed at exit. PostgreSQL refuses to run as root: a root caller runs it as nobody.
#   throwaway_postgres NAME [SERVER OPTION ...]
# sets pg_bin (PostgreSQL's programs), pg_dir (the folder), pg_as (the prefix that runs a command
# as the cluster's user), pg_options (the server's options as pg_ctl takes them) and pg_url (the
# database numbrook, for user numbrook). PG_START_PREFIX, if set, goes before pg_ctl start (e.g.
# taskset).

# shellcheck disable=SC2034  # the variables are the sourcing script's
throwaway_postgres() {
  local name=$1
  shift
  pg_bin=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)
  if [ -z "$pg_bin" ] || [ ! -x "$pg_bin/initdb" ]; then
    echo "$name: PostgreSQL's initdb is missing (scripts/install-deps.sh installs it)" >&2
    exit 1
  fi
  pg_dir=$(mktemp -d "${TMPDIR:-/tmp}/numbrook-$name-XXXXXX")
  pg_as=()
  if [ "$(id -u)" -eq 0 ]; then
    chown nobody: "$pg_dir"
    pg_as=(runuser -u nobody --)
  fi
  trap throwaway_postgres_cleanup EXIT
  pg_options="-c listen_addresses='' -k $pg_dir $*"
  "${pg_as[@]}" "$pg_bin/initdb" -D "$pg_dir/data" -U numbrook --auth=trust -E UTF8 >/dev/null
  # shellcheck disable=SC2086
  "${pg_as[@]}" ${PG_START_PREFIX:-} "$pg_bin/pg_ctl" -D "$pg_dir/data" -w -t 60 -l "$pg_dir/log" \
    -o "$pg_options" start >/dev/null || { cat "$pg_dir/log" >&2; exit 1; }
  "${pg_as[@]}" "$pg_bin/createdb" -h "$pg_dir" -U numbrook numbrook
  pg_url="postgresql:///numbrook?host=$pg_dir&user=numbrook"
}

throwaway_postgres_cleanup() {
  "${pg_as[@]}" "$pg_bin/pg_ctl" -D "$pg_dir/data" -m immediate stop >/dev/null 2>&1 || true
  rm -rf "$pg_dir"
}
