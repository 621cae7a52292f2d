// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "virtualcamera.h"

#include <gst/gst.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

// Internals shared by the registry, the GStreamer elements and the frame cache.
namespace VirtualCamera::detail {

inline constexpr const char *kPluginName = "lumiviavirtualcam";
inline constexpr const char *kSourceFactoryName = "lumiviavirtualcamsrc";
inline constexpr const char *kProviderFactoryName = "lumiviavirtualcamprovider";

struct CameraState
{
    int handle = 0;
    std::string displayName;
    std::string path;
    bool isDefault = false;
    std::vector<Format> formats;
    GstCaps *caps = nullptr; // owned, immutable after plug()

    // Guarded by the registry mutex.
    bool plugged = true;
    Behaviour behaviour = Behaviour::Streaming;
    int firstFrameDelayMs = 0;
    int latencyFrames = 2; // immutable after plug()
    GstDevice *device = nullptr; // announced on the running provider
    std::vector<GstElement *> runningSources; // between start() and stop(), each referenced

    int v4l2 = 0; // the VirtualV4l2 handle of a V4L2 camera; immutable after plug()
    std::vector<std::unique_ptr<GWeakRef>> v4l2Sources; // the v4l2src elements made for it

    std::atomic<std::uint64_t> frames {0};
    std::atomic<int> starts {0};
    std::atomic<int> errors {0};

    ~CameraState();
};

struct SourceStart
{
    std::shared_ptr<CameraState> camera;
    Behaviour behaviour = Behaviour::Streaming;
    int firstFrameDelayMs = 0;
    bool plugged = false;
};

// Registry, called by the elements.
std::shared_ptr<CameraState> findCamera(int handle);
// Lists a V4L2 camera someone else plugged (the preloaded library, in the demo).
int adoptV4l2Camera(int v4l2);
// Remembers a v4l2src made for a V4L2 camera, for pipelineSinks().
void addV4l2Source(int handle, GstElement *source);
SourceStart registerRunningSource(int handle, GstElement *source);
void unregisterRunningSource(int handle, GstElement *source);
void providerStarted(GstDeviceProvider *provider);
void providerStopped(GstDeviceProvider *provider);
GList *probeDevices();

// Elements.
gboolean registerFeatures(GstPlugin *plugin);
GstDevice *createDevice(const CameraState &camera);
// Makes a running source fail as a pulled cable does: an element error, then GST_FLOW_ERROR.
void failSourceAsUnplugged(GstElement *source);

// Frames and caps.
struct FrameSet
{
    std::vector<GstBuffer *> buffers;
    FrameSet() = default;
    FrameSet(const FrameSet &) = delete;
    FrameSet &operator=(const FrameSet &) = delete;
    ~FrameSet();
};

GstCaps *capsForFormats(const std::vector<Format> &formats);
bool formatFromStructure(const GstStructure *structure, Format *format);
std::shared_ptr<const FrameSet> frameSetFor(const Format &format);

} // namespace VirtualCamera::detail
