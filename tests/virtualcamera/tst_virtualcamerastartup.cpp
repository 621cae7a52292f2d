// SPDX-License-Identifier: GPL-3.0-or-later
#include "virtualcamerafixture.h"

#include <QCamera>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QProcess>
#include <QStandardPaths>

#include <memory>

namespace {

// Asks QMediaDevices afresh on each call, so the QTRY macros can repeat it while the event loop
// brings in device changes. Repeated reports of one camera stay in the list, because the tests
// count them.
QList<QCameraDevice> devicesNamed(const QString &description)
{
    QList<QCameraDevice> found;
    const auto inputs = QMediaDevices::videoInputs();
    for (const QCameraDevice &device : inputs)
        if (device.description() == description)
            found << device;
    return found;
}

} // namespace

// Runs in its own process: the first QMediaDevices must start while a camera is plugged.
class TestVirtualCameraStartup : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cameraPresentAtStartIsReportedTwice();
    void idsAreCountersAndReplugGetsANewOne();
    void unplugRemovesOnlyOneOfTheTwoReports();
    void pluginPlugsCamerasFromTheEnvironment();

private:
    // Made by cameraPresentAtStartIsReportedTwice(), once the camera is plugged.
    // unplugRemovesOnlyOneOfTheTwoReports() spies on the same object, so the slots depend on
    // running in their declared order.
    std::unique_ptr<QMediaDevices> m_devices;
    // Still used after the unplug: the last checks on that camera read its error and frame
    // counters through this handle.
    int m_startupHandle = 0;
};

void TestVirtualCameraStartup::initTestCase()
{
    m_startupHandle = VirtualCamera::plug({"Startup Camera", true, {}, {}, 0});
}

void TestVirtualCameraStartup::cameraPresentAtStartIsReportedTwice()
{
    m_devices = std::make_unique<QMediaDevices>();
    // The spy must exist before the event loop next runs, or the change signal checked below could
    // pass unseen.
    QSignalSpy changed(m_devices.get(), &QMediaDevices::videoInputsChanged);
    // The monitor's device list gives the camera at once; its device-added message follows
    // from the main loop.
    QCOMPARE(devicesNamed("Startup Camera").size(), 1);
#if QT_VERSION < QT_VERSION_CHECK(6, 5, 0)
    QTRY_COMPARE(devicesNamed("Startup Camera").size(), 2);
    QVERIFY(changed.count() >= 1);
#else
    // Here one report or two will do; the later tests branch on the number they find.
    QTRY_VERIFY(!devicesNamed("Startup Camera").isEmpty());
#endif
}

void TestVirtualCameraStartup::idsAreCountersAndReplugGetsANewOne()
{
    const auto startup = devicesNamed("Startup Camera");
    QVERIFY(!startup.isEmpty());
    bool numeric = false;
    // toInt() gives 0 for text that is no number, so only the flag tells an id of 0 from a failed
    // conversion.
    const int firstId = startup.first().id().toInt(&numeric);
    QVERIFY2(numeric, startup.first().id().constData());
    if (startup.size() == 2)
        QVERIFY(startup[0].id() != startup[1].id());

    const int handle = VirtualCamera::plug({"Replug Camera", false, {}, {}, 0});
    QTRY_COMPARE(devicesNamed("Replug Camera").size(), 1);
    const QByteArray plugged = devicesNamed("Replug Camera").first().id();
    // Compared as numbers: as text, "10" would sort before "9".
    QVERIFY(plugged.toInt() > firstId);

    VirtualCamera::unplug(handle);
    // The removal has to be seen before the replug. Otherwise the old entry could satisfy the next
    // wait and its old id would be compared with itself.
    QTRY_COMPARE(devicesNamed("Replug Camera").size(), 0);
    VirtualCamera::plug({"Replug Camera", false, {}, {}, 0});
    QTRY_COMPARE(devicesNamed("Replug Camera").size(), 1);
    QVERIFY(devicesNamed("Replug Camera").first().id().toInt() > plugged.toInt());
}

void TestVirtualCameraStartup::unplugRemovesOnlyOneOfTheTwoReports()
{
    QSignalSpy changed(m_devices.get(), &QMediaDevices::videoInputsChanged);
    // With two reports one is left and the stale-camera part runs; with one report the list ends
    // up empty and the test returns early.
    const int before = devicesNamed("Startup Camera").size();
    VirtualCamera::unplug(m_startupHandle);
    QTRY_COMPARE(changed.count(), 1);
    const auto left = devicesNamed("Startup Camera");
    QCOMPARE(left.size(), before - 1);
    if (left.isEmpty())
        return;

    // Qt 6.4 keeps the repeat, whose camera no longer exists: its source fails to open.
    QMediaCaptureSession session;
    QCamera camera(left.first());
    session.setCamera(&camera);
    camera.start();
    QTRY_COMPARE(VirtualCamera::errorCount(m_startupHandle), 1);
    QCOMPARE(VirtualCamera::framesDelivered(m_startupHandle), quint64(0));
}

void TestVirtualCameraStartup::pluginPlugsCamerasFromTheEnvironment()
{
#ifdef VIRTUAL_CAMERA_PLUGIN_INSTRUMENTED
    QSKIP("the sanitizer build's plugin only loads into instrumented programs");
#endif
    const QString monitor = QStandardPaths::findExecutable("gst-device-monitor-1.0");
    if (monitor.isEmpty())
        QSKIP("gst-device-monitor-1.0 is not installed (gstreamer1.0-plugins-base-apps)");

    QProcess process;
    // Starts from the inherited environment, so the script keeps PATH and the rest and only gains
    // the two variables.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Two cameras, split at the comma. The first gives no name and must show up as "Virtual 720p
    // Camera" and as the default; the second must carry its given name, space included, and offer
    // 3840x2160 JPEG.
    environment.insert("LUMIVIA_VIRTUAL_CAMERAS", "720p:default,4k:name=Studio Camera");
    environment.insert("LUMIVIA_VIRTUAL_CAMERA_KIND", "gstreamer");
    process.setProcessEnvironment(environment);
    process.start(VIRTUAL_CAMERA_DEMO_SCRIPT, {VIRTUAL_CAMERA_BUILD_DIR, monitor, "Video/Source"});
    QVERIFY(process.waitForFinished(60000));
    QCOMPARE(process.exitCode(), 0);
    const QString output = QString::fromUtf8(process.readAllStandardOutput());
    QVERIFY2(output.contains("name  : Virtual 720p Camera"), qPrintable(output));
    QVERIFY2(output.contains("name  : Studio Camera"), qPrintable(output));
    // Caps may be printed with or without the "(int)" type, so either spelling passes.
    QVERIFY2(output.contains("image/jpeg, width=(int)3840, height=(int)2160")
                 || output.contains("image/jpeg, width=3840, height=2160"),
             qPrintable(output));
    QVERIFY2(output.contains("is-default = true"), qPrintable(output));
}

VIRTUAL_CAMERA_TEST_MAIN(TestVirtualCameraStartup)
#include "tst_virtualcamerastartup.moc"
