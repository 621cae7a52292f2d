// SPDX-License-Identifier: GPL-3.0-or-later
#include "capture/recording.h"

#include "app/logging.h"
#include "backend/backendquirks.h"
#include "backend/recordingfeed.h"
#include "backend/recordingpipeline.h"
#include "capture/capturepaths.h"
#include "capture/memorytrim.h"
#include "capture/mp4file.h"
#include "capture/recordingformat.h"

#include <QAudioInput>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QMediaRecorder>
#include <QUrl>
#include <QVideoFrame>
#include <QVideoSink>

#include <utility>

namespace {

// Long enough for the encoder to flush its look-ahead on a slow machine; bounds the wait when a
// broken pipeline never delivers the end of the stream.
constexpr int kRecordingFinishTimeoutMs = 5000;
// A microphone that has given no sound by then is held elsewhere or broken; the picture records.
constexpr int kMicrophoneStartTimeoutMs = 4000;
constexpr int kMicrophonePollMs = 10;
// A microphone that gave no sound for this long while recording has stopped; the picture goes on.
constexpr int kMicrophoneSilenceMs = 2000;
constexpr int kMicrophoneWatchMs = 100;

bool isListed(const QAudioDevice &device)
{
    return QMediaDevices::audioInputs().contains(device);
}

} // namespace

// What is known of a recording when its recorder stops.
struct Recording::Ended
{
    QString path; // empty: no file was made
    bool outOfSpace = false;
    bool diskFull = false;
    bool withSound = false;
    qint64 framesDelivered = 0;
    int rotation = 0;
    int soundDelaySamples = 0;
};

// What the finished file holds.
struct Recording::Kept
{
    qint64 pictureFrames = -1; // -1: not read or not readable
    qint64 soundFrames = -1;
    bool trackWithoutFormat = false;
    bool plays = true;
};

Recording::Recording(QMediaCaptureSession &cameraSession, QVideoSink &previewSink,
                     TimerSource &timers, QObject *parent)
    : QObject(parent)
    , m_recorder(std::make_unique<QMediaRecorder>())
{
    prepareRecordingPipelines(*m_recorder);
    m_feed = std::make_unique<RecordingFeed>(cameraSession, *m_recorder, previewSink);
    connect(m_feed.get(), &RecordingFeed::jpegCopyMade, this, &Recording::jpegCopyMade);
    connect(&previewSink, &QVideoSink::videoFrameChanged, this, &Recording::countDeliveredFrame);
    connect(m_recorder.get(), &QMediaRecorder::recorderStateChanged, this, &Recording::updateState);
    connect(m_recorder.get(), &QMediaRecorder::errorOccurred, this, &Recording::showError);
    connect(m_recorder.get(), &QMediaRecorder::durationChanged, this, &Recording::checkRoom);
    m_fileReads.setMaxThreadCount(1);
    m_closeBound = timers.createCountdown();
    m_microphoneWait.setInterval(kMicrophonePollMs);
    connect(&m_microphoneWait, &QTimer::timeout, this, [this] {
        if (recordingMicrophoneDelivers())
            beginRecording();
    });
    m_microphoneBound = timers.createCountdown();
    m_microphoneWatch.setInterval(kMicrophoneWatchMs);
    connect(&m_microphoneWatch, &QTimer::timeout, this, &Recording::checkMicrophone);
    m_silenceBound = timers.createCountdown();
}

Recording::~Recording()
{
    // Only a recording left without holdsClose() gets here still running.
    stop();
    // The recorder reports its last state while it is destroyed, after m_fileReads is gone.
    m_recorder->disconnect(this);
    // The reads still running post their results to this object.
    m_fileReads.waitForDone();
}

bool Recording::isRecording() const
{
    return m_request == Request::Pending
        || m_recorder->recorderState() == QMediaRecorder::RecordingState;
}

