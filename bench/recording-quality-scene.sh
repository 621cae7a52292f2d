#!/usr/bin/env bash
# Y-PSNR, Y-SSIM, bit rate and encoder CPU of H.264 on the virtual camera's camera-like scene:
# what each backend's recorder did on its own, against the program's settings at each quality.
#   bench/recording-quality-scene.sh BUILD_DIR [SECONDS]      (default 5)
# The scene is taken from the virtual camera (the GStreamer plugin in BUILD_DIR) as YUY2 and
# encoded from a file, so the settings decide, not the machine's speed:
#   gstreamer-stock  x264enc as Qt 6.4 creates it: preset medium, 2 Mbit/s, the camera's 4:2:2
#   ffmpeg-stock     libx264 as Qt 6.8 opens it: preset medium, CRF 21 at HighQuality, threads
#                    auto, from the program's NV12 copies
#   program-Q        both backends now: preset veryfast, tune zerolatency, a keyframe every 60
#                    frames, no 8x8 or 4x4 intra search, no scene-cut detection or weighted
#                    prediction, the constant quantizer of quality Q, one thread (as up to
#                    1080p30), 4:2:0
# CPU s/s is the encoder's user and system time per second of video (100 % of a core = 1.00).
# Needs gst-launch-1.0 and ffmpeg.
set -euo pipefail
if [ $# -lt 1 ]; then
    echo "usage: $0 BUILD_DIR [SECONDS]" >&2
    exit 2
fi
build=$(cd "$1" && pwd)
seconds=${2:-5}
frames=$((seconds * 30))
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
threads=1
export GST_PLUGIN_PATH=$build/gstreamer-plugins

# QMediaRecorder quality -> the program's quantizer (h264QuantizerFor).
qualities=("Normal 26" "High 24" "VeryHigh 21")
options=partitions=none:scenecut=0:weightp=0
sizes=("720p 1280x720" "1080p 1920x1080")

TIMEFORMAT='%U %S'
# Runs a command and prints its children's CPU seconds per second of video.
cpu_per_second() {
    local times
    times=$({ time "$@" >/dev/null 2>&1; } 2>&1)
    awk -v t="$times" -v s="$seconds" 'BEGIN { split(t, a, " "); printf "%.2f", (a[1] + a[2]) / s }'
}

# Luma PSNR and SSIM of the encoded file against the source, in one pass: "38.91 0.9052".
quality_of() {
    ffmpeg -f rawvideo -pix_fmt yuyv422 -s "$2" -r 30 -i "$1" -i "$3" \
        -lavfi "[1:v]format=yuyv422,split[a][b];[0:v]split[c][d];[c][a]psnr;[d][b]ssim" \
        -f null - 2>&1 |
        awk '/PSNR y:/ { sub(/.*PSNR y:/, ""); p = $1 } /SSIM Y:/ { sub(/.*SSIM Y:/, ""); s = $1 }
             END { print p, s }'
}

report() {
    local quality
    read -r -a quality <<<"$(quality_of "$source" "$dims" "$3")"
    awk -v n="$1" -v e="$2" -v p="${quality[0]}" -v q="${quality[1]}" -v b="$(stat -c %s "$3")" \
        -v c="$4" -v t="$seconds" \
        'BEGIN { printf "%-6s %-20s %9s %7s %8.2f %8s\n", n, e, p, q, b * 8 / t / 1e6, c }'
}

printf '%-6s %-20s %9s %7s %8s %8s\n' size encoder "Y-PSNR dB" "Y-SSIM" "Mbit/s" "CPU s/s"
for size in "${sizes[@]}"; do
    name=${size%% *}
    dims=${size#* }
    width=${dims%x*}
    height=${dims#*x}
    source=$work/$name.yuv
    LUMIVIA_VIRTUAL_CAMERAS="$name:picture=scene" gst-launch-1.0 -q lumiviavirtualcamsrc camera=1 \
        num-buffers="$frames" ! "video/x-raw,format=YUY2,width=$width,height=$height" \
        ! filesink location="$source"
    raw="rawvideoparse width=$width height=$height format=yuy2 framerate=30/1"

    out=$work/gst-stock.mp4
    # shellcheck disable=SC2086 # the element lists are meant to split
    cpu=$(cpu_per_second gst-launch-1.0 -q filesrc location="$source" ! $raw ! videoconvert \
        ! x264enc ! h264parse ! mp4mux ! filesink location="$out")
    report "$name" gstreamer-stock "$out" "$cpu"

    out=$work/ffmpeg-stock.mp4
    cpu=$(cpu_per_second ffmpeg -v error -y -f rawvideo -pix_fmt yuyv422 -s "$dims" -r 30 \
        -i "$source" -pix_fmt nv12 -c:v libx264 -crf 21 -threads 0 "$out")
    report "$name" ffmpeg-stock "$out" "$cpu"

    for quality in "${qualities[@]}"; do
        label=${quality%% *}
        quantizer=${quality#* }
        [ "$label" = High ] || [ "$name" = 1080p ] || continue
        out=$work/gst-$label.mp4
        # shellcheck disable=SC2086
        cpu=$(cpu_per_second gst-launch-1.0 -q filesrc location="$source" ! $raw ! videoconvert \
            ! x264enc speed-preset=veryfast tune=zerolatency key-int-max=60 pass=quant \
            quantizer="$quantizer" threads="$threads" option-string="$options" \
            ! video/x-h264,profile=high \
            ! h264parse ! mp4mux ! filesink location="$out")
        report "$name" "program-$label gst" "$out" "$cpu"
        out=$work/ffmpeg-$label.mp4
        cpu=$(cpu_per_second ffmpeg -v error -y -f rawvideo -pix_fmt yuyv422 -s "$dims" -r 30 \
            -i "$source" -pix_fmt nv12 -c:v libx264 -preset veryfast -tune zerolatency -g 60 \
            -qp "$quantizer" -threads "$threads" -x264-params "$options" "$out")
        report "$name" "program-$label ff" "$out" "$cpu"
    done
    rm -f "$source"
done
