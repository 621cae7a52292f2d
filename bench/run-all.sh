#!/usr/bin/env bash
# Runs every benchmark under Xvfb (the xcb platform, whose figures count) and on the offscreen
# platform, and prints the figures: bench/run-all.sh BUILD_DIR
#   BENCH_SECONDS   measured seconds per run (default 10), after BENCH_WARMUP (default 3)
#   BENCH_ONLY      space-separated benchmark names to run (default: all of "benchmarks")
#   BENCH_RECORDING_SECONDS  seconds recorded per recording run (default 60)
#   BENCH_RECORDING_CODECS   "program" (default), "default" or both: the program's format or
#                            the multimedia layer's default (an empty format)
#   BENCH_RECORDING_CPUSETS  CPU lists the 1080p30 recording runs in (default "0-1 0-7"; "all"
#                            for no cpuset)
#   BENCH_RECORDING_SOUNDS   the 1080p30 recordings' sound: "none", "aac" (a virtual microphone)
#                            and "reference" (a command-line recording of both; default all)
#   BENCH_4K_CPUS   the CPU list of the 4K30 recordings (default 0-7; "none" skips them)
#   BENCH_4K_CASES  the 4K30 cases recorded there (default "2160p30-yuy2 2160p30-mjpeg")
#   BENCH_PICTURE   what the camera shows for snapshots and recordings: "scene" (default, the
#                   camera-like picture) or "pattern" (the flat test pattern)
#   BENCH_PREVIEW_PICTURE    the same for the preview, startup and stopped runs (default pattern)
#   BENCH_STARTUP_RUNS       processes timed from start to the first picture (default 5)
#   BENCH_SENSOR_STARTUPS    the start-up camera's times to its first frame, ms (default "200 0")
#   BENCH_SYNC_SECONDS       length of the sync recording, marked 3 s from each end (default 60)
#   BENCH_CYCLES    recordings with sound of BENCH_CYCLE_SECONDS (default 10 of 5 s) whose
#                   resident set is printed after each
#   BENCH_BACKEND   the media backend of the program and QVideoWidget runs: "gstreamer" (the
#                   default below Qt 6.5) with GStreamer-level cameras, or "ffmpeg" (Qt 6.5 and
#                   later) with V4L2 cameras, which need root; the gst-launch-1.0 reference
#                   always reads a GStreamer-level camera
# A benchmark is a function bench_<name> PLATFORM that appends "RESULT key=value ..." lines to
# $results and a function report_<name> that prints them; add both and list the name below.
set -euo pipefail

benchmarks=(preview startup stopped snapshot recording sync cycles)

if [ "${1:-}" = --inside ]; then
    inside=$2
    shift 2
else
    inside=
