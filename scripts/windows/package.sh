#!/usr/bin/env bash
# `make package-windows`: the game from a Windows build (WINDOWS, default build-windows/) as
#   Numbrook-<version>-win64.zip   one folder Numbrook-<version>/ to unpack anywhere and run, and
#   Numbrook-<version>-setup.exe   an NSIS installer of the same folder (packaging/windows/),
# both in the build folder. The zip's bytes depend only on its files and SOURCE_DATE_EPOCH (by
# default the time of the tree's last commit). DEPS_PREFIX names the libraries' prefix, which
# scripts/windows/deps.sh otherwise tells.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
WINDOWS="$(cd "${WINDOWS:-${ROOT}/build-windows}" && pwd)"
BIN="${WINDOWS}/bin"
PACKAGING="${ROOT}/packaging/windows"

fail() { echo "package-windows: FAIL: $*" >&2; exit 1; }

VERSION=$(sed -n 's/^[[:space:]]*set(NUMBROOK_VERSION[[:space:]]\+\([0-9][0-9.]*\))/\1/p' \
          "${ROOT}/CMakeLists.txt" | head -n1)
[[ "${VERSION}" =~ ^[0-9]+\.[0-9]+\.[0-9]+$ ]] || fail "no x.y.z NUMBROOK_VERSION in CMakeLists.txt"
NAME="Numbrook-${VERSION}"
WORK="${WINDOWS}/package"
STAGE="${WORK}/${NAME}"
ZIP="${WINDOWS}/${NAME}-win64.zip"
SETUP="${WINDOWS}/${NAME}-setup.exe"

# The content the Debian package installs under share/numbrook (content/CMakeLists.txt), and
# nothing else of bin/: the tests' programs and files stay out.
CONTENT=(manifest graphics audio font)
# Debian packages of this machine that end up inside numbrook.exe: the MinGW-w64 runtime linked
# statically, the header-only libraries compiled in, and the console's embedded font. The game's
# font ships in font/ (its licence beside it too).
HOST_PACKAGES=(gcc-mingw-w64-x86-64-posix-runtime mingw-w64-x86-64-dev nlohmann-json3-dev
               libstb-dev fonts-dejavu-core fonts-dosis)
# Built into the prefix for the tests only.
TEST_ONLY=(googletest)

bash "${ROOT}/scripts/install-deps.sh" nsis zip unzip >/dev/null

[ -f "${BIN}/numbrook.exe" ] || fail "${BIN}/numbrook.exe is missing (make windows builds it)"
for item in "${CONTENT[@]}"; do
  [ -e "${BIN}/${item}" ] || fail "${BIN}/${item} is missing"
done
if [ -z "${DEPS_PREFIX:-}" ]; then
  DEPS_PREFIX=$(bash "${ROOT}/scripts/windows/deps.sh" | tail -n1)
fi
[ -d "${DEPS_PREFIX}/share/licenses" ] || fail "no licences in ${DEPS_PREFIX}/share/licenses"

rm -rf "${WORK}"
mkdir -p "${STAGE}"
# Stripped, as the Debian package's program is: the symbols are half the file.
x86_64-w64-mingw32-strip -o "${STAGE}/numbrook.exe" "${BIN}/numbrook.exe"
cp -r "${CONTENT[@]/#/${BIN}/}" "${STAGE}/"
sed "s/@VERSION@/${VERSION}/g" "${PACKAGING}/README.txt" | sed 's/$/\r/' >"${STAGE}/README.txt"
# The game's own licence, at the top where a player looks first.
sed 's/$/\r/' "${ROOT}/packaging/LICENSE.txt" >"${STAGE}/LICENSE.txt"
COPYRIGHT=$(grep -m1 '^Copyright ' "${ROOT}/packaging/LICENSE.txt")
skip=()
for s in "${TEST_ONLY[@]}"; do skip+=(--skip "$s"); done
host=()
for p in "${HOST_PACKAGES[@]}"; do host+=(--host-package "$p"); done
python3 "${PACKAGING}/pack.py" licenses --out "${STAGE}/licenses" --version "${VERSION}" \
  --prefix-licenses "${DEPS_PREFIX}/share/licenses" "${skip[@]}" "${host[@]}"

if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
  SOURCE_DATE_EPOCH=$(git -C "${ROOT}" log -1 --format=%ct 2>/dev/null || echo 315532800)
fi
python3 "${PACKAGING}/pack.py" zip --stage "${STAGE}" --top "${NAME}" \
  --epoch "${SOURCE_DATE_EPOCH}" --out "${ZIP}"

# The installer takes the program's icon when the build made one.
icon=$(find "${WINDOWS}" \( -path "${WORK}" -o -path "${WINDOWS}/package-check" \) -prune -o \
       -name numbrook.ico -print | sort | head -n1)
python3 "${PACKAGING}/pack.py" nsis --stage "${STAGE}" --out "${WORK}/files.nsh"
nsis_defines=(-DVERSION="${VERSION}" -DSTAGE="${STAGE}" -DFILES="${WORK}/files.nsh"
              -DOUTFILE="${SETUP}" -DCOPYRIGHT="${COPYRIGHT}")
[ -z "${icon}" ] || nsis_defines+=(-DICON="${icon}")
makensis -V2 -NOCD "${nsis_defines[@]}" "${PACKAGING}/numbrook.nsi" >"${WORK}/makensis.log" 2>&1 ||
  { cat "${WORK}/makensis.log" >&2; fail "makensis failed"; }

size() { stat -c %s "$1" | awk '{ printf "%.2f MB", $1 / 1e6 }'; }
echo "package-windows: ${ZIP} ($(size "${ZIP}"))"
echo "package-windows: ${SETUP} ($(size "${SETUP}"))${icon:+, icon ${icon#"${WINDOWS}"/}}"
