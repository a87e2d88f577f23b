#!/usr/bin/env bash
# Builds the web build's libraries for WebAssembly from Debian's own sources, once, into a cache
# outside the clone, and prints the prefix's path as the last line of standard output:
#   prefix=$(bash scripts/web/deps.sh | tail -n1)
# Consumers use PKG_CONFIG_LIBDIR=$prefix/lib/pkgconfig or put $prefix in CMAKE_FIND_ROOT_PATH,
# and link SDL2 with -sDEFAULT_LIBRARY_FUNCS_TO_INCLUDE=["$autoResumeAudioContext","$dynCall"].
#   --check        also builds scripts/web/deps-check.cpp against the prefix and runs it under node
#   --sdl2-checks  prints SDL2's feature checks answered for this emscripten, for sdl2-checks.cmake
# CINDERGRID_WEB_CACHE overrides the cache folder; JOBS the parallel jobs (at most 4 by default).
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
log() { printf 'deps: %s\n' "$*" >&2; }
die() { log "$*"; exit 1; }

mode=build
case "${1-}" in
  "") ;;
  --check) mode=check ;;
  --sdl2-checks) mode=sdl2-checks ;;
  *) echo "usage: bash scripts/web/deps.sh [--check | --sdl2-checks]" >&2; exit 2 ;;
esac

SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive

TOOLS=(emscripten binaryen cmake ninja-build make pkg-config dpkg-dev xz-utils nodejs node-acorn)
# Source package names; the order is the build order.
SOURCES=(zlib libpng1.6 freetype libsdl2 libsdl2-mixer libsdl2-image pugixml double-conversion)

apt_updated=0
apt_update() {
  [ "$apt_updated" -eq 1 ] && return
  log "apt-get update"
  $SUDO apt-get update -qq >&2
  apt_updated=1
}

