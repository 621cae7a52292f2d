// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/messagelog.h"
#include "backend/backendquirks.h"
#include "camerawindowtest.h"
#include "controls/nativecameracontrols.h"
#include "support/testsettings.h"
#include "virtualcamerafixture.h"

#include <QComboBox>
#include <QRegularExpression>
#include <QSettings>
#include <QSignalSpy>

#include <memory>

// Which camera the window starts with, and that exactly one start follows.
namespace {

// Adds up the starts of all given cameras, so a stray start of the wrong one shows too: counts of
// 0, 1 and 1 give 2 where a test expects 1.
int totalStarts(const QList<int> &handles)
{
    int starts = 0;
    for (int handle : handles)
        starts += VirtualCamera::startCount(handle);
    return starts;
}

} // namespace

// Each test plugs its cameras, waits until Qt lists them, and only then opens the window, whose
// constructor already makes the choice. The badge text for a running preview marks the point from
// which the start counts can be judged.
class TestCameraStart : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void startsThePreferredCamera_data();
    void startsThePreferredCamera();
    void requestedCameraWinsOverTheRemembered_data();
    void requestedCameraWinsOverTheRemembered();
    void switchingWhileAStartIsPendingStartsOnlyTheNewCamera();
    void thePreviewSinkChangesStateAtOnce();
    void theStatusShowsTheDeliveredFrameRate();

private:
    // Returns the handles in plug order, so handle i belongs to "Camera i" wherever the backend
    // lists it.
    QList<int> plugCameras(const QList<bool> &defaults);

    std::unique_ptr<TestSettings> m_settings;
    std::unique_ptr<MainWindow> m_window;
};

void TestCameraStart::initTestCase()
{
    // Start the device monitor with no camera, so every camera below arrives as a hot-plug and is
    // listed once on every Qt version.
    QVERIFY(QMediaDevices::videoInputs().isEmpty());
}

// Runs before each data row as well. Rows without a remembered camera need "device/lastId" to be
// absent, so no row may inherit the settings of the one before.
void TestCameraStart::init()
{
    m_settings = std::make_unique<TestSettings>();
}

void TestCameraStart::cleanup()
{
    // The window goes before its cameras, so the unplugging does not make it look for another one
    // to start.
    m_window.reset();
    VirtualCamera::unplugAll();
    QTRY_VERIFY(QMediaDevices::videoInputs().isEmpty());
    m_settings.reset();
}

QList<int> TestCameraStart::plugCameras(const QList<bool> &defaults)
{
    QList<int> handles;
    for (int i = 0; i < defaults.size(); ++i) {
        // The number in the name is the plug index. startsThePreferredCamera() reads it back to
        // get from a listed camera to its handle.
        const std::string name = "Camera " + std::to_string(i);
        handles << VirtualCamera::plug(
            cameraSpec(name, VirtualCamera::Behaviour::Streaming, defaults.at(i)));
    }
    return handles;
}

void TestCameraStart::startsThePreferredCamera_data()
{
    QTest::addColumn<QList<bool>>("defaults"); // per camera, in plug order
    QTest::addColumn<int>("rememberedIndex"); // list index of the remembered camera, or -1
    // An index in Qt's list, which may differ from the plug order.
    QTest::addColumn<int>("expectedIndex");
    // Whether the window itself stores the chosen id. In these rows that happens exactly when the
    // expected index is not 0.
    QTest::addColumn<bool>("idWritten");

    QTest::newRow("remembered camera at index 0: no rewrite")
        << QList<bool> {false, false, false} << 0 << 0 << false;
    QTest::newRow("remembered camera at index 1 wins over the default")
        << QList<bool> {true, false, false} << 1 << 1 << true;
    // Default cameras are listed first, so only several defaults put one at index 2.
    QTest::newRow("no remembered camera, the last default at index 2")
        << QList<bool> {true, true, true} << -1 << 2 << true;
    QTest::newRow("no remembered camera and no default: the first")
        << QList<bool> {false, false, false} << -1 << 0 << false;
    // Index 5 lies past the two cameras and stands for an id that matches none. Camera 1 is the
    // default and so listed first, which makes it the one expected at index 0.
    QTest::newRow("remembered camera missing: the first, the id survives")
        << QList<bool> {false, true} << 5 << 0 << false;
}

