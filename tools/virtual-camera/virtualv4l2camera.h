// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "virtualcamera.h"

#include <cstdint>
#include <string>
#include <vector>

#define VIRTUAL_V4L2_API __attribute__((visibility("default")))

// Virtual UVC cameras one level lower than the GStreamer ones: real device nodes in /dev that
// this library answers for, inside its own process, by interposing open, close, ioctl, mmap and
// poll. Every V4L2 user in the process (Qt's FFmpeg backend, GStreamer's v4l2src, our controls
// backend) reaches them through the same system calls as a real camera.
//
// Each camera is a node pair, "/dev/videoN" (capture) and "/dev/videoN+1" (metadata), made with
// mknod, so it needs root. Nodes carry an owner record; nodes whose owner died are removed by the
// next process that plugs a camera.
//
// LD_PRELOADed, the library plugs the cameras LUMIVIA_VIRTUAL_V4L2_CAMERAS lists at start (the
// syntax of virtualcameralist.h plus the option "controls=NAME", a table of
// tests/controls/data/ or a path) and removes them at exit.
namespace VirtualV4l2 {

struct CameraSetup
{
    std::string card; // QUERYCAP's card, the name every backend shows
    std::vector<VirtualCamera::Format> formats; // empty means VirtualCamera::typicalUvcFormats()
    VirtualCamera::Behaviour behaviour = VirtualCamera::Behaviour::Streaming;
    int firstFrameDelayMs = 0;
    int sensorStartupMs = VirtualCamera::kSensorStartupMs;
    std::string controlTable; // a v4l2-ctl listing whose controls the camera replays; empty: none
    VirtualCamera::Picture picture = VirtualCamera::Picture::Pattern;
};

// Why cameras cannot be plugged in this process (not root, /dev not writable); empty if they can.
VIRTUAL_V4L2_API std::string unavailableReason();

// Makes the nodes; returns a handle, or 0 with the reason in *error.
VIRTUAL_V4L2_API int plug(const CameraSetup &setup, std::string *error = nullptr);
// As the kernel does it: open descriptors fail with ENODEV and poll POLLERR|POLLHUP, then the
// nodes disappear from /dev. The handle stays valid for the counters. Returns whether the
// camera was streaming.
VIRTUAL_V4L2_API bool unplug(int handle);
VIRTUAL_V4L2_API void unplugAll();
// Applies from the next VIDIOC_STREAMON.
VIRTUAL_V4L2_API void setBehaviour(int handle, VirtualCamera::Behaviour behaviour,
                                   int firstFrameDelayMs = 0);

VIRTUAL_V4L2_API std::vector<int> pluggedCameras();
VIRTUAL_V4L2_API std::string card(int handle);
VIRTUAL_V4L2_API std::vector<VirtualCamera::Format> formats(int handle);
VIRTUAL_V4L2_API std::string capturePath(int handle); // "/dev/video100"
VIRTUAL_V4L2_API std::string metadataPath(int handle);
// This process also finds the capture node at `path`, which need not exist in /dev: Wine's
// capture filter looks only at /dev/video0 to /dev/video9, far below our node numbers.
VIRTUAL_V4L2_API bool answerCaptureAlso(int handle, const std::string &path);

VIRTUAL_V4L2_API std::uint64_t framesDelivered(int handle); // buffers filled and made ready
// VirtualCamera::flash() and lastFlashUs() for this camera.
VIRTUAL_V4L2_API void flash(int handle, int frames);
VIRTUAL_V4L2_API std::int64_t lastFlashUs(int handle);
VIRTUAL_V4L2_API int startCount(int handle); // successful VIDIOC_STREAMON calls
VIRTUAL_V4L2_API int errorCount(int handle); // failed starts and streams cut by unplug
VIRTUAL_V4L2_API bool isOpen(int handle); // any descriptor of either node open right now
// Whether a caller has been told the camera is gone (ENODEV from a request, POLLERR from poll).
VIRTUAL_V4L2_API bool lossNoticed(int handle);

// Encodes the JPEG frames of an MJPEG format for this library's cameras now, rather than at their
// first start with it (see VirtualCamera::prepareFrames); the library keeps frames of its own.
VIRTUAL_V4L2_API void prepareFrames(const VirtualCamera::Format &format,
                                    VirtualCamera::Picture picture);
// JPEG cycles this library's cameras have had encoded, prepared ones included.
VIRTUAL_V4L2_API std::uint64_t encodedJpegCycles();

// The folder of control tables "controls=NAME" looks in.
VIRTUAL_V4L2_API std::string controlTableFolder();

} // namespace VirtualV4l2