bool Recording::start(const QSize &picture, qreal framesPerSecond,
                      const StillOrientation &orientation)
{
    const QString folder = outputDirectory(QStandardPaths::MoviesLocation);
    if (!createMissingDirectory(folder)) {
        qCWarning(lcCapture) << "cannot create" << folder;
        emit message(QCoreApplication::translate("Capture", "录像失败：无法创建视频保存目录"));
        return false;
    }
    if (!canCreateFilesIn(folder)) {
        emit message(QCoreApplication::translate("Capture", "录像失败：视频保存目录不可写入"));
        return false;
    }
    if (!hasRoomToRecord(bytesAvailableAt(folder))) {
        emit message(QCoreApplication::translate("Capture", "录像失败：磁盘空间不足"));
        return false;
    }
    m_folder = folder;
    m_outOfSpace = false;
    m_diskFull = false;
    m_framesDelivered = 0;
    const QString path = freeFilePath(folder, recordingFileName(QDateTime::currentDateTime()));
    m_microphoneGone = !m_microphone.isNull() && !isListed(m_microphone);
    if (m_microphoneGone)
        attachMicrophone(QAudioDevice());
    if (m_audioInput) {
        m_recorder->setAudioSampleRate(recordingSoundSampleRate());
        m_recorder->setAudioBitRate(recordingSoundBitRate());
        // Mono stays mono; more channels than two are mixed down to stereo.
        const int channels = qBound(1, m_microphone.preferredFormat().channelCount(), 2);
        m_recorder->setAudioChannelCount(channels);
        setRecordingSoundChannels(channels);
    }
    m_recordingSound = m_audioInput != nullptr;
    m_soundDelayWritten = !m_recordingSound;
    m_recorder->setMediaFormat(recordingMediaFormat(m_recordingSound));
    m_recorder->setOutputLocation(QUrl::fromLocalFile(path));
    m_recorder->setQuality(QMediaRecorder::HighQuality);
    setRecordingPicture(picture, framesPerSecond);
    // Mirror and flip go into the frames; a turn goes into the index, at no encoding cost.
    setRecordingFlips({orientation.mirrored, orientation.flippedVertically});
    m_rotation = normalizedAngle(orientation.rotation);
    m_rotationWritten = m_rotation == 0;
    m_request = Request::Pending;
    if (m_recordingSound && !recordingMicrophoneDelivers()) {
        // Both tracks start together once the microphone gives sound.
        emit recordingChanged(true);
        emit message(startedText());
        m_microphoneWait.start();
        m_microphoneBound->wait(kMicrophoneStartTimeoutMs, [this] { recordWithoutMicrophone(); });
        return true;
    }
    beginRecording();
    if (m_request == Request::Pending) {
        emit recordingChanged(true);
        emit message(startedText());
    }
    return true;
}

void Recording::beginRecording()
{
    stopWaitingForMicrophone();
    if (m_recordingSound)
        watchMicrophone();
    m_recorder->record();
}

void Recording::recordWithoutMicrophone()
{
    attachMicrophone(QAudioDevice());
    m_recorder->setMediaFormat(recordingMediaFormat(false));
    leaveMicrophoneOut();
    beginRecording();
}

// Before the start or while it records: the picture goes on alone, and the line says so.
void Recording::leaveMicrophoneOut()
{
    qCWarning(lcCapture) << "the microphone gave no sound; recording without it";
    m_microphoneGone = true;
    m_recordingSound = false;
    emit message(startedText());
}

bool Recording::waitsForMicrophone() const
{
    return m_microphoneWait.isActive();
}

void Recording::stopWaitingForMicrophone()
{
    m_microphoneWait.stop();
    m_microphoneBound->cancel();
}

void Recording::setMicrophone(const QAudioDevice &device)
{
    m_microphone = device;
    if (!isRecording())
        attachMicrophone(device);
}

void Recording::attachMicrophone(const QAudioDevice &device)
{
    if (m_audioInput ? m_audioInput->device() == device : device.isNull())
        return;
    // Joined long before a recording starts: Qt 6.4's GStreamer recorder takes the format of the
    // sound from the running source when it starts, and records an empty, unplayable sound track
    // if the source has not settled on one yet.
    m_feed->setAudioInput(nullptr);
    m_audioInput.reset();
    if (device.isNull())
        return;
    m_audioInput = std::make_unique<QAudioInput>(device);
    m_feed->setAudioInput(m_audioInput.get());
}

// Where the backend tells of the microphone's sound only once the recorder runs, a microphone
// that never delivers is found here, after the same bound as before a start.
void Recording::watchMicrophone()
{
    m_soundsSeen = recordingMicrophoneSounds();
    m_soundCame = false;
    m_microphoneWatch.start();
    waitForSound();
}

void Recording::waitForSound()
{
    if (m_soundsSeen < 0 && recordingMicrophoneSounds() < 0)
        return;
    m_silenceBound->wait(m_soundCame ? kMicrophoneSilenceMs : kMicrophoneStartTimeoutMs,
                         [this] { tellMicrophoneLost(); });
}

void Recording::stopWatchingMicrophone()
{
    m_microphoneWatch.stop();
    m_silenceBound->cancel();
}

