// SPDX-License-Identifier: GPL-3.0-or-later
#include "camera/cameraconnection.h"
#include "camera/cameraformats.h"
#include "camera/cameralist.h"
#include "camerawindowtest.h"
#include "support/faketimersource.h"
#include "support/testsettings.h"
#include "virtualcamerafixture.h"

#include <QCamera>
#include <QMediaCaptureSession>
#include <QPointer>
#include <QSignalSpy>
#include <QVideoSink>

#include <memory>

using State = CameraConnection::State;

// The connection on its own, with its real waits in simulated time; pictures come in real time.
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
    void aChangedListClosesTheCameraUntilItSettles();
    void theFirstStartCountsFromTheProgramStart_data();
    void theFirstStartCountsFromTheProgramStart();

private:
    // A connection for the one plugged camera, fed by its own sink, once its start is due.
    void connectTo(const QString &description, bool untilStarted = true);
    // Takes the timings by value, so a caller can set a few waits of its own while the fake timer
    // source is always put in. Must run after init() has made that source, and before anything
    // that uses m_connection.
    void makeConnection(CameraTimings timings = {});
    QList<State> states() const;
    // Runs the real event loop until the state is reached. The simulated clock stands still
    // meanwhile, so a state that needs a scheduled step must have its time advanced first.
    bool waitForState(State state, int timeoutMs = kStartTimeoutMs);
    // Lets the watchdog's wait run out once the camera streams for the given time, as for a
    // camera without pictures.
    [[nodiscard]] bool watchdogRunsOut(int handle, int starts);

    std::unique_ptr<TestSettings> m_settings;
    std::unique_ptr<QMediaCaptureSession> m_session;
    std::unique_ptr<QVideoSink> m_sink;
    std::unique_ptr<CameraConnection> m_connection;
    std::unique_ptr<QSignalSpy> m_states;
    // Filled by a second receiver of stateChanged, so entry i belongs to signal i of m_states as
    // long as neither list is cleared alone.
    QList<qint64> m_stateTimesMs; // the simulated time of each state
    std::unique_ptr<FakeTimerSource> m_timers;
    bool m_listed = true; // what the device lookup answers
    int m_camera = -1;
};

void TestCameraConnection::initTestCase()
{
    // The helpers wait for a fixed number of listed cameras, so a machine with a camera of its own
    // has to fail here rather than upset the counts later.
    QVERIFY(QMediaDevices::videoInputs().isEmpty());
}

void TestCameraConnection::init()
{
    m_settings = std::make_unique<TestSettings>();
    m_timers = std::make_unique<FakeTimerSource>();
    m_stateTimesMs.clear();
    // The lookup reads this flag at each call, so a test that cleared it would otherwise leave the
    // next one without a camera.
    m_listed = true;
}

void TestCameraConnection::cleanup()
{
    m_states.reset();
    // The connection was given bare pointers to the session, the sink and the timer source, so it
    // goes before them. It is also gone before the cameras are unplugged and so takes no part in
    // their removal.
    m_connection.reset();
    m_session.reset();
    m_sink.reset();
    VirtualCamera::unplugAll();
    // The device list follows the unplugging with a delay. A camera still listed would be counted
    // by the next test.
    QTRY_VERIFY(QMediaDevices::videoInputs().isEmpty());
    m_settings.reset();
}

// Leaves the connection either just started or, with untilStarted false, with its start scheduled
// and no simulated time passed, for tests that step in before the start.
void TestCameraConnection::connectTo(const QString &description, bool untilStarted)
{
    QVERIFY(waitForListedCameras(1));
    makeConnection();
    m_connection->prepare(listedCamera(description));
    if (!untilStarted)
        return;
    // makeConnection() was called without timings, so the default start delay is the one in force.
    // Advancing by exactly that much fires the start within this call, and isStarted() can be
    // checked without waiting.
    m_timers->advance(CameraTimings().startDelayMs);
    QVERIFY(m_connection->isStarted());
}

void TestCameraConnection::makeConnection(CameraTimings timings)
{
    timings.timers = m_timers.get();
    m_session = std::make_unique<QMediaCaptureSession>();
    m_sink = std::make_unique<QVideoSink>();
    // Stands in for a device disappearing: with m_listed false it answers a null device although
    // the virtual camera stays plugged and keeps working.
    const auto lookup = [this](const QByteArray &id) {
        for (const QCameraDevice &device : QMediaDevices::videoInputs()) {
            if (m_listed && device.id() == id)
                return device;
        }
        return QCameraDevice();
    };
    m_connection
        = std::make_unique<CameraConnection>(m_session.get(), m_sink.get(), lookup, timings);
    m_states = std::make_unique<QSignalSpy>(m_connection.get(), &CameraConnection::stateChanged);
    // Runs directly as the signal is sent, so the stamp is the simulated time of the change
    // itself. Connected together with the spy, right after construction, so both see the same
    // signals.
    connect(m_connection.get(), &CameraConnection::stateChanged, this,
            [this] { m_stateTimesMs.append(m_timers->elapsedMs()); });
}

