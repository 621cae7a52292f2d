// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "app/timersource.h"
#include "preview/orientation.h"

#include <QAudioDevice>
#include <QObject>
#include <QSize>
#include <QString>
#include <QThreadPool>
#include <QTimer>

#include <memory>

class QAudioInput;
class QMediaCaptureSession;
class QMediaRecorder;
class QVideoFrame;
class QVideoSink;
class RecordingFeed;

// Recordings of the camera that a capture session shows in a preview, into the user's videos
// folder: the recorder and its feed, the checks before a start, the stop before the disk is full,
// and what the finished file says about the frames it kept. Its state and one line for the user
// come out as signals; it shows nothing itself.
class Recording : public QObject
{
    Q_OBJECT

public:
    // The recorder takes the camera of cameraSession; previewSink gets the frames the camera
    // delivers.
    Recording(QMediaCaptureSession &cameraSession, QVideoSink &previewSink,
              TimerSource &timers = systemTimerSource(), QObject *parent = nullptr);
    ~Recording() override;

    QMediaRecorder &recorder() { return *m_recorder; }
    const QMediaRecorder &recorder() const { return *m_recorder; }

    // From the start asked for until the recorder has stopped, including a start that the backend
    // has not reported yet.
    bool isRecording() const;
    // The microphone that recordings started from now on record; a null device for none. The
    // recorder holds it open from here on, also between recordings.
    void setMicrophone(const QAudioDevice &device);
    const QAudioDevice &microphone() const { return m_microphone; }
    // Whether the recording running records sound.
    bool recordsSound() const { return m_recordingSound; }

    // Starts a recording of a camera delivering pictures of this size and rate (0: not known),
    // turned as the preview shows it with this orientation; false, with a message, when the
    // videos folder cannot take one.
    bool start(const QSize &picture, qreal framesPerSecond,
               const StillOrientation &orientation = {});
    void stop();
    // Before the program closes: true while a recording still has to finish its file; the
    // recording then stops and says readyToClose() when its file is complete, or after a bound.
    bool holdsClose();

    // A frame the camera delivered; while the recorder runs, counted against the frames its file
    // keeps. Called for every frame of the preview's sink.
    void countDeliveredFrame(const QVideoFrame &frame);
    qint64 framesDelivered() const { return m_framesDelivered; }

signals:
    // Shown as recording from the start asked for on.
    void recordingChanged(bool recording);
    // The length recorded so far, while the recorder runs.
    void durationChanged(qint64 durationMs);
    // A line for the user about the recording.
    void message(const QString &text);
    // A recording's file is complete: a line for the user whose %1 is the file's path.
    void saved(const QString &text, const QString &path);
    // A recording is over and its file has been read; any message about it came before.
    void ended();
    void readyToClose();
    // The newest copy the recorder got of a JPEG frame, which a preview may show instead of
    // decoding the frame again; an invalid frame once the recording is over.
    void jpegCopyMade(const QVideoFrame &copy);

private:
    void attachMicrophone(const QAudioDevice &device);
    void beginRecording();
    void recordWithoutMicrophone();
    void leaveMicrophoneOut();
    bool waitsForMicrophone() const;
    void stopWaitingForMicrophone();
    void watchMicrophone();
    void waitForSound();
    void stopWatchingMicrophone();
    void checkMicrophone();
    void tellMicrophoneLost();
    QString startedText() const;
    void updateState();
    void showError();
    void checkRoom(qint64 durationMs);
    void writeIndexEdits();
    struct Ended;
    struct Kept;
    void readFile(const Ended &ended);
    void tellEnded(const Ended &ended, const Kept &kept);
    void sayReadyToClose();

    // Declared before the feed, which holds on to it.
    std::unique_ptr<QMediaRecorder> m_recorder;
    std::unique_ptr<RecordingFeed> m_feed;
    QAudioDevice m_microphone;
    std::unique_ptr<QAudioInput> m_audioInput;
    bool m_microphoneGone = false; // chosen, but no longer listed at the start
    bool m_recordingSound = false; // the recording running or last run has a sound track
    QString m_folder;
    bool m_outOfSpace = false;
    bool m_diskFull = false;
    bool m_counting = false;
    qint64 m_framesDelivered = 0;
    // The recording's quarter turns, written into its file's index as soon as there is one.
    int m_rotation = 0;
    bool m_rotationWritten = true;
    // The sound encoder's priming, marked in the index to be skipped as soon as there is one.
    bool m_soundDelayWritten = true;
    // Some backends report RecordingState seconds after the file has started to grow; a
    // recording counts from the start asked for, and a stop in between ends the late start.
    enum class Request { None, Pending, Cancelled };
    Request m_request = Request::None;
    bool m_closing = false;
    bool m_saidReadyToClose = false;
    std::unique_ptr<CountdownClock> m_closeBound;
    // Polls the source, a real-time matter, until the microphone gives sound or m_microphoneBound
    // runs out.
    QTimer m_microphoneWait;
    std::unique_ptr<CountdownClock> m_microphoneBound;
    // While it records: polls how much sound the microphone has delivered, and whether it is still
    // listed; m_silenceBound runs out when no new sound came for that long.
    QTimer m_microphoneWatch;
    std::unique_ptr<CountdownClock> m_silenceBound;
    qint64 m_soundsSeen = 0;
    bool m_soundCame = false; // since the recording started
    // Reads of finished files, one after the other, off the GUI thread.
    QThreadPool m_fileReads;
};