install_tools() {
  local missing=() p installed
  # One query for all: the second letter of the status is "i" for an installed package.
  installed=$(dpkg-query -W -f='${db:Status-Abbrev} ${Package} ${Version}\n' "${TOOLS[@]}" \
                2>/dev/null | awk '$1 ~ /^.i/ { print $2, $3 }') || true
  for p in "${TOOLS[@]}"; do
    [[ $'\n'"$installed" == *$'\n'"$p "* ]] || missing+=("$p")
  done
  if [ ${#missing[@]} -gt 0 ]; then
    apt_update
    log "installing ${missing[*]}"
    $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >&2
  fi
  emver=$(dpkg-query -W -f='${Version}' emscripten)
}

codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
[ -n "$codename" ] || die "cannot tell this system's release from /etc/os-release"

# One-line entries: a deb-src twin of each deb line for this release's suites.
list_src() {
  awk -v rel="$codename" '
    /^[ \t]*deb[ \t]/ {
      line = $0; sub(/^[ \t]*deb[ \t]+/, "", line)
      rest = line; sub(/^\[[^]]*\][ \t]*/, "", rest)
      split(rest, f, /[ \t]+/)
      if (f[2] == rel || index(f[2], rel "-") == 1) print "deb-src " line
    }' "$@"
}

# deb822 stanzas: a deb-src copy of each enabled deb stanza, keeping this release's suites only.
sources_src() {
  awk -v rel="$codename" '
    function flush(   i, n, s, keep) {
      if (types ~ /(^|[ \t])deb([ \t]|$)/ && types !~ /deb-src/ && tolower(enabled) !~ /^no/) {
        n = split(suites, s, /[ \t]+/); keep = ""
        for (i = 1; i <= n; i++) if (s[i] == rel || index(s[i], rel "-") == 1) keep = keep " " s[i]
        if (keep != "") printf "Types: deb-src\nSuites:%s\n%s\n", keep, body
      }
      types = suites = enabled = body = field = ""
    }
    /^#/ { next }
    /^[ \t]*$/ { flush(); next }
    /^[ \t]/ {
      if (field == "types") types = types " " $0
      else if (field == "suites") suites = suites " " $0
      else body = body $0 "\n"
      next
    }
    {
      field = tolower($0); sub(/:.*/, "", field)
      value = $0; sub(/^[^:]*:[ \t]*/, "", value)
      if (field == "types") types = value
      else if (field == "suites") suites = value
      else if (field == "enabled") enabled = value
      else body = body $0 "\n"
    }
    END { flush() }' "$@"
}

has_src_entry() {
  apt-get --print-uris update 2>/dev/null |
    grep -E "/dists/${codename}(-[a-z]+)?/.*/source/Sources" >/dev/null
}

# apt-get source needs a deb-src entry for the archive this machine already uses; ours goes in a
# file of its own so that the system's files stay as they are.
ensure_src_entry() {
  if ! has_src_entry; then
    local d=/etc/apt/sources.list.d text="" f
    [ -f /etc/apt/sources.list ] && text+=$(list_src /etc/apt/sources.list)$'\n'
    for f in "$d"/*.list; do [ -f "$f" ] && text+=$(list_src "$f")$'\n'; done
    if [ -n "${text//[$'\n']/}" ]; then
      log "adding $d/cindergrid-deb-src.list"
      printf '%s\n' "$text" | grep -v '^$' | $SUDO tee "$d/cindergrid-deb-src.list" >/dev/null
    fi
    text=""
    for f in "$d"/*.sources; do [ -f "$f" ] && text+=$(sources_src "$f")$'\n\n'; done
    if [ -n "${text//[$'\n']/}" ]; then
      log "adding $d/cindergrid-deb-src.sources"
      printf '%s\n' "$text" | cat -s | $SUDO tee "$d/cindergrid-deb-src.sources" >/dev/null
    fi
    has_src_entry || die "found no deb entry for $codename to add a deb-src entry beside"
    apt_update
  fi
}

# Every version of each source package in the index, as "name version" lines.
read_index_versions() {
  local p
  listed=$(apt-cache showsrc --only-source "${SOURCES[@]}" 2>/dev/null |
           awk '/^Package:/ { p = $2 } /^Version:/ { print p, $2 }' | sort -u) || true
  if [ -z "$listed" ] && [ "$apt_updated" -eq 0 ]; then
    apt_update
    read_index_versions
    return
  fi
  for p in "${SOURCES[@]}"; do
    [[ $'\n'"$listed" == *$'\n'"$p "* ]] ||
      die "no source package $p in the index (apt-cache showsrc $p)"
  done
}

# The versions of one package in the index, newest first: the newest named there is sometimes not
# in the archive yet (or any more), and the next one is taken then.
versions_of() {
  local p v list=()
  while read -r p v; do
    # shellcheck disable=SC2086 # the list is words
    [ "$p" = "$1" ] && read -ra list <<<"$(newest_first "$v" "${list[@]}")"
  done <<<"$listed"
  echo "${list[*]}"
}

# Inserts a version into a newest-first list.
newest_first() {
  local new=$1 out=() v placed=0
  shift
  for v in "$@"; do
    if [ "$placed" -eq 0 ] && dpkg --compare-versions "$new" gt "$v"; then
      out+=("$new")
      placed=1
    fi
    out+=("$v")
  done
  [ "$placed" -eq 0 ] && out+=("$new")
  echo "${out[*]}"
}

# What the build depends on besides the sources: the compiler's version and this recipe (every
# deps* and sdl2-* file here but the check program and the test, which build nothing into it).
recipe_hash() {
  local f files=()
  for f in "$here"/deps* "$here"/sdl2-*; do
    case "${f##*/}" in deps-check.* | deps-test.*) continue ;; esac
    [ -f "$f" ] && files+=("${f##*/}")
  done
  (cd "$here" && sha256sum -- "${files[@]}") | sha256sum | cut -d' ' -f1
}

log_tail() { tail -n 30 "$1" | sed 's/^/  | /' >&2; }

