// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "backend/backendquirks.h"

#include <QSize>

class QMediaRecorder;

// What prepareRecordingPipelines does for each backend, in that backend's own file; a backend this
// build has no hooks for does nothing.
void prepareGStreamerRecordingPipelines(QMediaRecorder &recorder, const BackendQuirks &quirks);
void prepareFfmpegRecordingPipelines(const BackendQuirks &quirks);

// The picture size last given to setRecordingPictureSize; read from the thread that opens the
// encoder.
QSize recordingPictureSize();
