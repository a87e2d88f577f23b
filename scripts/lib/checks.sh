# shellcheck shell=bash
# What the package and engine checks share. Source it after setting CHECK, the name that starts
# each of the check's lines, and WORK, its scratch folder.

fail() { echo "${CHECK}: FAIL: $*" >&2; exit 1; }

# The step under way, named in the line a failure leaves (failed_step).
current=""

# Runs "$@" as the step named $1 and prints its time.
step() {
  local name=$1 start=${EPOCHREALTIME}
  shift
  current=$name
  "$@"
  awk -v c="${CHECK}" -v n="$name" -v a="$start" -v b="${EPOCHREALTIME}" \
      'BEGIN { printf "%s: %-34s %6.1f s\n", c, n, b - a }'
}

# Runs "$@" with its output kept aside, shown only when it fails.
quiet() {
  local log="${WORK}/last.log"
  "$@" >"$log" 2>&1 || { cat "$log" >&2; fail "$* failed"; }
}

# For an EXIT trap: names the step a non-zero status $1 ended.
failed_step() {
  [ "$1" = 0 ] || echo "${CHECK}: FAIL: status $1 in step \"${current}\"" >&2
}

# Whether the screenshot $1 shows the game's splash: its art in the first palette's light colour
# on that palette's background.
splash_shown() {
  local counts
  counts=$(convert "$1" -format %c histogram:info:- |
           awk 'tolower($0) ~ /#371536/ { b += $1 } tolower($0) ~ /#ffd4fa/ { a += $1 }
                END { print b + 0, a + 0 }')
  [ "${counts% *}" -gt 100000 ] && [ "${counts#* }" -gt 5000 ]
}
