#!/bin/sh
# Runs the program with virtual cameras: demo.sh BUILD_DIR PROGRAM [ARGS...]
# LUMIVIA_VIRTUAL_CAMERAS chooses the cameras (syntax in virtualcameralist.h); the default is a
# 720p and a 4K camera replaying the controls of two real cameras, showing a moving landscape that
# their image controls change as a real camera's would.
# As root the cameras are V4L2 devices (virtualv4l2camera.h) that every media backend opens like
# a real camera; otherwise, or with LUMIVIA_VIRTUAL_CAMERA_KIND=gstreamer, they are GStreamer-level
# cameras, which only the GStreamer backend sees.
set -eu
if [ $# -lt 2 ]; then
    echo "usage: $0 BUILD_DIR PROGRAM [ARGS...]" >&2
    exit 2
fi
build_dir=$1
shift
plugin_dir="$build_dir/gstreamer-plugins"
v4l2_library="$build_dir/tools/virtual-camera/liblumiviavirtualv4l2.so"
if [ ! -f "$plugin_dir/libgstlumiviavirtualcam.so" ]; then
    echo "$0: $plugin_dir/libgstlumiviavirtualcam.so is missing; build the gstlumiviavirtualcam target" >&2
    exit 1
fi
cameras="${LUMIVIA_VIRTUAL_CAMERAS:-720p:controls=logitech-c270:picture=scene,4k:controls=logitech-brio:picture=scene}"
kind="${LUMIVIA_VIRTUAL_CAMERA_KIND:-v4l2}"
if [ "$kind" = v4l2 ]; then
    why=""
    if [ "$(id -u)" != 0 ]; then
        why="making device nodes needs root"
    elif [ ! -w /dev ]; then
        why="/dev is not writable"
    elif [ ! -f "$v4l2_library" ]; then
        why="$v4l2_library is missing"
    fi
    if [ -n "$why" ]; then
        echo "$0: no V4L2 virtual cameras ($why); using GStreamer-level cameras, which only the GStreamer backend sees" >&2
        kind=gstreamer
    fi
fi
# The GStreamer backend lists V4L2 cameras through the plugin, too: its own V4L2 provider asks
# udev, which does not know them.
GST_PLUGIN_PATH="$plugin_dir${GST_PLUGIN_PATH:+:$GST_PLUGIN_PATH}"
export GST_PLUGIN_PATH
if [ "$kind" = v4l2 ]; then
    v4l2_library=$(cd "$(dirname "$v4l2_library")" && pwd)/$(basename "$v4l2_library")
    LD_PRELOAD="$v4l2_library${LD_PRELOAD:+:$LD_PRELOAD}"
    LUMIVIA_VIRTUAL_V4L2_CAMERAS="$cameras"
    unset LUMIVIA_VIRTUAL_CAMERAS
    export LD_PRELOAD LUMIVIA_VIRTUAL_V4L2_CAMERAS
else
    LUMIVIA_VIRTUAL_CAMERAS="$cameras"
    QT_MEDIA_BACKEND=gstreamer
    export LUMIVIA_VIRTUAL_CAMERAS QT_MEDIA_BACKEND
fi
exec "$@"