// Mixes the two clocks: the camera's start is awaited in real time, then the watchdog's wait is
// skipped in simulated time. starts is the total for this handle, first start included, so an
// earlier run of the camera cannot pass for the restarted one. On a timeout the clock is left
// alone.
bool TestCameraConnection::watchdogRunsOut(int handle, int starts)
{
    const auto streaming = [this, handle, starts] {
        return m_connection->isActive() && VirtualCamera::startCount(handle) >= starts;
    };
    if (!QTest::qWaitFor(streaming, kStartTimeoutMs))
        return false;
    m_timers->advance(CameraTimings().noPictureMs);
    return true;
}

// The first argument of each stateChanged is the state; the second is a detail text, such as the
// camera's name or the number of the retry.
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
    connectTo("Working camera");
    QVERIFY(waitForState(State::Previewing));
    QCOMPARE(m_connection->pictureSize(), QSize(1920, 1080));
    QCOMPARE(qRound(m_connection->frameRate()), 30);
    QVERIFY(m_connection->isActive());
    QCOMPARE(m_states->at(0).at(1).toString(), QString("Working camera"));
    const QList<State> seen = states();
    // How often WaitingForPicture appears in between depends on when the backend reports the
    // camera active, so only the two opening states and the last one are fixed.
    QCOMPARE(seen.mid(0, 2), QList<State>({State::Preparing, State::Starting}));
    QCOMPARE(seen.last(), State::Previewing);
    QCOMPARE(m_connection->restarts(), 0);
}

void TestCameraConnection::aSilentCameraIsRestartedTwiceThenReported()
{
    const int handle
        = VirtualCamera::plug(cameraSpec("Silent camera", VirtualCamera::Behaviour::Silent));
    connectTo("Silent camera");
    // Set up after the first start, so it counts just the releases that the restarts cause.
    QSignalSpy released(m_connection.get(), &CameraConnection::cameraReleased);
    // Round 1 lets start 1 go without a picture and then fires the first restart; round 2 does the
    // same with start 2. The loop therefore ends with start 3 under way and no restart left.
    for (int restart = 1; restart <= CameraConnection::kMaximumRestarts; ++restart) {
        QVERIFY(watchdogRunsOut(handle, restart));
        QCOMPARE(m_connection->state(), State::Retrying);
        m_timers->advance(CameraTimings().retryDelayMs);
    }
    // The same silence that led to Retrying before now ends in NoVideo, because the restarts are
    // used up.
    QVERIFY(watchdogRunsOut(handle, 3));
    QCOMPARE(m_connection->state(), State::NoVideo);

    QList<State> seen;
    QList<qint64> atMs;
    for (qsizetype i = 0; i < m_states->size(); ++i) {
        // Whenever the backend reports the camera active.
        if (states().at(i) != State::WaitingForPicture) {
            seen.append(states().at(i));
            atMs.append(m_stateTimesMs.at(i));
        }
    }
    // The second restart reports StartingCompatible instead of Starting: the last try switches to
    // the compatible format, which is checked further down.
    QCOMPARE(seen,
             QList<State>({State::Preparing, State::Starting, State::Retrying, State::Starting,
                           State::Retrying, State::StartingCompatible, State::NoVideo}));
    // The start delay, then 3.5 s without a picture and 0.8 s to each restart.
    QCOMPARE(atMs, QList<qint64>({0, 500, 4000, 4800, 8300, 9100, 12600}));
    const qsizetype firstRetry = states().indexOf(State::Retrying);
    QCOMPARE(m_states->at(firstRetry).at(1).toString(), QString("1"));
    QCOMPARE(m_connection->restarts(), 2);
    QCOMPARE(released.size(), 2);
    // The first start and two restarts. Giving up neither opens nor releases the camera again.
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
    // Already unlisted before the first start, which still goes through because prepare() is
    // handed the device itself. The missing entry shows once the watchdog fires: the connection
    // goes to Disconnected instead of Retrying.
    m_listed = false;
    connectTo("Vanishing camera");
    QVERIFY(watchdogRunsOut(handle, 1));
    QCOMPARE(m_connection->state(), State::Disconnected);
    // A simulated minute is far longer than the retry delay, so a restart scheduled by mistake
    // would show in the state, the restart count or the start count.
    m_timers->advance(60000);
    QCOMPARE(m_connection->state(), State::Disconnected);
    QCOMPARE(m_connection->restarts(), 0);
    QCOMPARE(VirtualCamera::startCount(handle), 1);
    // Disconnected does not close the camera here; its object is still there.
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
    // For "preparing" the start is still scheduled and no camera has been opened. For "retrying"
    // the first start has happened and, after the watchdog, a restart is what waits.
    connectTo("Silent camera", when == "retrying");
    if (when == "retrying") {
        QVERIFY(watchdogRunsOut(handle, 1));
        QCOMPARE(m_connection->state(), State::Retrying);
    }
    const int starts = VirtualCamera::startCount(handle);
    // Taken before the release or close, so the comparison below also shows that neither of them
    // reports a state of its own.
    const qsizetype reported = m_states->size();
    if (what == "release")
        m_connection->release();
    else
        m_connection->cancelPending();

    m_timers->advance(60000);
    QCOMPARE(m_states->size(), reported);
    QCOMPARE(VirtualCamera::startCount(handle), starts);
    // A restart counts from the moment it is scheduled: the count is 1 although the camera was
    // never started again, and dropping the step does not take it back.
    QCOMPARE(m_connection->restarts(), when == "retrying" ? 1 : 0);
    QVERIFY(!m_connection->camera());
}

