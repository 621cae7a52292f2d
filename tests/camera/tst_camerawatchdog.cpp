// SPDX-License-Identifier: GPL-3.0-or-later
#include "backend/backendquirks.h"
#include "camera/cameraformats.h"
#include "camerawindowtest.h"
#include "controls/nativecameracontrols.h"
#include "support/testsettings.h"
#include "virtualcamerafixture.h"

#include <QCamera>
#include <QComboBox>

#include <memory>

#include <fcntl.h>
#include <linux/videodev2.h>
#include <sys/ioctl.h>
#include <unistd.h>

// Cameras that open but deliver nothing, vanish unnoticed or fail.
class TestCameraWatchdog : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void theWindowShowsEachRestartOfASilentCamera();
    void aCameraGoneFromTheListWaitsForTheReconnect();
    void aCameraErrorIsReported_data();
    void aCameraErrorIsReported();

private:
    // Opens the window once Qt lists the plugged camera; false if it never does.
    bool openWhenListed(const CameraTimings &timings = CameraTimings());

    std::unique_ptr<TestSettings> m_settings;
    std::unique_ptr<MainWindow> m_window;
};

void TestCameraWatchdog::initTestCase()
{
    QVERIFY(QMediaDevices::videoInputs().isEmpty());
}

void TestCameraWatchdog::init()
{
    m_settings = std::make_unique<TestSettings>();
}

void TestCameraWatchdog::cleanup()
{
    m_window.reset();
    VirtualCamera::unplugAll();
    QTRY_VERIFY(QMediaDevices::videoInputs().isEmpty());
    m_settings.reset();
}

bool TestCameraWatchdog::openWhenListed(const CameraTimings &timings)
{
    if (!waitForListedCameras(1))
        return false;
    m_window = std::make_unique<MainWindow>(createNativeCameraControls(), QString(), timings);
    return true;
}

namespace {

// For cameras that never deliver a picture, so no wait can be too short for one.
CameraTimings quickTimings()
{
    CameraTimings timings;
    timings.startDelayMs = 20;
    timings.noPictureMs = 400;
    timings.retryDelayMs = 100;
    timings.formatCheckMs = 300;
    return timings;
}

} // namespace

// The waits themselves are the connection's (tst_cameraconnection); here, what the user reads in
// their order, on short waits.
void TestCameraWatchdog::theWindowShowsEachRestartOfASilentCamera()
{
    const int handle
        = VirtualCamera::plug(cameraSpec("Silent camera", VirtualCamera::Behaviour::Silent));
    // Long enough between a restart's report and its start to read the report.
    CameraTimings timings = quickTimings();
    timings.retryDelayMs = 300;
    QVERIFY(openWhenListed(timings));
    WindowParts probe(*m_window);
    BadgeRecorder badge(*m_window);
    StatusRecorder status(*m_window);

    QTRY_COMPARE_WITH_TIMEOUT(probe.noFrameRetries(), 1, 6000);
    QCOMPARE(probe.statusCard()->text(), QString("尚未收到画面，正在重新建立摄像头连接（1/2）…"));
    QCOMPARE(probe.connectionBadge()->text(), QString("●  正在重试"));
    QTRY_COMPARE_WITH_TIMEOUT(probe.noFrameRetries(), 2, 6000);
    QCOMPARE(probe.statusCard()->text(), QString("尚未收到画面，正在重新建立摄像头连接（2/2）…"));
    // The compatible restart still delivers nothing in time, but a first frame comes after the
    // give-up.
    VirtualCamera::setBehaviour(handle, VirtualCamera::Behaviour::Streaming,
                                timings.noPictureMs * 5);

    QTRY_COMPARE_WITH_TIMEOUT(VirtualCamera::startCount(handle), 3, 3000);
    const QCameraFormat compatible = compatibleFormat(listedCamera("Silent camera").videoFormats());
    QVERIFY(!compatible.isNull());
    QCOMPARE(probe.camera()->cameraFormat(), compatible);
    QCOMPARE(probe.formatCombo()->currentText(), formatItemText(formatSpec(compatible)));

    QTRY_COMPARE_WITH_TIMEOUT(probe.connectionBadge()->text(), QString("●  无视频画面"), 6000);
    QCOMPARE(probe.connectionBadge()->property("state").toString(), QString("error"));
    QCOMPARE(probe.statusCard()->text(), QString("USB 摄像头没有返回画面，请重新插拔后再试。"));
    QVERIFY(probe.camera());
    QVERIFY(probe.camera()->isActive());

    QTRY_VERIFY2_WITH_TIMEOUT(probe.connectionBadge()->text() == QString("●  预览正常"),
                              qPrintable(QStringLiteral("%1 frames delivered; %2")
                                             .arg(VirtualCamera::framesDelivered(handle))
                                             .arg(badge.timeline())),
                              10000);
    QCOMPARE(probe.connectionBadge()->property("state").toString(), QString("ready"));
    QCOMPARE(probe.statusCard()->text(),
             QString("预览正常：%1 × %2")
                 .arg(compatible.resolution().width())
                 .arg(compatible.resolution().height()));
    const qint64 checkAt = status.timeOf("当前格式没有收到画面，请改回“自动（推荐）”。");
    QVERIFY(checkAt >= 0);
    const qint64 checkToGiveUp
        = status.timeOf("USB 摄像头没有返回画面，请重新插拔后再试。") - checkAt;
    QVERIFY2(checkToGiveUp > 0 && checkToGiveUp < 800, qPrintable(QString::number(checkToGiveUp)));

    QCOMPARE(VirtualCamera::startCount(handle), 3);
    QCOMPARE(probe.noFrameRetries(), 2);

    const QStringList timeline {"●  正在启动",   "●  等待画面", "●  正在重试", "●  正在启动",
                                "●  等待画面",   "●  正在重试", "●  正在启动", "●  等待画面",
                                "●  无视频画面", "●  预览正常"};
    QVERIFY2(badge.texts() == timeline, qPrintable(badge.texts().join(" | ")));
    const QStringList statuses = status.texts();
    const qsizetype firstRestart = statuses.indexOf("尚未收到画面，正在重新建立摄像头连接（1/2）…");
    const qsizetype secondRestart
        = statuses.indexOf("尚未收到画面，正在重新建立摄像头连接（2/2）…");
    QVERIFY(firstRestart >= 0 && secondRestart > firstRestart);
}

