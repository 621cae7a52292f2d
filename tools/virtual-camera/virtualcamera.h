// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Virtual USB cameras for tests and the demo. They are reported through a GStreamer device
// provider, so Qt Multimedia's GStreamer backend finds them exactly as it finds V4L2 cameras.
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

enum class Behaviour {
    Streaming, // frames at the format's frame rate
    Silent, // reaches PLAYING but never delivers a buffer
    Failing // posts an element error when the source starts
};

struct CameraSpec
{
    std::string displayName; // the device description Qt shows
    bool isDefault = false; // QCameraDevice::isDefault
    std::vector<Format> formats; // empty means typicalUvcFormats()
    Behaviour behaviour = Behaviour::Streaming;
    int firstFrameDelayMs = 0; // Streaming only: the first frame comes this late after PLAYING
    // The latency the source reports, in frames. A UVC camera reports one; the default second
    // frame gives loaded test machines room before every frame arrives late at the sink.
    int latencyFrames = 2;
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

// Adds a camera as a hot-plug would; the handle stays valid for the counters after unplug().
int plug(const CameraSpec &setup);
// A source that is running fails first with a resource read error and delivers nothing more;
// the device-removed report follows once the main loop has dispatched that error.
void unplug(int handle);
void unplugAll();
// Applies from the next start of a source for this camera.
void setBehaviour(int handle, Behaviour behaviour, int firstFrameDelayMs = 0);

std::vector<Format> typicalUvcFormats(); // YUY2 and MJPEG, up to 1920x1080
std::vector<Format> fourKFormats(); // up to 3840x2160@30 MJPEG

std::uint64_t framesDelivered(int handle); // buffers pushed by this camera's sources so far
int startCount(int handle); // times a source for this camera opened the device and started
int errorCount(int handle); // element errors posted by this camera's sources
std::string devicePath(int handle); // the "device.path" property, e.g. "/dev/virtual-camera-1"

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