fi
if [ $# -lt 1 ]; then
    echo "usage: $0 BUILD_DIR" >&2
    exit 2
fi
build=$(cd "$1" && pwd)
seconds=${BENCH_SECONDS:-10}
recording_seconds=${BENCH_RECORDING_SECONDS:-60}
recording_codecs=${BENCH_RECORDING_CODECS:-program}
recording_cpusets=${BENCH_RECORDING_CPUSETS:-0-1 0-7}
recording_sounds=${BENCH_RECORDING_SOUNDS:-none aac reference}
fourk_cpus=${BENCH_4K_CPUS:-0-7}
fourk_cases=${BENCH_4K_CASES:-2160p30-yuy2 2160p30-mjpeg}
picture=${BENCH_PICTURE:-scene}
preview_picture=${BENCH_PREVIEW_PICTURE:-pattern}
startup_runs=${BENCH_STARTUP_RUNS:-5}
sensor_startups=${BENCH_SENSOR_STARTUPS:-200 0}
warmup=${BENCH_WARMUP:-3}
sync_seconds=${BENCH_SYNC_SECONDS:-60}
cycles=${BENCH_CYCLES:-10}
cycle_seconds=${BENCH_CYCLE_SECONDS:-5}
only=${BENCH_ONLY:-${benchmarks[*]}}

# One line per run; key=value fields after the "RESULT" word.
field() { # field LINE KEY
    local pair
    for pair in $1; do
        [ "${pair%%=*}" = "$2" ] && { echo "${pair#*=}"; return; }
    done
    echo -
}

run_logged() { # run_logged LOGNAME COMMAND...: the RESULT line on stdout, the rest in the log
    local log="$results.d/$1.log"
    shift
    if ! "$@" >"$log.out" 2>"$log"; then
        echo "  failed: $* (see $log)" >&2
        return 0
    fi
    grep '^RESULT ' "$log.out" >>"$results" || true
}

# --- preview: the live picture, the program against QVideoWidget and gst-launch-1.0 ---------
preview_cases() { "$build/bench/preview" --list; }

bench_preview() {
    local platform=$1 name view
    for name in $(preview_cases); do
        echo "  preview $name on $platform" >&2
        run_logged "preview-$name-program-$platform" "$build/bench/preview" --case "$name" \
            --renderer program --picture "$preview_picture" --seconds "$seconds" --warmup "$warmup"
        view=$(field "$(grep "case=$name renderer=program platform=$platform " "$results" | tail -1)" view)
        [ "$view" = - ] && view=880x660
        run_logged "preview-$name-qvideowidget-$platform" "$build/bench/preview" --case "$name" \
            --renderer qvideowidget --picture "$preview_picture" --size "$view" \
            --seconds "$seconds" --warmup "$warmup"
        # ximagesink needs an X display; the offscreen rows reuse the Xvfb reference.
        if [ "$platform" = xcb ]; then
            run_logged "preview-$name-gstreamer" "$build/bench/preview" --case "$name" \
                --renderer gstreamer --picture "$preview_picture" \
                --plugin-dir "$build/gstreamer-plugins" --seconds "$seconds" --warmup "$warmup"
        fi
    done
}

ratio() { # ratio A B: A / B with two decimals, "-" when either is missing
    awk -v a="$1" -v b="$2" 'BEGIN { if (a == "-" || b == "-" || b + 0 == 0) print "-"; else printf "%.2f", a / b }'
}

report_preview() {
    local platform name line ours qvw gst
    for platform in xcb offscreen; do
        grep -q "platform=$platform " "$results" || continue
        echo
        echo "Preview on $platform$([ "$platform" = xcb ] && echo " (Xvfb; these figures count)")"
        printf '%-14s %9s %9s %8s %7s %8s %7s %8s %7s %7s\n' case delivered arrived painted \
            "CPU %" "RSS MB" "QVW %" "÷QVW" "gst %" "÷gst"
        for name in $(preview_cases); do
            line=$(grep "case=$name renderer=program platform=$platform " "$results" | tail -1) || continue
            ours=$(field "$line" cpu_percent)
            qvw=$(field "$(grep "case=$name renderer=qvideowidget platform=$platform " "$results" | tail -1)" cpu_percent)
            gst=$(field "$(grep "case=$name renderer=gstreamer platform=xcb " "$results" | tail -1)" cpu_percent)
            printf '%-14s %9s %9s %8s %7s %8s %7s %8s %7s %7s\n' "$name" \
                "$(field "$line" delivered)" "$(field "$line" arrived)" "$(field "$line" painted)" \
                "$ours" "$(field "$line" peak_rss_mb)" "$qvw" "$(ratio "$ours" "$qvw")" \
                "$gst" "$(ratio "$ours" "$gst")"
        done
    done
    echo
    echo "delivered: frames the virtual camera pushed; arrived: frames reaching the preview's sink;"
    echo "painted: paints that showed a new frame; CPU %: process CPU time per wall second, all"
    echo "threads (100 = one core); RSS MB: peak resident set; QVW/gst: the references' CPU %."
}

# --- startup: program start to the first picture, step by step ------------------------
startup_cases="720p30-yuy2 1080p60-mjpeg"

median_of() { # median_of NUMBERS...: "-" when there are none
    printf '%s\n' "$@" | grep -v '^-$' | sort -n | awk '{ v[NR] = $1 } END {
        if (NR == 0) print "-"; else if (NR % 2) print v[(NR + 1) / 2];
        else printf "%.0f", (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

bench_startup() {
    local platform=$1 name sensor run
    for sensor in $sensor_startups; do
        for name in $startup_cases; do
            echo "  startup $name on $platform, camera's start $sensor ms, $startup_runs runs" >&2
            for run in $(seq "$startup_runs"); do
                run_logged "startup-$name-$platform-$sensor-$run" timeout -k 10 120 \
                    "$build/bench/preview" --startup --case "$name" --picture "$preview_picture" \
                    --sensor-startup "$sensor"
            done
        done
    done
}

report_startup() {
    local platform name lines
    grep -q "bench=startup " "$results" || return 0
    echo
    echo "Program start to first picture (median of $startup_runs processes; ms)"
    printf '%-10s %-14s %6s %4s %6s %6s %6s %6s %6s %6s %6s\n' platform case sensor runs app \
        built window camera active frame badge
    local key keys="app_ms built_ms window_ms camera_ms active_ms first_frame_ms badge_ms"
    for platform in xcb offscreen; do
        for sensor in $sensor_startups; do
            for name in $startup_cases; do
                lines=$(grep "bench=startup case=$name .*platform=$platform sensor_startup_ms=$sensor " \
                    "$results") || continue
                printf '%-10s %-14s %6s %4s' "$platform" "$name" "$sensor" "$(echo "$lines" | wc -l)"
                for key in $keys; do
                    printf ' %6s' "$(median_of $(echo "$lines" | while read -r l; do field "$l" "$key"; done))"
                done
                echo
            done
        done
    done
    echo
    echo "From the program's start (this process's start, less the benchmark's own set-up of the"
    echo "camera before the application object) to: the application object made, the window built"
    echo "(its camera prepared), shown, the camera created once the start delay is over, the camera"
    echo "active, the first frame at the preview's sink, the badge reporting a working preview"
    echo "(\"●  预览正常\"). The first start's 500 ms delay counts from the program's start. \"sensor\" is"
    echo "how long the virtual camera waits after starting to stream before its first frame: 200 ms"
    echo "as a UVC camera takes, 0 for a camera that sends at once."
}

# --- stopped: what a stopped preview still costs ------------------------------------------
stopped_cases="1080p60-mjpeg 2160p30-yuy2"

bench_stopped() {
    local platform=$1 name
    for name in $stopped_cases; do
        echo "  stopped preview $name on $platform" >&2
        run_logged "stopped-$name-$platform" timeout -k 10 120 "$build/bench/preview" --stopped \
            --case "$name" --picture "$preview_picture" --seconds "$seconds" --warmup "$warmup"
    done
}

report_stopped() {
    local platform name line
    grep -q "bench=stopped " "$results" || return 0
    echo
    echo "Stopped preview"
    printf '%-10s %-14s %9s %9s %10s %8s %11s\n' platform case "playing %" "stopped %" delivered \
        "open" "closed ms"
    for platform in xcb offscreen; do
        for name in $stopped_cases; do
            line=$(grep "bench=stopped case=$name .*platform=$platform " "$results" | tail -1) || continue
            printf '%-10s %-14s %9s %9s %10s %8s %11s\n' "$platform" "$name" \
                "$(field "$line" playing_cpu_percent)" "$(field "$line" stopped_cpu_percent)" \
                "$(field "$line" stopped_delivered)" "$(field "$line" device_open)" \
                "$(field "$line" closed_ms)"
        done
    done
    echo
    echo "CPU % of the process while the preview plays, and over as long after the stop button"
    echo "(once the camera reports itself inactive); delivered: frames the camera pushed meanwhile;"
    echo "open: whether the device is still open then (the virtual camera's own account of its"
    echo "descriptors or running source); closed ms: from the click until it was closed."
}

# --- snapshot: the window while a snapshot is written, the old way and ours -----------------
snapshot_cases="1080p30-yuy2 2160p30-mjpeg"

bench_snapshot() {
    local platform=$1 name mode
    [ "$platform" = xcb ] || return 0
    for name in $snapshot_cases; do
        for mode in before after; do
            echo "  snapshot $name on $platform, $mode" >&2
            run_logged "snapshot-$name-$mode" timeout -k 10 300 "$build/bench/capture" \
                --snapshot --case "$name" --picture "$picture" --warmup "$warmup" \
                $([ "$mode" = before ] && echo --synchronous)
        done
    done
    echo "  snapshot PNG settings" >&2
    run_logged snapshot-png timeout -k 10 600 "$build/bench/snapshot-png"
}

report_snapshot() {
    local name mode line
    grep -q "bench=snapshot " "$results" || return 0
    echo
    echo "Snapshots on xcb (Xvfb), $(field "$(grep -m1 "bench=snapshot " "$results")" count) per case, picture: $picture"
    printf '%-14s %-6s %9s %9s %9s %9s %7s %9s %8s %8s %8s\n' case mode "blocked" "max" \
        "file ms" "max" "PNG MB" delivered skipped "max" "idle"
    for name in $snapshot_cases; do
        for mode in before after; do
            line=$(grep "bench=snapshot case=$name mode=$mode " "$results" | tail -1) || continue
            printf '%-14s %-6s %9s %9s %9s %9s %7s %9s %8s %8s %8s\n' "$name" "$mode" \
                "$(field "$line" blocked_ms_median)" "$(field "$line" blocked_ms_max)" \
                "$(field "$line" file_ms_median)" "$(field "$line" file_ms_max)" \
                "$(field "$line" png_mb_median)" "$(field "$line" delivered_median)" \
                "$(field "$line" skipped_median)" "$(field "$line" skipped_max)" \
                "$(field "$line" idle_blocked_ms_max)"
        done
    done
    echo
    echo "before: converted and written inside the click, as the window did without a writer"
    echo "thread; after: the snapshot button. blocked: the longest stall of the event loop from"
    echo "100 ms before the click until 1 s after the file was written, in ms (median, max); file"
    echo "ms: click to file written; delivered: frames the camera pushed meanwhile; skipped: frames"
    echo "the preview never painted beyond what it drops by itself at that rate (median, max);"
    echo "idle: the longest stall with no snapshot. Targets at 4K: blocked at most 60 ms, at most"
    echo "1 frame skipped, file within 1 s."
    grep -q "bench=snapshot-png " "$results" || return 0
    echo
    echo "PNG settings on a camera-like picture (noise $(field "$(grep -m1 "bench=snapshot-png " "$results")" noise) levels)"
    printf '%-10s %8s %10s %8s %9s %9s\n' size quality "encode ms" "PNG MB" "÷default" "time ÷"
    grep "bench=snapshot-png " "$results" | while read -r line; do
        printf '%-10s %8s %10s %8s %9s %9s%s\n' "$(field "$line" size)" \
            "$(field "$line" quality)" "$(field "$line" encode_ms)" "$(field "$line" png_mb)" \
            "$(field "$line" size_vs_default)" "$(field "$line" time_vs_default)" \
            "$([ "$(field "$line" chosen)" = 1 ] && echo "  <- the program's")"
    done
    echo "quality -1 is QImageWriter's default; size and time are against it."
}

# --- recording: 1080p30 YUY2 and 4K30 MJPEG against the preview alone, in cpusets ---------
cpuset_dir=
cpuset_enabled=

# Makes a cpuset cgroup of the CPUs in $cpuset_dir (v2, or the v1 cpuset hierarchy); encoders
# set their own thread affinity, so taskset would not hold them. Without root or cgroups,
# in_cpuset falls back to taskset.
make_cpuset() { # make_cpuset CPUS
    local cpus=$1
    [ "$(id -u)" = 0 ] || return 1
    if [ -f /sys/fs/cgroup/cgroup.controllers ]; then
        grep -qw cpuset /sys/fs/cgroup/cgroup.controllers || return 1
        if ! grep -qw cpuset /sys/fs/cgroup/cgroup.subtree_control; then
            echo +cpuset >/sys/fs/cgroup/cgroup.subtree_control || return 1
            cpuset_enabled=1
        fi
        cpuset_dir=/sys/fs/cgroup/lumivia-bench-$$
        mkdir "$cpuset_dir" && echo "$cpus" >"$cpuset_dir/cpuset.cpus"
    elif [ -f /sys/fs/cgroup/cpuset/cpuset.cpus ]; then
        cpuset_dir=/sys/fs/cgroup/cpuset/lumivia-bench-$$
        mkdir "$cpuset_dir" && echo "$cpus" >"$cpuset_dir/cpuset.cpus" &&
            cat /sys/fs/cgroup/cpuset/cpuset.mems >"$cpuset_dir/cpuset.mems"
    else
        return 1
    fi
}

remove_cpuset() {
    [ -n "$cpuset_dir" ] && [ -d "$cpuset_dir" ] && rmdir "$cpuset_dir"
    [ -n "$cpuset_enabled" ] && echo -cpuset >/sys/fs/cgroup/cgroup.subtree_control
    cpuset_dir=
    cpuset_enabled=
    return 0
}

# A run whose camera stalls can hang in Qt's teardown; bound it.
recording_timeout() { echo $((recording_seconds + 300)); }

in_cpuset() { # in_cpuset CPUS COMMAND...: runs it on those CPUs ("all": anywhere)
    local cpus=$1
    shift
    if [ "$cpus" = all ]; then
        "$@"
    elif [ -n "$cpuset_dir" ]; then
        sh -c 'echo $$ >"$0/cgroup.procs" && exec "$@"' "$cpuset_dir" "$@"
    else
        taskset -c "$cpus" "$@"
    fi
}

highest_cpu() { # highest_cpu CPUS: the largest CPU number in a list such as 0-1 or 0,2-7
    echo "$1" | tr ',' '\n' | sed 's/.*-//' | sort -n | tail -1
}

record_in() { # record_in CPUS CASE CODEC [SOUND]: SOUND "aac" records a microphone too,
    # "reference" records it through the command-line program instead
    local cpus=$1 name=$2 codec=$3 sound=${4:-none} log mode
    if [ "$cpus" != all ] && [ "$(highest_cpu "$cpus")" -ge "$(nproc --all)" ]; then
        echo "  recording $name on CPUs $cpus skipped: the machine has $(nproc --all)" >&2
        return 0
    fi
    log="recording-$name-$codec-$sound-${cpus//,/_}"
    echo "  recording $name ($picture) $codec, sound $sound, ${recording_seconds}s, CPUs $cpus" >&2
    case $sound in
    aac) mode=(--record --sound --codec "$codec") ;;
    reference) mode=(--reference) ;;
    *) mode=(--record --codec "$codec") ;;
    esac
    if [ "$cpus" != all ]; then
        make_cpuset "$cpus" || { remove_cpuset; echo "  (no cpuset cgroup: taskset)" >&2; }
        trap remove_cpuset EXIT
    fi
    run_logged "$log" in_cpuset "$cpus" timeout -k 10 "$(recording_timeout)" \
        "$build/bench/capture" "${mode[@]}" --case "$name" --picture "$picture" \
        --seconds "$recording_seconds" --warmup "$warmup"
    remove_cpuset
    trap - EXIT
}

