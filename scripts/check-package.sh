#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Usage: scripts/check-package.sh [BUILD_DIR]
#
# Builds the .deb in BUILD_DIR (default: build) and checks what a user installs: the desktop
# entry and the metainfo against their validators, the libraries in its Depends, the package
# against lintian (no errors, and every warning explained in the README), then installs the
# package into a clean Debian 12 root, where the installed program answers --version and starts
# for real under Xvfb and closes again, printing nothing. Needs root for the Debian root.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$(realpath -m "${1:-$root/build}")
"$root/scripts/install-deps.sh" package

echo "check-package: building the package in $build"
cmake --build "$build" --target package >/dev/null
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
deb=$build/lumivia_${version}_$(dpkg --print-architecture).deb
[ -f "$deb" ] || { echo "check-package: no $deb" >&2; exit 1; }

echo "check-package: Depends"
# dpkg-shlibdeps fills them in; a package without them installs and then cannot start.
depends=$(dpkg-deb -f "$deb" Depends)
for library in libc6 libqt6core6 libqt6multimedia6 zlib1g; do
    if ! grep -qE "(^|, )$library[ ,(t]" <<<"$depends, "; then
        echo "check-package: Depends lacks $library: $depends" >&2
        exit 1
    fi
done

echo "check-package: desktop-file-validate"
desktop-file-validate "$root/resources/linux/com.brelnor.Lumivia.desktop"

echo "check-package: appstreamcli validate"
metainfo=$build/install/com.brelnor.Lumivia.metainfo.xml
report=$(appstreamcli validate --no-net --no-color "$metainfo" 2>&1) || { echo "$report"; exit 1; }
# The validator passes files with warnings; we do not.
if grep -E '^[EW]:' <<<"$report"; then
    echo "check-package: appstreamcli found errors or warnings" >&2
    exit 1
fi

echo "check-package: lintian"
# lintian only warns on stderr that it runs as root; its findings come on stdout.
lintian_status=0
findings=$(lintian --no-cfg --fail-on error --tag-display-limit 0 "$deb" 2>/dev/null) ||
    lintian_status=$?
[ -z "$findings" ] || echo "$findings"
if [ "$lintian_status" -ne 0 ] || grep -q '^E: ' <<<"$findings"; then
    echo "check-package: lintian found errors or failed (status $lintian_status)" >&2
    exit 1
fi
unexplained=0
for tag in $(sed -n 's/^W: [^ ]*: \([^ ]*\).*/\1/p' <<<"$findings" | sort -u); do
    if ! grep -q -- "\`$tag\`" "$root/README.md"; then
        echo "check-package: lintian warning '$tag' is not explained in README.md" >&2
        unexplained=1
    fi
done
[ "$unexplained" -eq 0 ] || exit 1

echo "check-package: installing into a clean Debian 12 root"
# A new folder each time: a root that had the package installed before is not clean.
work=$(mktemp -d /var/tmp/lumivia-package-check.XXXXXX)
trap 'rm -rf --one-file-system "$work"' EXIT
debian_root=$work/root
packages=$work/packages
mkdir -p "$packages"
"$root/scripts/debian-root.sh" bookworm "$debian_root" xvfb xauth xdotool
cp "$deb" "$packages/"
cp "$root/scripts/run-installed.sh" "$packages/"
"$root/scripts/debian-root-run.sh" "$debian_root" --bind "$packages:/packages" -- \
    bash /packages/run-installed.sh "/packages/$(basename "$deb")" "$version"
echo "check-package: $(basename "$deb") passed"
