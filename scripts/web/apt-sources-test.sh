#!/usr/bin/env bash
# The deb-src entries scripts/web/deps.sh writes beside the system's apt sources: one for each
# enabled entry of this release, in the same form, and none for other releases, third-party
# archives, disabled stanzas or discs (apt-get update fails on an index no archive serves).
set -uo pipefail
# shellcheck source=scripts/web/deps.sh
source "$(dirname "$0")/deps.sh" ""
set +e  # every case runs and reports
# shellcheck disable=SC2034 # read by the functions under test
codename=bookworm
failures=0

# name, function, input, expected output
cases=(
  "deb822: both Debian stanzas, all fields but Types kept" sources_src \
'Types: deb
# http://snapshot.example/archive/debian/20250520T000000Z
URIs: http://deb.debian.org/debian
Suites: bookworm bookworm-updates
Components: main contrib
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg

Types: deb
URIs: http://deb.debian.org/debian-security
Suites: bookworm-security
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg' \
'Types: deb-src
Suites: bookworm bookworm-updates
URIs: http://deb.debian.org/debian
Components: main contrib
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg

Types: deb-src
Suites: bookworm-security
URIs: http://deb.debian.org/debian-security
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg'

  "deb822: only this release's suites" sources_src \
'Types: deb
URIs: http://deb.debian.org/debian
Suites: trixie bookworm bookworm-backports
Components: main' \
'Types: deb-src
Suites: bookworm bookworm-backports
URIs: http://deb.debian.org/debian
Components: main'

  "deb822: a field folded over lines" sources_src \
'Types:
 deb
URIs: http://deb.debian.org/debian
Suites: bookworm
 bookworm-updates
Components: main' \
'Types: deb-src
Suites: bookworm bookworm-updates
URIs: http://deb.debian.org/debian
Components: main'

  "deb822: a key written out in the stanza stays whole" sources_src \
'Types: deb
URIs: http://deb.debian.org/debian
Suites: bookworm
Components: main
Signed-By:
 -----BEGIN PGP PUBLIC KEY BLOCK-----
 .
 mQINBGPL0BUBEADmW5NdOOHwPIJlgPu6JDcKw/NZJPR8lsD3K87ZM18gzyQZJD+w
 -----END PGP PUBLIC KEY BLOCK-----' \
'Types: deb-src
Suites: bookworm
URIs: http://deb.debian.org/debian
Components: main
Signed-By:
 -----BEGIN PGP PUBLIC KEY BLOCK-----
 .
 mQINBGPL0BUBEADmW5NdOOHwPIJlgPu6JDcKw/NZJPR8lsD3K87ZM18gzyQZJD+w
 -----END PGP PUBLIC KEY BLOCK-----'

  "deb822: disabled, third-party, other release and existing deb-src stanzas give nothing" \
  sources_src \
'Types: deb
URIs: http://deb.debian.org/debian
Suites: bookworm
Components: main
Enabled: no

Types: deb
URIs: https://deb.example.com/node_20.x
Suites: nodistro
Components: main

Types: deb
URIs: http://deb.debian.org/debian
Suites: bullseye
Components: main

Types: deb deb-src
URIs: http://deb.debian.org/debian
Suites: bookworm
Components: main' \
''

  "one-line: options and components kept" list_src \
'deb [arch=amd64 signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] http://deb.debian.org/debian bookworm main non-free-firmware
deb http://security.debian.org/debian-security bookworm-security main' \
'deb-src [arch=amd64 signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] http://deb.debian.org/debian bookworm main non-free-firmware
deb-src http://security.debian.org/debian-security bookworm-security main'

  "one-line: comments, deb-src, discs, other releases and third parties give nothing" list_src \
'# deb http://deb.debian.org/debian bookworm main
deb-src http://deb.debian.org/debian bookworm main
deb cdrom:[Debian GNU/Linux 12.0.0 _Bookworm_ - Official amd64 DVD Binary-1]/ bookworm main
deb http://deb.debian.org/debian bullseye main
deb https://deb.example.com/node_20.x nodistro main' \
''
)

