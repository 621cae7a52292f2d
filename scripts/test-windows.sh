#!/usr/bin/env bash
# Usage: scripts/test-windows.sh [BUILD_DIR [CTEST_ARGUMENT...]]
#
# Runs the Windows build's tests (scripts/build-windows.sh) under Wine: in a Wine prefix of the
# build's own, with an X server of its own on a free display, both gone afterwards. Ends with
# "N passed, N failed" and fails when any test does.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$(realpath -m "${1:-$root/build-windows}")
shift $(($# > 0 ? 1 : 0))
[ -f "$build/CTestTestfile.cmake" ] || { echo "test-windows: no Windows build in $build" >&2; exit 2; }

export WINEPREFIX=$build/wine-prefix WINEDEBUG=-all WINEARCH=win64
# No Mono or Gecko installer prompts: nothing here needs .NET or a browser engine.
export WINEDLLOVERRIDES="mscoree,mshtml="
# The Qt DLLs and the mingw-w64 runtime (libstdc++, libgcc, winpthread, zlib), as drive Z: paths.
windows_path() { local p; p=$(realpath "$1"); echo "Z:${p//\//\\}"; }
gcc_runtime=$(dirname "$(x86_64-w64-mingw32-g++-posix -print-file-name=libstdc++-6.dll)")
WINEPATH="$(windows_path "$build/qt/bin");$(windows_path "$gcc_runtime");$(windows_path /usr/x86_64-w64-mingw32/lib)"
export WINEPATH

# An X server of our own on the first free display from 110 on (xvfb-run -a starts at 99); one
# that another process takes first just moves us on to the next.
xvfb=
stop() {
    wineserver -k 2>/dev/null || true
    if [ -n "$xvfb" ]; then
        kill "$xvfb" 2>/dev/null || true
        wait "$xvfb" 2>/dev/null || true
    fi
}
trap stop EXIT
display=110
while :; do
    if [ ! -e "/tmp/.X11-unix/X$display" ] && [ ! -e "/tmp/.X$display-lock" ]; then
        Xvfb ":$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
        xvfb=$!
        for _ in $(seq 100); do
            [ -e "/tmp/.X11-unix/X$display" ] && break 2
            kill -0 "$xvfb" 2>/dev/null || break
            sleep 0.1
        done
        kill "$xvfb" 2>/dev/null || true
        wait "$xvfb" 2>/dev/null || true
        xvfb=
    fi
    display=$((display + 1))
    [ "$display" -lt 200 ] || { echo "test-windows: no X display could be started" >&2; exit 1; }
done
export DISPLAY=:$display

if [ ! -f "$WINEPREFIX/system.reg" ]; then
    start=$SECONDS
    wineboot --init >/dev/null 2>&1
    wineserver -w
    echo "test-windows: Wine prefix made in $((SECONDS - start)) s" >&2
fi

status=0
ctest --test-dir "$build" --output-on-failure -j "${LUMIVIA_JOBS:-$(nproc)}" --timeout 300 "$@" \
    2>&1 | tee "$build/test-windows.log" || status=$?
passed=$(grep -cE '^ *[0-9]+/[0-9]+ Test +#[0-9]+: .* Passed' "$build/test-windows.log" || true)
failed=$(grep -cE '^ *[0-9]+/[0-9]+ Test +#[0-9]+: .*(\*\*\*|Not Run)' \
    "$build/test-windows.log" || true)
echo "$passed passed, $failed failed"
[ "$status" -eq 0 ] && [ "$failed" -eq 0 ]
