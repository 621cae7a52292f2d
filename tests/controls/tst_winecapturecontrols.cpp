// SPDX-License-Identifier: GPL-3.0-or-later
// The Windows controls backend on Wine's own DirectShow capture filter, which reads a V4L2
// camera (the virtual one, replaying a real camera's table) through libv4l2. Wine maps only
// brightness, contrast, hue and saturation; every other property it refuses.
#include "controlrecords.h"
#include "controls/platformcameracontrols.h"

#include <QtTest>

namespace {

const QString kCamera = QStringLiteral("Integrated Camera");

} // namespace

class TestWineCaptureControls : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void listsWhatWineMaps();
    void writesReachTheCamera_data();
    void writesReachTheCamera();
    void unmappedControlsAreRefused();
};

void TestWineCaptureControls::initTestCase()
{
    // The preloaded library takes the camera list out of the environment once it has plugged
    // the cameras into this process; a list still here means it never ran here.
    if (qEnvironmentVariableIsSet("LUMIVIA_VIRTUAL_V4L2_CAMERAS"))
        QFAIL("the virtual camera was not plugged in this process");
}

void TestWineCaptureControls::listsWhatWineMaps()
{
    const std::unique_ptr<NativeCameraControls> backend = createPlatformCameraControls();
    QVERIFY2(backend->open(kCamera), qPrintable(backend->lastError()));
    QCOMPARE(describe(backend->controls()),
             QStringList({"亮度 0..255/1 = 128", "对比度 0..255/1 = 32", "色相 -180..180/1 = 0",
                          "饱和度 0..100/1 = 64"}));
}

void TestWineCaptureControls::writesReachTheCamera_data()
{
    QTest::addColumn<int>("id");
    QTest::addColumn<int>("value");

    QTest::newRow("brightness") << int(Brightness) << 90;
    QTest::newRow("contrast") << int(Contrast) << 200;
    QTest::newRow("hue") << int(Hue) << -30;
    QTest::newRow("saturation") << int(Saturation) << 100;
}

void TestWineCaptureControls::writesReachTheCamera()
{
    QFETCH(int, id);
    QFETCH(int, value);

    std::unique_ptr<NativeCameraControls> backend = createPlatformCameraControls();
    QVERIFY2(backend->open(kCamera), qPrintable(backend->lastError()));
    QVERIFY(backend->setValue(id, value));
    QCOMPARE(recordOf(*backend, id)->value, value);

    // Wine's filter holds the device while it lives; the next one reads the camera's value back.
    backend.reset();
    const std::unique_ptr<NativeCameraControls> next = createPlatformCameraControls();
    QVERIFY2(next->open(kCamera), qPrintable(next->lastError()));
    QCOMPARE(recordOf(*next, id)->value, value);
}

void TestWineCaptureControls::unmappedControlsAreRefused()
{
    const std::unique_ptr<NativeCameraControls> backend = createPlatformCameraControls();
    QVERIFY2(backend->open(kCamera), qPrintable(backend->lastError()));
    QVERIFY(!backend->setValue(Gain, 10));
    QVERIFY(!backend->setValue(Exposure, 100));
    QVERIFY(!backend->setAutomatic(WhiteBalance, false));
}

QTEST_GUILESS_MAIN(TestWineCaptureControls)
#include "tst_winecapturecontrols.moc"
