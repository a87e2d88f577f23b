#!/usr/bin/env bash
# Building libraries for another target (WebAssembly, Windows) from Debian's own sources, once,
# into a cache outside the clone: what scripts/web/deps.sh and scripts/windows/deps.sh share.
# Sourced by them; the sourcing script sets, before calling main_build:
#   TARGET        a word for the log lines and the cache ("web", "windows")
#   TOOLS         the Debian packages the build needs on this machine
#   SOURCES       source package names, in build order
#   BINARIES      for each source, "source=binary": a binary package built from it, whose version
#                 in this machine's archive is the oldest source version accepted (the security
#                 archive's fixes are never silently left out)
#   toolchain     the CMake toolchain file (may be set in target_setup)
#   cache_default the cache folder when CINDERGRID_<TARGET>_CACHE is not set
# and defines target_setup (after tools are installed: sets toolchain and tool_version),
# build_<source> for the sources the shared recipes below do not cover, and optionally
# target_finish (after every library is built, before the prefix is moved into place).
lib_here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=scripts/lib/apt.sh
. "$lib_here/apt.sh"

log() { printf 'deps(%s): %s\n' "$TARGET" "$*" >&2; }
die() { log "$*"; exit 1; }

SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive

# The lists apt reads; a test points this at a folder of its own.
apt_etc=${CINDERGRID_APT_ETC:-/etc/apt}

# Once a run, unless "again" is given: after a new entry, the index must be read anew.
apt_updated=0
apt_update() {
  [ "$apt_updated" -eq 1 ] && [ "${1-}" != again ] && return
  log "apt-get update"
  apt_locked $SUDO apt-get update -qq >&2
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
    apt_locked $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >&2
  fi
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
    local d=$apt_etc/sources.list.d text="" f
    [ -f "$apt_etc/sources.list" ] && text+=$(list_src "$apt_etc/sources.list")$'\n'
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
    # An update earlier in this run (for the tools) read no source index.
    apt_update again
    src_index_read=1
  fi
}

