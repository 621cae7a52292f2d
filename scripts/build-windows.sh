#!/usr/bin/env bash
# Usage: scripts/build-windows.sh [BUILD_DIR]
#
# Cross-builds Lumivia and its Windows tests for 64-bit Windows into BUILD_DIR (build-windows):
# the Windows Qt first (scripts/windows-qt.sh, once per Qt and mingw-w64 version), then our own
# code with Debian's mingw-w64 and the host's Qt tools.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$(realpath -m "${1:-$root/build-windows}")
"$root/scripts/install-deps.sh" windows
mkdir -p "$build"
"$root/scripts/windows-qt.sh" "$build/qt"

# The test through Wine's own capture filter runs on the Linux build's virtual V4L2 camera, which
# needs root to make its device nodes; elsewhere that test is left out.
wine_v4l2=
if [ "$(id -u)" -eq 0 ] && [ -w /dev ]; then
    "$root/scripts/install-deps.sh"
    (cd "$root" && cmake --preset default && cmake --build build --target lumivia_virtual_v4l2) \
        >"$build/virtual-v4l2.log" 2>&1 || { cat "$build/virtual-v4l2.log" >&2; exit 1; }
    wine_v4l2=$root/build/tools/virtual-camera/liblumiviavirtualv4l2.so
fi

host_cmake_dir=$(dirname "$(dirname "$(dpkg -L qt6-base-dev | grep -m1 '/cmake/Qt6/Qt6Config.cmake$')")")
cmake -S "$root" -B "$build" -G Ninja -Wno-dev \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake" \
    -DCMAKE_PREFIX_PATH="$build/qt" \
    -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR="$host_cmake_dir" \
    -DCMAKE_CROSSCOMPILING_EMULATOR="$root/scripts/wine-test.sh" \
    -DLUMIVIA_WINE_VIRTUAL_V4L2="$wine_v4l2" \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo >"$build/configure.log" 2>&1 ||
    { cat "$build/configure.log" >&2; exit 1; }
cmake --build "$build" -j "${LUMIVIA_JOBS:-$(nproc)}"