input=$(mktemp)
trap 'rm -f "$input"' EXIT
for ((i = 0; i < ${#cases[@]}; i += 4)); do
  name=${cases[i]} fn=${cases[i + 1]} expected=${cases[i + 3]}
  printf '%s\n' "${cases[i + 2]}" >"$input"
  actual=$("$fn" "$input")
  if [ "$actual" = "$expected" ]; then
    echo "ok: $name"
  else
    echo "FAIL: $name"
    diff <(echo "$expected") <(echo "$actual") | sed 's/^/  /'
    failures=$((failures + 1))
  fi
done

# The versions of a source package in the index, newest first by Debian's ordering (epochs,
# "~" before a release, "+" after it), each package apart: the fetch tries them in this order.
# shellcheck disable=SC2034 # read by versions_of
listed='libsdl2 2.26.5+dfsg-1
zlib 1:1.2.13.dfsg-1
zlib 1:1.2.13.dfsg-1+deb12u1
zlib 1.2.14-1
zlib 1:1.2.13~rc1-1'
expected='1:1.2.13.dfsg-1+deb12u1 1:1.2.13.dfsg-1 1:1.2.13~rc1-1 1.2.14-1'
actual=$(versions_of zlib)
if [ "$actual" = "$expected" ]; then
  echo "ok: versions newest first"
else
  echo "FAIL: versions newest first: '$actual', expected '$expected'"
  failures=$((failures + 1))
fi

# A fresh machine, simulated: apt's index holds no sources until an update runs with a deb-src
# entry in place, and the tools are missing, so the run's first update comes before that entry.
fake=$(mktemp -d)
trap 'rm -f "$input"; rm -rf "$fake"' EXIT
mkdir -p "$fake/bin" "$fake/etc/sources.list.d" "$fake/cache"
printf 'Types: deb\nURIs: http://deb.debian.org/debian\nSuites: bookworm\nComponents: main\n' \
  >"$fake/etc/sources.list.d/debian.sources"
cat >"$fake/bin/apt-get" <<'FAKE'
#!/usr/bin/env bash
state=$(dirname "$0")/..
src_file() { ls "$state"/etc/sources.list.d/*deb-src* >/dev/null 2>&1; }
case "$*" in
  "--print-uris update")
    src_file && echo "'http://deb.debian.org/debian/dists/bookworm/main/source/Sources.xz' x 0" ;;
  "update -qq") if src_file; then touch "$state/indexed"; fi ;;
  install*) ;;
  "source -q --only-source "*)
    # The newest versions are the security archive's, whose sources this machine cannot fetch.
    case "$4" in *+deb12u1) exit 100 ;; esac
    mkdir -p "${4%%=*}-src" ;;
  *) echo "fake apt-get: unexpected: $*" >&2; exit 100 ;;
esac
FAKE
cat >"$fake/bin/apt-cache" <<'FAKE'
#!/usr/bin/env bash
state=$(dirname "$0")/..
case "$1" in
  showsrc)
    [ -f "$state/indexed" ] || exit 0
    shift 2
    for p in "$@"; do
      printf 'Package: %s\nVersion: 1.0-1\n\nPackage: %s\nVersion: 1.0-1+deb12u1\n\n' "$p" "$p"
    done ;;
  policy) echo "  Candidate: 1.0-1+deb12u1" ;;
esac
FAKE
printf '#!/bin/sh\nexit 0\n' >"$fake/bin/dpkg-query"
chmod +x "$fake/bin/"*

# Runs a fresh machine's build up to where the sources are fetched; prints its log.
fresh_run() {
  rm -f "$fake/indexed" "$fake/etc/sources.list.d/"cindergrid-*
  [ "${1-}" = entry-only ] && : >"$fake/etc/sources.list.d/cindergrid-deb-src.sources"
  (
    PATH=$fake/bin:$PATH CINDERGRID_APT_ETC=$fake/etc CINDERGRID_WEB_CACHE=$fake/cache
    export PATH CINDERGRID_APT_ETC CINDERGRID_WEB_CACHE
    apt_etc=$fake/etc SUDO="" apt_updated=0
    TOOLS=(cmake)
    SOURCES=(zlib libpng1.6 freetype)
    BINARIES=(zlib=zlib1g libpng1.6=libpng16-16 freetype=libfreetype6)
    target_setup() { tool_version=fake; }
    set -e
    main_build
  ) 2>&1
}

check() {
  if "${@:2}"; then
    echo "ok: $1"
  else
    echo "FAIL: $1"
    printf '  | %s\n' "${run_log//$'\n'/$'\n'  | }"
    failures=$((failures + 1))
  fi
}
has() { [[ "$1" == *"$2"* ]]; }

run_log=$(fresh_run)
# shellcheck disable=SC2016 # evaluated by check
check "fresh machine: the index is read again after the deb-src entry is added" \
  eval 'has "$run_log" "cindergrid-deb-src" && ! has "$run_log" "no source package"'
check "fresh machine: every refused source named in one message" \
  has "$run_log" 'DEPS_ALLOW_OLDER="zlib libpng1.6 freetype"'
# shellcheck disable=SC2016 # evaluated by check
check "a refused run leaves no build folder in the cache" \
  eval '[ -z "$(find "$fake/cache" -name ".build.*")" ]'

# The entry is there but the index was never read with it: by hand, or by the other target's
# run beside this one, still waiting for apt's lock.
run_log=$(fresh_run entry-only)
# shellcheck disable=SC2016 # evaluated by check
check "an entry whose index was never read: the index is read again" \
  eval '! has "$run_log" "no source package" && has "$run_log" "DEPS_ALLOW_OLDER="'

run_log=$(DEPS_ALLOW_OLDER="libpng1.6" fresh_run)
check "the suggested value keeps the packages already accepted" \
  has "$run_log" 'DEPS_ALLOW_OLDER="libpng1.6 zlib freetype"'
# shellcheck disable=SC2016 # evaluated by check
check "a package already accepted is not refused again" \
  eval '! has "$run_log" "  libpng1.6 ("'

[ "$failures" -eq 0 ]
