// SPDX-License-Identifier: GPL-3.0-or-later
#include "backend/mediabackend.h"
#include "capture/mp4file.h"
#include "capture/recording.h"
#include "preview/orientation.h"
#include "support/faketimersource.h"
#include "support/mediadiscoverer.h"
#include "support/testsettings.h"
#include "support/userfolders.h"
#include "support/virtualmicrophones.h"
#include "virtualcamerafixture.h"

#include <QAudioDevice>
#include <QCamera>
#include <QDir>
#include <QImage>
#include <QLibraryInfo>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QMediaRecorder>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QVersionNumber>
#include <QVideoFrame>
#include <QVideoSink>

#include <memory>

namespace {

QAudioDevice audioInputDescribed(const QString &description)
{
    for (const QAudioDevice &device : QMediaDevices::audioInputs()) {
        if (device.description() == description)
            return device;
    }
    return {};
}

// A camera shown in a sink, as a preview would show it, with a recording of it whose waits run
// on the given timers.
struct CameraWithRecording
{
    QMediaCaptureSession session;
    QVideoSink sink;
    QCamera camera;
    Recording recording;

    CameraWithRecording(const QCameraDevice &device, TimerSource &timers)
        : camera(device)
        , recording(session, sink, timers)
    {
        session.setVideoSink(&sink);
        session.setCamera(&camera);
        camera.start();
    }

    bool showsFrames()
    {
        QSignalSpy frames(&sink, &QVideoSink::videoFrameChanged);
        return frames.wait(15000);
    }
};

const char *const kYuy2Camera = "Recording Camera";
const char *const kMjpegCamera = "MJPEG Recording Camera";

QCameraDevice cameraNamed(const QString &name)
{
    for (const QCameraDevice &device : QMediaDevices::videoInputs()) {
        if (device.description() == name)
            return device;
    }
    return {};
}

// Which of the test pattern's quadrant colours a decoded pixel shows.
QRgb nearestPatternColour(QRgb pixel)
{
    const QRgb colours[] = {qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255), qRgb(255, 255, 255)};
    QRgb nearest = colours[0];
    int best = INT_MAX;
    for (QRgb colour : colours) {
        const int dr = qRed(pixel) - qRed(colour);
        const int dg = qGreen(pixel) - qGreen(colour);
        const int db = qBlue(pixel) - qBlue(colour);
        const int distance = dr * dr + dg * dg + db * db;
        if (distance < best) {
            best = distance;
            nearest = colour;
        }
    }
    return nearest;
}

// The pattern's four quadrants (a 2x2 picture) as the preview shows them with this orientation.
QImage previewedQuadrants(const StillOrientation &orientation)
{
    QImage quadrants(2, 2, QImage::Format_RGB32);
    quadrants.setPixel(0, 0, qRgb(255, 0, 0));
    quadrants.setPixel(1, 0, qRgb(0, 255, 0));
    quadrants.setPixel(0, 1, qRgb(0, 0, 255));
    quadrants.setPixel(1, 1, qRgb(255, 255, 255));
    return quadrants.transformed(previewTransform(
        QPointF(1, 1), orientation.mirrored, orientation.flippedVertically, orientation.rotation));
}

} // namespace

Q_DECLARE_METATYPE(StillOrientation)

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
    void destroyedWhileRecording();
    void folderCannotBeCreated();
    void closeWaitsForTheFile();
    void closeWaitsNoLongerThanItsBound();
    void sound_data();
    void sound();
    void microphoneWithoutSound();
    void microphoneLostWhileRecording_data();
    void microphoneLostWhileRecording();
    void orientedAsThePreview_data();
    void orientedAsThePreview();
    void oneColourFormatForEveryCamera_data();
    void oneColourFormatForEveryCamera();

private:
    // Records until recordedMs are in the file; false if the recorder never gets there.
    bool recordFor(qint64 recordedMs);
    // A new camera whose recording records this microphone, chosen as the window chooses it:
    // with the camera, so that the sound can start with the picture.
    bool recordingWithMicrophone(const QAudioDevice &device);
    // Stops the recording and reads its file once it is said to be saved; unreadable otherwise.
    Discovered stopAndReadFile();

    // The second camera's microphone is the one that a test unplugs.
    VirtualMicrophones m_microphones {
        {QString::fromLatin1(kYuy2Camera), QString::fromLatin1(kMjpegCamera)}};
    std::unique_ptr<TestSettings> m_settings;
    std::unique_ptr<QTemporaryDir> m_home;
    FakeTimerSource m_timers;
    std::unique_ptr<CameraWithRecording> m_camera;
};