# Runs a step with its output in the package's log; on failure shows the log's end.
step() {
  local name=$1
  shift
  if ! "$@" >>"$logs/$name.log" 2>&1; then
    log "$name failed: $*"
    log_tail "$logs/$name.log"
    log "the unfinished build is left in $work"
    exit 1
  fi
}

# Fetches one source package, the newest version that downloads, into $work/src/<name>.
declare -A used=() srcdir=()
fetch() {
  local p=$1 v dir versions
  versions=$(versions_of "$p")
  for v in $versions; do
    dir=$work/src/$p
    rm -rf "$dir"
    mkdir -p "$dir"
    if (cd "$dir" && apt-get source -q --only-source "$p=$v") >>"$logs/$p.log" 2>&1; then
      used[$p]=$v
      srcdir[$p]=$(find "$dir" -mindepth 1 -maxdepth 1 -type d | head -n1)
      [ "$v" = "${versions%% *}" ] || log "$p ${versions%% *} is not in the archive; took $v"
      return
    fi
  done
  log "no version of $p downloads ($versions)"
  log_tail "$logs/$p.log"
  exit 1
}

cmake_configure() {
  local p=$1 build=$2
  shift 2
  step "$p" cmake -G Ninja -S "${srcdir[$p]}" -B "$build" \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=MinSizeRel \
    -DCMAKE_INSTALL_PREFIX="$stage" -DCMAKE_INSTALL_LIBDIR=lib -DCMAKE_FIND_ROOT_PATH="$stage" \
    -DBUILD_SHARED_LIBS=OFF -DCMAKE_CXX_FLAGS=-fexceptions "$@"
}

cmake_build() {
  local p=$1
  shift
  cmake_configure "$p" "$work/build/$p" "$@"
  step "$p" cmake --build "$work/build/$p" -j "$jobs"
  step "$p" cmake --install "$work/build/$p"
}

build_zlib() {
  # Its CMake project wants a Windows resource file that Debian's tarball dropped.
  local p=zlib
  step $p env -C "${srcdir[$p]}" CFLAGS=-Os emconfigure ./configure --static --prefix="$stage"
  step $p emmake make -C "${srcdir[$p]}" -j "$jobs" libz.a
  step $p emmake make -C "${srcdir[$p]}" install
}

build_libpng() {
  cmake_build libpng1.6 -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_EXECUTABLES=OFF -DPNG_TESTS=OFF \
    -DPNG_HARDWARE_OPTIMIZATIONS=OFF -Dld-version-script=OFF
}

build_freetype() {
  cmake_build freetype -DFT_REQUIRE_ZLIB=ON -DFT_REQUIRE_PNG=ON -DFT_DISABLE_BZIP2=ON \
    -DFT_DISABLE_BROTLI=ON -DFT_DISABLE_HARFBUZZ=ON
}

SDL2_ARGS=(-DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF -DSDL_CCACHE=OFF)
SDL2_CHECKS=$here/sdl2-checks.cmake

sdl2_checks_stamp() { echo "# recorded with: emscripten $emver, SDL $(upstream libsdl2)"; }

build_sdl2() {
  local checks=()
  # SDL's configure spends minutes on feature checks; their answers for this compiler and this
  # SDL are recorded, and used only when both match.
  if [ "$(grep '^# recorded with: ' "$SDL2_CHECKS" 2>/dev/null)" = "$(sdl2_checks_stamp)" ]; then
    checks=(-C "$SDL2_CHECKS")
  else
    log "libsdl2: no checks recorded for emscripten $emver and SDL $(upstream libsdl2):" \
      "checking them all (minutes)"
  fi
  cmake_build libsdl2 "${checks[@]}" "${SDL2_ARGS[@]}"
}

build_sdl2_mixer() {
  cmake_build libsdl2-mixer -DSDL2_DIR="$stage/lib/cmake/SDL2" -DSDL2MIXER_SAMPLES=OFF \
    -DSDL2MIXER_DEPS_SHARED=OFF -DSDL2MIXER_VENDORED=OFF -DSDL2MIXER_CMD=OFF \
    -DSDL2MIXER_VORBIS=STB -DSDL2MIXER_WAVE=ON -DSDL2MIXER_FLAC=OFF -DSDL2MIXER_MOD=OFF \
    -DSDL2MIXER_MP3=OFF -DSDL2MIXER_MIDI=OFF -DSDL2MIXER_OPUS=OFF
}

