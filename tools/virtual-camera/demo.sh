#!/bin/sh
# Runs the program with virtual cameras: demo.sh BUILD_DIR PROGRAM [ARGS...]
# LUMIVIA_VIRTUAL_CAMERAS chooses the cameras (syntax in virtualcameralist.h); default "720p,4k".
set -eu
if [ $# -lt 2 ]; then
    echo "usage: $0 BUILD_DIR PROGRAM [ARGS...]" >&2
    exit 2
fi
build_dir=$1
shift
plugin_dir="$build_dir/gstreamer-plugins"
if [ ! -f "$plugin_dir/libgstlumiviavirtualcam.so" ]; then
    echo "$0: $plugin_dir/libgstlumiviavirtualcam.so is missing; build the gstlumiviavirtualcam target" >&2
    exit 1
fi
GST_PLUGIN_PATH="$plugin_dir${GST_PLUGIN_PATH:+:$GST_PLUGIN_PATH}"
LUMIVIA_VIRTUAL_CAMERAS="${LUMIVIA_VIRTUAL_CAMERAS:-720p,4k}"
# The program gets Qt's default media backend, as users do; forcing GStreamer would leave it
# without any backend where Qt ships FFmpeg's alone (Debian 13).
export GST_PLUGIN_PATH LUMIVIA_VIRTUAL_CAMERAS
exec "$@"
