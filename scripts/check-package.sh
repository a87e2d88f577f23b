#!/usr/bin/env bash
# Checks the engine as a package and the game as an installed program, from the tree:
#  1. the Release build (BUILD, default build/) installed to a fresh prefix;
#  2. a small game of its own (tests/package/consumer) built against that prefix with
#     find_package and nothing else set, and again with pkg-config, each with -Wall -Wextra
#     -Werror, and each run; then the example
#     gallery (docs/examples) built against it as one project, with the programs that the guide
#     and docs/engine.md show, each run headless;
#  3. the same game taking the engine through add_subdirectory, then FetchContent from the tree's
#     folder, then FetchContent from a file:// tarball of the tree, each built and run;
#  4. the Debian package made with CPack, installed with apt, started from the PATH under Xvfb
#     (window, splash, screenshot), its desktop entry checked, removed, and nothing left behind.
# Prints each step's time. The Release build must be configured (make configure does it).
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="$(cd "${BUILD:-${ROOT}/build}" && pwd)"
JOBS="${JOBS:-$(nproc)}"
WORK="${BUILD}/package-check"
PREFIX="${WORK}/prefix"
CONSUMER="${ROOT}/tests/package/consumer"
# The engine inside a consumer: each library compiled as one unit, without optimisation or debug
# information (no build type): the checks are about the build, and the engine is compiled twice.
ENGINE_FLAGS=(-G Ninja -DCMAKE_BUILD_TYPE= -DCINDERGRID_UNITY_BATCH=0)
# The consumers that build the engine from its sources use clang when it is there: GCC builds it
# in the rest of the check, and clang builds it twice as fast.
# The docs' programs too, against the GCC-built prefix (the same C++ library): they compile in
# half the time.
SOURCE_FLAGS=()
GALLERY_COMPILERS=()
if command -v clang >/dev/null && command -v clang++ >/dev/null; then
  SOURCE_FLAGS=(-DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++)
  GALLERY_COMPILERS=(CC=clang CXX=clang++)
fi

CHECK=check-package
# shellcheck source=scripts/lib/checks.sh
. "${ROOT}/scripts/lib/checks.sh"

# A failed check still stops its X server and program, and removes the package it installed, so
# that the next run starts from the same machine.
installed_here=0
game_pid=""
cleanup() {
  local status=$?
  failed_step "${status}"
  [ -n "${game_pid}" ] && kill "${game_pid}" 2>/dev/null
  declare -F xvfb_stop >/dev/null && xvfb_stop
  if [ "${installed_here}" = 1 ]; then
    apt_get remove numbrook >/dev/null 2>&1 || echo "check-package: could not remove numbrook" >&2
  fi
}
trap cleanup EXIT

run_consumer() {
  local program=$1
  shift
  local out
  out=$(env "$@" "$program" 2>&1) || { echo "$out" >&2; fail "$program failed"; }
  echo "  $out"
}

# The leaderboard server, where this build has it: installed and packaged beside the game.
server_targets() { grep -q '^NUMBROOK_SERVER:BOOL=ON' "${BUILD}/CMakeCache.txt" && echo numbrook-server; }

install_prefix() {
  quiet cmake --build "${BUILD}" -j "${JOBS}" --target numbrook numbrook_icons $(server_targets)
  rm -rf "${PREFIX}"
  quiet cmake --install "${BUILD}" --prefix "${PREFIX}"
  # The installed headers name each other under cindergrid/ only.
  if grep -rlE '#[[:space:]]*include[[:space:]]*["<](engine|platform|assets|services)/' \
       "${PREFIX}/include"; then
    fail "installed headers above include the layers outside cindergrid/"
  fi
}

# A fresh configure with nothing but the prefix on CMAKE_PREFIX_PATH.
consumer_package() {
  rm -rf "${WORK}/package"
  quiet cmake "${ENGINE_FLAGS[@]}" -S "${CONSUMER}" -B "${WORK}/package" \
        -DCMAKE_PREFIX_PATH="${PREFIX}"
  quiet cmake --build "${WORK}/package" -j "${JOBS}"
  run_consumer "${WORK}/package/consumer"
}

# Compiled by hand from cindergrid.pc; its data are the ones the CMake consumer placed. The
# headers come in with -I here, not as system headers: a user's warnings must stay quiet in them
# too.
consumer_pkg_config() {
  local flags
  flags=$(PKG_CONFIG_PATH="${PREFIX}/lib/pkgconfig" pkg-config --cflags --libs cindergrid)
  # shellcheck disable=SC2086
  quiet g++ -O1 -Wall -Wextra -Werror -o "${WORK}/pkg-config-consumer" "${CONSUMER}/main.cpp" ${flags}
  run_consumer "${WORK}/pkg-config-consumer" CINDERGRID_DATA_DIR="${WORK}/package"
}

