// SPDX-License-Identifier: GPL-3.0-or-later
// Qt 6.8 and later: QVideoFrameInput lets the recorder take frames from the program.
#include "backend/recordingfeed.h"

#include "backend/backendquirks.h"
#include "backend/recordingframes.h"

#include <QMediaCaptureSession>
#include <QMediaRecorder>
#include <QVideoFrameInput>
#include <QVideoSink>

struct RecordingFeed::Copier
{
    QMediaCaptureSession session;
    QVideoFrameInput input;
    bool recording = false;
    // A frame the recorder's queue refused, sent again once it has room.
    QVideoFrame waiting;

    void send(const QVideoFrame &frame)
    {
        sendWaiting();
        // Only the newest refused frame waits: a queue that stays full loses frames, as it
        // would with the camera feeding it.
        if (waiting.isValid() || !input.sendVideoFrame(frame))
            waiting = frame;
    }

    void sendWaiting()
    {
        if (waiting.isValid() && recording && input.sendVideoFrame(waiting))
            waiting = QVideoFrame();
    }
};

RecordingFeed::RecordingFeed(QMediaCaptureSession &cameraSession, QMediaRecorder &recorder,
                             QVideoSink &previewSink, QObject *parent)
    : QObject(parent)
{
    if (!activeBackendQuirks().encodesCameraSampling) {
        cameraSession.setRecorder(&recorder);
        return;
    }
    m_copier = std::make_unique<Copier>();
    Copier *copier = m_copier.get();
    copier->session.setVideoFrameInput(&copier->input);
    copier->session.setRecorder(&recorder);
    connect(&recorder, &QMediaRecorder::recorderStateChanged, this,
            [copier](QMediaRecorder::RecorderState state) {
                copier->recording = state == QMediaRecorder::RecordingState;
                if (!copier->recording)
                    copier->waiting = QVideoFrame();
            });
    connect(&copier->input, &QVideoFrameInput::readyToSendVideoFrame, this,
            [copier] { copier->sendWaiting(); });
    connect(&previewSink, &QVideoSink::videoFrameChanged, this, [copier](const QVideoFrame &frame) {
        if (copier->recording && frame.isValid())
            copier->send(recordingFrame(frame));
    });
}

RecordingFeed::~RecordingFeed() = default;