void TestCameraConnection::aStoppedCameraIsClosedAndOpensAgain()
{
    const int handle = VirtualCamera::plug(cameraSpec("Working camera"));
    connectTo("Working camera");
    QVERIFY(waitForState(State::Previewing));
    const QCameraFormat chosen = listedCamera("Working camera").videoFormats().constLast();
    QSignalSpy released(m_connection.get(), &CameraConnection::cameraReleased);
    QSignalSpy active(m_connection.get(), &CameraConnection::activeChanged);

    // Everything up to wantsActive() is checked without running the event loop: the camera is
    // closed, the state set and the signals sent before setRunning() returns.
    m_connection->setRunning(false);
    QVERIFY(!m_connection->camera());
    QCOMPARE(m_connection->state(), State::Stopped);
    QCOMPARE(released.size(), 1);
    QCOMPARE(active.size(), 1);
    QVERIFY(!active.at(0).at(0).toBool());
    QVERIFY(!m_connection->wantsActive());
    // With no camera open, a new format and exposure must be taken without opening one or leaving
    // Stopped. The format is kept for the next opening.
    m_connection->setFormat(chosen);
    m_connection->setExposureCompensation(0.5f);
    const std::uint64_t delivered = VirtualCamera::framesDelivered(handle);
    // Real time, because pictures do not follow the simulated clock. At 30 fps an open camera
    // would deliver about six in this while.
    QTest::qWait(200);
    QCOMPARE(VirtualCamera::framesDelivered(handle), delivered);
    QCOMPARE(m_connection->state(), State::Stopped);

    // Opens the camera at once: no simulated time is advanced, so the start delay plays no part
    // when the user starts again.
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
    connectTo("Working camera");
    QVERIFY(waitForState(State::Previewing));
    const QCameraFormat chosen = listedCamera("Working camera").videoFormats().constLast();
    // Turns null when the camera object is destroyed, which shows that setFormat() has deleted the
    // old camera by the time it returns, not merely replaced it.
    QPointer<QCamera> old = m_connection->camera();
    QSignalSpy released(m_connection.get(), &CameraConnection::cameraReleased);
    // Drops the states of the first start, so the sequence compared below begins with the format
    // change.
    m_states->clear();

    m_connection->setFormat(chosen);
    QVERIFY(!old);
    QCOMPARE(m_connection->camera()->cameraFormat(), chosen);
    QCOMPARE(released.size(), 1);
    QVERIFY(waitForState(State::Previewing));
    // No Preparing or Starting: a format change reopens the camera directly, without the start
    // delay and without counting as a restart.
    QCOMPARE(states(), QList<State>({State::Stopped, State::WaitingForPicture, State::Previewing}));
    QCOMPARE(m_connection->pictureSize(), chosen.resolution());
    QCOMPARE(qRound(m_connection->frameRate()), qRound(chosen.maxFrameRate()));
    QCOMPARE(m_connection->restarts(), 0);
}

