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
[ "$failures" -eq 0 ]
