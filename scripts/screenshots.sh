#!/usr/bin/env bash
# Takes the README's screenshots: the real program with the demo's virtual cameras under Xvfb,
# each shot with a settings folder of its own. Usage: scripts/screenshots.sh [BUILD_DIR]
#
# Run it as root in a root with a /dev of its own (a Debian root of scripts/debian-root.sh entered
# with scripts/debian-root-run.sh): only there are the cameras V4L2 devices with the hardware
# controls of two real cameras, and their nodes bother no other program's cameras. Needs xvfb,
# imagemagick and xdotool (scripts/install-deps.sh screenshots).
set -euo pipefail
build_dir=${1:-build}
out_dir=docs
# The window fills the screen, as a maximised window would.
width=1280 height=1000
mkdir -p "$out_dir"
for tool in xvfb-run import xdotool; do
    command -v "$tool" >/dev/null || {
        echo "screenshots: $tool is missing (scripts/install-deps.sh screenshots)" >&2
        exit 1
    }
done
if [ "$(id -u)" -ne 0 ]; then
    echo "screenshots: run as root in a Debian root; elsewhere the cameras have no controls" >&2
    exit 1
fi

# shoot LANGUAGE FILE TAB CAMERA [STEP...]: the window with that side-panel page and camera once
# its picture runs, after the steps: "key KEYS" presses keys in the window, "click X Y" clicks at
# that point of it, "wait SECONDS" lets the program catch up.
shoot() {
    local language=$1 file=$2 tab=$3 camera=$4
    shift 4
    local home steps=""
    home=$(mktemp -d)
    mkdir -p "$home/config/Brelnor" "$home/Pictures" "$home/Videos"
    printf '[ui]\nlanguage=%s\nlastControlTab=%s\n' "$language" "$tab" >"$home/config/Brelnor/Lumivia.conf"
    while [ $# -gt 0 ]; do
        case "$1" in
        key) steps+="xdotool key $2; "; shift 2 ;;
        click) steps+="xdotool mousemove --window \$window $2 $3 click 1; sleep 1; "; shift 3 ;;
        wait) steps+="sleep $2; "; shift 2 ;;
        *) echo "screenshots: unknown step '$1'" >&2; exit 2 ;;
        esac
    done
    HOME=$home XDG_CONFIG_HOME=$home/config xvfb-run -a -s "-screen 0 ${width}x${height}x24" sh -c "
        tools/virtual-camera/demo.sh '$build_dir' '$build_dir/src/lumivia' --camera '$camera' &
        app=\$!
        window=\$(xdotool search --sync --onlyvisible --name '^Lumivia ' | head -n 1)
        xdotool windowsize --sync \$window $width $height windowfocus --sync \$window
        # The camera's first frames, and the frame rate measured over a second of them.
        sleep ${WAIT_S:-6}
        $steps
        import -window \$window '$out_dir/$file'
        kill \$app"
    rm -rf "$home"
}

shoot zh_CN screenshot-zh.png 0 "Virtual 720p Camera"
shoot en_US screenshot-en.png 0 "Virtual 720p Camera"
# A snapshot taken with Space shows as the last capture, its saved message under it.
shoot zh_CN screenshot-zh-capture.png 1 "Virtual 720p Camera" key space wait 2
shoot zh_CN screenshot-zh-controls.png 0 "Virtual 4K Camera"
# The click is on the "Focus & zoom" page's tab, where it sits in the English window of this size.
shoot en_US screenshot-en-lens.png 0 "Virtual 4K Camera" click 1100 344
