// SPDX-License-Identifier: GPL-3.0-or-later
// Qt 6.8 and later: QVideoFrameInput lets the recorder take frames from the program.
#include "backend/recordingfeed.h"

#include "app/logging.h"
#include "backend/backendquirks.h"
#include "backend/recordingframes.h"
#include "backend/recordingsound.h"

#include <QAudioBuffer>
#include <QAudioBufferInput>
#include <QAudioInput>
#include <QAudioSource>
#include <QMediaCaptureSession>
#include <QMediaRecorder>
#include <QThread>
#include <QThreadPool>
#include <QVideoFrameInput>
#include <QVideoSink>

#include <algorithm>
#include <chrono>
#include <functional>
#include <utility>

namespace {

// Decoding and converting a 4K JPEG takes about 100 ms, so one thread copies a third of a 4K30
// camera's frames. Fewer threads on small machines, where the encoder needs the CPU.
int jpegCopyThreadsFor(int cpus)
{
    return std::clamp(cpus / 3, 1, 3);
}

// Raw frames are copied one at a time: a raw 4K frame takes a few milliseconds, and copies made
// ahead of a busy encoder would only fill its queue, at 12 MB each.
int copiesAtOnce(const QVideoFrame &frame, const QThreadPool &pool)
{
    return frame.pixelFormat() == QVideoFrameFormat::Format_Jpeg ? pool.maxThreadCount() : 1;
}

// Qt's recorder queues up to ten frames whatever their size: 124 MB of 4K NV12, most of what a 4K
// recording costs in memory, and the queue is full whenever the encoder falls behind. The program
// sends no more while the recorder holds this much; four 4K frames, Qt's ten below that.
constexpr qsizetype kRecorderBacklogBytes = 48 * 1024 * 1024;

qint64 monotonicUs()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The microphone, read by the program from the moment it is chosen. Qt's own microphone input
// opens the source only when a recording starts, and the recorder counts the sound from the
// first sample it gets: a source that takes a while to deliver (a second and more for some)
// starts the sound track that much after the picture, and the track ends short by as much.
struct Microphone
{
    QAudioFormat format;
    QAudioBufferInput input;
    QAudioSource source;
    QIODevice *reader = nullptr;
    RecordingSound sound;
    QByteArray unsent; // taken for the recorder, not accepted yet

    // The input is given no format: Qt 6.8's recorder then takes it from the first buffer, and
    // with one given up front it never becomes ready for buffers.
    Microphone(const QAudioDevice &device, const QAudioFormat &format)
        : format(format)
        , source(device, format)
        , sound(format.sampleRate(), format.bytesPerFrame())
    { }

    ~Microphone() { source.stop(); }

    void send()
    {
        if (!unsent.isEmpty() && input.sendAudioBuffer(QAudioBuffer(unsent, format)))
            unsent.clear();
    }
};

} // namespace

struct RecordingFeed::Copier
{
    QMediaCaptureSession session;
    QVideoFrameInput input;
    bool recording = false;
    // A copy not sent yet (the recorder holds enough, or its queue refused it), sent once there
    // is room.
    QVideoFrame waiting;
    std::shared_ptr<HeldFrames> held; // what the recorder holds of the copies sent

    // Copies are made off the GUI thread, which Qt uses to read the camera, a few at a time;
    // they are sent in the order the frames came. While every thread is busy only the newest
    // frame waits, as a camera would drop them.
    QThreadPool pool;
    QObject replies; // the GUI thread's end; deleting it drops the copies still on their way
    int copying = 0;
    QVideoFrame next;
    quint64 taken = 0; // frames handed to the pool in this process
    RecordingFlips flips; // those set when the recording started
    CopiesInOrder inOrder; // each recording starts a run; late copies of the last one are dropped
    // Copies of JPEG frames go to the preview too, which then need not decode them again.
    std::function<void(const QVideoFrame &)> showJpegCopy;
    bool copyingJpeg = false;
    // When the camera's frames were taken, and the span of those in the recording.
    ArrivalClock pictureClock;
    bool pictureStarted = false;
    qint64 pictureEndUs = 0;
    std::unique_ptr<Microphone> microphone;

    Copier()
        : held(HeldFrames::create(&replies, [this] { sendWaiting(); }))
    {
        pool.setMaxThreadCount(jpegCopyThreadsFor(QThread::idealThreadCount()));
    }

    ~Copier()
    {
        held->stopTelling();
        pool.waitForDone();
    }

    void take(const QVideoFrame &frame)
    {
        if (copying >= copiesAtOnce(frame, pool)) {
            next = frame;
            return;
        }
        ++copying;
        copyingJpeg = frame.pixelFormat() == QVideoFrameFormat::Format_Jpeg;
        const quint64 number = taken++;
        pool.start([this, frame, number, flips = flips] {
            const QVideoFrame copy = recordingFrame(frame, flips);
            QMetaObject::invokeMethod(&replies, [this, copy, number] { done(copy, number); });
        });
    }

    void done(const QVideoFrame &copy, quint64 number)
    {
        --copying;
        if (recording) {
            const QList<QVideoFrame> ready = inOrder.done(number, copy);
            for (const QVideoFrame &frame : ready)
                send(frame);
            if (copyingJpeg && !ready.isEmpty())
                showJpegCopy(ready.last());
        }
        if (next.isValid())
            take(std::exchange(next, QVideoFrame()));
    }