void TestCameraStart::startsThePreferredCamera()
{
    QFETCH(QList<bool>, defaults);
    QFETCH(int, rememberedIndex);
    QFETCH(int, expectedIndex);
    QFETCH(bool, idWritten);

    // The settings must be filled before the window is made, and the ids for them come from Qt's
    // list, so plugging and listing have to come first.
    const QList<int> handles = plugCameras(defaults);
    QVERIFY(waitForListedCameras(defaults.size()));
    const QList<QCameraDevice> devices = QMediaDevices::videoInputs();
    // The expected indexes hold only if Qt reports as many defaults as were plugged: three for the
    // row with three. A backend that picks its own default would order the list differently.
    const auto listedDefaults = std::count_if(devices.cbegin(), devices.cend(),
                                              [](const QCameraDevice &d) { return d.isDefault(); });
    if (listedDefaults != defaults.count(true))
        QSKIP("This backend decides the default camera itself (FFmpeg: the first node).");
    QByteArray remembered;
    if (rememberedIndex >= devices.size())
        remembered = "no-such-camera";
    else if (rememberedIndex >= 0)
        remembered = devices.at(rememberedIndex).id();
    // Stored as a string: a rewrite by the window stores a byte array, which the type shows.
    if (!remembered.isEmpty())
        QSettings().setValue("device/lastId", QString::fromLatin1(remembered));

    m_window = std::make_unique<MainWindow>();
    WindowParts probe(*m_window);
    const QCameraDevice expected = devices.at(expectedIndex);
    // No events have run since the window was made, so these checks cover the choice made during
    // construction, before any camera starts.
    QCOMPARE(probe.deviceCombo()->currentIndex(), expectedIndex);
    QCOMPARE(probe.currentCameraId(), expected.id());
    QCOMPARE(probe.currentCameraName(), expected.description());

    QTRY_COMPARE_WITH_TIMEOUT(probe.connectionBadge()->text(), QString("●  预览正常"),
                              kStartTimeoutMs);
    // The start voided by a second preparation would have run by now, on the same 500 ms timer.
    QCOMPARE(totalStarts(handles), 1);
    // Gets from list order back to plug order: "Camera 2" has "2" after its first space, which
    // gives the third handle. With the total of 1 above, this proves that no other camera was
    // started.
    const int expectedHandle = handles.at(expected.description().section(' ', 1).toInt());
    QCOMPARE(VirtualCamera::startCount(expectedHandle), 1);

    const QVariant stored = QSettings().value("device/lastId");
    if (idWritten) {
        QCOMPARE(stored.typeId(), QMetaType::QByteArray);
        QCOMPARE(stored.toByteArray(), expected.id());
    } else if (remembered.isEmpty()) {
        // Falling back to the first camera does not count as a choice, so nothing is stored.
        QVERIFY(!stored.isValid());
    } else {
        // Still the string written above, so the window left the entry alone, even where it would
        // have stored the same id.
        QCOMPARE(stored.typeId(), QMetaType::QString);
        QCOMPARE(stored.toByteArray(), remembered);
    }
    // The window's own copy follows the same rule: the new id if one was written, otherwise the
    // remembered one, which is empty if there was none.
    QCOMPARE(probe.lastDeviceId(), idWritten ? expected.id() : remembered);
}

void TestCameraStart::requestedCameraWinsOverTheRemembered_data()
{
    QTest::addColumn<QString>("request");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<bool>("toldUser");
    QTest::newRow("by name") << "Camera 2"
                             << "Camera 2" << false;
    QTest::newRow("by name in other case") << "camera 0"
                                           << "Camera 0" << false;
    QTest::newRow("unknown: the remembered one, and a word on stderr") << "Studio"
                                                                       << "Camera 1" << true;
}

void TestCameraStart::requestedCameraWinsOverTheRemembered()
{
    QFETCH(QString, request);
    QFETCH(QString, expected);
    QFETCH(bool, toldUser);

    const QList<int> handles = plugCameras({false, false, false});
    QVERIFY(waitForListedCameras(3));
    // Camera 1 is remembered because no request names it. It can then be told apart both from a
    // granted request and from a plain fallback to the first camera.
    QSettings().setValue("device/lastId", listedCamera("Camera 1").id());
    // The log is shared by the whole process. It is emptied before the window is made, so that
    // only this row's messages are counted.
    applicationMessageLog().clear();
    m_window = std::make_unique<MainWindow>(createNativeCameraControls(), request);
    WindowParts probe(*m_window);
    QCOMPARE(probe.currentCameraName(), expected);
    QCOMPARE(probe.deviceCombo()->currentText(), expected);
    QTRY_COMPARE_WITH_TIMEOUT(probe.connectionBadge()->text(), QString("●  预览正常"),
                              kStartTimeoutMs);
    QCOMPARE(totalStarts(handles), 1);
    // The choice is remembered as if made in the list.
    QCOMPARE(QSettings().value("device/lastId").toByteArray(), listedCamera(expected).id());
    const QStringList told
        = applicationMessageLog().lines().filter(QStringLiteral("no camera matches \"Studio\""));
    // The filter looks for the name "Studio", so the rows whose request is met must find no line
    // at all.
    QCOMPARE(told.size(), toldUser ? 1 : 0);
}