bench_recording() {
    local platform=$1 codec cpus name
    [ "$platform" = xcb ] || return 0
    for codec in $recording_codecs; do
        for cpus in $recording_cpusets; do
            for sound in $recording_sounds; do
                [ "$sound" = reference ] && [ "$codec" != program ] && continue
                record_in "$cpus" 1080p30-yuy2 "$codec" "$sound"
            done
        done
        [ "$fourk_cpus" = none ] && continue
        for name in $fourk_cases; do
            record_in "$fourk_cpus" "$name" "$codec"
        done
    done
}

report_recording() {
    local line
    grep -q "bench=recording " "$results" || return 0
    echo
    echo "Recording on xcb (Xvfb), picture: $picture"
    printf '%-14s %4s %-8s %5s %5s %-11s %6s %9s %7s %6s %6s %6s %6s %7s %7s %7s %6s %6s\n' case \
        CPUs format codec sound profile seconds delivered in-file kept% "CPU %" "+rec" extra \
        "RSS MB" "+rec" extra "stop s" Mbit/s
    grep "bench=recording " "$results" | while read -r line; do
        printf '%-14s %4s %-8s %5s %5s %-11s %6s %9s %7s %6s %6s %6s %6s %7s %7s %7s %6s %6s\n' \
            "$(field "$line" case)" "$(field "$line" cpus)" "$(field "$line" codec)" \
            "$(field "$line" file_codec)" "$(field "$line" sound)" "$(field "$line" profile)" \
            "$(field "$line" seconds)" \
            "$(field "$line" delivered)" \
            "$(field "$line" file_frames)" \
            "$(awk -v m="$(field "$line" missing_percent)" 'BEGIN { if (m == "-") print "-"; else printf "%.2f", 100 - m }')" \
            "$(field "$line" baseline_cpu_percent)" "$(field "$line" recording_cpu_percent)" \
            "$(field "$line" extra_cpu_percent)" "$(field "$line" baseline_rss_mb)" \
            "$(field "$line" recording_rss_mb)" "$(field "$line" extra_rss_mb)" \
            "$(field "$line" stop_seconds)" "$(field "$line" mbit_per_s)"
    done
    echo
    echo "CPUs: those the process may use; format: program (the record button) or default (an"
    echo "empty QMediaFormat); codec: what the file holds; delivered: frames the camera pushed while"
    echo "recording; in-file: frames gst-launch-1.0's qtdemux reads back; kept%: of delivered;"
    echo "CPU %: the preview alone (measured first, same process), +rec while recording, extra the"
    echo "difference (100 = one core); RSS MB: highest VmRSS sample (every 200 ms) likewise;"
    echo "stop s: from stop to the finished file; profile: H.264's (high is 4:2:0 8-bit);"
    echo "Mbit/s: file size per recorded second."
    echo "Targets: 100 % kept at 1080p30 on 2 CPUs; extra CPU at most 60 % and extra RSS at most 80 MB at 1080p, at most 250 MB at 4K."
    report_sound
}

