#!/usr/bin/env bash
# Usage: scripts/windows-qt.sh PREFIX
#
# Makes PREFIX a Qt for 64-bit Windows (qtbase and qtmultimedia, the modules Lumivia uses), cross-
# built with Debian's mingw-w64 from Debian's own source packages of the Qt this machine has, so
# that the host's Qt tools (moc, rcc, uic, qsb) match it. The build is kept as a tarball under
# /var/cache/lumivia/ (~/.cache/lumivia/ for other users than root), named by the Qt and
# mingw-w64 versions, so only the first run pays for it; a PREFIX already unpacked from the same
# tarball is left as it is. An interrupted build goes on where it stopped.
#
# The sources come through apt-get with a private list of deb-src entries made from this
# machine's own apt sources; nothing in /etc/apt changes.
set -euo pipefail

[ $# -eq 1 ] || { echo "usage: $0 PREFIX" >&2; exit 2; }
prefix=$(realpath -m "$1")
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
jobs=${LUMIVIA_JOBS:-$(nproc)}

# The host's Qt lives in a multiarch folder that a cross build's search does not look into.
qt_host_cmake_dir() { dirname "$(dirname "$(dpkg -L qt6-base-dev | grep -m1 '/cmake/Qt6/Qt6Config.cmake$')")"; }
version_of() { dpkg-query -W -f='${Version}' "$1"; }
qt_version=$(version_of qt6-base-dev)
mingw_version=$(version_of g++-mingw-w64-x86-64-posix)
# Bump when the way Qt is built changes, so older tarballs are not taken for new ones.
recipe=1
key=$(printf 'recipe %s\nqt %s\nmingw %s\n' "$recipe" "$qt_version" "$mingw_version" |
    sha256sum | cut -c1-16)
# Other users than root keep theirs in their own cache folder.
default_cache=/var/cache/lumivia
[ "$(id -u)" -eq 0 ] || default_cache=${XDG_CACHE_HOME:-$HOME/.cache}/lumivia
cache_dir=${LUMIVIA_CACHE_DIR:-$default_cache}
tarball=$cache_dir/qt-windows-${qt_version%%[+-]*}-$key.tar.gz
stamp="qt $qt_version mingw $mingw_version recipe $recipe"
marker=$prefix/lumivia-windows-qt

if [ -f "$marker" ] && [ "$(cat "$marker")" = "$stamp" ]; then
    exit 0
fi

mkdir -p "$cache_dir"
exec 9>"$tarball.lock"
flock 9

build_failed() { grep -m5 -A12 '^FAILED:' "$1" >&2; }

build_qt() {
    local work=$1 apt_dir=$1/apt
    mkdir -p "$apt_dir/parts" "$apt_dir/lists/partial" "$work/src"
    : >"$apt_dir/empty.list"
    # deb822 and one-line sources alike, each entry turned into its deb-src twin.
    local list
    for list in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
        [ -f "$list" ] || continue
        sed -n 's/^[[:space:]]*deb[[:space:]]/deb-src /p' "$list"
    done >"$apt_dir/parts/lumivia-src.list"
    for list in /etc/apt/sources.list.d/*.sources; do
        [ -f "$list" ] || continue
        awk 'BEGIN { RS = ""; ORS = "\n\n" }
             /(^|\n)Types:[^\n]*deb/ && !/Enabled: *no/ { sub(/Types:[^\n]*/, "Types: deb-src"); print }' \
            "$list"
    done >"$apt_dir/parts/lumivia-src.sources"
    # The private folder is root's own, so apt fetches as root rather than as _apt.
    local apt=(-o "Dir::Etc::SourceList=$apt_dir/empty.list" -o "Dir::Etc::SourceParts=$apt_dir/parts"
        -o "Dir::State::Lists=$apt_dir/lists" -o "APT::Sandbox::User=$(id -un)")
    if [ ! -f "$work/src/unpacked" ]; then
        rm -rf "$work/src" && mkdir -p "$work/src"
        # A third-party entry without sources only warns; Debian's entries bring Qt's.
        apt-get "${apt[@]}" -qq update || true
        (cd "$work/src" && apt-get "${apt[@]}" -qq source "qt6-base=$qt_version" \
            "qt6-multimedia=$(version_of qt6-multimedia-dev)") >"$work/source.log" 2>&1 ||
            { cat "$work/source.log" >&2; return 1; }
        touch "$work/src/unpacked"
    fi
    local qtbase qtmultimedia
    qtbase=$(find "$work/src" -maxdepth 1 -type d -name 'qt6-base-*')
    qtmultimedia=$(find "$work/src" -maxdepth 1 -type d -name 'qt6-multimedia-*')

    local toolchain=(-G Ninja -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake"
        -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_BUILD_TYPE=Release -DQT_HOST_PATH=/usr
        -DQT_HOST_PATH_CMAKE_DIR="$(qt_host_cmake_dir)")
    # Only what Lumivia and its tests use: Core, Gui, Widgets, Network (for Multimedia), Test,
    # and the Windows platform plugin with its bundled third-party libraries. Debian's source
    # leaves out the Wintab header that tablet support needs; Qt 6.4 builds its DirectWrite 3 font
    # database only with Direct2D, which the platform plugin does not need.
    echo "windows-qt: building qtbase $qt_version" >&2
    cmake -S "$qtbase" -B "$work/qtbase" "${toolchain[@]}" \
        -DQT_QMAKE_TARGET_MKSPEC=win32-g++ -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF \
        -DINPUT_opengl=desktop -DFEATURE_icu=OFF -DFEATURE_system_zlib=OFF \
        -DFEATURE_system_png=OFF -DFEATURE_system_jpeg=OFF -DFEATURE_system_freetype=OFF \
        -DFEATURE_system_harfbuzz=OFF -DFEATURE_system_pcre2=OFF -DFEATURE_sql=OFF \
        -DFEATURE_printsupport=OFF -DFEATURE_dbus=OFF \
        -DFEATURE_xml=OFF -DFEATURE_designer=OFF \
        -DFEATURE_openssl=OFF -DFEATURE_schannel=OFF -DFEATURE_sspi=OFF -DFEATURE_direct2d=OFF \
        -DFEATURE_tabletevent=OFF -DFEATURE_directwrite3=OFF \
        >"$work/qtbase-configure.log" 2>&1 || { tail -50 "$work/qtbase-configure.log" >&2; return 1; }
    cmake --build "$work/qtbase" -j "$jobs" >"$work/qtbase-build.log" 2>&1 ||
        { build_failed "$work/qtbase-build.log"; return 1; }
    cmake --install "$work/qtbase" >/dev/null

    # mingw-w64's headers and import libraries are lower case, Qt Multimedia names some of them as
    # the Windows SDK spells them; aliases on a private include path and explicit library paths
    # bridge that on a case-sensitive file system.
    local aliases=$work/aliases lib=/usr/x86_64-w64-mingw32/lib mingw_include name
    mingw_include=$(dirname "$(x86_64-w64-mingw32-g++-posix -print-file-name=include/windows.h)")
    [ -f "$mingw_include/windows.h" ] || mingw_include=/usr/x86_64-w64-mingw32/include
    mkdir -p "$aliases"
    grep -rhoE '#include *[<"][A-Za-z0-9_]+\.h[>"]' "$qtmultimedia/src" |
        sed -E 's/#include *[<"]//; s/[>"]$//' | sort -u | while read -r name; do
        if [ ! -e "$mingw_include/$name" ] && [ -e "$mingw_include/${name,,}" ]; then
            printf '#include <%s>\n' "${name,,}" >"$aliases/$name"
        fi
    done
    printf '#include <QtCore/qurl.h>\n' >"$aliases/QUrl.h"
    local wmf=() library
    for library in strmiids amstrmid dmoguids uuid msdmo ole32 oleaut32 mf mfuuid mfplat mfcore propsys; do
        wmf+=("-DWMF_${library^^}_LIBRARY=$lib/lib$library.a")
    done
    echo "windows-qt: building qtmultimedia" >&2
    cmake -S "$qtmultimedia" -B "$work/qtmultimedia" "${toolchain[@]}" -DCMAKE_PREFIX_PATH="$prefix" \
        -DCMAKE_CXX_FLAGS="-isystem $aliases" -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF \
        -DFEATURE_spatialaudio=OFF -DFEATURE_spatialaudio_quick3d=OFF "${wmf[@]}" \
        -DQt6ShaderTools_DIR="$(qt_host_cmake_dir)/Qt6ShaderTools" \
        >"$work/qtmultimedia-configure.log" 2>&1 ||
        { tail -50 "$work/qtmultimedia-configure.log" >&2; return 1; }
    cmake --build "$work/qtmultimedia" -j "$jobs" >"$work/qtmultimedia-build.log" 2>&1 ||
        { build_failed "$work/qtmultimedia-build.log"; return 1; }
    cmake --install "$work/qtmultimedia" >/dev/null
}

if [ ! -f "$tarball" ]; then
    # Kept when a build fails or is interrupted, so the next run goes on where it stopped.
    work=$cache_dir/qt-windows-build-$key
    rm -rf "$prefix"
    start=$SECONDS
    build_qt "$work"
    printf '%s\n' "$stamp" >"$marker"
    tar -C "$prefix" -czf "$tarball.part" .
    mv "$tarball.part" "$tarball"
    rm -rf "$work"
    echo "windows-qt: built in $(((SECONDS - start) / 60)) min $(((SECONDS - start) % 60)) s," \
        "kept in $tarball" >&2
    exit 0
fi

rm -rf "$prefix"
mkdir -p "$prefix"
tar -C "$prefix" -xzf "$tarball"
echo "windows-qt: $prefix unpacked from $tarball" >&2
