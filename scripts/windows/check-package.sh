#!/usr/bin/env bash
# Checks the Windows packages of a Windows build (WINDOWS, default build-windows/; `make windows`
# makes it) the way a player and an administrator use them, under Wine in a fresh prefix:
#  1. both packages built (scripts/windows/package.sh) while the prefix boots;
#  2. the zip: its size (at most 6 MB), one top folder with the program, the manifest and every
#     file it lists, the licences, nothing of the tests; the same bytes again from a fresh copy;
#  3. the zip unpacked into a folder named with non-ASCII letters, and the game started from
#     there in a window under Xvfb: the splash shows, and a close request ends it with status 0;
#  4. the installer run silently: the files, the Start-menu shortcut, no desktop shortcut, the
#     "Apps and features" entry; the installed game started and closed the same way;
#  5. the silent uninstall: program, shortcut and entry gone, the player's saves kept; then a
#     silent install with /DESKTOP into a folder with other files and a silent uninstall with
#     /REMOVESAVES, which takes the saves and the game's files and leaves the others.
# Prints the packages' sizes and each step's time. The prefix is removed when all checks pass.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
WINDOWS="$(cd "${WINDOWS:-${ROOT}/build-windows}" && pwd)"
export WINDOWS
WORK="${WINDOWS}/package-check"
MAX_ZIP_BYTES=6000000
UNINSTALL_KEY='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Numbrook'
# A prefix of the check's own, without debug noise, a prompt for Mono or Gecko or Wine's menu
# builder (scripts/windows/wine-env.sh); the game without a sound device. What Wine would put in
# the desktop's menus goes below the check's folder, where the install's check looks for it.
# shellcheck source=scripts/windows/wine-env.sh
source "${ROOT}/scripts/windows/wine-env.sh"
export WINEPREFIX="${WORK}/wine" WINEDEBUG=-all WINEDLLOVERRIDES="${WINE_TEST_DLL_OVERRIDES}"
export XDG_DATA_HOME="${WORK}/home/data" XDG_CONFIG_HOME="${WORK}/home/config"
export SDL_AUDIODRIVER=dummy

CHECK=check-package-windows
# shellcheck source=scripts/lib/checks.sh
. "${ROOT}/scripts/lib/checks.sh"

game_pid=""
window=""  # xvfb_find_window's answer
cleanup() {
  local status=$?
  failed_step "${status}"
  [ -n "${game_pid}" ] && kill "${game_pid}" 2>/dev/null
  [ -d "${WINEPREFIX}" ] && wineserver -k 2>/dev/null
  stop_x
  return "${status}"
}

# The X server, stopped and waited for: it holds the standard output of whoever started it.
stop_x() {
  local pid=${xvfb_pid:-}
  declare -F xvfb_stop >/dev/null && xvfb_stop
  [ -n "${pid}" ] || return 0
  wait_for 5 gone "${pid}" || kill -KILL "${pid}" 2>/dev/null
  wait "${pid}" 2>/dev/null || true
}
trap cleanup EXIT

# Ended and reaped, or ended and not ours to reap.
gone() { ! kill -0 "$1" 2>/dev/null || [ "$(ps -o stat= -p "$1" 2>/dev/null)" = Z ]; }

mb() { awk -v b="$(stat -c %s "$1")" 'BEGIN { printf "%.2f MB", b / 1e6 }'; }

# wait_for SECONDS COMMAND...: true once the command succeeds, false when the time is up.
wait_for() {
  local seconds=$1
  shift
  for _ in $(seq $((seconds * 10))); do
    "$@" && return 0
    sleep 0.1
  done
  return 1
}

packages() {
  # Those of an older version would be taken for the new ones.
  rm -f "${WINDOWS}"/Numbrook-*-win64.zip "${WINDOWS}"/Numbrook-*-setup.exe
  # The prefix boots while the packages are made; it sees the X server from its start.
  wineboot -i >"${WORK}/wineboot.log" 2>&1 &
  local boot=$!
  bash "${ROOT}/scripts/windows/package.sh" >"${WORK}/package.log" 2>&1 ||
    { cat "${WORK}/package.log" >&2; fail "package.sh failed"; }
  wait "${boot}" || { cat "${WORK}/wineboot.log" >&2; fail "wineboot failed"; }
  zip=$(ls "${WINDOWS}"/Numbrook-*-win64.zip)
  setup=$(ls "${WINDOWS}"/Numbrook-*-setup.exe)
  top=$(basename "${zip}" -win64.zip)
  stage="${WINDOWS}/package/${top}"
  appdata="${WINEPREFIX}/drive_c/users/$(id -un)/AppData/Roaming"
  [ -d "${appdata}" ] || fail "the prefix has no ${appdata}"
  # Unpacked where a player's own folder may be: Windows paths are wide, and the game's UTF-8.
  unpacked="${WORK}/Zoë 王芳"
  program_files="${WINEPREFIX}/drive_c/Program Files/Numbrook"
  start_menu="${WINEPREFIX}/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Numbrook.lnk"
  desktop="${WINEPREFIX}/drive_c/users/Public/Desktop/Numbrook.lnk"
}

