#!/usr/bin/env bash
# The web build's figures (bench/web/web-bench.mjs) with the desktop's for the same journey
# (scripts/bench-journey.sh) beside them, and the ratio of the game's own work per idle frame,
# browser to desktop, on the title and in the game view. A benchmark: its figures move with the
# machine's load, and CI does not run it.
# Usage: bench/web/journey.sh [BUILD] [SITE]   (defaults: build, build-web; run `make build` and
# `make web` first)
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build=${1:-build}
site=${2:-build-web}
[[ "$site" = /* ]] || site="$root/$site"
bash "$root/scripts/web/install-browser.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

echo "== browser (headless Chromium $(chromium --version 2>/dev/null | awk '{ print $2 }'), load average $(cut -d' ' -f1-3 /proc/loadavg))"
JSON=1 node "$root/bench/web/web-bench.mjs" "$site" | tee "$work/web.txt" | grep -v '^{'
echo
echo "== desktop (the same journey in the real window under Xvfb)"
bash "$root/scripts/bench-journey.sh" "$build" | tee "$work/desktop.txt"

echo
echo "== own work per idle frame, browser / desktop (means, run A)"
for view in title game; do
  web=$(tail -n1 "$work/web.txt" | node -e "let s='';process.stdin.on('data',d=>s+=d).on('end',()=>{const f=JSON.parse(s);const i=f.A&&f.A.idles['$view'];console.log(i?i.mean.toFixed(3):'')})")
  desk=$(awk -v v="$view" '/^run A/ { a = 1 } /^run B/ { a = 0 }
    a && $0 ~ "idle " v ": .* own work" { sub(/.*own work /, ""); print $1; exit }' "$work/desktop.txt")
  if [ -n "$web" ] && [ -n "$desk" ]; then
    awk -v w="$web" -v d="$desk" -v v="$view" 'BEGIN { printf "  %s: browser %.2f ms, desktop %.2f ms, ratio %.1f\n", v, w, d, w / d }'
  fi
done
