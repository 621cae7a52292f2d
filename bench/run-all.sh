#!/usr/bin/env bash
# Runs every benchmark under Xvfb (the xcb platform, whose figures count) and on the offscreen
# platform, and prints the figures: bench/run-all.sh BUILD_DIR
#   BENCH_SECONDS   measured seconds per run (default 10), after BENCH_WARMUP (default 3)
#   BENCH_ONLY      space-separated benchmark names to run (default: all of "benchmarks")
#   BENCH_RECORDING_SECONDS  seconds recorded per recording run (default 60)
#   BENCH_RECORDING_CODECS   "program" (default), "default" or both: the program's format or
#                            the multimedia layer's default (an empty format)
#   BENCH_BACKEND   the media backend of the program and QVideoWidget runs: "gstreamer" (the
#                   default below Qt 6.5) with GStreamer-level cameras, or "ffmpeg" (Qt 6.5 and
#                   later) with V4L2 cameras, which need root; the gst-launch-1.0 reference
#                   always reads a GStreamer-level camera
# A benchmark is a function bench_<name> PLATFORM that appends "RESULT key=value ..." lines to
# $results and a function report_<name> that prints them; add both and list the name below.
set -euo pipefail

benchmarks=(preview snapshot recording)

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
warmup=${BENCH_WARMUP:-3}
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
            --renderer program --seconds "$seconds" --warmup "$warmup"
        view=$(field "$(grep "case=$name renderer=program platform=$platform " "$results" | tail -1)" view)
        [ "$view" = - ] && view=880x660
        run_logged "preview-$name-qvideowidget-$platform" "$build/bench/preview" --case "$name" \
            --renderer qvideowidget --size "$view" --seconds "$seconds" --warmup "$warmup"
        # ximagesink needs an X display; the offscreen rows reuse the Xvfb reference.
        if [ "$platform" = xcb ]; then
            run_logged "preview-$name-gstreamer" "$build/bench/preview" --case "$name" \
                --renderer gstreamer --plugin-dir "$build/gstreamer-plugins" \
                --seconds "$seconds" --warmup "$warmup"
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

# --- snapshot: click to file written, and preview frames lost meanwhile -------------------
snapshot_cases="1080p30-yuy2 2160p30-mjpeg"

bench_snapshot() {
    local platform=$1 name
    [ "$platform" = xcb ] || return 0
    for name in $snapshot_cases; do
        echo "  snapshot $name on $platform" >&2
        run_logged "snapshot-$name" timeout -k 10 300 "$build/bench/capture" --snapshot \
            --case "$name" --warmup "$warmup"
    done
}

report_snapshot() {
    local name line
    grep -q "bench=snapshot " "$results" || return 0
    echo
    echo "Snapshots on xcb (Xvfb), $(field "$(grep -m1 "bench=snapshot " "$results")" count) per case"
    printf '%-14s %9s %9s %7s %9s %8s %8s %8s
' case "click ms" "max ms" "PNG MB" delivered \
        dropped "max" idle
    for name in $snapshot_cases; do
        line=$(grep "bench=snapshot case=$name " "$results" | tail -1) || continue
        printf '%-14s %9s %9s %7s %9s %8s %8s %8s\n' "$name" "$(field "$line" click_ms_median)" \
            "$(field "$line" click_ms_max)" "$(field "$line" png_mb_median)" \
            "$(field "$line" delivered_median)" "$(field "$line" dropped_median)" \
            "$(field "$line" dropped_max)" "$(field "$line" idle_dropped_max)"
    done
    echo
    echo "click ms: wall time of the snapshot button's click(), which returns once the PNG is"
    echo "written (median, max); delivered: frames the camera pushed from the click until 1 s after"
    echo "it returned; dropped: of those, frames the preview never painted (median, max); idle:"
    echo "the same count over an equal stretch without a snapshot (largest of three)."
}

# --- recording: 1080p30 YUY2 against the preview alone, on all CPUs and on two ------------
cpuset_dir=
cpuset_enabled=