build_sdl2_image() {
  local f off=()
  for f in AVIF BMP GIF JPG JXL LBM PCX PNM QOI SVG TGA TIF WEBP XCF XPM XV; do
    off+=("-DSDL2IMAGE_$f=OFF")
  done
  cmake_build libsdl2-image -DSDL2_DIR="$stage/lib/cmake/SDL2" -DSDL2IMAGE_SAMPLES=OFF \
    -DSDL2IMAGE_DEPS_SHARED=OFF -DSDL2IMAGE_VENDORED=OFF -DSDL2IMAGE_BACKEND_STB=ON \
    -DSDL2IMAGE_PNG=ON "${off[@]}"
}

build_pugixml() { cmake_build pugixml -DPUGIXML_BUILD_TESTS=OFF; }

build_double_conversion() { cmake_build double-conversion -DBUILD_TESTING=OFF; }

# Static SDL2_mixer and SDL2_image install no .pc file, and double-conversion's CMake project none
# at all. Archives go by full path: emcc takes -lSDL2_mixer for a request of its own port.
write_pc() {
  local name=$1 description=$2 version=$3 requires=$4 libs=$5 cflags=$6
  [ -f "$stage/lib/pkgconfig/$name.pc" ] && return
  cat >"$stage/lib/pkgconfig/$name.pc" <<PC
prefix=$stage
libdir=\${prefix}/lib
includedir=\${prefix}/include

Name: $name
Description: $description
Version: $version
Requires: $requires
Libs: $libs
Cflags: $cflags
PC
}

upstream() { local v=${used[$1]#*:}; v=${v%-*}; echo "${v%%[+~]*}"; }

# shellcheck disable=SC2016 # the .pc files expand these themselves
write_pc_files() {
  mkdir -p "$stage/lib/pkgconfig"
  write_pc SDL2_mixer "mixer library for SDL" "$(upstream libsdl2-mixer)" sdl2 \
    '${libdir}/libSDL2_mixer.a' '-I${includedir}/SDL2'
  write_pc SDL2_image "image loading library for SDL" "$(upstream libsdl2-image)" sdl2 \
    '${libdir}/libSDL2_image.a' '-I${includedir}/SDL2'
  write_pc double-conversion "binary-decimal and decimal-binary routines for IEEE doubles" \
    "$(upstream double-conversion)" "" '${libdir}/libdouble-conversion.a' '-I${includedir}'
}

# The prefix holds static libraries only, so what a library needs privately is needed by every
# consumer: plain `pkg-config --libs` (as CMake's pkg_check_modules uses it) gives the whole list.
merge_private_fields() {
  local pc
  for pc in "$stage"/lib/pkgconfig/*.pc; do
    [ -L "$pc" ] && continue
    awk '
      /^Requires\.private:/ { sub(/^Requires\.private:[ \t]*/, ""); req = req " " $0; next }
      /^Libs\.private:/ { sub(/^Libs\.private:[ \t]*/, ""); libs = libs " " $0; next }
      { line[++n] = $0 }
      END {
        for (i = 1; i <= n; i++) {
          if (line[i] ~ /^Requires:/) { line[i] = line[i] req; req = "" }
          else if (line[i] ~ /^Libs:/) { line[i] = line[i] libs; libs = "" }
          print line[i]
        }
        if (req != "") print "Requires:" req
        if (libs != "") print "Libs:" libs
      }' "$pc" >"$pc.new"
    mv "$pc.new" "$pc"
  done
}

# Installs wrote the staging path into text files (.pc, CMake configs, sdl2-config); they are to
# name the final one.
relocate() {
  local f
  export FROM=$1 TO=$2
  { grep -rlIZ -F "$FROM" "$stage" || true; } | while IFS= read -r -d '' f; do
    perl -pi -e 's/\Q$ENV{FROM}\E/$ENV{TO}/g' "$f"
  done
  if grep -rlI -F "$FROM" "$stage" >&2; then die "the files above still name $FROM"; fi
}

