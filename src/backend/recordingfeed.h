// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QVideoFrame>

#include <memory>

class QAudioInput;
class QMediaCaptureSession;
class QMediaRecorder;
class QVideoSink;

// Connects the recorder to the camera. Normally the recorder joins the camera's capture session;
// where the backend would record the camera's own sampling (BackendQuirks::encodesCameraSampling)
// and Qt can take frames from the program, the recorder gets a session of its own that is sent a
// 4:2:0 copy (recordingFrame) of every frame the preview's sink receives while it records.
class RecordingFeed : public QObject
{
    Q_OBJECT

public:
    RecordingFeed(QMediaCaptureSession &cameraSession, QMediaRecorder &recorder,
                  QVideoSink &previewSink, QObject *parent = nullptr);
    ~RecordingFeed() override;

    // The microphone the recorder records beside the camera; null for none.
    void setAudioInput(QAudioInput *input);
    // Call just before the recorder is asked to stop: where the program feeds the recorder its
    // sound, the sound up to the end of the last picture goes in first.
    void finishSound();

signals:
    // The newest copy made of a JPEG frame, which the preview may show instead of decoding the
    // frame again; an invalid frame once the recording is over. Only where copies are made.
    void jpegCopyMade(const QVideoFrame &copy);

private:
    struct Copier;
    QMediaCaptureSession &m_cameraSession;
    std::unique_ptr<Copier> m_copier;
};