consumer_from() {
  local from=$1 dir=$2
  shift 2
  quiet cmake "${ENGINE_FLAGS[@]}" "${SOURCE_FLAGS[@]}" -S "${CONSUMER}" -B "${dir}" \
        -DCINDERGRID_FROM="${from}" "$@"
  quiet cmake --build "${dir}" -j "${JOBS}"
  # Only the engine's libraries and the embedder: no game, content, tests or benchmarks.
  local extra
  extra=$(ninja -C "${dir}" -t targets all |
          grep -oE '^(numbrook[a-z_]*|content|release_check|xclose|[a-z_]+_(tests|bench|fuzz)): phony' ||
          true)
  [ -z "${extra}" ] || fail "the ${from} build has tree targets: ${extra}"
  run_consumer "${dir}/consumer"
}

tarball() {
  local list="${WORK}/tarball.list"
  rm -f "${WORK}/cindergrid.tar.gz"
  if git -C "${ROOT}" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    # The working tree as it is, uncommitted changes included, without ignored files.
    (cd "${ROOT}" && git ls-files -z -co --exclude-standard |
       while IFS= read -r -d '' f; do [ -e "$f" ] && printf '%s\0' "$f"; done) >"${list}"
    tar -C "${ROOT}" --null -T "${list}" --transform 's,^,cindergrid/,' \
        -czf "${WORK}/cindergrid.tar.gz"
  else
    tar -C "${ROOT}/.." --exclude='build*' --exclude=.git \
        -czf "${WORK}/cindergrid.tar.gz" "$(basename "${ROOT}")"
  fi
  sha256sum "${WORK}/cindergrid.tar.gz" | cut -d' ' -f1 >"${WORK}/cindergrid.tar.gz.sha256"
}

make_deb() {
  rm -f "${BUILD}"/numbrook_*.deb "${BUILD}"/numbrook-server_*.deb
  (cd "${BUILD}" && quiet cpack -G DEB)
  deb=$(ls "${BUILD}"/numbrook_*_*.deb)
  if [ -n "$(server_targets)" ]; then
    # The server's own package: the program, its unit and its copyright, nothing of the game.
    local server_deb
    server_deb=$(ls "${BUILD}"/numbrook-server_*_*.deb)
    rm -rf "${WORK}/server-root"
    dpkg-deb -x "${server_deb}" "${WORK}/server-root"
    [ "$(cd "${WORK}/server-root" && find . -type f | sort | tr '\n' ' ')" = \
      "./usr/bin/numbrook-server ./usr/lib/systemd/system/numbrook-server.service ./usr/share/doc/numbrook-server/copyright " ] ||
      fail "numbrook-server's package holds other files: $(cd "${WORK}/server-root" && find . -type f)"
    python3 "${ROOT}/packaging/debian/check-copyright.py" "${WORK}/server-root" \
        --expect usr/bin/numbrook-server=Expat || fail "the server package's copyright file (above)"
    "${WORK}/server-root/usr/bin/numbrook-server" --help | grep -q -- '--listen' ||
      fail "the packaged numbrook-server does not run"
  fi
  # The game alone: no engine headers or libraries.
  if dpkg-deb -c "${deb}" | grep -E ' \./usr/(include|lib)/'; then
    fail "the package holds the engine's files above"
  fi
  # Debian's policy: a machine-readable copyright file covering every file the package ships.
  rm -rf "${WORK}/deb-root"
  dpkg-deb -x "${deb}" "${WORK}/deb-root"
  python3 "${ROOT}/packaging/debian/check-copyright.py" "${WORK}/deb-root" \
      --expect usr/bin/numbrook="Expat and bitstream-vera" \
      --expect usr/share/numbrook/font/cozy.ttf=OFL-1.1 \
      --expect usr/share/numbrook/manifest=Expat || fail "the package's copyright file (above)"
}

SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
# shellcheck source=scripts/lib/apt.sh
. "${ROOT}/scripts/lib/apt.sh"
apt_get() { apt_locked ${SUDO} env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=300 -y -qq "$@"; }

deb_install() {
  installed_here=1
  quiet apt_get install "${deb}"
  [ "$(command -v numbrook)" = /usr/bin/numbrook ] || fail "numbrook is not /usr/bin/numbrook on the PATH"
  dpkg -L numbrook >"${WORK}/deb-files"
  # The menu finds the game: a valid entry in the system's applications folder, whose command is
  # on the PATH and whose icon is in the hicolor theme.
  local entry=/usr/share/applications/numbrook.desktop
  quiet desktop-file-validate "${entry}"
  grep -qx 'Exec=numbrook' "${entry}" || fail "${entry} does not start numbrook"
  for size in 16 32 48 64 128 256 512; do
    [ -f "/usr/share/icons/hicolor/${size}x${size}/apps/numbrook.png" ] || fail "no ${size}px icon"
  done
  [ -f /usr/share/icons/hicolor/scalable/apps/numbrook.svg ] || fail "no scalable icon"
}

