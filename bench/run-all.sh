#!/usr/bin/env bash
# Runs every benchmark under Xvfb (the xcb platform, whose figures count) and on the offscreen
# platform, and prints the figures: bench/run-all.sh BUILD_DIR
#   BENCH_SECONDS   measured seconds per run (default 10), after BENCH_WARMUP (default 3)
#   BENCH_ONLY      space-separated benchmark names to run (default: all of "benchmarks")
# A benchmark is a function bench_<name> PLATFORM that appends "RESULT key=value ..." lines to
# $results and a function report_<name> that prints them; add both and list the name below.
set -euo pipefail

benchmarks=(preview)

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

# --- driver ------------------------------------------------------------------------------
if [ -n "$inside" ]; then
    # Runs within one platform; $results comes from the outer call.
    export QT_QPA_PLATFORM=$inside QT_MEDIA_BACKEND=gstreamer
    for name in $only; do
        "bench_$name" "$inside"
    done
    exit 0
fi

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
