// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "backend/backendquirks.h"

#include <QMediaRecorder>
#include <QSize>

// What prepareRecordingPipelines does for each backend, in that backend's own file; a backend this
// build has no hooks for does nothing.
void prepareGStreamerRecordingPipelines(const BackendQuirks &quirks);
void prepareFfmpegRecordingPipelines(const BackendQuirks &quirks);

// The prepared recorder's quality and the picture last given to setRecordingPicture; read from
// the thread that opens the encoder.
QMediaRecorder::Quality recordingQuality();
QSize recordingPictureSize();
qreal recordingFrameRate();
int recordingSoundChannels();

// For a backend's hooks: the recorder's microphone was opened (false) or has delivered (true).
void setRecordingMicrophoneDelivers(bool delivers);
// For a backend's hooks: from now on they count the pieces of sound the recorder gets.
void countRecordingMicrophoneSounds();
void noteRecordingMicrophoneSound();
// For a backend's hooks: the sound encoder just made puts this many samples before the sound.
void setRecordingSoundEncoderDelaySamples(int samples);
