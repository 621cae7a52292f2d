// SPDX-License-Identifier: GPL-3.0-or-later
#include "camerawindowtest.h"
#include "controls/controlpresets.h"
#include "support/quickwindow.h"
#include "support/testsettings.h"
#include "virtualcamerafixture.h"

#include <QComboBox>
#include <QLayout>
#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>

#include <memory>

// Cameras plugged in and pulled out while the window runs.
class TestCameraHotplug : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void aBurstOfChangesLeadsToOneRefresh();
    void unplugAndReplugTheLastCamera();
    void identicalCamerasAreToldApart();

private:
    // Created before the window and released after it. The member order gives the same result if
    // both go with the test object.
    std::unique_ptr<TestSettings> m_settings;
    std::unique_ptr<MainWindow> m_window;
};

// Reads the list while nothing is plugged in, so every test starts from zero cameras and each
// later plug reaches Qt as a change.
void TestCameraHotplug::initTestCase()
{
    QVERIFY(QMediaDevices::videoInputs().isEmpty());
}

void TestCameraHotplug::init()
{
    m_settings = std::make_unique<TestSettings>();
}

void TestCameraHotplug::cleanup()
{
    // The window goes first, so it does not react to the unplugging below, and the settings go
    // last, so it never runs without them.
    m_window.reset();
    VirtualCamera::unplugAll();
    // Qt notices the unplugging only while events run. Without this wait the next test could still
    // find an old camera and its size checks would be off.
    QTRY_VERIFY(QMediaDevices::videoInputs().isEmpty());
    m_settings.reset();
}

void TestCameraHotplug::aBurstOfChangesLeadsToOneRefresh()
{
    VirtualCamera::plug(cameraSpec("First"));
    QTRY_COMPARE(QMediaDevices::videoInputs().size(), 1);
    m_window = quickWindow();
    WindowParts probe(*m_window);
    // The preview must be up before the signals are connected, or the first camera's own arrival
    // could be counted as part of the burst.
    QTRY_COMPARE_WITH_TIMEOUT(probe.connectionBadge()->text(), QString("●  预览正常"),
                              kStartTimeoutMs);

    // Both lists take their times from this one clock, so their entries can be compared with each
    // other.
    QElapsedTimer clock;
    clock.start();
    QList<qint64> notifications;
    QList<qint64> refreshes;
    connect(&probe.cameraList(), &CameraList::changeNoticed, this,
            [&] { notifications << clock.elapsed(); });
    connect(&probe.cameraList(), &CameraList::devicesChanged, this,
            [&] { refreshes << clock.elapsed(); });

    // The burst is spread out: Second arrives at 0 ms, Third at about 300 ms, and Second leaves at
    // about 600 ms. The inner timer starts only after Third is plugged, which keeps the order
    // fixed.
    const int second = VirtualCamera::plug(cameraSpec("Second"));
    QTimer::singleShot(300, this, [this, second] {
        VirtualCamera::plug(cameraSpec("Third"));
        QTimer::singleShot(300, this, [second] { VirtualCamera::unplug(second); });
    });

    // The third notification marks the end of the burst. The checks that follow run at once, while
    // the list is still settling and the controls are locked.
    QTRY_COMPARE(notifications.size(), 3);
    QCOMPARE(probe.connectionBadge()->text(), QString("●  设备变化"));
    QCOMPARE(probe.statusCard()->text(), QString("检测到摄像头变化，正在重新连接…"));
    QVERIFY(!probe.startButton()->isEnabled());
    QVERIFY(!probe.formatCombo()->isEnabled());
    // The list's own test times the settling; here it comes once, after the last change.
    QTRY_COMPARE_WITH_TIMEOUT(refreshes.size(), 1, 3000);
    QVERIFY(refreshes.at(0) > notifications.at(2));
    // Shows that the last two changes really came apart: 290 ms are asked of the planned 300,
    // which leaves 10 ms for jitter.
    QVERIFY2(notifications.at(2) - notifications.at(1) >= 290,
             qPrintable(QString::number(notifications.at(2) - notifications.at(1))));

    // Second came and went within the burst, so the single refresh never lists it.
    QCOMPARE(comboTexts(probe.deviceCombo()), QStringList({"First", "Third"}));
    QTRY_COMPARE_WITH_TIMEOUT(probe.connectionBadge()->text(), QString("●  预览正常"),
                              kStartTimeoutMs);
    QCOMPARE(probe.currentCameraName(), QString("First"));
    // Counted again once the preview is back, to show that reconnecting did not set off another
    // refresh.
    QCOMPARE(refreshes.size(), 1);
}

