// SPDX-License-Identifier: GPL-3.0-or-later
#include "camera/cameralist.h"
#include "camerawindowtest.h"
#include "support/faketimersource.h"
#include "virtualcamerafixture.h"

#include <QSignalSpy>

// The window's list of cameras: one read per change, one refresh per burst of changes.
class TestCameraList : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void aBurstOfChangesSettlesIntoOneRefresh();
    void camerasAreFoundByTheirId();
};

namespace {

constexpr int kDebounceMs = 700;

} // namespace

void TestCameraList::initTestCase()
{
    QVERIFY(QMediaDevices::videoInputs().isEmpty());
}

void TestCameraList::cleanup()
{
    VirtualCamera::unplugAll();
    QTRY_VERIFY(QMediaDevices::videoInputs().isEmpty());
}

void TestCameraList::aBurstOfChangesSettlesIntoOneRefresh()
{
    FakeTimerSource timers;
    CameraList list(false, kDebounceMs, timers);
    QSignalSpy noticed(&list, &CameraList::changeNoticed);
    QSignalSpy changed(&list, &CameraList::devicesChanged);

    VirtualCamera::plug(cameraSpec("First"));
    VirtualCamera::plug(cameraSpec("Second"));
    // GStreamer notifies each plug; FFmpeg's watch on /dev may see both nodes in one go.
    QTRY_VERIFY(!noticed.isEmpty());
    QTRY_COMPARE(QMediaDevices::videoInputs().size(), 2);
    timers.advance(kDebounceMs - 1);
    QVERIFY(changed.isEmpty());

    // A change within the wait starts it again.
    const qsizetype before = noticed.size();
    VirtualCamera::plug(cameraSpec("Third"));
    QTRY_VERIFY(noticed.size() > before);
    timers.advance(kDebounceMs - 1);
    QVERIFY(changed.isEmpty());
    QVERIFY(list.devices().isEmpty()); // read only when asked
    timers.advance(1);
    QCOMPARE(changed.size(), 1);
    list.update();
    QCOMPARE(list.devices().size(), 3);

    // Nothing more follows once the burst has settled.
    timers.advance(kDebounceMs * 10);
    QCOMPARE(changed.size(), 1);
}

void TestCameraList::camerasAreFoundByTheirId()
{
    VirtualCamera::plug(cameraSpec("Desk camera"));
    QTRY_COMPARE(QMediaDevices::videoInputs().size(), 1);
    CameraList list(false, kDebounceMs);
    list.update();
    const QByteArray id = list.devices().value(0).id();
    QCOMPARE(list.device(id).description(), QString("Desk camera"));
    QVERIFY(list.device("no such camera").isNull());
    QVERIFY(list.device(QByteArray()).isNull());
}

VIRTUAL_CAMERA_TEST_MAIN(TestCameraList)
#include "tst_cameralist.moc"
