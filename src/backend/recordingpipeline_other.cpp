// SPDX-License-Identifier: GPL-3.0-or-later
// Builds without Qt's GStreamer backend have nothing to hook there.
#include "backend/recordingbackends.h"

void prepareGStreamerRecordingPipelines(const BackendQuirks &) { }
