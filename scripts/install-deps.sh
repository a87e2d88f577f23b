#!/usr/bin/env bash
# Installs the Debian packages the build, the game and the tests need; only those still missing.
# Extra package names given as arguments are installed too (the benchmark scripts use this).
set -euo pipefail

for p in "$@"; do
  [[ "$p" =~ ^[a-z0-9][a-z0-9.+-]+$ ]] || { echo "install-deps: not a Debian package name: '$p'" >&2; exit 2; }
done

PACKAGES=(
  build-essential cmake ninja-build lld pkg-config git
  libsdl2-dev libsdl2-mixer-dev libfreetype-dev libpng-dev libstb-dev
  libpugixml-dev nlohmann-json3-dev libdouble-conversion-dev libgtest-dev libgmock-dev libbenchmark-dev
  clang libclang-rt-14-dev valgrind
  xvfb xauth xdotool x11-utils libx11-dev imagemagick
  librsvg2-bin sox libsox-fmt-all
  fonts-comfortaa fonts-dejavu-core
  python3 fonts-dosis nodejs
  dpkg-dev desktop-file-utils
  libcpp-httplib-dev libsqlite3-dev libssl-dev libpqxx-dev postgresql
  libcurl4-openssl-dev
  "$@"
)

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing missing packages: ${missing[*]}"
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
# shellcheck source=scripts/lib/apt.sh
. "$(dirname "${BASH_SOURCE[0]}")/lib/apt.sh"
apt_locked $SUDO apt-get update -qq
apt_locked $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
