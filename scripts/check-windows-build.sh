#!/usr/bin/env bash
# Compiles the Windows hardware-controls backend, with the shared control files it builds on,
# using Debian's mingw-w64 cross compiler against the Qt headers of this machine. No Windows Qt is
# needed: the files use only QtCore's header-only parts (QString, QList), so a compile of the
# real Windows SDK calls is a meaningful check. Exits non-zero on any error or warning.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$root/scripts/install-deps.sh" windows-check

cxx=${MINGW_CXX:-x86_64-w64-mingw32-g++-posix}
qt_include=${QT_INCLUDE_DIR:-/usr/include/x86_64-linux-gnu/qt6}
if [ ! -f "$qt_include/QtCore/qstring.h" ]; then
    echo "check-windows-build: no Qt headers in $qt_include" >&2
    exit 2
fi

files=(
    src/controls/nativecameracontrols.cpp
    src/controls/devicecameracontrols.cpp
    src/controls/windowscameracontrols.cpp
    src/backend/loadedlibraries_other.cpp
)

out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

status=0
for file in "${files[@]}"; do
    echo "check-windows-build: $file"
    # Qt's headers come in as system headers so that only our own code is held to -Werror.
    if ! "$cxx" -std=c++17 -Wall -Wextra -Werror -c -o "$out/$(basename "$file").o" \
        -DUNICODE -D_UNICODE -DQT_NO_VERSION_TAGGING \
        -isystem "$qt_include" -isystem "$qt_include/QtCore" \
        -I"$root/src" "$root/$file"; then
        status=1
    fi
done

if [ "$status" -ne 0 ]; then
    echo "check-windows-build: FAILED" >&2
    exit 1
fi
echo "check-windows-build: ${#files[@]} files compiled for x86_64-w64-mingw32"