void TestCameraStart::switchingWhileAStartIsPendingStartsOnlyTheNewCamera()
{
    const QList<int> handles = plugCameras({false, false});
    QVERIFY(waitForListedCameras(2));
    m_window = std::make_unique<MainWindow>();
    WindowParts probe(*m_window);
    // Making the window has chosen Camera 0, but its start is still pending as no events have run
    // yet. The switch below falls into that gap.
    QCOMPARE(probe.currentCameraName(), QString("Camera 0"));

    // Started before the choice, so the measured time cannot come out shorter than the real delay.
    QElapsedTimer sinceChoice;
    sinceChoice.start();
    probe.deviceCombo()->setCurrentIndex(1);
    QCOMPARE(probe.currentCameraName(), QString("Camera 1"));

    QTRY_COMPARE_WITH_TIMEOUT(VirtualCamera::startCount(handles.at(1)), 1, kStartTimeoutMs);
    // The new choice waits the full start delay of 500 ms.
    QVERIFY2(sinceChoice.elapsed() >= 500, qPrintable(QString::number(sinceChoice.elapsed())));
    QTRY_COMPARE_WITH_TIMEOUT(probe.connectionBadge()->text(), QString("●  预览正常"),
                              kStartTimeoutMs);
    // Checked only once Camera 1 shows its picture, by which time a leftover start of Camera 0
    // would have run.
    QCOMPARE(VirtualCamera::startCount(handles.at(0)), 0);
    QCOMPARE(QSettings().value("device/lastId").toByteArray(), listedCamera("Camera 1").id());
}

// On Qt 6.4 a preview sink left to finish its state change alone may stay paused for good.
void TestCameraStart::thePreviewSinkChangesStateAtOnce()
{
    if (!activeBackendQuirks().previewSinkMayStayPaused)
        QSKIP("Only Qt 6.4's GStreamer pipeline leaves the sink to finish alone.");
    const QList<int> handles = plugCameras({false});
    QVERIFY(waitForListedCameras(1));
    m_window = std::make_unique<MainWindow>();
    WindowParts probe(*m_window);
    QTRY_COMPARE_WITH_TIMEOUT(probe.connectionBadge()->text(), QString("●  预览正常"),
                              kStartTimeoutMs);

    // Read only after the preview is up, when the camera's pipeline is complete.
    const std::vector<VirtualCamera::SinkInfo> sinks = VirtualCamera::pipelineSinks(handles.at(0));
    const auto preview = std::find_if(sinks.cbegin(), sinks.cend(), [](const auto &sink) {
        return sink.typeName == "QGstVideoRendererSink";
    });
    // Must come before the next check, which reads through the iterator.
    QVERIFY(preview != sinks.cend());
    // In GStreamer, a sink with async off completes its change to paused without waiting for a
    // first buffer.
    QVERIFY(!preview->async);
}

void TestCameraStart::theStatusShowsTheDeliveredFrameRate()
{
    plugCameras({false});
    QVERIFY(waitForListedCameras(1));
    CameraTimings timings;
    // A short interval, so the further readings awaited at the end come quickly.
    timings.frameRateReadingMs = 100;
    m_window = std::make_unique<MainWindow>(nullptr, QString(), timings);
    WindowParts probe(*m_window);
    // Connected before the preview is awaited, so that no early reading is missed.
    QSignalSpy readings(&probe.connection(), &CameraConnection::frameRateMeasured);
    QTRY_COMPARE_WITH_TIMEOUT(probe.connectionBadge()->text(), QString("●  预览正常"),
                              kStartTimeoutMs);
    const QSize size = probe.connection().pictureSize();
    // Until the first reading arrives, the status gives the picture size alone.
    QCOMPARE(probe.statusCard()->text(),
             QStringLiteral("预览正常：%1 × %2").arg(size.width()).arg(size.height()));

    // A reading needs a second of frames.
    QVERIFY(readings.wait(3000));
    // Matches, for a 640 × 480 picture, "预览正常：640 × 480 · 30.0 fps", with or without a count of
    // dropped frames such as " · 丢帧 2" at the end.
    const QRegularExpression measured(
        QStringLiteral("^预览正常：%1 × %2 · \\d+\\.\\d fps( · 丢帧 \\d+)?$")
            .arg(size.width())
            .arg(size.height()));
    QTRY_VERIFY2(measured.match(probe.statusCard()->text()).hasMatch(),
                 qPrintable(probe.statusCard()->text()));
    // The pattern would also accept "0.0 fps", so the value itself is checked too.
    QVERIFY(readings.constLast().at(0).toReal() > 0);

    // Another message stays until the camera's state changes.
    probe.statusCard()->setText(QStringLiteral("截图已保存"));
    const qsizetype before = readings.size();
    // Two more readings have to pass, so the message is shown to outlast updates that came after
    // it.
    QTRY_VERIFY(readings.size() >= before + 2);
    QCOMPARE(probe.statusCard()->text(), QStringLiteral("截图已保存"));
}

VIRTUAL_CAMERA_TEST_MAIN(TestCameraStart)
#include "tst_camerastart.moc"