void Recording::checkMicrophone()
{
    // Unplugged, it leaves the list; broken or taken over, it only stops giving sound.
    if (!m_audioInput || !isListed(m_audioInput->device())) {
        tellMicrophoneLost();
        return;
    }
    const qint64 sounds = recordingMicrophoneSounds();
    if (sounds == m_soundsSeen)
        return;
    // A count that starts again belongs to an encoder opened for this recording.
    m_soundCame = m_soundCame || sounds > m_soundsSeen;
    m_soundsSeen = sounds;
    waitForSound();
}

// The recorder goes on with the picture; the sound track keeps what came until now.
void Recording::tellMicrophoneLost()
{
    stopWatchingMicrophone();
    if (!m_soundCame) {
        leaveMicrophoneOut();
        return;
    }
    qCWarning(lcCapture) << "the microphone stopped while recording";
    emit message(QCoreApplication::translate("Capture", "正在录像（麦克风中断，此后没有声音）…"));
}

QString Recording::startedText() const
{
    return m_microphoneGone
        ? QCoreApplication::translate("Capture", "正在录像（麦克风不可用，没有声音）…")
        : QCoreApplication::translate("Capture", "正在录像…");
}

void Recording::stop()
{
    // Frames from here on no longer reach the file.
    m_counting = false;
    if (waitsForMicrophone()) {
        // Nothing was recorded yet.
        stopWaitingForMicrophone();
        m_request = Request::None;
        emit recordingChanged(false);
        attachMicrophone(m_microphone);
        tellEnded(Ended(), Kept());
    } else if (m_recorder->recorderState() == QMediaRecorder::RecordingState) {
        m_feed->finishSound();
        m_recorder->stop();
    } else if (m_request == Request::Pending) {
        m_request = Request::Cancelled;
        m_recorder->stop();
        emit recordingChanged(false);
    }
}

bool Recording::holdsClose()
{
    if (m_closing || !isRecording())
        return false;
    // The file is complete once the end of the stream has passed the encoder and the muxer.
    m_closing = true;
    stop();
    m_closeBound->wait(kRecordingFinishTimeoutMs, [this] { sayReadyToClose(); });
    return true;
}

void Recording::countDeliveredFrame(const QVideoFrame &frame)
{
    if (m_counting && frame.isValid())
        ++m_framesDelivered;
}

void Recording::updateState()
{
    const bool recording = m_recorder->recorderState() == QMediaRecorder::RecordingState;
    const Request request = std::exchange(m_request, Request::None);
    if (recording && request == Request::Cancelled) {
        m_recorder->stop();
        return;
    }
    emit recordingChanged(recording);
    if (recording) {
        m_counting = true;
        emit message(startedText());
        return;
    }
    m_counting = false;
    stopWatchingMicrophone();
    // A microphone chosen while it recorded is taken now.
    attachMicrophone(m_microphone);
    releaseFreedMemory();
    const Ended recorded {m_recorder->actualLocation().toLocalFile(),
                          m_outOfSpace,
                          m_diskFull,
                          m_recordingSound,
                          m_framesDelivered,
                          m_rotation,
                          m_recordingSound ? recordingSoundEncoderDelaySamples() : 0};
    if (recorded.path.isEmpty()) {
        tellEnded(recorded, Kept());
        return;
    }
    m_fileReads.start([this, recorded] { readFile(recorded); });
}

// On a thread of m_fileReads.
void Recording::readFile(const Ended &recorded)
{
    // Players that read the length from the index show it whole; the file's size stays.
    if (!writeFragmentedMp4Duration(recorded.path))
        qCWarning(lcCapture) << "the recording's length could not be written into its index";
    // A muxer that writes its index again at the end writes it unturned.
    if (recorded.rotation != 0 && !writeMp4VideoRotation(recorded.path, recorded.rotation))
        qCWarning(lcCapture) << "the recording's turn could not be written into its index";
    // The same for the mark that skips the sound encoder's priming.
    if (recorded.soundDelaySamples > 0
        && !writeMp4SoundEncoderDelay(recorded.path, quint32(recorded.soundDelaySamples),
                                      recordingSoundSampleRate()))
        qCDebug(lcCapture) << "the sound encoder's delay could not be marked in the index";
    Kept kept;
    if (!recorded.diskFull) {
        kept.pictureFrames = mp4VideoFrameCountOfFile(recorded.path);
        kept.soundFrames = mp4SoundFrameCountOfFile(recorded.path);
        kept.trackWithoutFormat = mp4HasTrackWithoutFormat(recorded.path);
        kept.plays = recordingFilePlays(kept.pictureFrames, kept.soundFrames, recorded.withSound)
            && !kept.trackWithoutFormat;
    }
    QMetaObject::invokeMethod(this, [this, recorded, kept] { tellEnded(recorded, kept); });
}

