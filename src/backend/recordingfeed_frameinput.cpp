// SPDX-License-Identifier: GPL-3.0-or-later
// Qt 6.8 and later: QVideoFrameInput lets the recorder take frames from the program.
#include "backend/recordingfeed.h"

#include "backend/backendquirks.h"
#include "backend/recordingframes.h"

#include <QMediaCaptureSession>
#include <QMediaRecorder>
#include <QThread>
#include <QVideoFrameInput>
#include <QVideoSink>

#include <utility>

struct RecordingFeed::Copier
{
    QMediaCaptureSession session;
    QVideoFrameInput input;
    bool recording = false;
    // A copy the recorder's queue refused, sent again once it has room.
    QVideoFrame waiting;

    // Copies are made on a thread of their own: a 4K frame takes tens of milliseconds, and Qt
    // reads the camera on the GUI thread. One frame is copied at a time; of the frames that come
    // meanwhile only the newest waits, as a camera would drop them.
    QThread thread;
    QObject worker; // lives in thread
    QObject replies; // the GUI thread's end; deleting it drops the copies still on their way
    bool copying = false;
    QVideoFrame next;
    quint64 recordingNumber = 0; // copies of an earlier recording are dropped

    Copier()
    {
        worker.moveToThread(&thread);
        thread.start();
    }

    ~Copier()
    {
        thread.quit();
        thread.wait();
    }

    void take(const QVideoFrame &frame)
    {
        if (copying) {
            next = frame;
            return;
        }
        copying = true;
        const quint64 number = recordingNumber;
        QMetaObject::invokeMethod(&worker, [this, frame, number] {
            const QVideoFrame copy = recordingFrame(frame);
            QMetaObject::invokeMethod(&replies, [this, copy, number] { copied(copy, number); });
        });
    }

    void copied(const QVideoFrame &copy, quint64 number)
    {
        copying = false;
        if (number == recordingNumber && recording)
            send(copy);
        if (next.isValid())
            take(std::exchange(next, QVideoFrame()));
    }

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

    void setRecording(bool on)
    {
        recording = on;
        if (!recording) {
            ++recordingNumber;
            waiting = QVideoFrame();
            next = QVideoFrame();
        }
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
                copier->setRecording(state == QMediaRecorder::RecordingState);
            });
    connect(&copier->input, &QVideoFrameInput::readyToSendVideoFrame, this,
            [copier] { copier->sendWaiting(); });
    connect(&previewSink, &QVideoSink::videoFrameChanged, this, [copier](const QVideoFrame &frame) {
        if (copier->recording && frame.isValid())
            copier->take(frame);
    });
}

RecordingFeed::~RecordingFeed() = default;