void TestCameraWatchdog::aCameraGoneFromTheListWaitsForTheReconnect()
{
    const int handle
        = VirtualCamera::plug(cameraSpec("Vanishing camera", VirtualCamera::Behaviour::Silent));
    QVERIFY(openWhenListed(quickTimings()));
    WindowParts probe(*m_window);
    QTRY_COMPARE_WITH_TIMEOUT(VirtualCamera::startCount(handle), 1, 3000);

    // The camera leaves the list before the window has handled the notification.
    disconnect(&probe.cameraList(), nullptr, nullptr, nullptr);
    VirtualCamera::unplug(handle);
    QTRY_VERIFY(QMediaDevices::videoInputs().isEmpty());

    QTRY_COMPARE_WITH_TIMEOUT(probe.connectionBadge()->text(), QString("●  等待重连"), 5000);
    QCOMPARE(probe.connectionBadge()->property("state").toString(), QString("waiting"));
    QCOMPARE(probe.statusCard()->text(), QString("USB 摄像头已断开，等待重新连接…"));
    QCOMPARE(probe.noFrameRetries(), 0);
    QVERIFY(probe.camera());

    // A restart would come 100 ms after the report.
    QTest::qWait(300);
    QCOMPARE(VirtualCamera::startCount(handle), 1);
    QCOMPARE(probe.connectionBadge()->text(), QString("●  等待重连"));
}

namespace {

// Another program streaming the camera: it holds the device's buffers, so the window's own
// request for buffers or a format is refused with EBUSY, as uvcvideo does.
class DeviceHolder
{
public:
    explicit DeviceHolder(const std::string &path)
        : m_fd(::open(path.c_str(), O_RDWR | O_NONBLOCK))
    {
        v4l2_requestbuffers request {};
        request.count = 2;
        request.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        request.memory = V4L2_MEMORY_MMAP;
        m_holding = m_fd >= 0 && ::ioctl(m_fd, VIDIOC_REQBUFS, &request) == 0;
    }
    ~DeviceHolder()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    DeviceHolder(const DeviceHolder &) = delete;
    DeviceHolder &operator=(const DeviceHolder &) = delete;

    bool isHolding() const { return m_holding; }

private:
    int m_fd;
    bool m_holding = false;
};

} // namespace

void TestCameraWatchdog::aCameraErrorIsReported_data()
{
    QTest::addColumn<bool>("busy");
    QTest::newRow("the stream fails to start") << false;
    QTest::newRow("another program streams the camera") << true;
}

// What reaches the window of a failing camera depends on the backend: GStreamer reports its
// pipeline's errors to the recorder only, FFmpeg a busy device to the camera but a failed stream
// start to nobody. What Qt does not report, the no-picture watchdog catches.
void TestCameraWatchdog::aCameraErrorIsReported()
{
    QFETCH(bool, busy);
    if (busy && !VirtualCamera::usesV4l2())
        QSKIP("Only a V4L2 camera can be held by another program.");
    const int handle = VirtualCamera::plug(
        cameraSpec("Broken camera",
                   busy ? VirtualCamera::Behaviour::Streaming : VirtualCamera::Behaviour::Failing));
    std::unique_ptr<DeviceHolder> holder;
    if (busy) {
        holder = std::make_unique<DeviceHolder>(VirtualCamera::devicePath(handle));
        QVERIFY(holder->isHolding());
    }
    // A busy camera reports its error at once; the watchdog must not restart it meanwhile.
    QVERIFY(openWhenListed(busy ? CameraTimings() : quickTimings()));
    WindowParts probe(*m_window);
    BadgeRecorder badge(*m_window);
    if (!busy)
        QTRY_COMPARE_WITH_TIMEOUT(VirtualCamera::errorCount(handle), 1, 3000);

    const bool reachesTheCamera = busy && !activeBackendQuirks().reportsCameraErrorsToRecorderOnly;
    if (!reachesTheCamera) {
        QTRY_COMPARE_WITH_TIMEOUT(probe.noFrameRetries(), 1, 5000);
        QVERIFY2(badge.texts() == QStringList({"●  正在启动", "●  等待画面", "●  正在重试"}),
                 qPrintable(badge.timeline()));
        return;
    }
    QTRY_COMPARE_WITH_TIMEOUT(probe.connectionBadge()->text(), QString("●  摄像头错误"), 5000);
    QCOMPARE(probe.connectionBadge()->property("state").toString(), QString("error"));
    QVERIFY(probe.camera());
    QVERIFY(!probe.camera()->errorString().isEmpty());
    QCOMPARE(probe.statusCard()->text(),
             QString("摄像头错误：%1").arg(probe.camera()->errorString()));
}

VIRTUAL_CAMERA_TEST_MAIN(TestCameraWatchdog)
#include "tst_camerawatchdog.moc"
