#!/usr/bin/env bash
# What a recording keeps when the program is killed (SIGKILL) at a random moment.
#   bench/recording-crash.sh BUILD_DIR [RUNS]      (default 5)
# Each run starts the tests' recorder (BUILD_DIR/tests/capture/recordinguntilkilled: the window
# recording a 1080p30 YUY2 virtual camera with its button), kills it 3 to 15 s after the recording
# started, and counts the frames ffprobe reads from the file. "kept s" is those frames at 30 fps;
# the target is at least the time recorded less 1.5 s. QT_MEDIA_BACKEND and
# LUMIVIA_VIRTUAL_CAMERA_KIND choose the backend and the camera as for the tests (V4L2 cameras
# need root). Needs ffprobe.
set -euo pipefail
if [ $# -lt 1 ]; then
    echo "usage: $0 BUILD_DIR [RUNS]" >&2
    exit 2
fi
build=$(cd "$1" && pwd)
runs=${2:-5}
recorder=$build/tests/capture/recordinguntilkilled
[ -x "$recorder" ] || { echo "$0: $recorder is missing; build the tests" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME=$work/home XDG_CONFIG_HOME=$work/home/config XDG_DATA_HOME=$work/home/data
export XDG_CACHE_HOME=$work/home/cache QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
export GST_PLUGIN_PATH=$build/gstreamer-plugins GST_REGISTRY=${GST_REGISTRY:-$work/registry.bin}

printf '%-4s %10s %8s %8s %10s\n' run "recorded s" frames "kept s" "lost s"
for run in $(seq "$runs"); do
    rm -rf "$HOME" && mkdir -p "$XDG_CONFIG_HOME"
    wait_s=$(awk -v r="$RANDOM" 'BEGIN { printf "%.2f", 3 + 12 * r / 32767 }')
    out=$work/out.txt
    "$recorder" >"$out" 2>/dev/null &
    pid=$!
    # The recording runs once the recorder has named its file.
    until grep -q '^recording ' "$out" 2>/dev/null; do
        kill -0 "$pid" 2>/dev/null || { echo "$0: the recorder ended early" >&2; exit 1; }
        sleep 0.05
    done
    started=$(date +%s.%N)
    sleep "$wait_s"
    kill -KILL "$pid"
    killed=$(date +%s.%N)
    wait "$pid" 2>/dev/null || true
    file=$(sed -n 's/^recording //p' "$out" | head -1)
    frames=$(ffprobe -v error -select_streams v:0 -count_packets \
        -show_entries stream=nb_read_packets -of csv=p=0 "$file" 2>/dev/null || true)
    awk -v n="$run" -v a="$started" -v b="$killed" -v f="${frames:-0}" 'BEGIN {
        recorded = b - a; kept = f / 30
        printf "%-4s %10.2f %8d %8.2f %10.2f\n", n, recorded, f, kept, recorded - kept }'
done
