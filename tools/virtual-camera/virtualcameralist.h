// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "virtualcamera.h"

#include <string>
#include <vector>

namespace VirtualCamera {

// Parses the camera list the loadable plugin reads from LUMIVIA_VIRTUAL_CAMERAS:
//   list    = entry *( "," entry )
//   entry   = preset *( ":" option )
//   preset  = "720p" | "1080p" | "4k"
//   option  = "name=" TEXT | "default" | "silent" | "failing" | "delay=" MS
//           | "formats=" format *( "+" format ) | "controls=" TABLE
//           | "picture=" ( "pattern" | "scene" )
//   format  = ( "yuy2" | "mjpeg" ) "-" WIDTH "x" HEIGHT "@" FPS    FPS: "30", "30000/1001"
// Example: "720p:default,4k:name=Studio Camera,1080p:formats=mjpeg-1280x720@30000/1001"
// TABLE (V4L2 cameras only) names a control table, see CameraSpec::controlTable.
// Cameras without a name get "Virtual <preset> Camera", numbered when a name repeats.
// An unreadable list gives no cameras and an explanation in *error.
std::vector<CameraSpec> parseCameraList(const std::string &text, std::string *error = nullptr);

std::vector<Format> hd720Formats(); // the "720p" preset, up to 1280x720

} // namespace VirtualCamera
