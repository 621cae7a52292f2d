#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Usage: tst_debian_mirrors.sh SCRIPTS_DIR
#
# Feeds debian_mirrors small machine roots (os-release and apt sources) and checks the archive
# and security URLs it finds, or that it refuses with the variable to set.
set -uo pipefail
source "$1/debian-mirrors.sh"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

# machine NAME ID CODENAME: an empty root with that os-release; the sources are written after.
machine() {
    root=$work/$1
    mkdir -p "$root/etc/apt/sources.list.d"
    printf 'PRETTY_NAME="test"\nID=%s\nVERSION_CODENAME=%s\n' "$2" "$3" >"$root/etc/os-release"
}

# expect NAME "ARCHIVE SECURITY": debian_mirrors on the root gives these URLs.
expect() {
    local output status=0
    output=$(debian_mirrors "$root" 2>"$work/stderr") || status=$?
    if [ "$status" -ne 0 ] || [ "$output" != "$2" ]; then
        echo "FAIL $1: got '$output' (status $status), expected '$2'; stderr: $(cat "$work/stderr")"
        failures=$((failures + 1))
    else
        echo "PASS $1"
    fi
}

# refuse NAME TEXT: debian_mirrors fails and its message contains TEXT.
refuse() {
    local output status=0
    output=$(debian_mirrors "$root" 2>"$work/stderr") || status=$?
    if [ "$status" -eq 0 ] || ! grep -qF -- "$2" "$work/stderr"; then
        echo "FAIL $1: got '$output' (status $status), stderr '$(cat "$work/stderr")', expected a refusal naming $2"
        failures=$((failures + 1))
    else
        echo "PASS $1"
    fi
}

unset LUMIVIA_DEBIAN_MIRROR LUMIVIA_DEBIAN_SECURITY_MIRROR

machine deb822 debian trixie
cat >"$root/etc/apt/sources.list.d/app-vendor.sources" <<'SOURCES'
# Another vendor's archive for the same suite, signed by its own key.
Types: deb
URIs: https://vendor.example/apt
Suites: trixie
Components: main
Signed-By: /usr/share/keyrings/vendor.gpg
SOURCES
cat >"$root/etc/apt/sources.list.d/debian.sources" <<'SOURCES'
# Switched off: not the one to take.
Types: deb
URIs: http://old.example/debian
Suites: trixie
Enabled: no

Types: deb-src
URIs: http://source.example/debian
Suites: trixie trixie-updates
Components: main

types: deb deb-src
# A comment inside the entry, and a folded suite list.
URIs: http://archive.example/debian/
  http://second.example/debian
Suites: trixie-backports
 trixie trixie-updates
Components: main contrib
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg

Types: deb
URIs: http://security.example/debian-security
Suites: trixie-security
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SOURCES
expect "deb822: the enabled Debian entries, several of them with comments" \
    "http://archive.example/debian http://security.example/debian-security"

machine one-line debian bookworm
cat >"$root/etc/apt/sources.list" <<'SOURCES'
# deb http://commented.example/debian bookworm main
deb-src http://source.example/debian bookworm main
deb [arch=amd64 signed-by=/etc/apt/keyrings/vendor.gpg] http://vendor.example/debian bookworm main
deb http://backports.example/debian bookworm-backports main
deb [ arch=amd64,i386 ] http://archive.example/debian bookworm main contrib # the main archive
deb [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] http://security.example/debian-security/ bookworm-security main
SOURCES
expect "one-line format with [options]" \
    "http://archive.example/debian http://security.example/debian-security"

machine mixed debian bookworm
echo "deb http://archive.example/debian bookworm main" >"$root/etc/apt/sources.list"
printf 'Types: deb\nURIs: http://security.example/debian-security\nSuites: bookworm-security\n' \
    >"$root/etc/apt/sources.list.d/security.sources"
expect "archive in sources.list, security in a .sources file" \
    "http://archive.example/debian http://security.example/debian-security"

machine mirror-list debian bookworm
mkdir -p "$root/etc/apt/mirrors"
printf '# nearest first\nhttp://cloud.example/debian\tpriority:1\nhttp://far.example/debian\n' \
    >"$root/etc/apt/mirrors/debian.list"
printf 'Types: deb\nURIs: mirror+file:///etc/apt/mirrors/debian.list\nSuites: bookworm\n\nTypes: deb\nURIs: http://security.example/debian-security\nSuites: bookworm-security\n' \
    >"$root/etc/apt/sources.list.d/debian.sources"
expect "a mirror list gives its first mirror" \
    "http://cloud.example/debian http://security.example/debian-security"

machine testing debian trixie
echo "deb http://archive.example/debian testing main" >"$root/etc/apt/sources.list"
echo "deb http://security.example/debian-security testing-security main" >>"$root/etc/apt/sources.list"
expect "a machine that follows testing" \
    "http://archive.example/debian http://security.example/debian-security"

machine no-security debian bookworm
echo "deb http://archive.example/debian bookworm main" >"$root/etc/apt/sources.list"
refuse "security entry missing" LUMIVIA_DEBIAN_SECURITY_MIRROR
LUMIVIA_DEBIAN_SECURITY_MIRROR=http://given.example/debian-security/
expect "security entry missing, its variable set" \
    "http://archive.example/debian http://given.example/debian-security"
unset LUMIVIA_DEBIAN_SECURITY_MIRROR

machine no-sources debian bookworm
refuse "no apt sources at all" LUMIVIA_DEBIAN_MIRROR

machine ubuntu ubuntu noble
printf 'Types: deb\nURIs: http://archive.example/ubuntu\nSuites: noble noble-updates noble-security\n' \
    >"$root/etc/apt/sources.list.d/ubuntu.sources"
refuse "an Ubuntu machine's mirror serves no Debian suites" LUMIVIA_DEBIAN_MIRROR
LUMIVIA_DEBIAN_MIRROR=http://given.example/debian
LUMIVIA_DEBIAN_SECURITY_MIRROR=http://given.example/debian-security
expect "an Ubuntu machine with both variables set" \
    "http://given.example/debian http://given.example/debian-security"
unset LUMIVIA_DEBIAN_MIRROR LUMIVIA_DEBIAN_SECURITY_MIRROR

[ "$failures" -eq 0 ] || { echo "$failures failed"; exit 1; }
