// SPDX-License-Identifier: GPL-3.0-or-later
// Where the program cannot stand in for FFmpeg's functions, Qt's FFmpeg recorder keeps its own
// settings.
#include "backend/recordingbackends.h"

void prepareFfmpegRecordingPipelines(const BackendQuirks &) { }