# Started as a user starts it, from the PATH in a fresh home, under a private X server: the
# window shows the splash on the first palette's background, and no asset is missing.
deb_run() {
  local artefacts="${WORK}/xvfb" window
  rm -rf "${artefacts}"
  mkdir -p "${artefacts}/home/data"
  # shellcheck source=../tests/e2e/xvfb_lib.sh
  source "${ROOT}/tests/e2e/xvfb_lib.sh"
  # The X helpers test for what is not there yet; their failures are fail()'s to report.
  set +e +o pipefail
  xvfb_start "${artefacts}/xvfb.log"
  (cd "${artefacts}" && HOME="${artefacts}/home" XDG_DATA_HOME="${artefacts}/home/data" \
     exec numbrook) >"${artefacts}/numbrook.log" 2>&1 &
  game_pid=$!
  xvfb_find_window "${game_pid}" numbrook
  xvfb_await_viewable "${window}" || fail "the window never showed"
  local shown=0
  for _ in $(seq 50); do
    sleep 0.2
    import -window root "${artefacts}/numbrook.png" || break
    if splash_shown "${artefacts}/numbrook.png"; then
      shown=1
      break
    fi
  done
  # A few seconds of the running game, then a stop as a session's end sends it: SDL turns the
  # signal into a quit, and the game ends cleanly.
  sleep 3
  kill -0 "${game_pid}" 2>/dev/null || fail "numbrook ended by itself"
  kill -TERM "${game_pid}"
  local status=0
  wait "${game_pid}" || status=$?
  game_pid=""
  [ "${status}" = 0 ] || fail "numbrook ended with status ${status} on SIGTERM"
  xvfb_stop
  set -e -o pipefail
  [ "${shown}" = 1 ] || fail "no splash in the window (screenshot: ${artefacts}/numbrook.png)"
  if grep -E 'Warning|Error' "${artefacts}/numbrook.log"; then
    fail "the installed game reported the above"
  fi
  echo "  window shown with the splash; screenshot ${artefacts}/numbrook.png"
}

deb_remove() {
  quiet apt_get remove numbrook
  installed_here=0
  dpkg-query -W -f='${db:Status-Abbrev}' numbrook 2>/dev/null | grep -q '^i' &&
    fail "numbrook is still installed"
  local path left=0
  while IFS= read -r path; do
    [ "${path}" = "/." ] && continue
    if [ -d "${path}" ] && [ ! -L "${path}" ]; then
      # A folder may stay while another package owns it or files still live in it.
      if [ -z "$(ls -A "${path}")" ] && ! dpkg -S "${path}" >/dev/null 2>&1; then
        echo "left behind: empty folder ${path}" >&2
        left=1
      fi
    elif [ -e "${path}" ] || [ -L "${path}" ]; then
      echo "left behind: ${path}" >&2
      left=1
    fi
  done <"${WORK}/deb-files"
  [ -z "$(ls /usr/share/numbrook 2>/dev/null)" ] || left=1
  [ "${left}" = 0 ] || fail "apt remove left files behind"
}

mkdir -p "${WORK}"
[ -f "${BUILD}/CMakeCache.txt" ] || fail "${BUILD} is not configured (run make configure)"

step "install to a prefix" install_prefix
step "find_package consumer" consumer_package
step "pkg-config consumer" consumer_pkg_config
step "docs' programs against the prefix" quiet env "${GALLERY_COMPILERS[@]}" SUBDIRECTORY=0 JOBS="${JOBS}" \
     BUILD_TYPE= bash "${ROOT}/scripts/check-examples.sh" "${PREFIX}" "${WORK}/gallery"
step "add_subdirectory consumer" consumer_from subdirectory "${WORK}/tree" \
     -DCINDERGRID_SOURCE="${ROOT}"
step "FetchContent consumer (folder)" consumer_from fetch "${WORK}/tree" -DCINDERGRID_SOURCE="${ROOT}"
step "tarball of the tree" tarball
step "FetchContent consumer (file:// URL)" consumer_from fetch-url "${WORK}/url" \
     -DCINDERGRID_URL="file://${WORK}/cindergrid.tar.gz" \
     -DCINDERGRID_SHA256="$(cat "${WORK}/cindergrid.tar.gz.sha256")"
step "Debian package" make_deb
if dpkg-query -W -f='${db:Status-Abbrev}' numbrook 2>/dev/null | grep -q '^i'; then
  # Installing ours over it and removing it would take away someone's game.
  echo "check-package: SKIPPED the install, run and removal of ${deb}: numbrook is installed already"
else
  step "apt install" deb_install
  step "run under Xvfb" deb_run
  step "apt remove" deb_remove
fi
echo "check-package: all checks passed"