void Recording::tellEnded(const Ended &recorded, const Kept &kept)
{
    // A stop the moment the backend started, or a branch that got no data, can leave a file that
    // does not play, so it is not "saved". After a full disk the file is not read.
    if (!kept.plays && !recorded.path.isEmpty()) {
        qCWarning(lcCapture) << "the recording's file does not play:" << recorded.path
                             << "picture frames" << kept.pictureFrames << "sound frames"
                             << kept.soundFrames << "a track without format"
                             << kept.trackWithoutFormat;
        emit message(QCoreApplication::translate("Capture", "录像失败：录像文件无法播放"));
    } else if (!recorded.diskFull && !recorded.path.isEmpty()) {
        // The error said why the file is incomplete; "saved" would hide it.
        QString line = recorded.outOfSpace
            ? QCoreApplication::translate("Capture", "磁盘空间不足，录像已停止并保存：%1")
            : QCoreApplication::translate("Capture", "录像已保存：%1");
        const qint64 lost = lostRecordingFrames(recorded.framesDelivered, kept.pictureFrames);
        if (lost > 0)
            line += QCoreApplication::translate("Capture", "（摄像头送来的 %1 帧中丢失了 %2 帧）")
                        .arg(recorded.framesDelivered)
                        .arg(lost);
        emit saved(line, recorded.path);
    }
    emit ended();
    if (m_closing && !isRecording())
        sayReadyToClose();
}

void Recording::sayReadyToClose()
{
    // Once: a file completed after the bound has nothing more to say.
    if (std::exchange(m_saidReadyToClose, true))
        return;
    m_closeBound->cancel();
    emit readyToClose();
}

void Recording::showError()
{
    if (m_recorder->error() == QMediaRecorder::NoError)
        return;
    qCWarning(lcCapture) << "recorder error" << m_recorder->error() << m_recorder->errorString();
    const bool diskFull
        = recordingErrorMeansDiskFull(m_recorder->errorString(), bytesAvailableAt(m_folder));
    emit message(
        diskFull ? QCoreApplication::translate("Capture", "录像错误：磁盘已满，录像文件无法写完")
                 : QCoreApplication::translate("Capture", "录像错误：%1")
                       .arg(m_recorder->errorString()));
    if (m_recorder->recorderState() != QMediaRecorder::RecordingState) {
        // A start that fails before the backend reported it ends here.
        stopWatchingMicrophone();
        if (std::exchange(m_request, Request::None) == Request::Pending)
            emit recordingChanged(false);
        return;
    }
    m_diskFull = diskFull;
    const QString path = m_recorder->actualLocation().toLocalFile();
    stop();
    // A failing camera (unplugged, say) ends here. GStreamer's recorder tears its encoder down as
    // soon as this signal returns, and the preview's end of stream would make it do so even
    // earlier if the event loop ran: this thread waits, without running it, until the muxer wrote
    // the index. A full disk takes no index, and waiting for one would only freeze the window.
    if (!diskFull && activeBackendQuirks().tearsEncoderDownOnError)
        waitForFinishedMp4(path, kRecordingFinishTimeoutMs);
}

void Recording::checkRoom(qint64 durationMs)
{
    if (m_recorder->recorderState() != QMediaRecorder::RecordingState)
        return;
    // Stopped while the disk still holds the index, so the file stays playable.
    if (!m_outOfSpace && !hasRoomToRecord(bytesAvailableAt(m_folder))) {
        m_outOfSpace = true;
        stop();
        return;
    }
    writeIndexEdits();
    emit durationChanged(durationMs);
}

// The index comes with the first fragment; from then on a file cut off by a crash plays turned
// and its sound in time with the picture.
void Recording::writeIndexEdits()
{
    const QString path = m_recorder->actualLocation().toLocalFile();
    if (!m_rotationWritten)
        m_rotationWritten = writeMp4VideoRotation(path, m_rotation);
    if (!m_soundDelayWritten && m_recordingSound) {
        // The recording's encoder was made by record(), before its file got an index.
        const int samples = recordingSoundEncoderDelaySamples();
        m_soundDelayWritten = samples == 0
            || writeMp4SoundEncoderDelay(path, quint32(samples), recordingSoundSampleRate());
    }
}
