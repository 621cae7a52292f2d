// SPDX-License-Identifier: GPL-3.0-or-later
#include "camera/cameraconnection.h"
#include "camera/cameraformats.h"
#include "camerawindowtest.h"
#include "support/testsettings.h"
#include "virtualcamerafixture.h"

#include <QCamera>
#include <QMediaCaptureSession>
#include <QPointer>
#include <QSignalSpy>
#include <QVideoSink>

#include <memory>

using State = CameraConnection::State;

// The connection on its own, on timings of tens of milliseconds; the window's tests prove the
// real ones.
class TestCameraConnection : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void aWorkingCameraReportsItsPicture();
    void aSilentCameraIsRestartedTwiceThenReported();
    void aCameraGoneFromTheListIsNotRestarted();
    void staleStepsDropOut_data();
    void staleStepsDropOut();
    void aStoppedCameraIsClosedAndOpensAgain();
    void aNewFormatStartsAFreshCamera();
    void aCameraNotWantedIsNotOpened();
    void theFirstStartCountsFromTheProgramStart_data();
    void theFirstStartCountsFromTheProgramStart();

private:
    // A connection for the one plugged camera, fed by its own sink.
    void connectTo(const QString &description, int noPictureMs = 400);
    void makeConnection(const CameraTimings &timings);
    QList<State> states() const;
    bool waitForState(State state, int timeoutMs = kStartTimeoutMs);

    std::unique_ptr<TestSettings> m_settings;
    std::unique_ptr<QMediaCaptureSession> m_session;
    std::unique_ptr<QVideoSink> m_sink;
    std::unique_ptr<CameraConnection> m_connection;
    std::unique_ptr<QSignalSpy> m_states;
    bool m_listed = true; // what the device lookup answers
    int m_camera = -1;
};

void TestCameraConnection::initTestCase()
{
    QVERIFY(QMediaDevices::videoInputs().isEmpty());
}

void TestCameraConnection::init()
{
    m_settings = std::make_unique<TestSettings>();
    m_listed = true;
}

void TestCameraConnection::cleanup()
{
    m_states.reset();
    m_connection.reset();
    m_session.reset();
    m_sink.reset();
    VirtualCamera::unplugAll();
    QTRY_VERIFY(QMediaDevices::videoInputs().isEmpty());
    m_settings.reset();
}

void TestCameraConnection::connectTo(const QString &description, int noPictureMs)
{
    QVERIFY(waitForListedCameras(1));
    CameraTimings timings;
    timings.startDelayMs = 10;
    timings.noPictureMs = noPictureMs;
    timings.retryDelayMs = 20;
    timings.formatCheckMs = noPictureMs - 100;
    makeConnection(timings);
    m_connection->prepare(listedCamera(description));
}

void TestCameraConnection::makeConnection(const CameraTimings &timings)
{
    m_session = std::make_unique<QMediaCaptureSession>();
    m_sink = std::make_unique<QVideoSink>();
    const auto lookup = [this](const QByteArray &id) {
        for (const QCameraDevice &device : QMediaDevices::videoInputs()) {
            if (m_listed && device.id() == id)
                return device;
        }
        return QCameraDevice();
    };
    m_connection
        = std::make_unique<CameraConnection>(m_session.get(), m_sink.get(), lookup, timings);
    connect(m_sink.get(), &QVideoSink::videoFrameChanged, m_connection.get(),
            &CameraConnection::handleFrame);
    m_states = std::make_unique<QSignalSpy>(m_connection.get(), &CameraConnection::stateChanged);
}

QList<State> TestCameraConnection::states() const
{
    QList<State> states;
    for (const QList<QVariant> &arguments : *m_states)
        states.append(arguments.at(0).value<State>());
    return states;
}

bool TestCameraConnection::waitForState(State state, int timeoutMs)
{
    return QTest::qWaitFor([&] { return m_connection->state() == state; }, timeoutMs);
}

void TestCameraConnection::aWorkingCameraReportsItsPicture()
{
    VirtualCamera::plug(cameraSpec("Working camera"));
    // A watchdog that never fires here: a loaded machine may take seconds to the first frame.
    connectTo("Working camera", 600000);
    QVERIFY(waitForState(State::Previewing));
    QCOMPARE(m_connection->pictureSize(), QSize(1920, 1080));
    QCOMPARE(qRound(m_connection->frameRate()), 30);
    QVERIFY(m_connection->isActive());
    QCOMPARE(m_states->at(0).at(1).toString(), QString("Working camera"));
    const QList<State> seen = states();
    QCOMPARE(seen.mid(0, 2), QList<State>({State::Preparing, State::Starting}));
    QCOMPARE(seen.last(), State::Previewing);
    QCOMPARE(m_connection->restarts(), 0);
}

