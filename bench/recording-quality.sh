#!/usr/bin/env bash
# Y-PSNR and bit rate of H.264 as Qt 6.8's FFmpeg recorder encodes it, from a 4:2:2 camera-like
# source: libx264 on its own defaults (preset medium, threads auto) at the CRF Qt gives each
# QMediaRecorder quality, once in the 4:2:2 sampling Qt picks for a YUYV camera and once from a
# 4:2:0 (NV12) copy as the program hands it over. Needs ffmpeg.
#   bench/recording-quality.sh [SECONDS]      (default 10)
# The source is ffmpeg's testsrc2 pattern with a little temporal noise, a stand-in for a camera
# picture; the virtual camera's flat quadrants would say nothing about quality or bit rate.
set -euo pipefail
seconds=${1:-10}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# QMediaRecorder::Quality -> CRF, as Qt 6.8 maps it for libx264.
qualities=("VeryLow 29" "Low 26" "Normal 23" "High 21" "VeryHigh 19")
sizes=("720p 1280x720" "1080p 1920x1080" "2160p 3840x2160")

printf '%-6s %-9s %-8s %9s %8s %10s\n' size quality sampling "Y-PSNR dB" "Mbit/s" "encode s"
for size in "${sizes[@]}"; do
    name=${size%% *}
    dims=${size#* }
    source=$work/$name.yuv
    ffmpeg -v error -f lavfi -i "testsrc2=size=$dims:rate=30,format=yuv422p,noise=alls=6:allf=t,format=yuyv422" \
        -t "$seconds" -f rawvideo "$source"
    for quality in "${qualities[@]}"; do
        label=${quality%% *}
        crf=${quality#* }
        [ "$label" = High ] || [ "$name" = 1080p ] || continue
        for sampling in "yuv422p 4:2:2" "nv12 4:2:0"; do
            format=${sampling%% *}
            out=$work/$name-$crf-$format.mp4
            start=$(date +%s.%N)
            ffmpeg -v error -f rawvideo -pix_fmt yuyv422 -s "$dims" -r 30 -i "$source" \
                -pix_fmt "$format" -c:v libx264 -crf "$crf" -threads 0 "$out"
            end=$(date +%s.%N)
            psnr=$(ffmpeg -f rawvideo -pix_fmt yuyv422 -s "$dims" -r 30 -i "$source" -i "$out" \
                -lavfi "[1:v]format=yuyv422[a];[0:v][a]psnr" -f null - 2>&1 |
                sed -n 's/.*PSNR y:\([0-9.inf]*\).*/\1/p' | tail -1)
            bytes=$(stat -c %s "$out")
            awk -v n="$name" -v q="$label" -v s="${sampling#* }" -v p="$psnr" -v b="$bytes" \
                -v t="$seconds" -v a="$start" -v z="$end" \
                'BEGIN { printf "%-6s %-9s %-8s %9s %8.2f %10.1f\n", n, q, s, p, b * 8 / t / 1e6, z - a }'
        done
    done
    rm -f "$source"
done
