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

# Virtual microphones: a PulseAudio daemon of the demo's own with a mono microphone for each camera,
# named as the sound server names a USB camera's ("<camera> Analog Mono"), ticking once a second.
pulse_dir=""
if command -v pulseaudio >/dev/null && command -v pactl >/dev/null && command -v pacat >/dev/null; then
    pulse_dir=$(mktemp -d)
    names=$(printf '%s\n' "$cameras" | tr ',' '\n' | awk -F: '{
        preset = $1; gsub(/ /, "", preset)
        name = (preset == "4k") ? "Virtual 4K Camera" : "Virtual " preset " Camera"
        for (i = 2; i <= NF; i++) if ($i ~ /^ *name=/) { name = $i; sub(/^ *name=/, "", name) }
        print name }')
    index=0
    printf '%s\n' "$names" | while IFS= read -r name; do
        echo "load-module module-null-sink sink_name=demo_speaker_$index rate=48000 channels=1 channel_map=mono"
        echo "load-module module-remap-source source_name=demo_mic_$index master=demo_speaker_$index.monitor channels=1 channel_map=mono source_properties=\"device.description='$name Analog Mono'\""
        index=$((index + 1))
    done >"$pulse_dir/default.pa"
    echo "load-module module-native-protocol-unix auth-anonymous=1 socket=$pulse_dir/native" >>"$pulse_dir/default.pa"
    printf 'autospawn = no\n' >"$pulse_dir/client.conf"
    HOME="$pulse_dir" PULSE_RUNTIME_PATH="$pulse_dir/runtime" PULSE_STATE_PATH="$pulse_dir/state" \
        pulseaudio -n -F "$pulse_dir/default.pa" --daemonize=no --exit-idle-time=-1 \
        --disallow-exit --use-pid-file=no --log-level=error 2>/dev/null &
    pulse_pid=$!
    tries=0
    while [ ! -S "$pulse_dir/native" ] && [ $tries -lt 50 ]; do sleep 0.1; tries=$((tries + 1)); done
    PULSE_SERVER="unix:$pulse_dir/native"
    PULSE_CLIENTCONFIG="$pulse_dir/client.conf"
    export PULSE_SERVER PULSE_CLIENTCONFIG
    # A 10 ms burst of noise: a tick that the level meter and the recording show.
    head -c 960 /dev/urandom >"$pulse_dir/tick.raw"
    count=$(printf '%s\n' "$names" | wc -l)
    # Ticks while the program runs (this shell's process, once it has become the program), then
    # the microphones go.
    program_pid=$$
    (
        exec >/dev/null 2>&1
        while kill -0 "$program_pid" && kill -0 "$pulse_pid"; do
            i=0
            while [ $i -lt "$count" ]; do
                pacat --raw --format=s16le --rate=48000 --channels=1 -d "demo_speaker_$i" \
                    "$pulse_dir/tick.raw" &
                i=$((i + 1))
            done
            sleep 1
        done
        kill "$pulse_pid"
        wait "$pulse_pid"
        rm -rf "$pulse_dir"
    ) &
fi
exec "$@"
