#!/usr/bin/env bash
# Y-PSNR and bit rate of H.264 as the program records on the GStreamer backend, against x264enc
# as Qt 6.4 creates it on its own (speed preset medium, 2 Mbit/s, the camera's 4:2:2 sampling).
# The program's settings are those of src/backend/recordingpipeline_gstreamer.cpp: preset
# veryfast, tune zerolatency, a keyframe every 60 frames, no 8x8 or 4x4 intra search, no
# scene-cut detection or weighted prediction, the recorder's constant quantizer, one thread (as
# up to 1080p30), High profile (4:2:0). Needs gst-launch-1.0 and ffmpeg.
#   bench/recording-quality-gstreamer.sh [SECONDS]      (default 10)
# The source is the one bench/recording-quality.sh uses: ffmpeg's testsrc2 with a little
# temporal noise, as YUY2, encoded from a file (the settings, not the machine's speed, decide the
# quality; a live encoder that falls behind loses frames, not quality).
set -euo pipefail
seconds=${1:-10}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
threads=1

# Name and x264enc settings; "program-Q" rows take the quantizer of QMediaRecorder quality Q.
stock="x264enc"
program() {
    echo "x264enc speed-preset=veryfast tune=zerolatency key-int-max=60 pass=quant quantizer=$1" \
        "threads=$threads option-string=partitions=none:scenecut=0:weightp=0" \
        "! video/x-h264,profile=high"
}
encoders=("stock|$stock" "High|$(program 24)" "Normal|$(program 26)" "VeryHigh|$(program 21)")
sizes=("720p 1280x720" "1080p 1920x1080")

printf '%-6s %-9s %9s %8s\n' size encoder "Y-PSNR dB" "Mbit/s"
for size in "${sizes[@]}"; do
    name=${size%% *}
    dims=${size#* }
    width=${dims%x*}
    height=${dims#*x}
    source=$work/$name.yuv
    ffmpeg -v error -f lavfi -i "testsrc2=size=$dims:rate=30,format=yuv422p,noise=alls=6:allf=t,format=yuyv422" \
        -t "$seconds" -f rawvideo "$source"
    for encoder in "${encoders[@]}"; do
        label=${encoder%%|*}
        elements=${encoder#*|}
        [ "$label" = stock ] || [ "$label" = High ] || [ "$name" = 1080p ] || continue
        out=$work/$name-$label.mp4
        # shellcheck disable=SC2086 # the element list is meant to split
        gst-launch-1.0 -q filesrc location="$source" \
            ! rawvideoparse width="$width" height="$height" format=yuy2 framerate=30/1 \
            ! videoconvert ! $elements ! h264parse ! mp4mux ! filesink location="$out" >/dev/null
        psnr=$(ffmpeg -f rawvideo -pix_fmt yuyv422 -s "$dims" -r 30 -i "$source" -i "$out" \
            -lavfi "[1:v]format=yuyv422[a];[0:v][a]psnr" -f null - 2>&1 |
            sed -n 's/.*PSNR y:\([0-9.inf]*\).*/\1/p' | tail -1)
        bytes=$(stat -c %s "$out")
        awk -v n="$name" -v e="$label" -v p="$psnr" -v b="$bytes" -v t="$seconds" \
            'BEGIN { printf "%-6s %-9s %9s %8.2f\n", n, e, p, b * 8 / t / 1e6 }'
    done
    rm -f "$source"
done