void TestCameraConnection::aCameraNotWantedIsNotOpened()
{
    const int handle = VirtualCamera::plug(cameraSpec("Working camera"));
    connectTo("Working camera");
    QVERIFY(waitForState(State::Previewing));
    m_connection->setRunning(false);
    const int starts = VirtualCamera::startCount(handle);
    QSignalSpy started(m_connection.get(), &CameraConnection::cameraStarted);

    // Preparing a camera does not undo the user's stop. The start falls due and cameraStarted is
    // sent, yet no camera is opened and the state stays at Starting.
    m_connection->prepare(listedCamera("Working camera"));
    m_timers->advance(CameraTimings().startDelayMs);
    QCOMPARE(started.size(), 1);
    QVERIFY(m_connection->isStarted());
    QVERIFY(!m_connection->camera());
    QCOMPARE(m_connection->state(), State::Starting);
    m_timers->advance(CameraTimings().noPictureMs); // the watchdog has nothing to restart
    QCOMPARE(m_connection->state(), State::Starting);
    QCOMPARE(VirtualCamera::startCount(handle), starts);
    QCOMPARE(m_connection->restarts(), 0);
}

void TestCameraConnection::aChangedListClosesTheCameraUntilItSettles()
{
    VirtualCamera::plug(cameraSpec("Working camera"));
    connectTo("Working camera");
    QVERIFY(waitForState(State::Previewing));
    // Shares the fake timer source with the connection, so the settling wait is simulated too.
    // However long the backend takes to announce the second camera, that wait cannot run out on
    // its own.
    CameraList list(false, CameraTimings().deviceSettleMs, *m_timers);
    // Takes in the first camera before the connection follows the list, so that plugging the
    // second one is the change under test.
    list.update();
    m_connection->followDevices(list);
    QSignalSpy released(m_connection.get(), &CameraConnection::cameraReleased);
    QSignalSpy settled(m_connection.get(), &CameraConnection::devicesSettled);

    VirtualCamera::plug(cameraSpec("Second camera"));
    QTRY_COMPARE(m_connection->state(), State::DevicesChanging);
    QVERIFY(!m_connection->camera());
    QVERIFY(m_connection->device().isNull());
    QCOMPARE(released.size(), 1);
    QVERIFY(settled.isEmpty());
    // Whatever was scheduled for the old camera is void.
    const qsizetype reported = m_states->size();
    // One millisecond short, then the last one: this pins the wait to exactly deviceSettleMs.
    m_timers->advance(CameraTimings().deviceSettleMs - 1);
    QVERIFY(settled.isEmpty());
    m_timers->advance(1);
    QCOMPARE(settled.size(), 1);
    QCOMPARE(list.devices().size(), 2);
    // Settling reports no state and picks no camera; the connection leaves that to whoever listens
    // to devicesSettled.
    QCOMPARE(m_states->size(), reported);
    QCOMPARE(released.size(), 1);
}

void TestCameraConnection::theFirstStartCountsFromTheProgramStart_data()
{
    QTest::addColumn<qint64>("uptimeMs"); // -1: no uptime given
    QTest::addColumn<bool>("preparedWhileBuilding");
    QTest::addColumn<qint64>("startsAtMs");
    QTest::newRow("window built after the delay") << qint64(3600000) << true << qint64(0);
    // The uptime counts towards the 500 ms start delay: 500 - 490 leaves 10. An uptime beyond the
    // delay leaves 0, as in the row above.
    QTest::newRow("window built within the delay") << qint64(490) << true << qint64(10);
    QTest::newRow("program just started") << qint64(0) << true << qint64(500);
    QTest::newRow("no uptime") << qint64(-1) << true << qint64(500);
    // Once the event loop has run, the uptime no longer counts and the full delay applies, however
    // long the program has been up.
    QTest::newRow("prepared once the event loop ran") << qint64(3600000) << false << qint64(500);
}

void TestCameraConnection::theFirstStartCountsFromTheProgramStart()
{
    QFETCH(qint64, uptimeMs);
    QFETCH(bool, preparedWhileBuilding);
    QFETCH(qint64, startsAtMs);
    VirtualCamera::plug(cameraSpec("First camera"));
    QVERIFY(waitForListedCameras(1));
    CameraTimings timings;
    if (uptimeMs >= 0)
        timings.programUptimeMs = [uptimeMs] { return uptimeMs; };
    makeConnection(timings);
    // One turn of the event loop is what tells a camera prepared later from one prepared while the
    // window is being built.
    if (!preparedWhileBuilding)
        QCoreApplication::processEvents();
    m_connection->prepare(listedCamera("First camera"));
    if (startsAtMs > 0) {
        // Stops one millisecond early to show that the start does not come too soon; the next
        // advance supplies the rest.
        m_timers->advance(startsAtMs - 1);
        QVERIFY(!m_connection->isStarted());
        QCOMPARE(m_connection->state(), State::Preparing);
    }
    // Advancing by 0 gives a start that is due at once its turn without moving the clock.
    m_timers->advance(startsAtMs > 0 ? 1 : 0);
    QVERIFY(m_connection->isStarted());
}

VIRTUAL_CAMERA_TEST_MAIN(TestCameraConnection)
#include "tst_cameraconnection.moc"
