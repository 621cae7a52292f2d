#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Usage (inside a clean Debian root, as root): run-installed.sh PACKAGE.deb VERSION
#
# Installs the package with what its Depends pull in and nothing else, then runs the installed
# program as a user would: --version, and a real start under Xvfb that shows the window and is
# closed again with Ctrl+Q. Either must print nothing unexpected and exit 0.
set -euo pipefail
deb=$1
version=$2

export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq --no-install-recommends "$deb" >/dev/null

fail() {
    echo "run-installed: $*" >&2
    exit 1
}

out=$(lumivia --version 2>&1) || fail "--version failed: $out"
[ "$out" = "Lumivia $version" ] || fail "--version printed '$out'"
out=$(xvfb-run -a lumivia --version 2>&1) || fail "--version under Xvfb failed: $out"
[ "$out" = "Lumivia $version" ] || fail "--version under Xvfb printed '$out'"

cat >/tmp/start-and-close.sh <<'SCRIPT'
set -u
lumivia >/tmp/lumivia.out 2>&1 &
pid=$!
window=$(timeout 60 xdotool search --sync --onlyvisible --name '^Lumivia v' | head -n 1)
if [ -z "$window" ] || ! kill -0 "$pid" 2>/dev/null; then
    echo "run-installed: no window appeared" >&2
    kill "$pid" 2>/dev/null
    cat /tmp/lumivia.out >&2
    exit 1
fi
# Give the window its first camera search, then close it the way a user would.
sleep 3
xdotool windowfocus --sync "$window"
xdotool key --clearmodifiers ctrl+q
status=0
for _ in $(seq 1 150); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.2
done
if kill -0 "$pid" 2>/dev/null; then
    echo "run-installed: the window did not close" >&2
    kill -KILL "$pid"
    exit 1
fi
wait "$pid" || status=$?
if [ "$status" -ne 0 ]; then
    echo "run-installed: the program exited with status $status" >&2
    cat /tmp/lumivia.out >&2
    exit 1
fi
if [ -s /tmp/lumivia.out ]; then
    echo "run-installed: a normal start printed:" >&2
    cat /tmp/lumivia.out >&2
    exit 1
fi
SCRIPT
xvfb-run -a bash /tmp/start-and-close.sh
echo "run-installed: the installed program started and closed again"
