#!/usr/bin/env bash
# Usage: scripts/wine-test.sh PROGRAM.exe [ARGUMENT...]
#
# Runs a Windows test program under Wine for ctest (the Windows build's cross-compiling
# emulator). Under Wine a program's standard output does not reach a pipe, so a Qt Test program
# writes its log to a file, which is printed afterwards; the exit status is the program's.
# The environment (WINEPREFIX, DISPLAY, WINEPATH) comes from scripts/test-windows.sh.
set -uo pipefail

program=$1
shift
log=$(mktemp "${TMPDIR:-/tmp}/lumivia-wine-test.XXXXXX")
trap 'rm -f "$log"' EXIT
# Wine shows the root of the Linux file system as drive Z:.
wine "$program" "$@" -o "Z:${log//\//\\},txt" </dev/null
status=$?
cat "$log"
exit "$status"
