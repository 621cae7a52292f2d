// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Virtual USB cameras for tests and the demo. They are reported through a GStreamer device
// provider, so Qt Multimedia's GStreamer backend finds them exactly as it finds V4L2 cameras.
//
// With LUMIVIA_VIRTUAL_CAMERA_KIND=v4l2 in the environment, plug() makes V4L2 cameras instead
// (virtualv4l2camera.h): device nodes in /dev that every backend opens like a real UVC camera.
// GStreamer's own V4L2 provider lists cameras through udev, which knows nothing of them, so the
// provider above still lists them, with a v4l2src reading the node as each one's element.
//
// The picture is an asymmetric test pattern, so orientation and freshness can be read from
// pixels (sRGB values before the YUV or JPEG round trip; allow a tolerance of about 40 per
// channel afterwards):
//   top-left quadrant     red    (255,   0,   0)
//   top-right quadrant    green  (  0, 255,   0)
//   bottom-left quadrant  blue   (  0,   0, 255)
//   bottom-right quadrant white  (255, 255, 255)
// plus a black square marker of side height/8 centred on the horizontal middle line, which moves
// from the left edge to the right edge over the pre-rendered cycle (markerLeft()). The marker
// never touches the quadrant centres (width/4 or 3*width/4, height/4 or 3*height/4).
//
// A camera can show a landscape instead (Picture::Scene): it pans slowly and carries sensor
// noise, so encoders and image writers work as hard as with a real camera's picture. A V4L2
// camera applies the image controls of its table to it (brightness, contrast, saturation, hue,
// gamma, white balance temperature, sharpness, zoom), relative to each control's default.
namespace VirtualCamera {

enum class PixelFormat { YUY2, MJPEG };

struct Format
{
    PixelFormat pixelFormat = PixelFormat::YUY2;
    int width = 0;
    int height = 0;
    int fpsNumerator = 30;
    int fpsDenominator = 1; // 30000/1001 gives 29.97
};

enum class Picture {
    Pattern, // the asymmetric test pattern
    Scene // a moving, noisy landscape
};

enum class Behaviour {
    Streaming, // frames at the format's frame rate
    Silent, // reaches PLAYING but never delivers a buffer
    Failing // posts an element error when the source starts
};

// A UVC camera takes a moment after it starts streaming before its first frame is exposed. Qt 6.4
// sets its pipeline's elements playing one by one; a first frame much sooner than this can reach
// the preview's sink while it is still paused, and that pipeline then stalls for good.
inline constexpr int kSensorStartupMs = 200;

struct CameraSpec
{
    std::string displayName; // the device description Qt shows
    bool isDefault = false; // QCameraDevice::isDefault
    std::vector<Format> formats; // empty means typicalUvcFormats()
    Behaviour behaviour = Behaviour::Streaming;
    int firstFrameDelayMs = 0; // Streaming only: the first frame comes this late after PLAYING
    int sensorStartupMs = kSensorStartupMs; // Streaming only: the sensor's start, before that delay
    // The latency the source reports, in frames. A UVC camera reports one; the default second
    // frame gives loaded test machines room before every frame arrives late at the sink.
    int latencyFrames = 2;
    // V4L2 cameras only: a v4l2-ctl listing (a name in tests/controls/data/ or a path) whose
    // controls the camera replays; empty gives a camera without controls.
    std::string controlTable = {};
    Picture picture = Picture::Pattern;
};

struct Rgb
{
    int red;
    int green;
    int blue;
};

inline constexpr Rgb kTopLeftColour {255, 0, 0};
inline constexpr Rgb kTopRightColour {0, 255, 0};
inline constexpr Rgb kBottomLeftColour {0, 0, 255};
inline constexpr Rgb kBottomRightColour {255, 255, 255};
inline constexpr Rgb kMarkerColour {0, 0, 0};

// Registers the provider and the source element in this process and hides every other device
// provider, so only virtual cameras are seen. Call once, before the first QMediaDevices exists.
void install();

// Whether plug() makes V4L2 cameras (LUMIVIA_VIRTUAL_CAMERA_KIND=v4l2).
bool usesV4l2();
// Why this process cannot plug cameras of its kind; empty if it can.
std::string unavailableReason();

// Adds a camera as a hot-plug would; the handle stays valid for the counters after unplug().
int plug(const CameraSpec &setup);
// A source that is running fails first with a resource read error and delivers nothing more;
// the device-removed report follows once the main loop has dispatched that error.
void unplug(int handle);
void unplugAll();
// Applies from the next start of a source for this camera.
void setBehaviour(int handle, Behaviour behaviour, int firstFrameDelayMs = 0);

// Encodes the JPEG frames of an MJPEG format now; a camera would otherwise encode them when it
// first starts with that format, which delays its first frame. Raw formats need nothing.
void prepareFrames(const Format &format, Picture picture);

std::vector<Format> typicalUvcFormats(); // YUY2 and MJPEG, up to 1920x1080
std::vector<Format> fourKFormats(); // up to 3840x2160@30 MJPEG

std::uint64_t framesDelivered(int handle); // buffers pushed by this camera's sources so far
// A flash, as a photographer's lights the scene: the next `frames` frames this camera sends are
// white, a mark to find in a recording's picture beside a click of its microphone.
void flash(int handle, int frames = 3);
// The first white frame's own timestamp (a V4L2 buffer's, a GStreamer buffer's PTS) on
// CLOCK_MONOTONIC in microseconds, for the last flash sent; -1 before any.
std::int64_t lastFlashUs(int handle);
// Times a source for this camera opened the device and started; for a V4L2 camera, successful
// VIDIOC_STREAMONs (a renegotiating v4l2src streams on again, as it does with a real camera).
int startCount(int handle);
// Element errors posted by this camera's sources; for a V4L2 camera, failed starts and streams
// cut by unplug().
int errorCount(int handle);
bool isOpen(int handle); // a source (or any descriptor of a V4L2 camera's nodes) is open now
// The camera's node, e.g. "/dev/video100"; for a GStreamer-level camera a made-up name such as
// "/dev/virtual-camera-1" that no file carries (its device's "lumivia.camera-path").
std::string devicePath(int handle);

struct SinkInfo
{
    std::string typeName;
    bool async; // waits for a preroll when it changes state
};
// The sinks of the pipeline a running source of this camera streams into; empty if none runs.
std::vector<SinkInfo> pipelineSinks(int handle);

// Left edge of the marker in frame `index` of a cycle of `frameCount` frames.
int markerLeft(int width, int height, int index, int frameCount);
int markerSide(int height);

} // namespace VirtualCamera
