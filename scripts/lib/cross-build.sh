#!/usr/bin/env bash
# What the cross builds (scripts/web/build.sh, scripts/windows/build.sh) and the sanitizer build
# share. Sourced; `root` is the source tree.

# The game's content does not depend on the compiler: a Linux build folder's is taken as it is
# into another build folder, where the generator then finds it up to date.
#   reuse_content <Linux build folder> <build folder>
reuse_content() {
  local from=$1 to=$2
  [ -f "$from/bin/manifest" ] && [ ! -e "$to/bin/manifest" ] || return 0
  mkdir -p "$to/bin" "$to/content"
  cp -a "$from/bin/manifest" $(find "$from/bin" -mindepth 1 -maxdepth 1 -type d) "$to/bin/"
  [ ! -d "$from/content/work" ] || cp -a "$from/content/work" "$to/content/"
}

# The resource embedder runs during the build, so a cross build needs it built for this machine:
# prints its path.   host_embed_tool <build folder>
host_embed_tool() {
  local embed=$1/host/embed
  mkdir -p "$1/host"
  if [ ! -x "$embed" ] || [ "$root/tools/embed/embed.cpp" -nt "$embed" ]; then
    printf 'building the resource embedder for this machine\n' >&2
    c++ -std=c++20 -O2 -o "$embed" "$root/tools/embed/embed.cpp"
  fi
  echo "$embed"
}
