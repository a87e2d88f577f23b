# shellcheck shell=bash
# Sourced: runs an apt-get command line once no other of our scripts is running one. `make test`
# runs some stages side by side, and apt-get fails at once on a lock another holds.
#   apt_locked [sudo] apt-get ...
apt_locked() { flock "${TMPDIR:-/tmp}/cindergrid-apt.lock" "$@"; }