verify_prefix() {
  local m
  for m in sdl2 SDL2_mixer SDL2_image freetype2 libpng zlib pugixml double-conversion; do
    PKG_CONFIG_LIBDIR=$stage/lib/pkgconfig pkg-config --exists "$m" ||
      die "the prefix has no usable $m.pc"
  done
  for m in SDL2 SDL2_mixer SDL2_image freetype pugixml double-conversion; do
    [ -n "$(find "$stage/lib/cmake" \( -name "${m}Config.cmake" -o -name "${m}-config.cmake" \) \
            -print -quit)" ] || die "the prefix has no CMake config for $m"
  done
}

build_all() {
  local p start
  mkdir -p "$cache"
  exec 9>"$cache/.lock"
  if ! flock -n 9; then
    log "waiting for another run that is building into $cache"
    flock 9
  fi
  [ -d "$final/prefix" ] && return
  # Only a run that died leaves a build folder behind, and none runs now.
  rm -rf "$cache"/.build.*
  work=$(mktemp -d "$cache/.build.XXXXXX")
  logs=$work/logs
  stage=$work/out/prefix
  mkdir -p "$logs" "$stage"
  jobs=${JOBS:-$(nproc)}
  [ -n "${JOBS:-}" ] || [ "$jobs" -le 4 ] || jobs=4
  toolchain=$(em-config EMSCRIPTEN_ROOT)/cmake/Modules/Platform/Emscripten.cmake
  export PKG_CONFIG_LIBDIR=$stage/lib/pkgconfig
  unset PKG_CONFIG_PATH

  log "building into $final (logs in $logs)"
  for p in "${SOURCES[@]}"; do fetch "$p"; done
  for p in "${SOURCES[@]}"; do
    start=$SECONDS
    case $p in
      zlib) build_zlib ;;
      libpng1.6) build_libpng ;;
      freetype) build_freetype ;;
      libsdl2) build_sdl2 ;;
      libsdl2-mixer) build_sdl2_mixer ;;
      libsdl2-image) build_sdl2_image ;;
      pugixml) build_pugixml ;;
      double-conversion) build_double_conversion ;;
    esac
    log "built $p ${used[$p]} in $((SECONDS - start)) s"
  done
  write_pc_files
  merge_private_fields
  relocate "$stage" "$final/prefix"
  verify_prefix
  {
    echo "emscripten $emver"
    for p in "${SOURCES[@]}"; do echo "$p ${used[$p]}"; done
  } >"$work/out/versions.txt"
  printf '%s\n' "$keytext" >"$work/out/key.txt"
  rm -rf "$final"
  mv "$work/out" "$final"
  rm -rf "$work"
  log "done: $final/prefix"
}

run_check() {
  local prefix=$1 dir flags nodeflags=()
  dir=$(mktemp -d)
  export PKG_CONFIG_LIBDIR=$prefix/lib/pkgconfig
  unset PKG_CONFIG_PATH
  flags=$(pkg-config --cflags --libs sdl2 SDL2_mixer SDL2_image freetype2 libpng zlib pugixml \
            double-conversion)
  log "check: building scripts/web/deps-check.cpp against $prefix"
  # shellcheck disable=SC2086 # the flags are words
  if ! em++ -std=c++20 -Os -fexceptions "$here/deps-check.cpp" $flags -sEXIT_RUNTIME=1 \
         --pre-js "$here/deps-check.js" \
         '-sDEFAULT_LIBRARY_FUNCS_TO_INCLUDE=["$autoResumeAudioContext","$dynCall"]' \
         -o "$dir/check.js" >&2; then
    rm -rf "$dir"
    die "check: the program did not build"
  fi
  # Node's own fetch breaks Emscripten's loader of the .wasm file.
  node --no-experimental-fetch -e 0 2>/dev/null && nodeflags=(--no-experimental-fetch)
  if ! node "${nodeflags[@]}" "$dir/check.js" >&2; then
    rm -rf "$dir"
    die "check: the program failed"
  fi
  rm -rf "$dir"
  log "check: passed"
}

