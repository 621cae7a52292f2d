// SPDX-License-Identifier: GPL-3.0-or-later
// The loadable form of the virtual cameras, for running the real program without a webcam:
// found through GST_PLUGIN_PATH, it plugs the cameras listed in LUMIVIA_VIRTUAL_CAMERAS. When the
// V4L2 camera library is preloaded and has cameras, it lists those instead: GStreamer's own V4L2
// provider finds cameras through udev, which does not know them.
#define PACKAGE "lumivia"

#include "virtualcamera_p.h"
#include "virtualcameralist.h"
#include "virtualv4l2camera.h"

namespace {

gboolean pluginInit(GstPlugin *plugin)
{
    if (!VirtualCamera::detail::registerFeatures(plugin))
        return FALSE;
    const std::vector<int> v4l2Cameras = VirtualV4l2::pluggedCameras();
    if (!v4l2Cameras.empty()) {
        for (int v4l2 : v4l2Cameras)
            VirtualCamera::detail::adoptV4l2Camera(v4l2);
        return TRUE;
    }
    const gchar *list = g_getenv("LUMIVIA_VIRTUAL_CAMERAS");
    std::string error;
    const auto cameras = VirtualCamera::parseCameraList(list ? list : "", &error);
    if (!error.empty())
        g_printerr("LUMIVIA_VIRTUAL_CAMERAS: %s\n", error.c_str());
    for (const auto &camera : cameras)
        VirtualCamera::plug(camera);
    return TRUE;
}

} // namespace

GST_PLUGIN_DEFINE(GST_VERSION_MAJOR, GST_VERSION_MINOR, lumiviavirtualcam,
                  "Virtual cameras for Lumivia's demo", pluginInit, "1.0", "LGPL", "lumivia",
                  "https://lumivia.invalid/")
