#!/usr/bin/env bash
# Installs what the browser tests and benchmarks need, only what is missing: Debian's chromium,
# and the test driver pinned by tests/web/package-lock.json. The driver runs the system's browser
# (/usr/bin/chromium) and downloads none of its own.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
web="$root/tests/web"

extra=(chromium)
command -v node >/dev/null || extra+=(nodejs)
command -v npm >/dev/null || extra+=(npm)
bash "$root/scripts/install-deps.sh" "${extra[@]}"

# node_modules is reinstalled only when the lockfile changed since the last install.
stamp="$web/node_modules/.lock-sha256"
want=$(sha256sum "$web/package-lock.json" | cut -d' ' -f1)
if [ "$(cat "$stamp" 2>/dev/null)" != "$want" ]; then
  echo "Installing the browser test driver (npm ci in tests/web)"
  # No package's install script runs: none is needed, and the browser comes from Debian.
  (cd "$web" && PUPPETEER_SKIP_DOWNLOAD=1 npm ci --ignore-scripts --no-audit --no-fund --loglevel=error)
  echo "$want" >"$stamp"
fi
