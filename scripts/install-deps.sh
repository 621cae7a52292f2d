#!/usr/bin/env bash
# Installs what building, running and testing Lumivia needs on Debian 12 or Ubuntu 24.04.
# Only missing packages are installed; a machine that has everything is left alone.
set -euo pipefail

build_packages=(
    cmake g++ make pkg-config git
    qt6-base-dev qt6-base-dev-tools qt6-multimedia-dev qt6-tools-dev qt6-tools-dev-tools
    qt6-l10n-tools libgl-dev
    libgstreamer1.0-dev libgstreamer-plugins-base1.0-dev
)
# The program needs these at run time: the xcb platform, the SVG image plugin for the spin
# arrows, and the GStreamer plugins behind Qt Multimedia's camera and MP4 recording.
runtime_packages=(
    qt6-qpa-plugins libqt6svg6
    gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-plugins-bad
    gstreamer1.0-plugins-ugly gstreamer1.0-libav gstreamer1.0-x gstreamer1.0-tools
)
# Tests run the window under Xvfb, read recordings with an independent tool and draw Chinese text.
test_packages=(
    xvfb xauth gstreamer1.0-plugins-base-apps fonts-noto-cjk imagemagick
)

# Only CI's packaging step needs these: dpkg-shlibdeps for the .deb's Depends and the validators
# of the desktop entry, the metainfo and the package.
package_packages=(
    dpkg-dev desktop-file-utils appstream lintian
)

wanted=("${build_packages[@]}" "${runtime_packages[@]}")
for group in "$@"; do
    case "$group" in
    test) wanted+=("${test_packages[@]}") ;;
    windows-check) wanted+=(g++-mingw-w64-x86-64-posix) ;;
    package) wanted+=("${package_packages[@]}") ;;
    # perf only helps to profile; Ubuntu ships it under another name.
    bench)
        wanted+=("${test_packages[@]}")
        if apt-cache show linux-perf >/dev/null 2>&1; then wanted+=(linux-perf); fi
        ;;
    *) echo "install-deps: unknown group '$group'" >&2; exit 2 ;;
    esac
done

missing=()
for package in "${wanted[@]}"; do
    status=$(dpkg-query -W -f='${db:Status-Status}' "$package" 2>/dev/null || true)
    [ "$status" = installed ] || missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
echo "Installing: ${missing[*]}"
"${sudo[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
