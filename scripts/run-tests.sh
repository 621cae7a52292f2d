#!/usr/bin/env bash
# Runs the whole suite of a build folder, on the offscreen platform. A failure stands: no test
# is run again.
set -euo pipefail
build_dir=${1:-build}
cd "$build_dir"
exec ctest --output-on-failure --timeout 300 -j "$(nproc)"
