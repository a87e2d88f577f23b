#!/usr/bin/env bash
# Builds the engine's gallery (docs/examples/) for browsers: `make web-examples`.
# The engine's web build (TREE, which `make web` builds) is installed into a prefix as an engine
# user would install it, the gallery is configured against it with emcmake as one project, and
# each example becomes a site in SITES/<name>/, with an index page linking them in SITES/.
#   TREE     the engine's web build folder (default build-web-tree/)
#   WORK     the prefix, the gallery's build folder and the browser tests' own programs' sites
#            (test-sites/web_flags/, web_gestures/) go here (default build-web-examples-tree/)
#   SITES    the sites (default build-web-examples/)
#   EXAMPLES the examples to build, by name (default: all)
#   BUILD_TYPE their CMake build type (default MinSizeRel: everything is downloaded before the
#            first frame; None links several times faster, unoptimised, for a quick check)
#   JOBS     parallel jobs (default 4)
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
TREE=${TREE:-$root/build-web-tree}
WORK=${WORK:-$root/build-web-examples-tree}
SITES=${SITES:-$root/build-web-examples}
JOBS=${JOBS:-4}
BUILD_TYPE=${BUILD_TYPE:-MinSizeRel}
log() { printf 'web-examples: %s\n' "$*" >&2; }

if [ ! -f "$TREE/CMakeCache.txt" ] || [ ! -f "$TREE/libcindergrid_engine.a" ]; then
  log "$TREE holds no engine built for the web (make web builds it)"
  exit 1
fi
examples=()
for dir in "$root"/docs/examples/*/; do
  [ -f "$dir/CMakeLists.txt" ] && examples+=("$(basename "$dir")")
done
if [ -n "${EXAMPLES:-}" ]; then
  for name in $EXAMPLES; do
    printf '%s\n' "${examples[@]}" | grep -qx -- "$name" || { log "no example named '$name'"; exit 1; }
  done
  read -r -a examples <<<"$EXAMPLES"
fi

start=$(date +%s)
# The engine's own tree built the libraries: installing copies them. Installed elsewhere and moved,
# as a user may move it: no package file may name the build tree or the libraries' cache.
prefix="$WORK/prefix"
rm -rf "$prefix" "$prefix.installed"
cmake --install "$TREE" --prefix "$prefix.installed" --component Cindergrid >/dev/null
deps=$(sed -n 's/^CMAKE_FIND_ROOT_PATH[^=]*=//p' "$TREE/CMakeCache.txt" | cut -d';' -f1)
[ -n "$deps" ] || { log "$TREE names no libraries' prefix (CMAKE_FIND_ROOT_PATH)"; exit 1; }
if named=$(grep -rlF -e "$prefix.installed" -e "$TREE" -e "$deps" --include='*.cmake' --include='*.pc' \
             "$prefix.installed"); then
  log "the installed package names the place it was built or installed in: $named"
  exit 1
fi
mv "$prefix.installed" "$prefix"

# Each step's output is shown only when it fails.
quiet() {
  "$@" >"$WORK/last.log" 2>&1 || { cat "$WORK/last.log" >&2; log "failed: $*"; exit 1; }
}
quiet emcmake cmake -G Ninja -S "$root/docs/examples" -B "$WORK/build" -DCMAKE_BUILD_TYPE="$BUILD_TYPE" \
  -DCMAKE_FIND_ROOT_PATH="$prefix" -DCINDERGRID_WEB_SITES="$SITES"
installed=$(date +%s)
quiet cmake --build "$WORK/build" -j "$JOBS" --target "${examples[@]/%/_site}"
# The browser tests' own programs (tests/web/flags/, gestures/), beside the gallery's sites but
# not among them.
for program in flags gestures; do
  quiet emcmake cmake -G Ninja -S "$root/tests/web/$program" -B "$WORK/$program" -DCMAKE_BUILD_TYPE=None \
    -DCMAKE_FIND_ROOT_PATH="$prefix" -DCINDERGRID_WEB_SITES="$WORK/test-sites"
  quiet cmake --build "$WORK/$program" -j "$JOBS"
done
built=$(date +%s)

# The index: a plain page linking the sites built now, under the same content security policy.
python3 - "$SITES" "${examples[@]}" <<'PY'
import html, os, re, sys
sites, names = sys.argv[1], sys.argv[2:]
rows = []
for name in sorted(names):
    page = os.path.join(sites, name, "index.html")
    title = re.search(r"<title>(.*?)</title>", open(page, encoding="utf-8").read(), re.S).group(1)
    rows.append('<li><a href="%s/"><img src="%s/icon-192.png" alt="">%s</a></li>'
                % (html.escape(name, quote=True), html.escape(name, quote=True), title))
with open(os.path.join(sites, "index.html"), "w", encoding="utf-8") as f:
    f.write('<!doctype html>\n<html lang="en">\n<head>\n<meta charset="utf-8">\n'
            '<meta name="viewport" content="width=device-width, initial-scale=1">\n'
            '<title>Cindergrid examples</title>\n<link rel="icon" href="icon.png">\n'
            '<link rel="stylesheet" href="index.css">\n'
            '</head>\n<body>\n<h1>Cindergrid examples</h1>\n<ul>\n' + "\n".join(rows) +
            '\n</ul>\n</body>\n</html>\n')
with open(os.path.join(sites, "index.css"), "w", encoding="utf-8") as f:
    f.write("body { margin: 2em auto; max-width: 40em; padding: 0 1em; background: #202028;"
            " color: #e8e8f0; font-family: sans-serif; }\n"
            "ul { list-style: none; padding: 0; }\n"
            "li a { display: flex; align-items: center; gap: 1em; padding: 0.4em 0; color: inherit; }\n"
            "li img { width: 48px; height: 48px; }\n")
PY
rsvg-convert --width=64 --height=64 --output="$SITES/icon.png" "$prefix/share/cindergrid/web/default-icon.svg"
log "${#examples[@]} sites and their index in $SITES (engine installed and configured $((installed - start)) s, examples $((built - installed)) s)"
