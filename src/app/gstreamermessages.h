// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// GStreamer's warnings and errors go to the lumivia.gstreamer category, so they reach the
// in-memory log like Qt's. With GST_DEBUG set the user asked for GStreamer's own output, and
// GStreamer is left alone. Without GStreamer this does nothing.
void forwardGStreamerMessages();
