#!/usr/bin/env bash
# Takes the README's screenshots: the real program with virtual cameras under Xvfb, once per
# language, each with a settings folder of its own. Usage: scripts/screenshots.sh [BUILD_DIR]
set -euo pipefail
build_dir=${1:-build}
out_dir=docs
mkdir -p "$out_dir"

shoot() {
    local language=$1 file=$2 tab=${3:-0}
    local home
    home=$(mktemp -d)
    mkdir -p "$home/config/Brelnor"
    printf '[ui]\nlanguage=%s\nlastControlTab=%s\n' "$language" "$tab" >"$home/config/Brelnor/Lumivia.conf"
    HOME=$home XDG_CONFIG_HOME=$home/config LUMIVIA_VIRTUAL_CAMERAS=${CAMERAS:-720p,4k} \
        xvfb-run -a -s "-screen 0 1280x860x24" sh -c "
            tools/virtual-camera/demo.sh '$build_dir' '$build_dir/src/lumivia' &
            app=\$!
            sleep ${WAIT_S:-6}
            import -window root '$out_dir/$file'
            kill \$app"
    rm -rf "$home"
}

# The hardware controls of a real camera's V4L2 table, replayed through the V4L2 backend.
panel() {
    local language=$1 file=$2 page=$3
    local home
    home=$(mktemp -d)
    mkdir -p "$home/config/Brelnor"
    printf '[ui]\nlanguage=%s\n' "$language" >"$home/config/Brelnor/Lumivia.conf"
    HOME=$home XDG_CONFIG_HOME=$home/config xvfb-run -a -s "-screen 0 1280x900x24" \
        "$build_dir/tests/panel/panel_screenshot" "$out_dir/$file" "$page"
    rm -rf "$home"
}

shoot zh_CN screenshot-zh.png
shoot en_US screenshot-en.png
shoot zh_CN screenshot-zh-capture.png 1
panel zh_CN screenshot-zh-controls.png 0
panel en_US screenshot-en-lens.png 1