# Every version of each source package in the index, as "name version" lines. A package missing
# there reads the index once more: the deb-src entry may be newer than the last update (added by
# hand, or by the other target's run beside this one, whose update has not run yet).
src_index_read=0
read_index_versions() {
  local p
  listed=$(apt-cache showsrc --only-source "${SOURCES[@]}" 2>/dev/null |
           awk '/^Package:/ { p = $2 } /^Version:/ { print p, $2 }' | sort -u) || true
  for p in "${SOURCES[@]}"; do
    [[ $'\n'"$listed" == *$'\n'"$p "* ]] && continue
    if [ "$src_index_read" -eq 0 ]; then
      src_index_read=1
      apt_update again
      read_index_versions
      return
    fi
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

# The oldest version of a source package accepted: that of the binary package named for it in
# BINARIES, as this machine's archive offers it (a binary-only rebuild's +bN left out).
version_floor() {
  local p=$1 pair bin=""
  for pair in "${BINARIES[@]}"; do [ "${pair%%=*}" = "$p" ] && bin=${pair#*=}; done
  [ -n "$bin" ] || return 0
  apt-cache policy "$bin" 2>/dev/null | awk '/Candidate:/ && $2 != "(none)" { print $2 }' |
    sed -E 's/\+b[0-9]+$//'
}

# Fetches one source package, the newest version that downloads, into $work/src/<name>. A version
# older than the archive's binary of it (a security fix whose sources this machine cannot fetch)
# stops the build, unless DEPS_ALLOW_OLDER names the package: then it is built, with a warning
# at every run (see warn_older).
# A refusal is noted in `refused` and the next package fetched, so that one run names them all.
declare -A used=() srcdir=()
refused=()
fetch() {
  local p=$1 v dir versions floor
  versions=$(versions_of "$p")
  floor=$(version_floor "$p")
  for v in $versions; do
    if [ -n "$floor" ] && dpkg --compare-versions "$v" lt "$floor" && ! allowed_older "$p"; then
      refused+=("$p (the archive's binary is $floor; its source does not download, the next is $v)")
      rm -rf "$work/src/$p"
      return
    fi
    dir=$work/src/$p
    rm -rf "$dir"
    mkdir -p "$dir"
    if (cd "$dir" && apt-get source -q --only-source "$p=$v") >>"$logs/$p.log" 2>&1; then
      used[$p]=$v
      srcdir[$p]=$(find "$dir" -mindepth 1 -maxdepth 1 -type d | head -n1)
      [ "$v" = "${versions%% *}" ] || log "$p ${versions%% *} does not download; took $v"
      if [ -n "$floor" ] && dpkg --compare-versions "$v" lt "$floor"; then
        echo "$p $v $floor" >>"$work/out/older.txt"
      fi
      return
    fi
  done
  log "no version of $p downloads ($versions)"
  log_tail "$logs/$p.log"
  rm -rf "$work"
  exit 1
}

allowed_older() { [[ " ${DEPS_ALLOW_OLDER:-} " == *" $1 "* ]]; }

# Stops the run naming every refused package, with the value that accepts them all.
die_refused() {
  local r names=()
  read -ra names <<<"${DEPS_ALLOW_OLDER:-}"
  log "these sources are older than the archive's binaries of them (a security update whose" \
    "source does not download here):"
  for r in "${refused[@]}"; do
    log "  $r"
    names+=("${r%% *}")
  done
  die "add a deb-src entry for the archive that serves them, or accept the older sources with" \
    "DEPS_ALLOW_OLDER=\"${names[*]}\""
}

# Every run that uses a prefix built from sources older than the archive's binaries says so.
warn_older() {
  local p v floor
  [ -f "$1/older.txt" ] || return 0
  while read -r p v floor; do
    log "warning: $p is built from $v, older than the archive's $floor (DEPS_ALLOW_OLDER)"
  done <"$1/older.txt"
}

# Extra arguments for every CMake project, and extra C++ flags (the target's own).
CMAKE_EXTRA=()
CXX_EXTRA=""
# The build folder's name is random: the libraries' sources are named from a fixed folder in what
# they compile (SDL's __FILE__), so that a program linked with them is the same bytes from any cache.
prefix_map() { echo "-ffile-prefix-map=$work=/cindergrid-deps"; }
cmake_configure() {
  local p=$1 build=$2
  shift 2
  step "$p" cmake -G Ninja -S "${srcdir[$p]}" -B "$build" \
    -DCMAKE_C_FLAGS="$(prefix_map)" -DCMAKE_CXX_FLAGS="$(prefix_map) $CXX_EXTRA" \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=MinSizeRel \
    -DCMAKE_INSTALL_PREFIX="$stage" -DCMAKE_INSTALL_LIBDIR=lib -DCMAKE_FIND_ROOT_PATH="$stage" \
    -DBUILD_SHARED_LIBS=OFF "${CMAKE_EXTRA[@]}" "$@"
}
cmake_build() {
  local p=$1
  shift
  cmake_configure "$p" "$work/build/$p" "$@"
  step "$p" cmake --build "$work/build/$p" -j "$jobs"
  step "$p" cmake --install "$work/build/$p"
}


build_libpng1_6() {
  cmake_build libpng1.6 -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_EXECUTABLES=OFF -DPNG_TESTS=OFF \
    -DPNG_HARDWARE_OPTIMIZATIONS=OFF -Dld-version-script=OFF
}

build_freetype() {
  cmake_build freetype -DFT_REQUIRE_ZLIB=ON -DFT_REQUIRE_PNG=ON -DFT_DISABLE_BZIP2=ON \
    -DFT_DISABLE_BROTLI=ON -DFT_DISABLE_HARFBUZZ=ON
}

SDL2_ARGS=(-DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF -DSDL_CCACHE=OFF)

build_libsdl2_mixer() {
  cmake_build libsdl2-mixer -DSDL2_DIR="$stage/lib/cmake/SDL2" -DSDL2MIXER_SAMPLES=OFF \
    -DSDL2MIXER_DEPS_SHARED=OFF -DSDL2MIXER_VENDORED=OFF -DSDL2MIXER_CMD=OFF \
    -DSDL2MIXER_VORBIS=STB -DSDL2MIXER_WAVE=ON -DSDL2MIXER_FLAC=OFF -DSDL2MIXER_MOD=OFF \
    -DSDL2MIXER_MP3=OFF -DSDL2MIXER_MIDI=OFF -DSDL2MIXER_OPUS=OFF
}

build_pugixml() { cmake_build pugixml -DPUGIXML_BUILD_TESTS=OFF; }

build_double_conversion() { cmake_build double-conversion -DBUILD_TESTING=OFF; }

# Static SDL2_mixer installs no .pc file, and double-conversion's CMake project none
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
  for m in sdl2 SDL2_mixer freetype2 libpng zlib pugixml double-conversion; do
    PKG_CONFIG_LIBDIR=$stage/lib/pkgconfig pkg-config --exists "$m" ||
      die "the prefix has no usable $m.pc"
  done
  for m in SDL2 SDL2_mixer freetype pugixml double-conversion; do
    [ -n "$(find "$stage/lib/cmake" \( -name "${m}Config.cmake" -o -name "${m}-config.cmake" \) \
            -print -quit)" ] || die "the prefix has no CMake config for $m"
  done
}


# The licences and notices of what the prefix holds, as its sources carry them: Debian's
# copyright file of each source package and the upstream licence files, in
# share/licenses/<source>/, for the packages that ship the libraries built from them.
collect_licences() {
  local p dir f
  for p in "${SOURCES[@]}"; do
    dir=$stage/share/licenses/$p
    mkdir -p "$dir"
    cp "${srcdir[$p]}/debian/copyright" "$dir/copyright"
    for f in "${srcdir[$p]}"/{LICENSE,LICENSE.txt,LICENSE.md,COPYING,COPYING.txt,README}; do
      [ -f "$f" ] && cp "$f" "$dir/"
    done
    # FreeType's licence is in docs/, with the FTL it refers to.
    for f in "${srcdir[$p]}"/docs/{FTL.TXT,GPLv2.TXT,LICENSE.TXT}; do
      [ -f "$f" ] && cp "$f" "$dir/"
    done
    echo "${used[$p]}" >"$dir/version"
  done
}

# What the build depends on besides the sources: the tools' versions and the recipe (this file
# and every file the sourcing script names in RECIPE_FILES).
recipe_hash() {
  sha256sum -- "$lib_here/debian-sources.sh" "${RECIPE_FILES[@]}" | cut -d' ' -f1 | sha256sum |
    cut -d' ' -f1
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
  export PKG_CONFIG_LIBDIR=$stage/lib/pkgconfig
  unset PKG_CONFIG_PATH

  log "building into $final (logs in $logs)"
  for p in "${SOURCES[@]}"; do fetch "$p"; done
  if [ ${#refused[@]} -gt 0 ]; then
    rm -rf "$work"
    die_refused
  fi
  for p in "${SOURCES[@]}"; do
    start=$SECONDS
    "build_${p//[-.]/_}"
    log "built $p ${used[$p]} in $((SECONDS - start)) s"
  done
  declare -F target_finish >/dev/null && target_finish
  write_pc_files
  merge_private_fields
  collect_licences
  relocate "$stage" "$final/prefix"
  verify_prefix
  {
    echo "$tool_version"
    for p in "${SOURCES[@]}"; do echo "$p ${used[$p]}"; done
  } >"$work/out/versions.txt"
  printf '%s\n' "$keytext" >"$work/out/key.txt"
  rm -rf "$final"
  mv "$work/out" "$final"
  rm -rf "$work"
  log "done: $final/prefix"
}

# Installs the tools, makes sure the sources can be fetched, and builds the prefix unless the
# cache has it; sets $final to the cache entry.
main_build() {
  install_tools
  target_setup
  ensure_src_entry
  read_index_versions
  # Every version the index names: a new one there rebuilds, though an older may be the one built.
  keytext="$tool_version"$'\n'"$listed"$'\n'"recipe $(recipe_hash)"
  keytext+=$'\n'"older allowed: ${DEPS_ALLOW_OLDER:-}"
  local var=CINDERGRID_${TARGET^^}_CACHE
  cache=$(realpath -m "${!var:-${XDG_CACHE_HOME:-${HOME:?}/.cache}/$cache_default}")
  final=$cache/$(printf '%s' "$keytext" | sha256sum | cut -c1-16)
  [ -d "$final/prefix" ] || build_all
  warn_older "$final"
}