# The 1080p30 recordings with and without sound, and the command-line recording of both.
report_sound() {
    local cpus quiet loud ref
    grep -q "bench=recording .*sound=aac" "$results" || grep -q "bench=reference " "$results" ||
        return 0
    echo
    echo "Sound at 1080p30 (program format): CPU % and highest RSS MB while recording"
    printf '%5s %8s %8s %7s %8s %8s %7s %-15s %7s %7s %7s %7s\n' CPUs "CPU %" "+sound" extra \
        "RSS MB" "+sound" extra reference "CPU %" "RSS MB" "÷CPU" "÷RSS"
    for cpus in $(grep -E "bench=(recording|reference) case=1080p30-yuy2 " "$results" |
        grep -o ' cpus=[0-9]*' | sort -nu -t= -k2 | cut -d= -f2); do
        quiet=$(grep "bench=recording case=1080p30-yuy2 .*codec=program .*cpus=$cpus .*sound=none" "$results" | tail -1 || true)
        loud=$(grep "bench=recording case=1080p30-yuy2 .*codec=program .*cpus=$cpus .*sound=aac" "$results" | tail -1 || true)
        ref=$(grep "bench=reference case=1080p30-yuy2 .*cpus=$cpus " "$results" | tail -1 || true)
        printf '%5s %8s %8s %7s %8s %8s %7s %-15s %7s %7s %7s %7s\n' "$cpus" \
            "$(field "$quiet" recording_cpu_percent)" "$(field "$loud" recording_cpu_percent)" \
            "$(difference "$(field "$loud" recording_cpu_percent)" "$(field "$quiet" recording_cpu_percent)")" \
            "$(field "$quiet" recording_rss_mb)" "$(field "$loud" recording_rss_mb)" \
            "$(difference "$(field "$loud" recording_rss_mb)" "$(field "$quiet" recording_rss_mb)")" \
            "$(field "$ref" tool)" "$(field "$ref" cpu_percent)" "$(field "$ref" rss_mb)" \
            "$(ratio "$(field "$loud" recording_cpu_percent)" "$(field "$ref" cpu_percent)")" \
            "$(ratio "$(field "$loud" recording_rss_mb)" "$(field "$ref" rss_mb)")"
    done
    echo
    echo "CPU %: the whole process while recording (preview, camera and encoders; 100 = one core);"
    echo "+sound: the same recording with the camera's virtual microphone; reference: a"
    echo "command-line recording of the same camera and microphone to H.264 + AAC in MP4 (x264 at"
    echo "the program's preset and tuning, no preview), the camera in its own process; ÷: the"
    echo "program with sound against it. Goal: sound adds at most 5 % CPU and 10 MB."
}