void TestCameraHotplug::unplugAndReplugTheLastCamera()
{
    const int camera = VirtualCamera::plug(cameraSpec("Only camera"));
    QTRY_COMPARE(QMediaDevices::videoInputs().size(), 1);
    m_window = quickWindow();
    WindowParts probe(*m_window);
    QTRY_COMPARE_WITH_TIMEOUT(probe.connectionBadge()->text(), QString("●  预览正常"),
                              kStartTimeoutMs);
    QVERIFY(probe.snapshotButton()->isEnabled());

    VirtualCamera::unplug(camera);
    QTRY_COMPARE_WITH_TIMEOUT(probe.connectionBadge()->text(), QString("●  未连接"), 3000);
    QCOMPARE(probe.connectionBadge()->property("state").toString(), QString("error"));
    QCOMPARE(probe.statusCard()->text(), QString("未检测到摄像头，请连接 USB 摄像头后刷新。"));
    // With no camera left, everything that depends on one is emptied or disabled, and the camera
    // object itself is gone as well.
    QCOMPARE(probe.deviceCombo()->count(), 0);
    QVERIFY(!probe.deviceCombo()->isEnabled());
    QVERIFY(!probe.startButton()->isEnabled());
    QCOMPARE(probe.formatCombo()->count(), 0);
    QVERIFY(!probe.formatCombo()->isEnabled());
    QVERIFY(!probe.snapshotButton()->isEnabled());
    QVERIFY(!probe.recordButton()->isEnabled());
    QVERIFY(!probe.presetBar()->isEnabled());
    QCOMPARE(probe.imageControlsLayout()->count(), 0);
    QCOMPARE(probe.lensControlsLayout()->count(), 0);
    QVERIFY(probe.currentCameraName().isEmpty());
    QVERIFY(probe.currentCameraId().isEmpty());
    QVERIFY(!probe.camera());

    // A new device with the old name. The window has to pick it up and start it without any action
    // by the user.
    VirtualCamera::plug(cameraSpec("Only camera"));
    QTRY_COMPARE_WITH_TIMEOUT(probe.connectionBadge()->text(), QString("●  预览正常"),
                              kStartTimeoutMs);
    QCOMPARE(comboTexts(probe.deviceCombo()), QStringList({"Only camera"}));
    QVERIFY(probe.deviceCombo()->isEnabled());
    QVERIFY(probe.startButton()->isEnabled());
    QVERIFY(probe.formatCombo()->isEnabled());
    QVERIFY(probe.snapshotButton()->isEnabled());
    QCOMPARE(probe.currentCameraName(), QString("Only camera"));
}

// Two cameras of one model: the list tells them apart, everything else goes by their name.
void TestCameraHotplug::identicalCamerasAreToldApart()
{
    // The last argument marks this twin as the default camera.
    VirtualCamera::plug(cameraSpec("Twin Cam", VirtualCamera::Behaviour::Streaming, true));
    VirtualCamera::plug(cameraSpec("Twin Cam"));
    QTRY_COMPARE(QMediaDevices::videoInputs().size(), 2);
    m_window = quickWindow();
    WindowParts probe(*m_window);
    QTRY_COMPARE_WITH_TIMEOUT(probe.connectionBadge()->text(), QString("●  预览正常"),
                              kStartTimeoutMs);
    const QStringList texts = comboTexts(probe.deviceCombo());
    QCOMPARE(texts.size(), 2);
    // Together with the pattern below: one twin may keep the bare name, but not both. The filter
    // returns the whole list only if every text matches.
    QVERIFY2(texts.at(0) != texts.at(1), qPrintable(texts.join(", ")));
    QCOMPARE(texts.filter(QRegularExpression(R"(^Twin Cam( \(.+\))?$)")), texts);
    QCOMPARE(probe.currentCameraName(), QString("Twin Cam"));
    const QString presetGroup = presetGroupName(probe.currentCameraName());

    probe.deviceCombo()->setCurrentIndex(1);
    // Both names are equal, so only the id can prove that the second twin was chosen.
    QCOMPARE(probe.currentCameraId(), QMediaDevices::videoInputs().at(1).id());
    QCOMPARE(probe.currentCameraName(), QString("Twin Cam"));
    // The preset group is derived from the name, so switching between twins keeps the same
    // presets.
    QCOMPARE(presetGroupName(probe.currentCameraName()), presetGroup);
    QTRY_COMPARE_WITH_TIMEOUT(probe.connectionBadge()->text(), QString("●  预览正常"),
                              kStartTimeoutMs);
}

VIRTUAL_CAMERA_TEST_MAIN(TestCameraHotplug)
#include "tst_camerahotplug.moc"