void TestCameraConnection::aSilentCameraIsRestartedTwiceThenReported()
{
    const int handle
        = VirtualCamera::plug(cameraSpec("Silent camera", VirtualCamera::Behaviour::Silent));
    connectTo("Silent camera");
    QSignalSpy released(m_connection.get(), &CameraConnection::cameraReleased);
    QVERIFY(waitForState(State::NoVideo));

    QList<State> seen = states();
    seen.removeAll(State::WaitingForPicture); // whenever the backend reports the camera active
    QCOMPARE(seen,
             QList<State>({State::Preparing, State::Starting, State::Retrying, State::Starting,
                           State::Retrying, State::StartingCompatible, State::NoVideo}));
    const qsizetype firstRetry = states().indexOf(State::Retrying);
    QCOMPARE(m_states->at(firstRetry).at(1).toString(), QString("1"));
    QCOMPARE(m_connection->restarts(), 2);
    QCOMPARE(released.size(), 2);
    QCOMPARE(VirtualCamera::startCount(handle), 3);
    const QCameraFormat compatible = compatibleFormat(listedCamera("Silent camera").videoFormats());
    QCOMPARE(m_connection->format(), compatible);
    // Given up, the camera stays open for a late picture.
    QVERIFY(m_connection->isActive());
}

void TestCameraConnection::aCameraGoneFromTheListIsNotRestarted()
{
    const int handle
        = VirtualCamera::plug(cameraSpec("Vanishing camera", VirtualCamera::Behaviour::Silent));
    m_listed = false;
    connectTo("Vanishing camera");
    QVERIFY(waitForState(State::Disconnected));
    QTest::qWait(100);
    QCOMPARE(m_connection->state(), State::Disconnected);
    QCOMPARE(m_connection->restarts(), 0);
    QCOMPARE(VirtualCamera::startCount(handle), 1);
    QVERIFY(m_connection->camera());
}

// A preparation, release or close voids whatever the connection had scheduled.
void TestCameraConnection::staleStepsDropOut_data()
{
    QTest::addColumn<QString>("when");
    QTest::addColumn<QString>("what");
    QTest::newRow("released before the start") << "preparing"
                                               << "release";
    QTest::newRow("closing before the start") << "preparing"
                                              << "cancel";
    QTest::newRow("released while a restart waits") << "retrying"
                                                    << "release";
    QTest::newRow("closing while a restart waits") << "retrying"
                                                   << "cancel";
}

void TestCameraConnection::staleStepsDropOut()
{
    QFETCH(QString, when);
    QFETCH(QString, what);
    const int handle
        = VirtualCamera::plug(cameraSpec("Silent camera", VirtualCamera::Behaviour::Silent));
    connectTo("Silent camera");
    if (when == "retrying")
        QVERIFY(waitForState(State::Retrying));
    const int starts = VirtualCamera::startCount(handle);
    const qsizetype reported = m_states->size();
    if (what == "release")
        m_connection->release();
    else
        m_connection->cancelPending();

    QTest::qWait(600);
    QCOMPARE(m_states->size(), reported);
    QCOMPARE(VirtualCamera::startCount(handle), starts);
    QCOMPARE(m_connection->restarts(), when == "retrying" ? 1 : 0);
    QVERIFY(!m_connection->camera());
}

void TestCameraConnection::aStoppedCameraIsClosedAndOpensAgain()
{
    const int handle = VirtualCamera::plug(cameraSpec("Working camera"));
    connectTo("Working camera", 600000);
    QVERIFY(waitForState(State::Previewing));
    const QCameraFormat chosen = listedCamera("Working camera").videoFormats().constLast();
    QSignalSpy released(m_connection.get(), &CameraConnection::cameraReleased);
    QSignalSpy active(m_connection.get(), &CameraConnection::activeChanged);

    m_connection->setRunning(false);
    QVERIFY(!m_connection->camera());
    QCOMPARE(m_connection->state(), State::Stopped);
    QCOMPARE(released.size(), 1);
    QCOMPARE(active.size(), 1);
    QVERIFY(!active.at(0).at(0).toBool());
    QVERIFY(!m_connection->wantsActive());
    m_connection->setFormat(chosen);
    m_connection->setExposureCompensation(0.5f);
    const std::uint64_t delivered = VirtualCamera::framesDelivered(handle);
    QTest::qWait(200);
    QCOMPARE(VirtualCamera::framesDelivered(handle), delivered);
    QCOMPARE(m_connection->state(), State::Stopped);

    m_connection->setRunning(true);
    QVERIFY(m_connection->camera());
    QCOMPARE(m_connection->camera()->cameraFormat(), chosen);
    QVERIFY(waitForState(State::Previewing));
    QCOMPARE(m_connection->pictureSize(), chosen.resolution());
    QCOMPARE(m_connection->restarts(), 0);
}

