#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Usage: tst_private_dev.sh WRAPPER (as root, where mount namespaces can be made)
#
# Runs small commands through the tests' private-/dev wrapper: what they make in /dev and in the
# camera library's record folder stays inside, the basic devices work there, and arguments and
# exit status pass through unchanged.
set -uo pipefail
wrapper=$1
records=/run/lumivia-virtual-v4l2
probe=lumivia-private-dev-probe-$$

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

check() {
    if eval "$2"; then
        echo "PASS $1"
    else
        echo "FAIL $1: $2"
        failures=$((failures + 1))
    fi
}

# The command holds its namespace open until the host side has looked.
mkfifo "$work/made" "$work/looked"
"$wrapper" bash -c '
    mknod "/dev/$1" c 1 3 && touch "$2/$1" && ls -A /dev >"$3/dev" && ls -A "$2" >"$3/records"
    echo >"$3/made"; read -r _ <"$3/looked"' inside "$probe" "$records" "$work" &
inside=$!
read -r _ <"$work/made"
check "a node made inside is not in the host's /dev" '[ ! -e "/dev/$probe" ]'
check "a record made inside is not in the host's folder" '[ ! -e "$records/$probe" ]'
echo >"$work/looked"
wait "$inside"
status=$?
check "the command ran to its end" '[ "$status" -eq 0 ]'
check "inside, /dev holds the basic devices and the node only" \
    '[ "$(sort "$work/dev" | tr "\n" " ")" = "$(printf "%s\n" fd full null ptmx pts random shm \
        stderr stdin stdout tty urandom zero "$probe" | sort | tr "\n" " ")" ]'
check "inside, the record folder starts empty" '[ "$(cat "$work/records")" = "$probe" ]'

check "the basic devices work" \
    '"$wrapper" bash -c "echo x >/dev/null && [ \$(head -c 8 /dev/zero | wc -c) = 8 ] \
        && [ \$(head -c 8 /dev/urandom | wc -c) = 8 ] && [ -d /dev/shm ] && [ -w /dev/shm ]"'
check "arguments pass through unchanged" \
    '[ "$("$wrapper" printf "<%s>" "two words" "" "--inside")" = "<two words><><--inside>" ]'
"$wrapper" sh -c 'exit 77'
status=$?
check "the exit status passes through (77: skipped)" '[ "$status" -eq 77 ]'
# A build configured as root may be tested as another user.
check "without root, the command runs as it is" \
    '[ "$(setpriv --reuid=65534 --regid=65534 --clear-groups "$wrapper" sh -c "exit 77" \
        2>&1; echo "status $?")" = "status 77" ]'

[ "$failures" -eq 0 ]
