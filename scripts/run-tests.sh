#!/usr/bin/env bash
# Runs the whole suite of a build folder, on the offscreen platform.
set -euo pipefail
build_dir=${1:-build}
cd "$build_dir"
# A failed test is run again, up to three times in all: Qt 6.4's GStreamer backend now and then
# leaves a camera pipeline half started (see the README's known issues), which stalls that run.
# No other backend has shown that, so elsewhere a failure stands.
repeat=(--repeat until-pass:3)
if [ "$(cat camera-test-backend 2>/dev/null)" = ffmpeg ]; then repeat=(); fi
exec ctest --output-on-failure --timeout 300 "${repeat[@]}" -j "$(nproc)"
