// SPDX-License-Identifier: GPL-3.0-or-later
#include "backend/recordingpipeline.h"

void prepareRecordingPipelines(QMediaRecorder &) { }

void setRecordingPictureSize(const QSize &) { }