zip_contents() {
  local size list missing
  size=$(stat -c %s "${zip}")
  [ "${size}" -le "${MAX_ZIP_BYTES}" ] || fail "${zip} is ${size} bytes, over ${MAX_ZIP_BYTES}"
  list="${WORK}/zip.list"
  unzip -Z1 "${zip}" >"${list}"
  grep -v "^${top}/" "${list}" && fail "the entries above are outside the one top folder ${top}/"
  # The program, its content as the Debian package installs it, the game's licence, the notices
  # and the README; nothing else (the tests' programs and files share the build's bin/).
  grep -vE "^${top}/((numbrook\.exe|manifest|README\.txt|LICENSE\.txt)|((graphics|audio|font|licenses)/.*))?$" \
    "${list}" && fail "the zip holds the entries above"
  missing=$(unzip -p "${zip}" "${top}/manifest" | python3 -c '
import json, sys
names = set(open(sys.argv[1]).read().split("\n"))
for entry in json.load(sys.stdin):
    if sys.argv[2] + "/" + entry["path"] not in names:
        print(entry["path"])' "${list}" "${top}")
  [ -z "${missing}" ] || fail "files the manifest lists are not in the zip: ${missing}"
  grep -qx "${top}/numbrook.exe" "${list}" || fail "no numbrook.exe"
  grep -qx "${top}/font/cozy.ttf.LICENSE" "${list}" || fail "no licence beside the game's font"
  unzip -q "${zip}" -d "${unpacked}"
  # The game's own licence, and its copyright line in the program's version information.
  tr -d '\r' <"${unpacked}/${top}/LICENSE.txt" | cmp -s - "${ROOT}/packaging/LICENSE.txt" ||
    fail "the zip's LICENSE.txt is not the game's licence (packaging/LICENSE.txt)"
  local copyright
  copyright=$(strings -a -el "${unpacked}/${top}/numbrook.exe" | grep -A1 -xF LegalCopyright | sed -n 2p)
  [ "${copyright}" = "$(grep -m1 '^Copyright ' "${ROOT}/packaging/LICENSE.txt")" ] ||
    fail "numbrook.exe's LegalCopyright is '${copyright}', not the licence's copyright line"
  # A notice for each library the prefix built (but the tests' GoogleTest), for the MinGW-w64
  # runtime linked into the program, and for both fonts, each named in the notices' README (the
  # installer's licence page); and every licence text of the prefix is there.
  local licenses="${unpacked}/${top}/licenses" dir name lost
  local expected=(gcc-mingw-w64 mingw-w64 fonts-dosis fonts-dejavu)
  for dir in "${DEPS_PREFIX}"/share/licenses/*/; do
    name=$(basename "${dir}")
    [ "${name}" = googletest ] || [ ! -f "${dir}/copyright" ] || expected+=("${name}")
  done
  for name in "${expected[@]}"; do
    [ -s "${licenses}/${name}/copyright" ] || fail "no notice for ${name} in licenses/${name}/"
    grep -qF "licenses\\${name}\\" "${licenses}/README.txt" || fail "licenses/README.txt does not list ${name}"
  done
  lost=$(comm -23 <(find "${DEPS_PREFIX}/share/licenses" -path '*/googletest' -prune -o -type f \
                      -exec sha256sum {} + | cut -c1-64 | sort -u) \
                  <(find "${licenses}" -type f -exec sha256sum {} + | cut -c1-64 | sort -u))
  [ -z "${lost}" ] || fail "licence texts of ${DEPS_PREFIX}/share/licenses are not in the zip"
  # Reproducible: the same files copied afresh (new times, new folder order) give the same bytes.
  cp -r "${stage}" "${WORK}/restaged"
  python3 "${ROOT}/packaging/windows/pack.py" zip --stage "${WORK}/restaged" --top "${top}" \
    --epoch "${SOURCE_DATE_EPOCH}" --out "${WORK}/again.zip"
  cmp -s "${zip}" "${WORK}/again.zip" || fail "the zip made again from the same files differs"
  rm -rf "${WORK}/restaged" "${WORK}/again.zip"
  echo "  $(wc -l <"${list}") entries, $(mb "${zip}"); installer $(mb "${setup}")"
}

# Starts $1 under Wine in the X server, waits for its window to show the splash (the first
# palette's background and its light art), then asks it to close as Windows does (taskkill
# without /F posts WM_CLOSE) and waits for it to end with status 0 and without warnings.
play() {
  local exe=$1 name=$2 shot="${WORK}/$2.png" log="${WORK}/$2.log" shown=0 status=0
  wine "${exe}" >"${log}" 2>&1 &
  game_pid=$!
  set +e +o pipefail
  xvfb_find_window "${game_pid}" "${name}"
  xvfb_await_viewable "${window}" || fail "the window of the ${name} never showed"
  for _ in $(seq 100); do
    sleep 0.2
    import -window root "${shot}" 2>/dev/null || continue
    if splash_shown "${shot}"; then
      shown=1
      break
    fi
  done
  kill -0 "${game_pid}" 2>/dev/null || fail "the ${name} ended by itself"
  wine taskkill /im numbrook.exe >/dev/null 2>&1 || fail "taskkill could not ask the ${name} to close"
  wait_for 30 gone "${game_pid}" || fail "the ${name} still runs 30 s after the close request"
  wait "${game_pid}"
  status=$?
  game_pid=""
  set -e -o pipefail
  # The session ends with the game, as a player's does: the desktop process that the game's
  # first window started under Wine outlives it and holds what it inherited (the game's log).
  wineserver -k 2>/dev/null || true
  wineserver -w
  [ "${status}" = 0 ] || fail "the ${name} ended with status ${status} (log: ${log})"
  [ "${shown}" = 1 ] || fail "no splash in the window of the ${name} (screenshot: ${shot})"
  if grep -E 'Warning|Error' "${log}"; then
    fail "the ${name} reported the above"
  fi
}

portable() {
  play "${unpacked}/${top}/numbrook.exe" "portable game"
}

reg_value() {
  wine reg query "${UNINSTALL_KEY}" /v "$1" 2>/dev/null | tr -d '\r' |
    awk -v n="$1" '$1 == n { $1 = ""; $2 = ""; sub(/^ +/, ""); print }'
}

installed() {
  local key name expected actual
  key=$(wine reg query "${UNINSTALL_KEY}" 2>/dev/null | tr -d '\r') ||
    fail "no ${UNINSTALL_KEY} after the install"
  local dir='C:\Program Files\Numbrook'
  while IFS='|' read -r name expected; do
    actual=$(awk -v n="${name}" '$1 == n { $1 = ""; $2 = ""; sub(/^ +/, ""); print }' <<<"${key}")
    [ "${actual}" = "${expected}" ] || fail "${name} is \"${actual}\", expected \"${expected}\""
  done <<EOF
DisplayName|Numbrook
DisplayVersion|${top#Numbrook-}
Publisher|Brackenmoth
DisplayIcon|${dir}\\numbrook.exe,0
InstallLocation|${dir}
UninstallString|"${dir}\\uninstall.exe"
QuietUninstallString|"${dir}\\uninstall.exe" /S
NoModify|0x1
NoRepair|0x1
EOF
  # The size in KB Windows shows: about that of the files installed.
  local kb disk
  kb=$(( $(awk '$1 == "EstimatedSize" { print $3 }' <<<"${key}") ))
  disk=$(du -sk --apparent-size "${program_files}" | cut -f1)
  if [ "${kb}" -le $((disk * 9 / 10)) ] || [ "${kb}" -gt $((disk + 64)) ]; then
    fail "EstimatedSize ${kb} KB, but ${disk} KB are installed"
  fi
  # Exactly the zip's files, and the uninstaller.
  (cd "${program_files}" && find . -type f | sed 's,^\./,,' | sort) >"${WORK}/installed.list"
  { sed -n "s,^${top}/,,p" "${WORK}/zip.list" | grep -v '/$\|^$'; echo uninstall.exe; } | sort |
    diff - "${WORK}/installed.list" >&2 || fail "the installed files differ from the zip's (above)"
  [ -f "${start_menu}" ] || fail "no Start-menu shortcut at ${start_menu}"
  local target
  target=$({ strings -a "${start_menu}"; strings -a -el "${start_menu}"; } | grep -cxF "${dir}\\numbrook.exe" || true)
  [ "${target}" -gt 0 ] ||
    fail "the Start-menu shortcut does not start ${dir}\\numbrook.exe"
  # Nothing of the prefix's shortcuts left in the desktop's menus outside the prefix.
  local outside
  outside=$(find "${WORK}/home" -mindepth 1 -not -type d 2>/dev/null | head -n 5 || true)
  [ -z "${outside}" ] || fail "Wine's menu builder wrote outside the prefix: ${outside}"
}

# install <folder> [switches]: the silent installer, and its program in <folder>.
install() {
  local dir=$1
  shift
  wine "${setup}" /S "$@" || fail "the installer failed with status $?"
  [ -f "${dir}/numbrook.exe" ] || fail "nothing installed in ${dir}"
}

install_silently() {
  install "${program_files}"
  [ ! -e "${desktop}" ] || fail "a silent install without /DESKTOP made ${desktop}"
  installed
}

# uninstall <folder> [switches]: the silent uninstaller of <folder>. It copies itself out of the
# folder and returns at once; its own file's going is its last step but the folder's.
uninstall() {
  local dir=$1
  shift
  wine "${dir}/uninstall.exe" /S "$@" || fail "the uninstaller failed with status $?"
  wait_for 30 test ! -e "${dir}/uninstall.exe" || fail "the uninstaller still runs 30 s after its start"
  wine reg query "${UNINSTALL_KEY}" >/dev/null 2>&1 && fail "${UNINSTALL_KEY} is still there"
  [ ! -e "${start_menu}" ] || fail "the Start-menu shortcut is still there"
  [ ! -e "${desktop}" ] || fail "the desktop shortcut is still there"
}

saves=""
uninstall_keeping_saves() {
  # A player's save, whatever the runs above left.
  saves="${appdata}/Brackenmoth/Main"
  mkdir -p "${saves}"
  printf '{"hasSeenTutorial":true}' >"${saves}/Cindergrid%2Fsave.json"
  uninstall "${program_files}"
  wait_for 5 test ! -e "${program_files}" || fail "the uninstall left ${program_files}"
  [ -f "${saves}/Cindergrid%2Fsave.json" ] || fail "the uninstall took the saves in ${saves}"
}

# Installed into a folder of the administrator's choosing that holds other files: the uninstall
# takes the game's files and the saves, and leaves the rest.
desktop_then_remove_saves() {
  local shared="${WINEPREFIX}/drive_c/Games"
  mkdir -p "${shared}"
  echo "not the game's" >"${shared}/notes.txt"
  install "${shared}" /DESKTOP '/D=C:\Games'
  [ -f "${desktop}" ] || fail "a silent install with /DESKTOP made no ${desktop}"
  [ "$(reg_value InstallLocation)" = 'C:\Games' ] || fail "InstallLocation is not C:\Games"
  uninstall "${shared}" /REMOVESAVES
  wait_for 5 test ! -e "${shared}/licenses" || fail "the uninstall left ${shared}/licenses"
  [ -f "${shared}/notes.txt" ] || fail "the uninstall took ${shared}/notes.txt, which is not the game's"
  [ "$(ls -A "${shared}")" = notes.txt ] || fail "the uninstall left in ${shared}: $(ls -A "${shared}")"
  [ ! -e "${saves}" ] || fail "the uninstall with /REMOVESAVES left ${saves}"
  [ ! -e "${appdata}/Brackenmoth" ] || fail "the uninstall left the empty ${appdata}/Brackenmoth"
}

bash "${ROOT}/scripts/install-deps.sh" wine wine64 nsis zip unzip >/dev/null
current="the libraries' prefix"
if [ -z "${DEPS_PREFIX:-}" ]; then
  DEPS_PREFIX=$(bash "${ROOT}/scripts/windows/deps.sh" | tail -n1)
fi
# The zip is made from the commit's time unless told otherwise; the check makes it again.
export SOURCE_DATE_EPOCH="${SOURCE_DATE_EPOCH:-$(git -C "${ROOT}" log -1 --format=%ct 2>/dev/null || echo 315532800)}"
export DEPS_PREFIX
begin=${EPOCHREALTIME}
# shellcheck source=../../tests/e2e/xvfb_lib.sh
source "${ROOT}/tests/e2e/xvfb_lib.sh"
rm -rf "${WORK}"
mkdir -p "${WORK}"
xvfb_start "${WORK}/xvfb.log"

step "packages and a fresh prefix" packages
step "zip contents" zip_contents
step "portable copy, non-ASCII folder" portable
step "silent install" install_silently
step "installed game" play "C:\\Program Files\\Numbrook\\numbrook.exe" "installed game"
step "silent uninstall keeps saves" uninstall_keeping_saves
step "/DESKTOP /D=, then /REMOVESAVES" desktop_then_remove_saves
wineserver -k 2>/dev/null || true
stop_x
rm -rf "${WINEPREFIX}"
awk -v a="${begin}" -v b="${EPOCHREALTIME}" -v z="$(mb "${zip}")" -v s="$(mb "${setup}")" \
  'BEGIN { printf "check-package-windows: all checks passed in %.1f s (zip %s, installer %s)\n", b - a, z, s }'
