// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <gst/gst.h>

// Called for every element added to any bin in this process, in the thread that adds it, before
// the element has changed state or negotiated a format.
using ElementAddedHandler = void (*)(GstBin *bin, GstElement *element);

// Registers handler from now on; initialises GStreamer first. False when GStreamer cannot start
// or no room is left for another handler.
bool watchAddedElements(ElementAddedHandler handler);

// The name of the factory that made element, as gst-inspect-1.0 lists it; null when none did.
const char *factoryNameOf(GstElement *element);
