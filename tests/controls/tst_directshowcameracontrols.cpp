// SPDX-License-Identifier: GPL-3.0-or-later
// The Windows controls backend through real COM: the system device enumerator, the video-input
// category and a DirectShow filter answering IAMVideoProcAmp and IAMCameraControl from the
// control tables of real cameras (tools/directshow-camera).
#include "controlrecords.h"
#include "controls/controlpresets.h"
#include "controls/platformcameracontrols.h"
#include "directshowcamera.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>
#include <QUuid>
#include <QtTest>

namespace {

// The names under which registerCameras() registers the cameras and by which the tests open them,
// so both sides have to use these constants.
const QString kBrio = QStringLiteral("Logitech BRIO");
const QString kC270 = QStringLiteral("UVC Camera (046d:0825)");
const QString kThinkPad = QStringLiteral("Integrated Camera: Integrated C");
const QString kWithoutControls = QStringLiteral("Lumivia Camera Without Controls");

// Makes the path absolute, so it does not depend on the working directory, and gives it Windows
// separators and wide characters for the registration call.
std::wstring nativePath(const QString &path)
{
    return QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath()).toStdWString();
}

// What a second backend, bound afresh to the same camera, reads: what reached the device.
std::optional<CameraControlInfo> deviceRecord(const QString &camera, int id)
{
    // A backend's own records change when it accepts a write, so they cannot prove that the device
    // changed. A second one has to read the camera itself. The result is nullopt both when opening
    // fails and when the control is not listed.
    const std::unique_ptr<NativeCameraControls> second = createPlatformCameraControls();
    if (!second->open(camera))
        return std::nullopt;
    return recordOf(*second, id);
}

} // namespace

class TestDirectShowCameraControls : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanupTestCase();

    void realCameras_data();
    void realCameras();
    void openFailures_data();
    void openFailures();
    void values_data();
    void values();
    void automaticModes_data();
    void automaticModes();
    void refusedWrites_data();
    void refusedWrites();
    void presetAndRestore();

private:
    // Registers the three real cameras, and one whose table is missing, as a new session: the
    // cameras start again from their tables.
    void registerCameras();
};

// Removes the earlier registrations before adding the new ones. The four cameras share one session
// id, and a new id is made on each call.
void TestDirectShowCameraControls::registerCameras()
{
    unregisterDirectShowCameras();
    const std::wstring session = QUuid::createUuid().toString().toStdWString();
    const std::wstring dll = nativePath(QStringLiteral(LUMIVIA_DIRECTSHOW_CAMERA));
    const QString tables = QStringLiteral(LUMIVIA_CONTROL_TABLES);
    const QList<QPair<QString, QString>> cameras {
        {kBrio, QStringLiteral("logitech-brio.txt")},
        {kC270, QStringLiteral("logitech-c270.txt")},
        {kThinkPad, QStringLiteral("thinkpad-integrated.txt")},
        {kWithoutControls, QStringLiteral("missing.txt")},
    };
    // A failing QVERIFY2 returns from this function only, with the failing camera's name as the
    // message. Code placed after a call to registerCameras() would still run.
    for (const auto &[name, table] : cameras) {
        QVERIFY2(
            registerDirectShowCamera(
                dll, {name.toStdWString(), nativePath(tables + QLatin1Char('/') + table), session}),
            qPrintable(name));
    }
}

// Qt Test calls this before each test function and again for each data row, so values written by
// one row are not seen by the next.
void TestDirectShowCameraControls::init()
{
    registerCameras();
}

// Runs once after the last test, so the cameras do not stay registered when the program ends.
void TestDirectShowCameraControls::cleanupTestCase()
{
    unregisterDirectShowCameras();
}

void TestDirectShowCameraControls::realCameras_data()
{
    QTest::addColumn<QString>("camera");
    QTest::addColumn<QStringList>("controls");

    QTest::newRow("Logitech BRIO") << kBrio << kBrioControls;
    // The lower-case name must open the camera registered with capitals.
    QTest::newRow("Logitech C270, by a name of another case") << kC270.toLower() << kC270Controls;
    QTest::newRow("ThinkPad integrated camera") << kThinkPad << kThinkPadControls;
}

// Reads each camera as registered and compares the whole listing. Order, ranges, steps and modes
// therefore all have to match.
void TestDirectShowCameraControls::realCameras()
{
    QFETCH(QString, camera);
    QFETCH(QStringList, controls);

    const std::unique_ptr<NativeCameraControls> backend = createPlatformCameraControls();
    QVERIFY2(backend->open(camera), qPrintable(backend->lastError()));
    QCOMPARE(describe(backend->controls()), controls);
    // The listing leaves out the opening value and mode, so they are compared here. Before the
    // first write they equal the current ones.
    for (const CameraControlInfo &info : backend->controls()) {
        QCOMPARE(info.initialValue, info.value);
        QCOMPARE(info.initialAutomatic, info.automatic);
    }
}

