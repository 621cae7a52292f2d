// SPDX-License-Identifier: GPL-3.0-or-later
#include "backend/backendquirks.h"
#include "camerawindowtest.h"
#include "support/testsettings.h"
#include "virtualcamerafixture.h"

#include <QComboBox>

#include <memory>

// Cameras present when the program starts are seen once, through unplug and replug.
class TestCameraStartupRepeat : public QObject
{
    Q_OBJECT

private slots:
    void eachCameraIsListedOnce();
};

void TestCameraStartupRepeat::eachCameraIsListedOnce()
{
    const TestSettings settings;
    // Plugged before the device monitor exists, as cameras attached at program start are.
    const int present = VirtualCamera::plug(cameraSpec("Present camera"));
    const int other = VirtualCamera::plug(cameraSpec("Other camera"));
    const auto window = std::make_unique<MainWindow>();
    WindowParts probe(*window);
    QCOMPARE(comboTexts(probe.deviceCombo()), QStringList({"Present camera", "Other camera"}));

    const bool repeats = activeBackendQuirks().repeatsStartupCameras;
    // The backend's own list takes the repeat once the event loop runs.
    if (repeats)
        QTRY_COMPARE(QMediaDevices::videoInputs().size(), 4);
    QTRY_COMPARE_WITH_TIMEOUT(probe.connectionBadge()->text(), QString("●  预览正常"),
                              kStartTimeoutMs);
    QCOMPARE(comboTexts(probe.deviceCombo()), QStringList({"Present camera", "Other camera"}));
    QCOMPARE(probe.currentCameraName(), QString("Present camera"));
    QCOMPARE(VirtualCamera::startCount(present), 1);
    QCOMPARE(VirtualCamera::startCount(other), 0);

    VirtualCamera::unplug(present);
    QTRY_COMPARE_WITH_TIMEOUT(probe.currentCameraName(), QString("Other camera"), 3000);
    QCOMPARE(comboTexts(probe.deviceCombo()), QStringList({"Other camera"}));
    QTRY_COMPARE_WITH_TIMEOUT(probe.connectionBadge()->text(), QString("●  预览正常"),
                              kStartTimeoutMs);

    const int replugged = VirtualCamera::plug(cameraSpec("Present camera"));
    // Where the replugged camera is listed is the backend's order (FFmpeg sorts by node).
    const auto sortedComboTexts = [&probe] {
        QStringList texts = comboTexts(probe.deviceCombo());
        texts.sort();
        return texts;
    };
    QTRY_COMPARE_WITH_TIMEOUT(sortedComboTexts(), QStringList({"Other camera", "Present camera"}),
                              3000);
    QTRY_COMPARE_WITH_TIMEOUT(probe.connectionBadge()->text(), QString("●  预览正常"),
                              kStartTimeoutMs);

    probe.deviceCombo()->setCurrentIndex(probe.deviceCombo()->findText("Present camera"));
    QTRY_COMPARE_WITH_TIMEOUT(VirtualCamera::startCount(replugged), 1, kStartTimeoutMs);
    QTRY_COMPARE_WITH_TIMEOUT(probe.connectionBadge()->text(), QString("●  预览正常"),
                              kStartTimeoutMs);
    QCOMPARE(probe.currentCameraName(), QString("Present camera"));

    VirtualCamera::unplugAll();
    QTRY_COMPARE_WITH_TIMEOUT(probe.connectionBadge()->text(), QString("●  未连接"), 3000);
    QCOMPARE(probe.deviceCombo()->count(), 0);
    // What the backend keeps behind: one ghost per camera present at start.
    QCOMPARE(QMediaDevices::videoInputs().size(), repeats ? 2 : 0);

    // A refresh by the user sees no ghost either.
    probe.deviceCombo()->clear();
    QMetaObject::invokeMethod(window.get(), "refreshDevices");
    QCOMPARE(probe.deviceCombo()->count(), 0);
    QCOMPARE(probe.connectionBadge()->text(), QString("●  未连接"));
}

VIRTUAL_CAMERA_TEST_MAIN(TestCameraStartupRepeat)
#include "tst_camerastartuprepeat.moc"
