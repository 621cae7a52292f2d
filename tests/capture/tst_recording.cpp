// SPDX-License-Identifier: GPL-3.0-or-later
#include "capture/mp4file.h"
#include "capture/recording.h"
#include "support/mediadiscoverer.h"
#include "support/testsettings.h"
#include "support/userfolders.h"
#include "support/virtualmicrophones.h"
#include "virtualcamerafixture.h"

#include <QAudioDevice>
#include <QCamera>
#include <QDir>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QMediaRecorder>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QVideoFrame>
#include <QVideoSink>

#include <memory>

namespace {

const QString kCameraName = QStringLiteral("Recording Camera");

QAudioDevice audioInputDescribed(const QString &description)
{
    for (const QAudioDevice &device : QMediaDevices::audioInputs()) {
        if (device.description() == description)
            return device;
    }
    return {};
}

// A camera shown in a sink, as a preview would show it, with a recording of it.
struct CameraWithRecording
{
    QMediaCaptureSession session;
    QVideoSink sink;
    QCamera camera;
    Recording recording {session, sink};

    explicit CameraWithRecording(const QCameraDevice &device)
        : camera(device)
    {
        session.setCamera(&camera);
        session.setVideoSink(&sink);
        camera.start();
    }

    bool showsFrames()
    {
        QSignalSpy frames(&sink, &QVideoSink::videoFrameChanged);
        return frames.wait(15000);
    }
};

} // namespace

class TestRecording : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void startAndStop();
    void lostFrames();
    void stopRightAfterTheStart();
    void folderCannotBeCreated();
    void closeWaitsForTheFile();
    void sound_data();
    void sound();

private:
    // Records until recordedMs are in the file; false if the recorder never gets there.
    bool recordFor(qint64 recordedMs);

    VirtualMicrophones m_microphones {{kCameraName}};
    std::unique_ptr<TestSettings> m_settings;
    std::unique_ptr<QTemporaryDir> m_home;
    std::unique_ptr<CameraWithRecording> m_camera;
};

void TestRecording::initTestCase()
{
    QVERIFY2(m_microphones.unavailableReason().isEmpty(),
             qPrintable(m_microphones.unavailableReason()));
    VirtualCamera::plug({kCameraName.toStdString(),
                         true,
                         {{VirtualCamera::PixelFormat::YUY2, 1280, 720, 30, 1}},
                         VirtualCamera::Behaviour::Streaming,
                         0});
    QTRY_COMPARE(QMediaDevices::videoInputs().size(), 1);
}

void TestRecording::init()
{
    m_settings = std::make_unique<TestSettings>();
    m_home = std::make_unique<QTemporaryDir>();
    QVERIFY2(setUserFolders(m_home->filePath("Pictures"), m_home->filePath("Videos")),
             "could not point the user's folders: run the test through ctest");
    m_camera = std::make_unique<CameraWithRecording>(QMediaDevices::videoInputs().constFirst());
    QVERIFY(m_camera->showsFrames());
}

void TestRecording::cleanup()
{
    m_camera.reset();
    m_home.reset();
    m_settings.reset();
}

bool TestRecording::recordFor(qint64 recordedMs)
{
    Recording &recording = m_camera->recording;
    return recording.start(QSize(1280, 720), 30)
        && QTest::qWaitFor([&] { return recording.recorder().duration() >= recordedMs; }, 10000);
}

