// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/gstreamermessages.h"

// Does nothing, so callers need no condition in builds without GStreamer.
void forwardGStreamerMessages() { }
