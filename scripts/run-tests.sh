#!/usr/bin/env bash
# Runs the whole suite of a build folder. The window tests need a display server only for the
# screenshot checks; everything else runs on the offscreen platform.
set -euo pipefail
build_dir=${1:-build}
cd "$build_dir"
exec ctest --output-on-failure --timeout 600 -j "$(nproc)"
