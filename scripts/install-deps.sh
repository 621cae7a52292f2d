#!/usr/bin/env bash
# Installs what building, running and testing Lumivia needs on Debian 12, Debian 13 or Ubuntu 24.04.
# Only missing packages are installed; a machine that has everything is left alone.
set -euo pipefail

sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)

# Package names that differ between distributions are chosen by what the archive offers. A fresh
# system (a container, a bootstrapped root) has no package lists yet, so fetch them first.
installed() {
    [ "$(dpkg-query -W -f='${db:Status-Status}' "$1" 2>/dev/null || true)" = installed ]
}
lists_fetched=false
in_archive() {
    if ! $lists_fetched && ! compgen -G '/var/lib/apt/lists/*_Packages*' >/dev/null; then
        "${sudo[@]}" apt-get update -qq
        lists_fetched=true
    fi
    apt-cache show "$1" >/dev/null 2>&1
}

build_packages=(
    cmake g++ make pkg-config git
    qt6-base-dev qt6-base-dev-tools qt6-multimedia-dev qt6-tools-dev qt6-tools-dev-tools
    qt6-l10n-tools libgl-dev
    libgstreamer1.0-dev libgstreamer-plugins-base1.0-dev zlib1g-dev libjpeg-dev
)
# The program needs these at run time: the xcb platform, the SVG image plugin for the spin
# arrows, Qt's own translations for its dialogs, and the GStreamer plugins behind Qt Multimedia's camera and MP4 recording (and, where Qt
# uses FFmpeg, behind the tests' recordings and virtual cameras).
# Qt 6.8's packaging moved the SVG image plugin out of libqt6svg6 into qt6-svg-plugins.
svg_plugin=libqt6svg6
if installed qt6-svg-plugins || in_archive qt6-svg-plugins; then svg_plugin=qt6-svg-plugins; fi
runtime_packages=(
    qt6-qpa-plugins "$svg_plugin" qt6-translations-l10n
    gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-plugins-bad
    gstreamer1.0-plugins-ugly gstreamer1.0-libav gstreamer1.0-x gstreamer1.0-tools
)
# Tests run the window under Xvfb, read recordings with an independent tool and draw Chinese text;
# those with V4L2 cameras run in mount namespaces of their own (unshare, mount).
test_packages=(
    xvfb xauth gstreamer1.0-plugins-base-apps fonts-noto-cjk imagemagick util-linux mount
)

# Sound: Qt's GStreamer recorder reads a microphone through GStreamer's PulseAudio source; the
# tests and the demo run a PulseAudio daemon of their own as the virtual microphones.
runtime_packages+=(gstreamer1.0-pulseaudio)
test_packages+=(pulseaudio pulseaudio-utils)

# Only packaging needs these: dpkg-shlibdeps and file for the .deb's Depends, and the validators
# of the desktop entry, the metainfo and the package.
package_packages=(
    dpkg-dev file desktop-file-utils appstream lintian
)

wanted=("${build_packages[@]}" "${runtime_packages[@]}")
for group in "$@"; do
    case "$group" in
    test) wanted+=("${test_packages[@]}") ;;
    windows-check) wanted+=(g++-mingw-w64-x86-64-posix) ;;
    # The Windows row: Qt cross-built from Debian's sources (dpkg-dev unpacks them, the host's
    # Qt tools and shader compiler serve the cross build), zlib for Windows, the spin arrows
    # rendered from their SVG, and Wine under Xvfb to run the result.
    windows)
        wanted+=(g++-mingw-w64-x86-64-posix libz-mingw-w64-dev dpkg-dev ninja-build
            qt6-shadertools-dev librsvg2-bin wine wine64 xvfb xauth)
        ;;
    # Bootstraps the Debian roots that the second test row runs in.
    debian-root) wanted+=(mmdebstrap) ;;
    format) wanted+=(clang-format) ;;
    # scripts/screenshots.sh drives the window under Xvfb with xdotool.
    screenshots) wanted+=("${test_packages[@]}" xdotool) ;;
    package) wanted+=("${package_packages[@]}") ;;
    # perf only helps to profile; Ubuntu ships it under another name. ffmpeg compares recordings
    # with their source (PSNR, SSIM) and reads them as players do.
    bench)
        wanted+=("${test_packages[@]}" ffmpeg)
        if in_archive linux-perf; then wanted+=(linux-perf); fi
        ;;
    *) echo "install-deps: unknown group '$group'" >&2; exit 2 ;;
    esac
done

missing=()
for package in "${wanted[@]}"; do
    installed "$package" || missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
$lists_fetched || "${sudo[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
