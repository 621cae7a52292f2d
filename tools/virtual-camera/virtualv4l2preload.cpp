// SPDX-License-Identifier: GPL-3.0-or-later
// Set-up when the library is LD_PRELOADed into a program: the cameras of
// LUMIVIA_VIRTUAL_V4L2_CAMERAS are plugged before the program starts looking for cameras.
#include "virtualcameralist.h"
#include "virtualv4l2camera.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr const char *kCamerasVariable = "LUMIVIA_VIRTUAL_V4L2_CAMERAS";
// A launcher that executes itself again before it runs the program must leave the cameras to
// its second start (Wine's loader, which sets WINELOADERNOEXEC first): with this naming such a
// variable, only a process that has it plugs them.
constexpr const char *kAfterVariable = "LUMIVIA_VIRTUAL_V4L2_AFTER";

bool isChosenProcess()
{
    const char *marker = std::getenv(kAfterVariable);
    return !marker || std::getenv(marker);
}

// Set, the cameras also answer at /dev/video0, 1, … in the list's order, for programs that look
// only at the first few numbers (Wine).
constexpr const char *kLowNumbersVariable = "LUMIVIA_VIRTUAL_V4L2_LOW_NUMBERS";

// Helper processes the program starts (GStreamer's plugin scanner, for one) must not plug
// cameras of their own, so the set-up leaves neither the list nor the preload behind.
void forgetPreload()
{
    unsetenv(kCamerasVariable);
    unsetenv(kAfterVariable);
    unsetenv(kLowNumbersVariable);
    const char *preload = std::getenv("LD_PRELOAD");
    if (!preload)
        return;
    std::string kept;
    std::string entry;
    const std::string text = preload;
    for (std::size_t start = 0; start <= text.size();) {
        std::size_t end = text.find_first_of(": ", start);
        if (end == std::string::npos)
            end = text.size();
        entry = text.substr(start, end - start);
        if (!entry.empty() && entry.find("liblumiviavirtualv4l2") == std::string::npos)
            kept += (kept.empty() ? "" : ":") + entry;
        start = end + 1;
    }
    if (kept.empty())
        unsetenv("LD_PRELOAD");
    else
        setenv("LD_PRELOAD", kept.c_str(), 1);
}

__attribute__((constructor)) void plugListedCameras()
{
    const char *list = std::getenv(kCamerasVariable);
    if (!list || !isChosenProcess())
        return;
    const std::string text = list;
    const bool lowNumbers = std::getenv(kLowNumbersVariable) != nullptr;
    forgetPreload();
    std::string error;
    const std::vector<VirtualCamera::CameraSpec> cameras
        = VirtualCamera::parseCameraList(text, &error);
    if (!error.empty()) {
        std::fprintf(stderr, "virtual V4L2 cameras: %s: %s\n", kCamerasVariable, error.c_str());
        return;
    }
    int lowNumber = 0;
    for (const VirtualCamera::CameraSpec &camera : cameras) {
        VirtualV4l2::CameraSetup setup;
        setup.card = camera.displayName;
        setup.formats = camera.formats;
        setup.behaviour = camera.behaviour;
        setup.firstFrameDelayMs = camera.firstFrameDelayMs;
        setup.controlTable = camera.controlTable;
        setup.picture = camera.picture;
        const int handle = VirtualV4l2::plug(setup, &error);
        if (!handle)
            std::fprintf(stderr, "virtual V4L2 cameras: cannot plug \"%s\": %s\n",
                         camera.displayName.c_str(), error.c_str());
        else if (lowNumbers)
            VirtualV4l2::answerCaptureAlso(handle, "/dev/video" + std::to_string(lowNumber++));
    }
}

// Every node this process made goes when it exits normally; a crash leaves an owner record
// for the next process to clean up after.
struct RemoveAtExit
{
    ~RemoveAtExit() { VirtualV4l2::unplugAll(); }
} removeAtExit;

} // namespace