void TestRecording::initTestCase()
{
    QVERIFY2(m_microphones.unavailableReason().isEmpty(),
             qPrintable(m_microphones.unavailableReason()));
    VirtualCamera::plug({kYuy2Camera,
                         true,
                         {{VirtualCamera::PixelFormat::YUY2, 1280, 720, 30, 1}},
                         VirtualCamera::Behaviour::Streaming,
                         0});
    VirtualCamera::plug({kMjpegCamera,
                         false,
                         {{VirtualCamera::PixelFormat::MJPEG, 640, 480, 30, 1}},
                         VirtualCamera::Behaviour::Streaming,
                         0});
    QTRY_COMPARE(QMediaDevices::videoInputs().size(), 2);
}

void TestRecording::init()
{
    m_settings = std::make_unique<TestSettings>();
    m_home = std::make_unique<QTemporaryDir>();
    QVERIFY2(setUserFolders(m_home->filePath("Pictures"), m_home->filePath("Videos")),
             "could not point the user's folders: run the test through ctest");
    m_camera = std::make_unique<CameraWithRecording>(cameraNamed(kYuy2Camera), m_timers);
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

bool TestRecording::recordingWithMicrophone(const QAudioDevice &device)
{
    m_camera.reset();
    m_camera = std::make_unique<CameraWithRecording>(cameraNamed(kYuy2Camera), m_timers);
    m_camera->recording.setMicrophone(device);
    return m_camera->showsFrames();
}

Discovered TestRecording::stopAndReadFile()
{
    Recording &recording = m_camera->recording;
    const QString path = recording.recorder().actualLocation().toLocalFile();
    QSignalSpy saved(&recording, &Recording::saved);
    QSignalSpy ended(&recording, &Recording::ended);
    recording.stop();
    if (!QTest::qWaitFor([&] { return !ended.isEmpty(); }, 10000) || saved.size() != 1)
        return {};
    return discover(path);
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

// The recorder reports its last state change while it is destroyed, after the members it would
// reach are gone.
void TestRecording::destroyedWhileRecording()
{
    QVERIFY(recordFor(1000));
    const QString path = m_camera->recording.recorder().actualLocation().toLocalFile();
    m_camera.reset();
    QVERIFY(QFileInfo::exists(path));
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

// A file that takes longer than 5 s to complete does not hold the close for good; the close is
// still said once.
void TestRecording::closeWaitsNoLongerThanItsBound()
{
    Recording &recording = m_camera->recording;
    QVERIFY(recordFor(1000));
    QSignalSpy ready(&recording, &Recording::readyToClose);
    QSignalSpy ended(&recording, &Recording::ended);
    QVERIFY(recording.holdsClose());
    // No event has run since: the file cannot have been read yet.
    m_timers.advance(4999);
    QVERIFY(ready.isEmpty());
    m_timers.advance(1);
    QCOMPARE(ready.size(), 1);
    QVERIFY(ended.isEmpty());

    QTRY_COMPARE_WITH_TIMEOUT(ended.size(), 1, 10000);
    QCOMPARE(ready.size(), 1);
}

// Sound goes into the same file as AAC at 48 kHz, mono from a mono microphone, as long as the
// picture; without a microphone the file has no sound track.
void TestRecording::sound_data()
{
    QTest::addColumn<QString>("microphone");
    QTest::newRow("camera's microphone")
        << VirtualMicrophones::cameraMicrophoneDescription(QString::fromLatin1(kYuy2Camera));
    QTest::newRow("another microphone") << VirtualMicrophones::deskMicrophoneDescription();
    QTest::newRow("no sound") << QString();
}

void TestRecording::sound()
{
    QFETCH(QString, microphone);
    const QAudioDevice device = audioInputDescribed(microphone);
    QCOMPARE(device.isNull(), microphone.isEmpty());
    QVERIFY(recordingWithMicrophone(device));
    Recording &recording = m_camera->recording;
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
    // Also where the microphone takes a second and more to give its first sound, as the test's
    // do: the track starts and ends with the picture, to within an AAC frame or two. Qt 6.4's
    // GStreamer recorder still starts the picture up to 1.5 s after the sound now and then.
    if (QLibraryInfo::version() < QVersionNumber(6, 5))
        return;
    const QString mismatch = soundLengthMismatch(path, 0.1);
    QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));
}

// A microphone that gives no sound (another program holds it, or it broke) keeps no recording
// from its picture: after 4 s the picture records alone, and the line says why there is no sound.
void TestRecording::microphoneWithoutSound()
{
    // Known gap: on Qt 6.8's FFmpeg recorder the picture records and the line is said, but stopping
    // a recording whose microphone never delivered blocks the thread that stops it.
    if (activeMediaBackend() == MediaBackend::FFmpeg)
        QSKIP("the FFmpeg recorder blocks in stop() when its microphone never delivered");
    constexpr int kDesk = 2;
    QVERIFY(m_microphones.setSilenced(kDesk, true));
    const auto unsilence = qScopeGuard([this] { m_microphones.setSilenced(kDesk, false); });
    const QAudioDevice desk = audioInputDescribed(VirtualMicrophones::deskMicrophoneDescription());
    QVERIFY(!desk.isNull());
    QVERIFY(recordingWithMicrophone(desk));
    Recording &recording = m_camera->recording;
    QSignalSpy messages(&recording, &Recording::message);
    QVERIFY(recording.start(QSize(1280, 720), 30));
    QVERIFY(recording.isRecording());
    QCOMPARE(messages.last().first().toString(), QStringLiteral("正在录像…"));
    m_timers.advance(3999);
    QVERIFY(recording.isRecording());
    QCOMPARE(messages.last().first().toString(), QStringLiteral("正在录像…"));
    m_timers.advance(1);
    QCOMPARE(messages.last().first().toString(),
             QStringLiteral("正在录像（麦克风不可用，没有声音）…"));
    QVERIFY(!recording.recordsSound());
    QVERIFY(QTest::qWaitFor([&] { return recording.recorder().duration() >= 2000; }, 10000));
    const Discovered file = stopAndReadFile();
    QVERIFY(file.readable);
    QVERIFY(file.hasVideo);
    QVERIFY(!file.hasAudio);
    // The next recording tries the microphone again.
    QCOMPARE(recording.microphone(), desk);
}

// A microphone that stops in the middle of a recording leaves the picture recording; the file
// keeps the sound up to then, and the line says that the rest has none.
void TestRecording::microphoneLostWhileRecording_data()
{
    QTest::addColumn<bool>("unplugged");
    QTest::newRow("silenced") << false;
    QTest::newRow("unplugged") << true;
}

void TestRecording::microphoneLostWhileRecording()
{
    QFETCH(bool, unplugged);
    const int microphone = unplugged ? 1 : 0;
    const QAudioDevice device = audioInputDescribed(VirtualMicrophones::cameraMicrophoneDescription(
        QString::fromLatin1(unplugged ? kMjpegCamera : kYuy2Camera)));
    QVERIFY(!device.isNull());
    QVERIFY(recordingWithMicrophone(device));
    Recording &recording = m_camera->recording;
    QSignalSpy messages(&recording, &Recording::message);
    QVERIFY(recordFor(1500));
    QVERIFY(recording.recordsSound());
    QCOMPARE(messages.last().first().toString(), QStringLiteral("正在录像…"));
    // Sound that keeps coming is no loss, however long the recording runs.
    for (int i = 0; i < 2; ++i) {
        m_timers.advance(1999);
        const qint64 recordedMs = recording.recorder().duration();
        QVERIFY(QTest::qWaitFor([&] { return recording.recorder().duration() >= recordedMs + 500; },
                                10000));
    }
    QCOMPARE(messages.last().first().toString(), QStringLiteral("正在录像…"));

    const auto unsilence = qScopeGuard([&] { m_microphones.setSilenced(microphone, false); });
    QVERIFY(unplugged ? m_microphones.unplug(microphone)
                      : m_microphones.setSilenced(microphone, true));
    const qint64 lostAtMs = recording.recorder().duration();
    const QString lost = QStringLiteral("正在录像（麦克风中断，此后没有声音）…");
    QTRY_VERIFY_WITH_TIMEOUT((m_timers.advance(1000), messages.last().first().toString() == lost),
                             10000);
    const qsizetype lines = messages.size();
    // The picture goes on.
    QVERIFY(
        QTest::qWaitFor([&] { return recording.recorder().duration() >= lostAtMs + 2000; }, 10000));
    m_timers.advance(10000);
    QCOMPARE(messages.size(), lines);
    const Discovered file = stopAndReadFile();
    QVERIFY(file.readable);
    QVERIFY(file.hasVideo);
    QVERIFY2(
        file.durationS * 1000 >= lostAtMs + 1000,
        qPrintable(
            QStringLiteral("%1 s in the file, lost at %2 ms").arg(file.durationS).arg(lostAtMs)));
    QVERIFY(file.hasAudio);
}

void TestRecording::orientedAsThePreview_data()
{
    QTest::addColumn<StillOrientation>("orientation");
    QTest::newRow("as the camera sends it") << StillOrientation {};
    QTest::newRow("mirrored") << StillOrientation {true, false, 0};
    QTest::newRow("flipped") << StillOrientation {false, true, 0};
    QTest::newRow("turned 90°") << StillOrientation {false, false, 90};
    QTest::newRow("turned 180°") << StillOrientation {false, false, 180};
    QTest::newRow("mirrored and turned 90°") << StillOrientation {true, false, 90};
    QTest::newRow("flipped and turned 270°") << StillOrientation {false, true, 270};
}

// The file shows the picture as the preview did when the recording started: its first frame,
// decoded and turned by a player that is not ours, has the pattern's quadrants where the
// preview had them. The turn is in the track's matrix.
void TestRecording::orientedAsThePreview()
{
    QFETCH(StillOrientation, orientation);
    Recording &recording = m_camera->recording;
    QSignalSpy ended(&recording, &Recording::ended);
    QVERIFY(recording.start(QSize(1280, 720), 30, orientation));
    QTRY_VERIFY_WITH_TIMEOUT(recording.recorder().duration() >= 1000, 10000);
    const QString path = recording.recorder().actualLocation().toLocalFile();
    recording.stop();
    QTRY_COMPARE_WITH_TIMEOUT(ended.size(), 1, 10000);

    QCOMPARE(mp4VideoRotationOfFile(path), orientation.rotation);
    const QImage shown = firstShownPicture(path);
    QVERIFY2(!shown.isNull(), qPrintable(path));
    QCOMPARE(shown.size(), orientedStillSize(QSize(1280, 720), orientation.rotation));
    const QImage expected = previewedQuadrants(orientation);
    for (int row = 0; row < 2; ++row) {
        for (int column = 0; column < 2; ++column) {
            const QPoint centre((2 * column + 1) * shown.width() / 4,
                                (2 * row + 1) * shown.height() / 4);
            QCOMPARE(QColor(nearestPatternColour(shown.pixel(centre))),
                     QColor(expected.pixel(column, row)));
        }
    }
}

void TestRecording::oneColourFormatForEveryCamera_data()
{
    QTest::addColumn<QString>("camera");
    QTest::addColumn<QSize>("picture");
    QTest::addColumn<QString>("colorimetry");
    QTest::newRow("YUY2, HD: BT.709") << kYuy2Camera << QSize(1280, 720) << "bt709";
    QTest::newRow("MJPEG, SD: BT.601") << kMjpegCamera << QSize(640, 480) << "bt601";
}

// Whatever the camera sends (a JPEG is full range), the file holds limited-range 4:2:0 with its
// colours described.
void TestRecording::oneColourFormatForEveryCamera()
{
    QFETCH(QString, camera);
    QFETCH(QSize, picture);
    QFETCH(QString, colorimetry);
    // A camera opens once the one that had it has let it go.
    m_camera.reset();
    m_camera = std::make_unique<CameraWithRecording>(cameraNamed(camera), m_timers);
    QVERIFY(m_camera->showsFrames());
    Recording &recording = m_camera->recording;
    QSignalSpy ended(&recording, &Recording::ended);
    QVERIFY(recording.start(picture, 30));
    QTRY_VERIFY_WITH_TIMEOUT(recording.recorder().duration() >= 1000, 10000);
    const QString path = recording.recorder().actualLocation().toLocalFile();
    recording.stop();
    QTRY_COMPARE_WITH_TIMEOUT(ended.size(), 1, 10000);

    const Discovered file = discover(path);
    QVERIFY2(file.readable, qPrintable(path));
    QCOMPARE(QSize(file.width, file.height), picture);
    QCOMPARE(file.videoChroma, QStringLiteral("4:2:0"));
    QCOMPARE(file.videoColorimetry, colorimetry);
}

VIRTUAL_CAMERA_TEST_MAIN(TestRecording)
#include "tst_recording.moc"