# Makes a cpuset cgroup of CPUs 0 and 1 in $cpuset_dir (v2, or the v1 cpuset hierarchy);
# encoders set their own thread affinity, so taskset would not hold them.
make_cpuset() {
    if [ "$(id -u)" != 0 ]; then
        echo "  recording on 2 CPUs skipped: a cpuset cgroup needs root" >&2
        return 1
    fi
    if [ -f /sys/fs/cgroup/cgroup.controllers ]; then
        if ! grep -qw cpuset /sys/fs/cgroup/cgroup.controllers; then
            echo "  recording on 2 CPUs skipped: no cpuset controller in cgroup v2" >&2
            return 1
        fi
        if ! grep -qw cpuset /sys/fs/cgroup/cgroup.subtree_control; then
            echo +cpuset >/sys/fs/cgroup/cgroup.subtree_control || return 1
            cpuset_enabled=1
        fi
        cpuset_dir=/sys/fs/cgroup/lumivia-bench-$$
        mkdir "$cpuset_dir" && echo 0-1 >"$cpuset_dir/cpuset.cpus"
    elif [ -f /sys/fs/cgroup/cpuset/cpuset.cpus ]; then
        cpuset_dir=/sys/fs/cgroup/cpuset/lumivia-bench-$$
        mkdir "$cpuset_dir" && echo 0-1 >"$cpuset_dir/cpuset.cpus" &&
            cat /sys/fs/cgroup/cpuset/cpuset.mems >"$cpuset_dir/cpuset.mems"
    else
        echo "  recording on 2 CPUs skipped: no cgroup v2 (nor a v1 cpuset hierarchy)" >&2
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

in_cpuset() { # in_cpuset COMMAND...: runs it inside $cpuset_dir
    sh -c 'echo $$ >"$0/cgroup.procs" && exec "$@"' "$cpuset_dir" "$@"
}

bench_recording() {
    local platform=$1 codec
    [ "$platform" = xcb ] || return 0
    for codec in $recording_codecs; do
        echo "  recording $codec, ${recording_seconds}s, all CPUs" >&2
        run_logged "recording-$codec-all" timeout -k 10 "$(recording_timeout)" \
            "$build/bench/capture" --record --codec "$codec" \
            --seconds "$recording_seconds" --warmup "$warmup"
    done
    if [ "$(nproc --all)" -le 2 ]; then
        echo "  recording on 2 CPUs skipped: the machine has no more" >&2
        return 0
    fi
    make_cpuset || { remove_cpuset; return 0; }
    trap remove_cpuset EXIT
    for codec in $recording_codecs; do
        echo "  recording $codec, ${recording_seconds}s, CPUs 0-1" >&2
        run_logged "recording-$codec-2cpus" in_cpuset timeout -k 10 "$(recording_timeout)" \
            "$build/bench/capture" --record \
            --codec "$codec" --seconds "$recording_seconds" --warmup "$warmup"
    done
    remove_cpuset
    trap - EXIT
}

report_recording() {
    local line
    grep -q "bench=recording " "$results" || return 0
    echo
    echo "Recording 1080p30 YUY2 on xcb (Xvfb)"
    printf '%4s %-8s %5s %6s %9s %7s %8s %6s %6s %6s %7s %7s %7s %6s\n' CPUs format codec \
        seconds delivered in-file missing% "CPU %" "+rec" extra "RSS MB" "+rec" extra "stop s"
    grep "bench=recording " "$results" | while read -r line; do
        printf '%4s %-8s %5s %6s %9s %7s %8s %6s %6s %6s %7s %7s %7s %6s\n' \
            "$(field "$line" cpus)" "$(field "$line" codec)" "$(field "$line" file_codec)" \
            "$(field "$line" seconds)" "$(field "$line" delivered)" "$(field "$line" file_frames)" \
            "$(field "$line" missing_percent)" "$(field "$line" baseline_cpu_percent)" \
            "$(field "$line" recording_cpu_percent)" "$(field "$line" extra_cpu_percent)" \
            "$(field "$line" baseline_rss_mb)" "$(field "$line" recording_rss_mb)" \
            "$(field "$line" extra_rss_mb)" "$(field "$line" stop_seconds)"
    done
    echo
    echo "format: program (the record button) or default (an empty QMediaFormat); codec: what"
    echo "the file holds; delivered: frames the camera pushed while recording; in-file: frames"
    echo "gst-launch-1.0's qtdemux reads back; CPU %: the preview alone (measured first, same"
    echo "process), +rec while recording, extra the difference (100 = one core); RSS MB: highest"
    echo "VmRSS sample (every 200 ms) likewise; stop s: from stop to the finished file."
    echo "Targets: at most 1 % missing, extra CPU at most 150 %, extra RSS at most 300 MB."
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