void TestRecording::startAndStop()
{
    Recording &recording = m_camera->recording;
    QSignalSpy states(&recording, &Recording::recordingChanged);
    QSignalSpy messages(&recording, &Recording::message);
    QSignalSpy ended(&recording, &Recording::ended);
    QSignalSpy saved(&recording, &Recording::saved);
    QVERIFY(recording.start(QSize(1280, 720), 30));
    // Recording from the start on, even where the backend reports it late.
    QVERIFY(recording.isRecording());
    QCOMPARE(states.first().first(), QVariant(true));
    QCOMPARE(messages.first().first().toString(), QStringLiteral("正在录像…"));
    QSignalSpy durations(&recording, &Recording::durationChanged);
    QTRY_VERIFY_WITH_TIMEOUT(!durations.isEmpty() && durations.last().first().toLongLong() >= 2000,
                             10000);
    const QString path = recording.recorder().actualLocation().toLocalFile();
    QCOMPARE(QFileInfo(path).absolutePath(), m_home->filePath("Videos/Lumivia"));

    recording.stop();
    QTRY_COMPARE_WITH_TIMEOUT(ended.size(), 1, 10000);
    QVERIFY(!recording.isRecording());
    QCOMPARE(states.last().first(), QVariant(false));
    QCOMPARE(saved.size(), 1);
    QCOMPARE(saved.first().at(0).toString(), QStringLiteral("录像已保存：%1"));
    QCOMPARE(saved.first().at(1).toString(), path);
    const Discovered file = discover(path);
    QVERIFY2(file.readable, qPrintable(path));
    QVERIFY(file.hasVideo);
    QCOMPARE(file.width, 1280);
}

// The file is compared with the frames the camera delivered; the test adds frames that the file
// never got, as a slow encoder loses them.
void TestRecording::lostFrames()
{
    Recording &recording = m_camera->recording;
    QVERIFY(recordFor(2000));
    const QString path = recording.recorder().actualLocation().toLocalFile();
    QVERIFY(recording.framesDelivered() >= 30);
    const QVideoFrame frame(QVideoFrameFormat(QSize(16, 16), QVideoFrameFormat::Format_ARGB8888));
    QVERIFY(frame.isValid());
    for (int i = 0; i < 1000; ++i)
        recording.countDeliveredFrame(frame);
    // Frames after the stop do not count.
    QSignalSpy ended(&recording, &Recording::ended);
    QSignalSpy saved(&recording, &Recording::saved);
    recording.stop();
    const qint64 delivered = recording.framesDelivered();
    recording.countDeliveredFrame(frame);
    QTRY_COMPARE_WITH_TIMEOUT(ended.size(), 1, 10000);

    QCOMPARE(recording.framesDelivered(), delivered);
    const qint64 kept = mp4VideoFrameCountOfFile(path);
    // The sink may drop a late frame now and then, so the camera counts at least this many.
    QVERIFY2(kept > 30, qPrintable(QString::number(kept)));
    QCOMPARE(saved.size(), 1);
    QCOMPARE(saved.first().at(0).toString(),
             QStringLiteral("录像已保存：%1")
                 + QStringLiteral("（摄像头送来的 %1 帧中丢失了 %2 帧）")
                       .arg(delivered)
                       .arg(delivered - kept));
    QCOMPARE(saved.first().at(1).toString(), path);
}

// A stop right after the start ends the recording, also where the backend reports the start
// after the stop; a file it leaves is said to be saved only if it plays.
void TestRecording::stopRightAfterTheStart()
{
    Recording &recording = m_camera->recording;
    QSignalSpy states(&recording, &Recording::recordingChanged);
    QSignalSpy messages(&recording, &Recording::message);
    QSignalSpy saved(&recording, &Recording::saved);
    QSignalSpy ended(&recording, &Recording::ended);
    QVERIFY(recording.start(QSize(1280, 720), 30));
    recording.stop();
    QTRY_COMPARE_WITH_TIMEOUT(ended.size(), 1, 10000);
    QVERIFY(!recording.isRecording());
    QCOMPARE(recording.recorder().recorderState(), QMediaRecorder::StoppedState);
    QCOMPARE(states.last().first(), QVariant(false));
    const QString path = recording.recorder().actualLocation().toLocalFile();
    if (!saved.isEmpty())
        QVERIFY2(discover(path).readable, qPrintable(path));
    else if (QFileInfo::exists(path))
        QCOMPARE(messages.last().first().toString(), QStringLiteral("录像失败：录像文件无法播放"));
}