// The two failures have different texts: an unmatched name is repeated in the message, while a
// camera that was found but offers no controls gets a fixed one.
void TestDirectShowCameraControls::openFailures_data()
{
    QTest::addColumn<QString>("camera");
    QTest::addColumn<QString>("error");

    QTest::newRow("no camera of that name")
        << QStringLiteral("Nonexistent Camera")
        << QStringLiteral("未找到与“Nonexistent Camera”匹配的 DirectShow 设备");
    QTest::newRow("camera without control interfaces")
        << kWithoutControls << QStringLiteral("摄像头没有公开标准 UVC 控制参数");
}

// A failed open() must leave an empty list, and value writes fail too, whether no camera was found
// or the one found has no control interfaces.
void TestDirectShowCameraControls::openFailures()
{
    QFETCH(QString, camera);
    QFETCH(QString, error);

    const std::unique_ptr<NativeCameraControls> backend = createPlatformCameraControls();
    QVERIFY(!backend->open(camera));
    QCOMPARE(backend->lastError(), error);
    QVERIFY(backend->controls().isEmpty());
    QVERIFY(!backend->setValue(Brightness, 10));
}

// Each value lies in the camera's range, on its step grid, and differs from the opening value.
// White balance 5000 is 300 steps of 10 above 2000, and focus 120 is 24 steps of 5. Some rows use
// a limit, such as zoom 500 or gamma 90. Hue and gamma need the ThinkPad, as the other two cameras
// have neither.
void TestDirectShowCameraControls::values_data()
{
    QTest::addColumn<QString>("camera");
    QTest::addColumn<int>("id");
    QTest::addColumn<int>("value");

    // All twelve controls: IAMVideoProcAmp's nine, IAMCameraControl's three.
    QTest::newRow("brightness") << kBrio << int(Brightness) << 90;
    QTest::newRow("contrast") << kBrio << int(Contrast) << 200;
    QTest::newRow("hue") << kThinkPad << int(Hue) << -30;
    QTest::newRow("saturation") << kThinkPad << int(Saturation) << 100;
    QTest::newRow("sharpness") << kBrio << int(Sharpness) << 0;
    QTest::newRow("gamma") << kThinkPad << int(Gamma) << 90;
    QTest::newRow("white balance, leaving automatic") << kBrio << int(WhiteBalance) << 5000;
    QTest::newRow("backlight compensation") << kThinkPad << int(BacklightCompensation) << 2;
    QTest::newRow("gain") << kC270 << int(Gain) << 10;
    QTest::newRow("zoom") << kBrio << int(Zoom) << 500;
    QTest::newRow("exposure, leaving automatic") << kBrio << int(Exposure) << 100;
    QTest::newRow("focus, leaving automatic") << kBrio << int(Focus) << 120;
}

void TestDirectShowCameraControls::values()
{
    QFETCH(QString, camera);
    QFETCH(int, id);
    QFETCH(int, value);

    const std::unique_ptr<NativeCameraControls> backend = createPlatformCameraControls();
    QVERIFY2(backend->open(camera), qPrintable(backend->lastError()));
    const std::optional<CameraControlInfo> before = recordOf(*backend, id);
    QVERIFY(before);
    // If the control already had the value, the checks below would pass without any write having
    // worked.
    QVERIFY(before->value != value);

    QVERIFY(backend->setValue(id, value));
    // First the backend's own record: new value, manual mode, and opening fields untouched. The
    // separate reading below then confirms the value and mode on the device.
    const std::optional<CameraControlInfo> after = recordOf(*backend, id);
    QCOMPARE(after->value, value);
    QCOMPARE(after->automatic, false);
    QCOMPARE(after->initialValue, before->initialValue);
    QCOMPARE(after->initialAutomatic, before->initialAutomatic);

    const std::optional<CameraControlInfo> onDevice = deviceRecord(camera, id);
    QVERIFY(onDevice);
    QCOMPARE(onDevice->value, value);
    QCOMPARE(onDevice->automatic, false);
}

// Only controls that open in automatic mode fit here, because the test switches off first and then
// on again.
void TestDirectShowCameraControls::automaticModes_data()
{
    QTest::addColumn<QString>("camera");
    QTest::addColumn<int>("id");

    QTest::newRow("white balance") << kBrio << int(WhiteBalance);
    QTest::newRow("exposure") << kBrio << int(Exposure);
    QTest::newRow("focus") << kBrio << int(Focus);
    QTest::newRow("exposure, another camera") << kThinkPad << int(Exposure);
}

