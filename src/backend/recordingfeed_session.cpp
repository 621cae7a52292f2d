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
    , m_cameraSession(cameraSession)
{
    cameraSession.setRecorder(&recorder);
}

RecordingFeed::~RecordingFeed() = default;

void RecordingFeed::setAudioInput(QAudioInput *input)
{
    m_cameraSession.setAudioInput(input);
}

void RecordingFeed::finishSound() { }
