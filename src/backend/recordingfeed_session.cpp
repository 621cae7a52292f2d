// SPDX-License-Identifier: GPL-3.0-or-later
// Qt before 6.8 cannot take frames from the program: the recorder always records the camera.
#include "backend/recordingfeed.h"

#include <QMediaCaptureSession>

struct RecordingFeed::Copier
{
};

RecordingFeed::RecordingFeed(QMediaCaptureSession &cameraSession, QMediaRecorder &recorder,
                             QVideoSink &, QObject *parent)
    : QObject(parent)
{
    cameraSession.setRecorder(&recorder);
}

RecordingFeed::~RecordingFeed() = default;