void TestDirectShowCameraControls::automaticModes()
{
    QFETCH(QString, camera);
    QFETCH(int, id);

    const std::unique_ptr<NativeCameraControls> backend = createPlatformCameraControls();
    QVERIFY2(backend->open(camera), qPrintable(backend->lastError()));
    // A copy taken before any write. The dereference relies on each row naming a control that its
    // camera lists.
    const CameraControlInfo before = *recordOf(*backend, id);
    QVERIFY(before.supportsAuto && before.automatic);

    // Off keeps the value the camera had; on again leaves it to the camera.
    QVERIFY(backend->setAutomatic(id, false));
    QCOMPARE(recordOf(*backend, id)->automatic, false);
    std::optional<CameraControlInfo> onDevice = deviceRecord(camera, id);
    QCOMPARE(onDevice->automatic, false);
    // For the BRIO's exposure this is 312: switching to manual must not move the value, and
    // switching back below must not either.
    QCOMPARE(onDevice->value, before.value);

    QVERIFY(backend->setAutomatic(id, true));
    QCOMPARE(recordOf(*backend, id)->automatic, true);
    onDevice = deviceRecord(camera, id);
    QCOMPARE(onDevice->automatic, true);
    QCOMPARE(onDevice->value, before.value);
}

// Each row breaks one rule of the BRIO: brightness ends at 255, zoom starts at 100, focus moves in
// steps of 5 so 52 falls between 50 and 55, gamma is not offered, and brightness has no automatic
// mode. The value in the last row is not used.
void TestDirectShowCameraControls::refusedWrites_data()
{
    QTest::addColumn<QString>("action"); // "value" or "auto on"
    QTest::addColumn<int>("id");
    QTest::addColumn<int>("value");

    QTest::newRow("above the range") << "value" << int(Brightness) << 256;
    QTest::newRow("below the range") << "value" << int(Zoom) << 99;
    QTest::newRow("off the step grid") << "value" << int(Focus) << 52;
    QTest::newRow("a control the camera lacks") << "value" << int(Gamma) << 100;
    QTest::newRow("automatic mode the control lacks") << "auto on" << int(Brightness) << 0;
}

// A refused write must change nothing, neither in the records of the backend that tried it nor in
// what a second backend reads from the camera.
void TestDirectShowCameraControls::refusedWrites()
{
    QFETCH(QString, action);
    QFETCH(int, id);
    QFETCH(int, value);

    const std::unique_ptr<NativeCameraControls> backend = createPlatformCameraControls();
    QVERIFY2(backend->open(kBrio), qPrintable(backend->lastError()));
    const QStringList before = describe(backend->controls());
    if (action == QLatin1String("value"))
        QVERIFY(!backend->setValue(id, value));
    else
        QVERIFY(!backend->setAutomatic(id, true));
    QCOMPARE(describe(backend->controls()), before);

    const std::unique_ptr<NativeCameraControls> second = createPlatformCameraControls();
    QVERIFY(second->open(kBrio));
    QCOMPARE(describe(second->controls()), before);
}

// Follows one camera through change, store, restore and apply. After the restore and after the
// apply, a newly opened backend confirms that the device itself has changed.
void TestDirectShowCameraControls::presetAndRestore()
{
    QTemporaryDir folder;
    QSettings settings(folder.filePath(QStringLiteral("presets.ini")), QSettings::IniFormat);
    const std::unique_ptr<NativeCameraControls> backend = createPlatformCameraControls();
    QVERIFY2(backend->open(kBrio), qPrintable(backend->lastError()));
    const QStringList initial = describe(backend->controls());

    QVERIFY(backend->setValue(Brightness, 60));
    QVERIFY(backend->setValue(Zoom, 300));
    // The BRIO opens with automatic exposure, so this also makes it manual. The preset then holds
    // a changed mode, with white balance and focus still automatic.
    QVERIFY(backend->setValue(Exposure, 500));
    // The group stays open, so storing here and applying later work on the same group of settings.
    settings.beginGroup(presetGroupName(kBrio));
    storeControlPreset(settings, kBrio, backend->controls());
    // Taken after the three writes, so it differs from the initial listing and the two can be told
    // apart below.
    const QStringList stored = describe(backend->controls());

    // Back to how the camera was opened, on the device too.
    PresetOutcome outcome = restoreInitialSettings(*backend);
    QVERIFY(outcome.failedNames.isEmpty());
    QCOMPARE(describe(backend->controls()), initial);
    // Opened after the restore, so its records start from the initial state and applying the
    // preset has real changes to make.
    std::unique_ptr<NativeCameraControls> second = createPlatformCameraControls();
    QVERIFY(second->open(kBrio));
    QCOMPARE(describe(second->controls()), initial);

    // The stored preset, automatic modes included, onto a camera opened afresh.
    outcome = applyStoredPreset(*second, settings);
    QVERIFY(outcome.failedNames.isEmpty());
    // One success for each listed control, ten on the BRIO, so the count covers unchanged controls
    // as well as the three that were set.
    QCOMPARE(outcome.succeeded, int(second->controls().size()));
    QCOMPARE(describe(second->controls()), stored);
    const std::unique_ptr<NativeCameraControls> third = createPlatformCameraControls();
    QVERIFY(third->open(kBrio));
    QCOMPARE(describe(third->controls()), stored);
}

QTEST_GUILESS_MAIN(TestDirectShowCameraControls)
#include "tst_directshowcameracontrols.moc"
