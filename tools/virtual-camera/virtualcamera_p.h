// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "virtualcamera.h"

#include <gst/gst.h>
#include <gst/video/video.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

// Internals shared by the registry, the GStreamer elements and the frame cache.
namespace VirtualCamera::detail {

inline constexpr const char *kPluginName = "lumiviavirtualcam";
inline constexpr const char *kSourceFactoryName = "lumiviavirtualcamsrc";
inline constexpr const char *kProviderFactoryName = "lumiviavirtualcamprovider";

// A flash asked for from any thread and taken frame by frame by the stream's thread, which
// keeps the timestamp of the first white frame.
class Flash
{
public:
    void trigger(int frames)
    {
        m_first.store(true);
        m_left.store(frames);
    }
    // Whether the frame about to go out is white; *first says it opens the flash.
    bool take(bool *first)
    {
        int left = m_left.load();
        while (left > 0 && !m_left.compare_exchange_weak(left, left - 1)) { }
        *first = left > 0 && m_first.exchange(false);
        return left > 0;
    }
    void shown(std::int64_t monotonicUs) { m_shownUs.store(monotonicUs); }
    std::int64_t shownUs() const { return m_shownUs.load(); }

private:
    std::atomic<int> m_left {0};
    std::atomic<bool> m_first {false};
    std::atomic<std::int64_t> m_shownUs {-1};
};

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
    int sensorStartupMs = kSensorStartupMs; // immutable after plug()
    Picture picture = Picture::Pattern; // immutable after plug()
    GstDevice *device = nullptr; // announced on the running provider
    std::vector<GstElement *> runningSources; // between start() and stop(), each referenced

    int v4l2 = 0; // the VirtualV4l2 handle of a V4L2 camera; immutable after plug()
    std::vector<std::unique_ptr<GWeakRef>> v4l2Sources; // the v4l2src elements made for it

    std::atomic<std::uint64_t> frames {0};
    std::atomic<int> starts {0};
    std::atomic<int> errors {0};
    Flash flash;

    ~CameraState();
};

struct SourceStart
{
    std::shared_ptr<CameraState> camera;
    Behaviour behaviour = Behaviour::Streaming;
    int firstFrameDelayMs = 0;
    int sensorStartupMs = kSensorStartupMs;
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
struct Yuv
{
    guint8 y;
    guint8 u;
    guint8 v;
};

// The matrix and range a picture is encoded with.
struct YuvEncoding
{
    double kr = 0.299;
    double kb = 0.114;
    gint offset[4] = {};
    gint scale[4] = {};

    explicit YuvEncoding(const GstVideoInfo &info);
    Yuv operator()(double red, double green, double blue) const; // components in [0, 1]
};

// A camera's image controls, each relative to its default: 0 there, -1 at the minimum and 1 at
// the maximum. A control the camera lacks, or whose automatic mode is on, stays at 0.
struct ImageControls
{
    double brightness = 0;
    double contrast = 0;
    double saturation = 0;
    double hue = 0;
    double gamma = 0;
    double whiteBalance = 0; // the colour temperature the camera assumes
    double sharpness = 0;
    double zoom = 0;

    bool isNeutral() const;
    bool operator==(const ImageControls &other) const;
};

// A landscape wider and taller than the frame, kept as packed YUY2, that frames show a moving
// window of; sensor noise comes from a table read at a different place for every frame.
class Scene
{
public:
    Scene(int width, int height, const YuvEncoding &encoding);
    // The same landscape as a camera with these controls shows it. The colour controls are
    // applied to the landscape once, through lookup tables; zoom crops each frame's window.
    Scene(const Scene &original, const ImageControls &controls, const YuvEncoding &encoding);
    // Writes frame `index`, rows `stride` bytes apart.
    void drawYuy2(std::uint64_t index, guint8 *data, int stride) const;
    int width() const { return m_width; }
    int height() const { return m_height; }

private:
    void drawZoomedRow(const guint8 *window, guint8 *out) const;

    int m_width;
    int m_height;
    int m_panX; // pixels the window travels sideways, even
    int m_panY; // rows it travels up and down
    int m_textureStride;
    std::vector<guint8> m_texture;
    std::vector<guint8> m_noise;
    // Zoomed in: the window's column and row each output pixel shows; empty at no zoom.
    std::vector<int> m_zoomColumns;
    std::vector<int> m_zoomRows;
};

// The frames a source sends in turn. Raw scenes are drawn for each frame (a cycle of them
// would take gigabytes at 4K); everything else is a pre-rendered cycle.
struct FrameSet
{
    std::vector<GstBuffer *> buffers;
    bool pingPong = false; // the cycle runs forwards and back, so the picture never jumps
    std::unique_ptr<Scene> scene;
    // An encoded scene cycle's landscape, kept to encode a copy with other image controls.
    std::unique_ptr<const Scene> landscape;
    std::size_t frameBytes = 0;
    GstBufferPool *pool = nullptr; // the scene's frames
    int stride = 0;
    // What a flash shows: for raw frames the YUY2 pixel pair of white, for JPEG one white frame
    // encoded with the cycle (encoding it when the flash comes would make that frame late).
    guint8 whitePair[4] = {235, 128, 235, 128};
    GstBuffer *flashFrame = nullptr;

    FrameSet() = default;
    FrameSet(const FrameSet &) = delete;
    FrameSet &operator=(const FrameSet &) = delete;
    ~FrameSet();

    bool empty() const { return buffers.empty() && !scene; }
    // Frame `index` of the stream, to push, or a white one in a flash; nullptr if none could
    // be had.
    GstBuffer *frame(std::uint64_t index, bool flash = false) const;
    // Writes frame `index` (or white) to `data`; returns the bytes written.
    std::size_t write(std::uint64_t index, guint8 *data, std::size_t capacity,
                      bool flash = false) const;

private:
    std::size_t rawFrameBytes() const;
    void writeWhite(guint8 *data, std::size_t size) const;
};

GstCaps *capsForFormats(const std::vector<Format> &formats);
bool formatFromStructure(const GstStructure *structure, Format *format);
std::shared_ptr<const FrameSet> frameSetFor(const Format &format, Picture picture);
// JPEG cycles frameSetFor has encoded so far. Each library that links the frames keeps its own
// cycles and count: the V4L2 cameras' shared library apart from the program's.
std::uint64_t encodedJpegCycles();
// The frames of a scene as a camera with these controls sends them; null when the controls
// change nothing or the frames are no scene (the test pattern stays exact). Takes a while for
// encoded formats: call it off the stream's clock.
std::shared_ptr<const FrameSet> adjustedFrameSet(const FrameSet &frames, const Format &format,
                                                 const ImageControls &controls);

} // namespace VirtualCamera::detail