    void send(const QVideoFrame &copy)
    {
        sendWaiting();
        // Only the newest refused frame waits: a queue that stays full loses frames, as it
        // would with the camera feeding it.
        const QVideoFrame frame = held->counted(copy);
        if (waiting.isValid() || !trySend(frame))
            waiting = frame;
    }

    // Called again when Qt's queue has room, and when the recorder lets a frame go.
    void sendWaiting()
    {
        if (waiting.isValid() && recording && trySend(waiting))
            waiting = QVideoFrame();
    }

    // frame is counted, and is the only one not yet in the recorder.
    bool trySend(const QVideoFrame &frame)
    {
        const qsizetype inRecorder = held->bytes() - HeldFrames::bytesOf(frame);
        if (inRecorder >= kRecorderBacklogBytes || !input.sendVideoFrame(frame))
            return false;
        recorded(frame);
        return true;
    }

    void arrived(const QVideoFrame &frame)
    {
        if (frame.startTime() >= 0)
            pictureClock.arrived(frame.startTime(), monotonicUs());
    }

    // frame went into the recording: the sound starts with the first one and ends with the last.
    void recorded(const QVideoFrame &frame)
    {
        const bool stamped = frame.startTime() >= 0 && pictureClock.knows();
        const qint64 startUs
            = stamped ? pictureClock.monotonicUs(frame.startTime()) : monotonicUs();
        constexpr qint64 kFrameUs = 1'000'000 / 30; // where the frame says nothing
        pictureEndUs = stamped && frame.endTime() > frame.startTime()
            ? pictureClock.monotonicUs(frame.endTime())
            : startUs + kFrameUs;
        if (std::exchange(pictureStarted, true) || !microphone)
            return;
        microphone->sound.start(startUs);
        // The recorder waits for the sound's first buffer before it starts, also when the
        // microphone has given nothing yet.
        takeSound(1);
    }

    void takeSound(qint64 least = 0)
    {
        if (!microphone)
            return;
        microphone->unsent += microphone->sound.take(least);
        microphone->send();
    }

    void readMicrophone()
    {
        const QByteArray samples = microphone->reader->readAll();
        microphone->sound.captured(samples, monotonicUs());
        if (microphone->sound.isRecording())
            takeSound();
    }

    // Before the recorder stops, which drops what its sources send from then on.
    void finishSound()
    {
        if (!recording || !pictureStarted || !microphone || !microphone->sound.isRecording())
            return;
        microphone->unsent += microphone->sound.finish(pictureEndUs);
        microphone->send();
        if (!microphone->unsent.isEmpty())
            qCWarning(lcCapture) << "the end of the sound was refused by the recorder";
    }

    void setRecording(bool on)
    {
        if (on && !recording)
            flips = recordingFlips();
        recording = on;
        if (!recording) {
            pictureStarted = false;
            if (microphone) {
                microphone->sound.finish(pictureEndUs);
                microphone->unsent.clear();
            }
            waiting = QVideoFrame();
            next = QVideoFrame();
            inOrder.restart(taken);
            if (std::exchange(copyingJpeg, false))
                showJpegCopy(QVideoFrame());
        }
    }
};

RecordingFeed::RecordingFeed(QMediaCaptureSession &cameraSession, QMediaRecorder &recorder,
                             QVideoSink &previewSink, QObject *parent)
    : QObject(parent)
    , m_cameraSession(cameraSession)
{
    if (!activeBackendQuirks().encodesCameraSampling) {
        cameraSession.setRecorder(&recorder);
        return;
    }
    m_copier = std::make_unique<Copier>();
    Copier *copier = m_copier.get();
    copier->showJpegCopy = [this](const QVideoFrame &copy) { emit jpegCopyMade(copy); };
    copier->session.setVideoFrameInput(&copier->input);
    copier->session.setRecorder(&recorder);
    connect(&recorder, &QMediaRecorder::recorderStateChanged, this,
            [copier](QMediaRecorder::RecorderState state) {
                copier->setRecording(state == QMediaRecorder::RecordingState);
            });
    connect(&copier->input, &QVideoFrameInput::readyToSendVideoFrame, this,
            [copier] { copier->sendWaiting(); });
    connect(&previewSink, &QVideoSink::videoFrameChanged, this, [copier](const QVideoFrame &frame) {
        if (!frame.isValid())
            return;
        copier->arrived(frame);
        if (copier->recording)
            copier->take(frame);
    });
}

RecordingFeed::~RecordingFeed() = default;

void RecordingFeed::setAudioInput(QAudioInput *input)
{
    if (!m_copier || !activeBackendQuirks().startsSoundAtFirstSample) {
        (m_copier ? m_copier->session : m_cameraSession).setAudioInput(input);
        return;
    }
    Copier *copier = m_copier.get();
    copier->session.setAudioBufferInput(nullptr);
    copier->microphone.reset();
    if (!input)
        return;
    const QAudioDevice device = input->device();
    copier->microphone = std::make_unique<Microphone>(device, device.preferredFormat());
    Microphone *microphone = copier->microphone.get();
    connect(&microphone->input, &QAudioBufferInput::readyToSendAudioBuffer, this,
            [copier] { copier->takeSound(); });
    microphone->reader = microphone->source.start();
    if (!microphone->reader) {
        qCWarning(lcCapture) << "the microphone could not be opened" << device.description();
        copier->microphone.reset();
        return;
    }
    connect(microphone->reader, &QIODevice::readyRead, this,
            [copier] { copier->readMicrophone(); });
    copier->session.setAudioBufferInput(&microphone->input);
}

void RecordingFeed::finishSound()
{
    if (m_copier)
        m_copier->finishSound();
}