# The answers of every check in a configure's cache, as an initial cache for `cmake -C`.
checks_from_cache() {
  awk -v checks='^(Have (include|symbol|function|library) |Test |Result of )' '
    function quote(s) { gsub(/\\/, "\\\\", s); gsub(/"/, "\\\"", s); return "\"" s "\"" }
    /^\/\// { help = substr($0, 3); next }
    /^[A-Za-z0-9_]+:INTERNAL=/ && help ~ checks {
      name = $0; sub(/:.*/, "", name)
      value = $0; sub(/^[^=]*=/, "", value)
      printf "set(%s %s CACHE INTERNAL %s)\n", name, quote(value), quote(help)
    }
    { help = "" }' "$1"
}

record_sdl2_checks() {
  local start
  work=$(mktemp -d)
  logs=$work/logs
  stage=$work/prefix
  mkdir -p "$logs"
  toolchain=$(em-config EMSCRIPTEN_ROOT)/cmake/Modules/Platform/Emscripten.cmake
  fetch libsdl2
  log "configuring SDL2 $(upstream libsdl2) with every check (minutes; log in $logs)"
  cmake_configure libsdl2 "$work/full" "${SDL2_ARGS[@]}"
  {
    echo "# SDL2's configure-time feature checks, answered once for Emscripten: with them its"
    echo "# configure takes a second instead of minutes. Made by"
    echo "#   bash scripts/web/deps.sh --sdl2-checks > scripts/web/sdl2-checks.cmake"
    echo "# and used only while the line below names the installed emscripten and the SDL built."
    sdl2_checks_stamp
    checks_from_cache "$work/full/CMakeCache.txt" | sort
  } >"$work/checks.cmake"
  start=$SECONDS
  cmake_configure libsdl2 "$work/fast" -C "$work/checks.cmake" "${SDL2_ARGS[@]}"
  log "configured again with the answers in $((SECONDS - start)) s"
  # The answers must change nothing: the same SDL_config.h and the same build lines.
  (cd "$work/full" && find . -name SDL_config.h -o -name build.ninja) | while read -r f; do
    if ! diff <(sed "s|$work/full|BUILD|g" "$work/full/$f") \
              <(sed "s|$work/fast|BUILD|g" "$work/fast/$f") >&2; then
      die "$f differs when configured with the recorded answers"
    fi
  done
  cat "$work/checks.cmake"
  rm -rf "$work"
}

main() {
  install_tools
  ensure_src_entry
  read_index_versions
  export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}
  # emcc runs `python3` from PATH, which may be a slow shim (pyenv): Debian's own is the one it
  # is made for, and takes a second less for each of SDL's many checks.
  [ -z "${EMSDK_PYTHON:-}" ] && [ -x /usr/bin/python3 ] && export EMSDK_PYTHON=/usr/bin/python3

  if [ "$mode" = sdl2-checks ]; then
    record_sdl2_checks
    exit
  fi

  # Every version the index names: a new one there rebuilds, though an older may be the one built.
  keytext="emscripten $emver"$'\n'"$listed"$'\n'"recipe $(recipe_hash)"
  cache=$(realpath -m "${CINDERGRID_WEB_CACHE:-${XDG_CACHE_HOME:-${HOME:?}/.cache}/cindergrid-web}")
  final=$cache/$(printf '%s' "$keytext" | sha256sum | cut -c1-16)

  [ -d "$final/prefix" ] || build_all
  [ "$mode" = check ] && run_check "$final/prefix"
  echo "$final/prefix"
}

# Sourced (by the test), it only defines the functions. One line, so that bash has read all it
# runs before the build starts: a checkout during a long build cannot change what runs next.
[[ "${BASH_SOURCE[0]}" != "$0" ]] || { main "$@"; exit; }