void TestRecording::folderCannotBeCreated()
{
    QFile file(m_home->filePath("file"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    QVERIFY(setUserFolders(m_home->filePath("Pictures"), m_home->filePath("file/Videos")));
    Recording &recording = m_camera->recording;
    QSignalSpy states(&recording, &Recording::recordingChanged);
    QSignalSpy messages(&recording, &Recording::message);
    QVERIFY(!recording.start(QSize(1280, 720), 30));

    QCOMPARE(messages.size(), 1);
    QCOMPARE(messages.first().first().toString(), QStringLiteral("录像失败：无法创建视频保存目录"));
    QVERIFY(states.isEmpty());
    QVERIFY(!recording.isRecording());
    QCOMPARE(recording.recorder().recorderState(), QMediaRecorder::StoppedState);
}

// Closing holds until the file is complete, once; without a recording nothing holds it.
void TestRecording::closeWaitsForTheFile()
{
    Recording &recording = m_camera->recording;
    QVERIFY(!recording.holdsClose());
    QVERIFY(recordFor(1000));
    const QString path = recording.recorder().actualLocation().toLocalFile();
    QSignalSpy ready(&recording, &Recording::readyToClose);
    QSignalSpy ended(&recording, &Recording::ended);
    QVERIFY(recording.holdsClose());
    QVERIFY(!recording.holdsClose());
    QVERIFY(ready.wait(10000));
    QCOMPARE(ended.size(), 1);
    QVERIFY(isFinishedMp4File(path) || mp4VideoFrameCountOfFile(path) > 0);
    QVERIFY(discover(path).readable);
    QCOMPARE(ready.size(), 1);
}

// Sound goes into the same file as AAC at 48 kHz, mono from a mono microphone, as long as the
// picture; without a microphone the file has no sound track.
void TestRecording::sound_data()
{
    QTest::addColumn<QString>("microphone");
    QTest::newRow("camera's microphone")
        << VirtualMicrophones::cameraMicrophoneDescription(kCameraName);
    QTest::newRow("another microphone") << VirtualMicrophones::deskMicrophoneDescription();
    QTest::newRow("no sound") << QString();
}

void TestRecording::sound()
{
    QFETCH(QString, microphone);
    const QAudioDevice device = audioInputDescribed(microphone);
    QCOMPARE(device.isNull(), microphone.isEmpty());
    // Chosen as the window chooses it, with the camera: the sound starts with the picture.
    m_camera.reset();
    m_camera = std::make_unique<CameraWithRecording>(QMediaDevices::videoInputs().constFirst());
    Recording &recording = m_camera->recording;
    recording.setMicrophone(device);
    QVERIFY(m_camera->showsFrames());
    QSignalSpy saved(&recording, &Recording::saved);
    QSignalSpy ended(&recording, &Recording::ended);
    QVERIFY(recordFor(3000));
    QCOMPARE(recording.recordsSound(), !device.isNull());
    const QString path = recording.recorder().actualLocation().toLocalFile();
    recording.stop();
    QTRY_COMPARE_WITH_TIMEOUT(ended.size(), 1, 10000);
    QCOMPARE(saved.size(), 1);
    QCOMPARE(saved.first().at(1).toString(), path);

    const Discovered file = discover(path);
    QVERIFY2(file.readable, qPrintable(path));
    QVERIFY(file.hasVideo);
    QCOMPARE(file.hasAudio, !device.isNull());
    if (!file.hasAudio)
        return;
    QVERIFY2(file.audioCodec.contains("AAC"), qPrintable(file.audioCodec));
    QCOMPARE(file.audioSampleRate, 48000);
    QCOMPARE(file.audioChannels, 1);
    // The index counts the sound track's frames too.
    QVERIFY(mp4SoundFrameCountOfFile(path) > 0);
}

VIRTUAL_CAMERA_TEST_MAIN(TestRecording)
#include "tst_recording.moc"