difference() { # difference A B: A - B with one decimal, "-" when either is missing
    awk -v a="$1" -v b="$2" 'BEGIN { if (a == "-" || b == "-") print "-"; else printf "%+.1f", a - b }'
}

# --- sync: a flash and a click at both ends of a recording with sound ---------------------
bench_sync() {
    local platform=$1
    [ "$platform" = xcb ] || return 0
    echo "  sync 1080p30-yuy2 with sound, ${sync_seconds}s" >&2
    run_logged sync timeout -k 10 "$((sync_seconds + 300))" "$build/bench/capture" --sync \
        --case 1080p30-yuy2 --picture "$picture" --seconds "$sync_seconds" --warmup "$warmup"
}

report_sync() {
    local line
    grep -q "bench=sync " "$results" || return 0
    echo
    echo "Sound against picture on xcb (Xvfb), ${sync_seconds}s with sound, marks 3 s from each end"
    printf '%-14s %-10s %9s %9s %9s %9s %7s %9s\n' case "" "flash s" "click s" "made ms" \
        "offset ms" limit "path ms"
    grep "bench=sync " "$results" | while read -r line; do
        for end in start end; do
            printf '%-14s %-10s %9s %9s %9s %9s %7s %9s\n' "$(field "$line" case)" "$end" \
                "$(field "$line" "${end}_flash_s")" "$(field "$line" "${end}_click_s")" \
                "$(field "$line" "${end}_made_ms")" "$(field "$line" "${end}_offset_ms")" "±40" \
                "$(field "$line" click_path_ms)"
        done
    done
    echo
    echo "The camera's microphone clicks (pactl play-sample into its source) and the camera sends"
    echo "three white frames; flash s and click s: where ffmpeg finds them in the file (the first"
    echo "white frame, the end of silence); made ms: the first white frame's own timestamp less"
    echo "the moment pactl returned, both on CLOCK_MONOTONIC; offset ms: the file's flash-to-click"
    echo "gap less the made one (positive: the picture is late against the sound); path ms: how"
    echo "late GStreamer's pulsesrc on the system clock hears a click after pactl returned (the"
    echo "equipment's share, before the recording; median of three)."
}

