// SPDX-License-Identifier: GPL-3.0-or-later
#include "backend/backendquirks.h"
#include "camerawindowtest.h"
#include "controls/nativecameracontrols.h"
#include "support/testsettings.h"
#include "virtualcamerafixture.h"

#include <QComboBox>

#include <memory>

// A camera present at start and unplugged before the device list has settled, in a process of
// its own: the backend repeats only the cameras of its very first list.
class TestCameraStartupUnplug : public QObject
{
    Q_OBJECT

private slots:
    void unpluggedBeforeTheListSettles();
};

void TestCameraStartupUnplug::unpluggedBeforeTheListSettles()
{
    const TestSettings settings;
    const int present = VirtualCamera::plug(cameraSpec("Desk camera"));
    // The test settles the list itself, once the backend has seen each change.
    CameraTimings timings;
    timings.deviceSettleMs = 3600 * 1000;
    const auto window
        = std::make_unique<MainWindow>(createNativeCameraControls(), QString(), timings);
    WindowParts probe(*window);
    CameraList &list = probe.cameraList();
    QCOMPARE(comboTexts(probe.deviceCombo()), QStringList({"Desk camera"}));

    const bool repeats = activeBackendQuirks().repeatsStartupCameras;
    if (repeats)
        QTRY_COMPARE(QMediaDevices::videoInputs().size(), 2);
    VirtualCamera::unplug(present);
    // On Qt 6.4 the repeat stays behind as a ghost, and the list is first read with it alone.
    QTRY_COMPARE(QMediaDevices::videoInputs().size(), repeats ? 1 : 0);
    QCOMPARE(probe.connectionBadge()->text(), QString("●  设备变化"));
    emit list.devicesChanged();
    QCOMPARE(probe.deviceCombo()->count(), 0);
    QCOMPARE(probe.currentCameraId(), QByteArray());
    QCOMPARE(probe.connectionBadge()->text(), QString("●  未连接"));

    const int replugged = VirtualCamera::plug(cameraSpec("Desk camera"));
    QTRY_COMPARE(QMediaDevices::videoInputs().size(), repeats ? 2 : 1);
    emit list.devicesChanged();
    QCOMPARE(comboTexts(probe.deviceCombo()), QStringList({"Desk camera"}));
    QTRY_COMPARE_WITH_TIMEOUT(probe.connectionBadge()->text(), QString("●  预览正常"),
                              kStartTimeoutMs);
    QCOMPARE(VirtualCamera::startCount(replugged), 1);
}

VIRTUAL_CAMERA_TEST_MAIN(TestCameraStartupUnplug)
#include "tst_camerastartupunplug.moc"