// The running camera is closed and a new one opens with the format already set, so no stream is
// renegotiated; the preview lets go of the old camera's frames first.
void TestCameraConnection::aNewFormatStartsAFreshCamera()
{
    VirtualCamera::plug(cameraSpec("Working camera"));
    connectTo("Working camera", 600000);
    QVERIFY(waitForState(State::Previewing));
    const QCameraFormat chosen = listedCamera("Working camera").videoFormats().constLast();
    QPointer<QCamera> old = m_connection->camera();
    QSignalSpy released(m_connection.get(), &CameraConnection::cameraReleased);
    m_states->clear();

    m_connection->setFormat(chosen);
    QVERIFY(!old);
    QCOMPARE(m_connection->camera()->cameraFormat(), chosen);
    QCOMPARE(released.size(), 1);
    QVERIFY(waitForState(State::Previewing));
    QCOMPARE(states(), QList<State>({State::Stopped, State::WaitingForPicture, State::Previewing}));
    QCOMPARE(m_connection->pictureSize(), chosen.resolution());
    QCOMPARE(qRound(m_connection->frameRate()), qRound(chosen.maxFrameRate()));
    QCOMPARE(m_connection->restarts(), 0);
}

void TestCameraConnection::aCameraNotWantedIsNotOpened()
{
    const int handle = VirtualCamera::plug(cameraSpec("Working camera"));
    connectTo("Working camera", 200);
    QVERIFY(waitForState(State::Previewing));
    m_connection->setRunning(false);
    const int starts = VirtualCamera::startCount(handle);
    QSignalSpy started(m_connection.get(), &CameraConnection::cameraStarted);

    m_connection->prepare(listedCamera("Working camera"));
    QTRY_COMPARE(started.size(), 1);
    QVERIFY(m_connection->isStarted());
    QVERIFY(!m_connection->camera());
    QCOMPARE(m_connection->state(), State::Starting);
    QTest::qWait(400); // past the watchdog, which has nothing to restart
    QCOMPARE(m_connection->state(), State::Starting);
    QCOMPARE(VirtualCamera::startCount(handle), starts);
    QCOMPARE(m_connection->restarts(), 0);
}

void TestCameraConnection::theFirstStartCountsFromTheProgramStart_data()
{
    QTest::addColumn<qint64>("uptimeMs"); // -1: no uptime given
    QTest::addColumn<bool>("preparedWhileBuilding");
    QTest::addColumn<bool>("startsSoon");
    // A start delay of ten minutes: whatever starts within the test was not delayed.
    QTest::newRow("window built after the delay") << qint64(3600000) << true << true;
    QTest::newRow("window built within the delay") << qint64(599990) << true << true;
    QTest::newRow("program just started") << qint64(0) << true << false;
    QTest::newRow("no uptime") << qint64(-1) << true << false;
    QTest::newRow("prepared once the event loop ran") << qint64(3600000) << false << false;
}

void TestCameraConnection::theFirstStartCountsFromTheProgramStart()
{
    QFETCH(qint64, uptimeMs);
    QFETCH(bool, preparedWhileBuilding);
    QFETCH(bool, startsSoon);
    VirtualCamera::plug(cameraSpec("First camera"));
    QVERIFY(waitForListedCameras(1));
    CameraTimings timings;
    timings.startDelayMs = 600000;
    if (uptimeMs >= 0)
        timings.programUptimeMs = [uptimeMs] { return uptimeMs; };
    makeConnection(timings);
    if (!preparedWhileBuilding)
        QCoreApplication::processEvents();
    m_connection->prepare(listedCamera("First camera"));
    if (startsSoon) {
        QTRY_VERIFY_WITH_TIMEOUT(m_connection->isStarted(), kStartTimeoutMs);
    } else {
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        QVERIFY(!m_connection->isStarted());
        QCOMPARE(m_connection->state(), State::Preparing);
    }
}

VIRTUAL_CAMERA_TEST_MAIN(TestCameraConnection)
#include "tst_cameraconnection.moc"
