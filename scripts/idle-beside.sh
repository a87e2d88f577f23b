#!/usr/bin/env bash
# Runs a command at idle priority beside another:
#   idle-beside.sh NAME 'BACKGROUND COMMAND LINE' FOREGROUND [ARGUMENTS...]
# The background command runs under SCHED_IDLE: it gets only the CPU time the foreground leaves
# idle, so a foreground check that times frames keeps the cores it needs, and a compile beside it
# fills its waits. Its output is kept and printed once it ends, after the foreground's. Exits
# with the foreground's status if that failed (stopping the background), else the background's.
set -uo pipefail

if [ $# -lt 3 ]; then
  echo "usage: idle-beside.sh NAME 'BACKGROUND COMMAND LINE' FOREGROUND [ARGUMENTS...]" >&2
  exit 2
fi
name=$1
background=$2
shift 2

log=$(mktemp)
# A process group of its own (job control on), so that stopping it stops every process it started.
set -m
chrt --idle 0 bash -c "${background}" </dev/null >"${log}" 2>&1 &
pid=$!
set +m
stop() {
  kill -- -"${pid}" 2>/dev/null
  wait "${pid}" 2>/dev/null
  rm -f "${log}"
}
trap stop EXIT
trap 'exit 130' INT TERM

"$@"
status=$?
if [ "${status}" -ne 0 ]; then
  echo "idle-beside: ${name} stopped, since '$*' failed; its output so far:" >&2
  cat "${log}" >&2
  exit "${status}"
fi

start=$(date +%s)
wait "${pid}"
status=$?
echo "== ${name}, at idle priority beside '$*' (${SECONDS} s in all, $(($(date +%s) - start)) s after it):"
cat "${log}"
[ "${status}" -eq 0 ] || echo "idle-beside: ${name} failed (status ${status})" >&2
exit "${status}"