# --- cycles: memory returned after recordings with sound ----------------------------------
bench_cycles() {
    local platform=$1
    [ "$platform" = xcb ] || return 0
    echo "  cycles: $cycles recordings of ${cycle_seconds}s with sound" >&2
    run_logged cycles timeout -k 10 "$((cycles * (cycle_seconds + 60) + 120))" \
        "$build/bench/capture" --cycles "$cycles" --seconds "$cycle_seconds" --sound \
        --case 1080p30-yuy2 --picture "$picture" --warmup "$warmup"
}

report_cycles() {
    local first last line
    grep -q "bench=cycles " "$results" || return 0
    echo
    echo "Resident set after recordings with sound on xcb (Xvfb), 1080p30, ${cycle_seconds}s each"
    printf '%6s %8s %12s %11s %10s\n' cycle "RSS MB" "heap in use" "heap free" "mapped"
    grep "bench=cycles " "$results" | while read -r line; do
        printf '%6s %8s %12s %11s %10s\n' "$(field "$line" cycle)" "$(field "$line" rss_mb)" \
            "$(field "$line" heap_in_use_mb)" "$(field "$line" heap_free_mb)" \
            "$(field "$line" mapped_mb)"
    done
    first=$(field "$(grep "bench=cycles cycle=1 " "$results" | tail -1)" rss_mb)
    last=$(field "$(grep "bench=cycles cycle=$cycles " "$results" | tail -1)" rss_mb)
    echo
    echo "After recording $cycles against after the first: $(awk -v a="$first" -v b="$last" 'BEGIN {
        if (a == "-" || b == "-") print "-"; else printf "%+.1f MB", b - a }') (goal: within 10 MB)."
    echo "Cycle 0 is before the first recording; heap figures are glibc's (mallinfo2)."
}

# --- driver ------------------------------------------------------------------------------
if [ -n "$inside" ]; then
    # Runs within one platform; $results comes from the outer call.
    export QT_QPA_PLATFORM=$inside
    for name in $only; do
        "bench_$name" "$inside"
    done
    exit 0
fi

backend=${BENCH_BACKEND:-$(cat "$build/camera-test-backend" 2>/dev/null || echo gstreamer)}
export QT_MEDIA_BACKEND=$backend
if [ "$backend" = gstreamer ]; then
    export LUMIVIA_VIRTUAL_CAMERA_KIND=gstreamer
else
    export LUMIVIA_VIRTUAL_CAMERA_KIND=v4l2
fi
echo "Media backend: $backend (${LUMIVIA_VIRTUAL_CAMERA_KIND} cameras)" >&2

results=$(mktemp -d)/results
mkdir -p "$results.d"
touch "$results"
export results
trap 'rm -rf "$(dirname "$results")"' EXIT
# Big enough for ximagesink's 4K window.
xvfb-run -a -s "-screen 0 3840x2160x24 -nolisten tcp" "$0" --inside xcb "$build"
"$0" --inside offscreen "$build"

echo "Machine: $(nproc) CPUs, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //')"
for name in $only; do
    "report_$name"
done
