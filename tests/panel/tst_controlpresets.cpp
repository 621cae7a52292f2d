// SPDX-License-Identifier: GPL-3.0-or-later
#include "controls/controlpresets.h"
#include "support/testsettings.h"
#include "virtualcamerafixture.h"

#include "panelwindow.h"

#include <QDir>
#include <QPointer>
#include <QSettings>
#include <QTranslator>

#include <memory>

using Fake = FakeCameraControls;

namespace {

// Brightness and contrast manual, saturation manual with Auto, white balance automatic, focus
// with Auto but manual.
QList<CameraControlInfo> fiveControls()
{
    // Row order matters: the writes expected from apply and restore, and the names listed in
    // failure messages, follow it. In the settings file the controls appear by number: Brightness
    // 0, Contrast 1, Saturation 3, WhiteBalance 6, Focus 11. The last two arguments say whether
    // the control has Auto and whether Auto is on.
    return {Fake::control(Brightness, 0, 255, 128), Fake::control(Contrast, 0, 100, 50),
            Fake::control(Saturation, 0, 200, 100, true, false),
            Fake::control(WhiteBalance, 2800, 6500, 4600, true, true),
            Fake::control(Focus, 0, 250, 30, true, false)};
}

// Shares only Brightness with fiveControls(), and gives it 90 instead of 128, so a test can tell
// from the file which of two saves wrote an entry and whether older entries were left behind.
QList<CameraControlInfo> threeControls()
{
    return {Fake::control(Brightness, 0, 255, 90), Fake::control(Gain, 0, 100, 4),
            Fake::control(Zoom, 100, 500, 100)};
}

} // namespace

// Each test opens a PanelWindow on a scripted backend, triggers save, apply or restore through the
// probe, then compares three things: the status text, the writes the backend recorded, and the
// settings file. The panel is local to the test function, so it is gone before cleanup() drops the
// settings it used.
class ControlPresetsTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void saveApplyRestoreCycle();
    void secondSaveKeepsOnlyTheListedControls();
    void applyWithoutPresetWritesNothing();
    void applyWritesOnlyStoredControls();
    void presetOfACaseTwinIsNotApplied();
    void applyReportsRefusedControls();
    void applyValueRefusedAutomaticAccepted();
    void restoreReportsRefusedControls();
    void failedNamesStayChineseInEnglish();
    void storedValuesOfAnyKindAreWritten_data();
    void storedValuesOfAnyKindAreWritten();
    void cameraNamesGiveOneGroup_data();
    void cameraNamesGiveOneGroup();
    void unwritableSettingsFailTheSave();
    void withoutCameraNameOnlyRestoreWorks();

private:
    // The settings file as a fresh reader sees it.
    std::unique_ptr<QSettings> settingsFile() const;
    QStringList presetKeys(const QString &cameraName) const;

    std::unique_ptr<TestSettings> m_settings;
};

// Runs before each test function and each data row, so no preset survives from one case to the
// next. settingsFile() needs m_settings and may only be called between init() and cleanup().
void ControlPresetsTest::init()
{
    m_settings = std::make_unique<TestSettings>();
}

void ControlPresetsTest::cleanup()
{
    m_settings.reset();
}

// Also used to edit the file: changes made through the returned object are written out at the
// latest when it is destroyed, which is why callers keep it in a narrow scope.
std::unique_ptr<QSettings> ControlPresetsTest::settingsFile() const
{
    const QString path = m_settings->path() + QStringLiteral("/Brelnor/Lumivia.conf");
    return std::make_unique<QSettings>(path, QSettings::IniFormat);
}

// Keys come back relative to the camera's group, such as "0/value". They are sorted as text, so
// "11/value" comes before "3/value"; expected lists must use that order.
QStringList ControlPresetsTest::presetKeys(const QString &cameraName) const
{
    const std::unique_ptr<QSettings> file = settingsFile();
    file->beginGroup(presetGroupName(cameraName));
    QStringList keys = file->allKeys();
    keys.sort();
    return keys;
}

void ControlPresetsTest::saveApplyRestoreCycle()
{
    PanelWindow panel(fiveControls());
    QVERIFY(panel.openCamera("Desk Cam"));
    // Guards the rest of the test: the window stores through the default QSettings, and the file
    // checks mean something only if both resolve to the same path.
    QCOMPARE(QSettings().fileName(), settingsFile()->fileName());

    // Move two controls away from their initial state, then save.
    findRow(*panel.probe, QStringLiteral("亮度")).slider->setValue(200);
    findRow(*panel.probe, QStringLiteral("白平衡")).spinBox->setValue(5000);
    // Moving the widgets has already written to the camera. Clearing the record here makes the
    // later writes() check cover the save alone, which must only read.
    panel.fake->calls.clear();
    panel.probe->saveControlPreset();

    QCOMPARE(panel.status(), QStringLiteral("保存成功：已保存“Desk Cam”的 5 项参数"));
    QCOMPARE(panel.fake->writes(), QList<Fake::Call> {});
    QCOMPARE(presetKeys("Desk Cam"),
             (QStringList {"0/automatic", "0/value", "1/automatic", "1/value", "11/automatic",
                           "11/value", "3/automatic", "3/value", "6/automatic", "6/value",
                           "deviceName"}));
    {
        const std::unique_ptr<QSettings> file = settingsFile();
        file->beginGroup(presetGroupName("Desk Cam"));
        QCOMPARE(file->value("deviceName").toString(), QStringLiteral("Desk Cam"));
        QCOMPARE(file->value("0/value").toLongLong(), 200);
        QCOMPARE(file->value("6/value").toLongLong(), 5000);
        // The accepted value write turned automatic white balance off.
        QCOMPARE(file->value("6/automatic").toBool(), false);
        // Focus was never touched, yet it is stored too: a save takes the current value of every
        // listed control, not just the changed ones. That gives 5 x 2 entries plus deviceName, 11
        // keys.
        QCOMPARE(file->value("11/value").toLongLong(), 30);
    }

    // Change things again, then apply the preset.
    findRow(*panel.probe, QStringLiteral("亮度")).spinBox->setValue(10);
    // Puts focus in a state that contradicts the preset, which stored it as manual, so that
    // applying has something to undo.
    findRow(*panel.probe, QStringLiteral("对焦")).autoCheck->setChecked(true);
    panel.fake->calls.clear();
    panel.probe->applyControlPreset();

    QCOMPARE(panel.status(), QStringLiteral("应用成功：已更新 5 项参数"));
    // No automatic calls are expected, because all five stored flags are false and an accepted
    // value write already turns Auto off. Focus shows it: writing 30 is enough to clear its check
    // box below.
    QCOMPARE(panel.fake->writes(),
             (QList<Fake::Call> {Fake::valueCall(Brightness, 200), Fake::valueCall(Contrast, 50),
                                 Fake::valueCall(Saturation, 100),
                                 Fake::valueCall(WhiteBalance, 5000), Fake::valueCall(Focus, 30)}));
    const RowView brightness = findRow(*panel.probe, QStringLiteral("亮度"));
    QCOMPARE(brightness.slider->value(), 200);
    QCOMPARE(brightness.spinBox->value(), 200);
    QVERIFY(!findRow(*panel.probe, QStringLiteral("对焦")).autoCheck->isChecked());

    // Back to what the camera had when it was opened.
    panel.fake->calls.clear();
    panel.probe->restoreInitialControls();

    QCOMPARE(panel.status(), QStringLiteral("恢复成功：已恢复 5 项初始设置"));
    // Unlike apply, restore writes the automatic flag of each control that has Auto, even when it
    // is false. The value must go first: writing 4600 after switching white balance to automatic
    // would turn Auto off again.
    QCOMPARE(panel.fake->writes(),
             (QList<Fake::Call> {
                 Fake::valueCall(Brightness, 128), Fake::valueCall(Contrast, 50),
                 Fake::valueCall(Saturation, 100), Fake::automaticCall(Saturation, false),
                 Fake::valueCall(WhiteBalance, 4600), Fake::automaticCall(WhiteBalance, true),
                 Fake::valueCall(Focus, 30), Fake::automaticCall(Focus, false)}));
    const RowView whiteBalance = findRow(*panel.probe, QStringLiteral("白平衡"));
    QVERIFY(whiteBalance.autoCheck->isChecked());
    QVERIFY(!whiteBalance.slider->isEnabled());
    QCOMPARE(whiteBalance.spinBox->value(), 4600);
    QCOMPARE(findRow(*panel.probe, QStringLiteral("亮度")).slider->value(), 128);

    // Restoring writes nothing to the settings.
    QCOMPARE(presetKeys("Desk Cam").size(), 11);
}

// The same camera name comes back with a different set of controls. Entries 1, 3, 6 and 11 of the
// first save must disappear, leaving 3 x 2 entries plus deviceName. The inner scope closes the
// first window and unplugs its camera before the second one is plugged in.
void ControlPresetsTest::secondSaveKeepsOnlyTheListedControls()
{
    {
        PanelWindow panel(fiveControls());
        QVERIFY(panel.openCamera("Desk Cam"));
        panel.probe->saveControlPreset();
        QCOMPARE(presetKeys("Desk Cam").size(), 11);
    }
    PanelWindow panel(threeControls());
    QVERIFY(panel.openCamera("Desk Cam"));
    panel.probe->saveControlPreset();

    QCOMPARE(panel.status(), QStringLiteral("保存成功：已保存“Desk Cam”的 3 项参数"));
    QCOMPARE(presetKeys("Desk Cam"),
             (QStringList {"0/automatic", "0/value", "8/automatic", "8/value", "9/automatic",
                           "9/value", "deviceName"}));
    const std::unique_ptr<QSettings> file = settingsFile();
    QCOMPARE(file->status(), QSettings::NoError);
    QCOMPARE(file->value(presetGroupName("Desk Cam") + "/0/value").toLongLong(), 90);
}

void ControlPresetsTest::applyWithoutPresetWritesNothing()
{
    PanelWindow panel(fiveControls());
    QVERIFY(panel.openCamera("Desk Cam"));
    {
        // A preset of another camera is not this camera's.
        QSettings settings;
        settings.setValue(presetGroupName("Other Cam") + "/deviceName", "Other Cam");
        settings.setValue(presetGroupName("Other Cam") + "/0/value", qint64(3));
    }
    // A QPointer becomes null when its widget is deleted, so it reveals a rebuilt panel even if
    // the new rows look the same.
    const QPointer<QSpinBox> spinBox = findRow(*panel.probe, QStringLiteral("亮度")).spinBox;
    panel.fake->calls.clear();

    panel.probe->applyControlPreset();

    QCOMPARE(panel.status(), QStringLiteral("当前摄像头还没有已保存的设置"));
    QCOMPARE(panel.fake->writes(), QList<Fake::Call> {});
    QVERIFY2(spinBox, "the panel was rebuilt");
}

// Windows registry keys ignore case: "HD WeHcam"'s preset lands in "HD Webcam"'s group.
void ControlPresetsTest::presetOfACaseTwinIsNotApplied()
{
    // Checks the premise. The camera names differ in a letter, "b" against "H", not in case, yet
    // their group names differ in case alone. The group name is therefore not the plain camera
    // name.
    QCOMPARE(presetGroupName("HD Webcam").toLower(), presetGroupName("HD WeHcam").toLower());
    QVERIFY(presetGroupName("HD Webcam") != presetGroupName("HD WeHcam"));
    PanelWindow panel(fiveControls());
    QVERIFY(panel.openCamera("HD Webcam"));
    {
        QSettings settings;
        // Writes the twin's data straight into this camera's group, so the collision is reproduced
        // on systems whose settings do respect case. Only the stored deviceName tells that the
        // preset belongs to another camera; without that comparison, brightness would be set to 3.
        settings.beginGroup(presetGroupName("HD Webcam"));
        settings.setValue("deviceName", "HD WeHcam");
        settings.setValue("0/value", qint64(3));
    }
    panel.fake->calls.clear();
    panel.probe->applyControlPreset();

    QCOMPARE(panel.status(), QStringLiteral("当前摄像头还没有已保存的设置"));
    QCOMPARE(panel.fake->writes(), QList<Fake::Call> {});
}

void ControlPresetsTest::applyWritesOnlyStoredControls()
{
    PanelWindow panel(fiveControls());
    QVERIFY(panel.openCamera("Desk Cam"));
    {
        QSettings settings;
        settings.beginGroup(presetGroupName("Desk Cam"));
        settings.setValue("deviceName", "Desk Cam");
        // Contrast has a value but no automatic entry, which is enough for it to be applied. With
        // white balance that makes the 2 controls counted in the status.
        settings.setValue("1/value", qint64(70));
        settings.setValue("6/value", qint64(3000));
        settings.setValue("6/automatic", true);
        // Only an automatic flag, no value: the control is skipped.
        settings.setValue("11/automatic", true);
        // A control the camera does not list.
        settings.setValue("8/value", qint64(12));
    }
    panel.fake->calls.clear();

    panel.probe->applyControlPreset();

    QCOMPARE(panel.status(), QStringLiteral("应用成功：已更新 2 项参数"));
    // Value first, then Auto, for the same reason as in a restore. White balance thus ends up
    // automatic while its spin box still shows the stored 3000.
    QCOMPARE(panel.fake->writes(),
             (QList<Fake::Call> {Fake::valueCall(Contrast, 70), Fake::valueCall(WhiteBalance, 3000),
                                 Fake::automaticCall(WhiteBalance, true)}));
    const RowView whiteBalance = findRow(*panel.probe, QStringLiteral("白平衡"));
    QVERIFY(whiteBalance.autoCheck->isChecked());
    QVERIFY(!whiteBalance.hint->isHidden());
    QCOMPARE(whiteBalance.spinBox->value(), 3000);
}

void ControlPresetsTest::applyReportsRefusedControls()
{
    PanelWindow panel(fiveControls());
    QVERIFY(panel.openCamera("Desk Cam"));
    panel.probe->saveControlPreset();
    // Brightness and contrast fail on the value, white balance only on the Auto switch. The count
    // follows accepted values (saturation, white balance, focus: 3), so names and count together
    // can exceed the five controls.
    panel.fake->refusedValueIds = {Contrast, Brightness};
    panel.fake->refusedAutomaticIds = {WhiteBalance};
    {
        QSettings settings;
        settings.setValue(presetGroupName("Desk Cam") + "/6/automatic", true);
    }

    panel.probe->applyControlPreset();

    // Counted as applied and named as failed: the value went in, the Auto switch did not.
    QCOMPARE(panel.status(), QStringLiteral("部分参数未应用：亮度、对比度、白平衡（成功 3 项）"));
    // Nothing is rolled back; the panel shows what the backend knows.
    const RowView brightness = findRow(*panel.probe, QStringLiteral("亮度"));
    QCOMPARE(brightness.slider->value(), 128);
}

// A refused value must not stop the Auto switch from being tried. White balance is named as failed
// and left out of the count, 4 of 5, yet still returns to automatic.
void ControlPresetsTest::applyValueRefusedAutomaticAccepted()
{
    PanelWindow panel(fiveControls());
    QVERIFY(panel.openCamera("Desk Cam"));
    panel.probe->saveControlPreset();
    panel.fake->refusedValueIds = {WhiteBalance};
    // Switched off after the save, so the preset still holds true. The check that follows makes
    // sure that Auto being on at the end can only come from applying the preset.
    findRow(*panel.probe, QStringLiteral("白平衡")).autoCheck->setChecked(false);
    QVERIFY(!panel.fake->record(WhiteBalance)->automatic);

    panel.probe->applyControlPreset();

    QCOMPARE(panel.status(), QStringLiteral("部分参数未应用：白平衡（成功 4 项）"));
    QVERIFY(panel.fake->record(WhiteBalance)->automatic);
    QVERIFY(findRow(*panel.probe, QStringLiteral("白平衡")).autoCheck->isChecked());
}

// Saturation is refused twice but named once. Focus takes its value and refuses the Auto flag, so
// it is both named and counted: brightness, contrast, white balance and focus make 4.
void ControlPresetsTest::restoreReportsRefusedControls()
{
    PanelWindow panel(fiveControls());
    QVERIFY(panel.openCamera("Desk Cam"));
    panel.fake->refusedValueIds = {Saturation};
    panel.fake->refusedAutomaticIds = {Saturation, Focus};

    panel.probe->restoreInitialControls();

    QCOMPARE(panel.status(), QStringLiteral("部分参数未恢复：饱和度、对焦（成功 4 项）"));
}

void ControlPresetsTest::failedNamesStayChineseInEnglish()
{
    QTranslator translator;
    QVERIFY(translator.load(QStringLiteral(":/i18n/lumivia_en.qm")));
    QCoreApplication::installTranslator(&translator);
    // Runs on an early return from a failed check as well, so later tests get the Chinese texts
    // they compare with. Locals are destroyed in reverse order: first the panel, then this guard,
    // then the translator.
    const auto removeTranslator
        = qScopeGuard([&translator] { QCoreApplication::removeTranslator(&translator); });

    PanelWindow panel(fiveControls());
    QVERIFY(panel.openCamera("Desk Cam"));
    panel.probe->saveControlPreset();
    QCOMPARE(panel.status(), QStringLiteral("Saved 5 controls for “Desk Cam”."));
    panel.fake->refusedValueIds = {Brightness, Contrast};

    panel.probe->applyControlPreset();
    QCOMPARE(panel.status(),
             QStringLiteral("Some controls could not be applied: 亮度、对比度 (3 succeeded)."));
    panel.probe->restoreInitialControls();
    QCOMPARE(panel.status(),
             QStringLiteral("Some controls could not be restored: 亮度、对比度 (3 succeeded)."));
}

void ControlPresetsTest::storedValuesOfAnyKindAreWritten_data()
{
    QTest::addColumn<QString>("fileText");
    QTest::addColumn<int>("written");

    // These rows fix what happens to a hand-edited file: the text is turned into a number without
    // any check against the control's range of 0 to 255.
    QTest::newRow("not a number reads as 0") << "bright" << 0;
    QTest::newRow("empty reads as 0") << "" << 0;
    QTest::newRow("outside the range is written anyway") << "9999" << 9999;
    QTest::newRow("negative") << "-20" << -20;
    // 4294967301 is 2^32 + 5, so dropping the upper bits leaves 5.
    QTest::newRow("above 32 bits keeps the low 32 bits") << "4294967301" << 5;
    // Plain narrowing: a value just past int max arrives as the most negative int.
    QTest::newRow("2^31 turns negative") << "2147483648" << int(-2147483647 - 1);
}

void ControlPresetsTest::storedValuesOfAnyKindAreWritten()
{
    QFETCH(QString, fileText);
    QFETCH(int, written);

    PanelWindow panel({Fake::control(Brightness, 0, 255, 128)});
    QVERIFY(panel.openCamera("Desk Cam"));
    // Saving first yields a complete preset with the right deviceName, so that the edited value is
    // the only unusual thing in it.
    panel.probe->saveControlPreset();
    {
        // Edit the file as a person with a text editor would.
        const std::unique_ptr<QSettings> file = settingsFile();
        file->setValue(presetGroupName("Desk Cam") + "/0/value", fileText);
    }
    panel.fake->calls.clear();

    panel.probe->applyControlPreset();

    QCOMPARE(panel.fake->writes(), QList<Fake::Call> {Fake::valueCall(Brightness, written)});
    QCOMPARE(panel.status(), QStringLiteral("应用成功：已更新 1 项参数"));
}

// Names with characters that carry meaning elsewhere: slashes separate groups in QSettings keys,
// while "=", ";", "#" and brackets belong to the INI syntax.
void ControlPresetsTest::cameraNamesGiveOneGroup_data()
{
    QTest::addColumn<QString>("cameraName");
    QTest::newRow("slash") << "Front/Back Cam";
    QTest::newRow("backslash") << "Cam\\Dock";
    QTest::newRow("equals") << "Cam=1";
    QTest::newRow("emoji") << QStringLiteral("Cam 📷");
    QTest::newRow("Chinese") << QStringLiteral("前置摄像头");
    QTest::newRow("INI specials") << "[Cam]; #1, \"x\"";
    // The status text contains both the name and the count. If they were filled in one after the
    // other, the count could land in the "%1" of the name.
    QTest::newRow("placeholders stay in the name") << "Cam %2 X %1";
}

void ControlPresetsTest::cameraNamesGiveOneGroup()
{
    QFETCH(QString, cameraName);

    PanelWindow panel(threeControls());
    QVERIFY(panel.openCamera(cameraName));
    panel.probe->saveControlPreset();
    QCOMPARE(panel.status(), QStringLiteral("保存成功：已保存“%1”的 3 项参数").arg(cameraName));

    const std::unique_ptr<QSettings> file = settingsFile();
    QCOMPARE(file->status(), QSettings::NoError);
    file->beginGroup("cameraPresets");
    const QStringList groups = file->childGroups();
    QCOMPARE(groups.size(), 1);
    // The size check alone would miss a split name: "Front/Back Cam" used as it is would still
    // give one child group, "Front". Comparing with the full group name catches that.
    QCOMPARE(QStringLiteral("cameraPresets/") + groups.first(), presetGroupName(cameraName));
    // Counted over all presets, including nested groups: 3 controls x 2 entries plus deviceName. A
    // stray entry under another group would raise the number.
    QCOMPARE(file->allKeys().size(), 7);
    QCOMPARE(file->value(groups.first() + "/deviceName").toString(), cameraName);
    file->endGroup();

    panel.fake->calls.clear();
    panel.probe->applyControlPreset();
    QCOMPARE(panel.status(), QStringLiteral("应用成功：已更新 3 项参数"));
}

void ControlPresetsTest::unwritableSettingsFailTheSave()
{
    // A folder where the settings file belongs: the store cannot write it.
    QVERIFY(QDir().mkpath(settingsFile()->fileName()));

    PanelWindow panel(fiveControls());
    QVERIFY(panel.openCamera("Desk Cam"));
    panel.probe->saveControlPreset();

    QCOMPARE(panel.status(), QStringLiteral("保存失败：无法写入本机设置"));
}

// Without a name, save and apply do nothing at all: no new status, no camera write, no settings
// file. Restore still works because it relies on the values read when the camera was opened, not
// on a stored preset.
void ControlPresetsTest::withoutCameraNameOnlyRestoreWorks()
{
    PanelWindow panel(fiveControls());
    QVERIFY(panel.openCamera(QString()));
    const QString statusBefore = panel.status();

    panel.probe->saveControlPreset();
    panel.probe->applyControlPreset();
    QCOMPARE(panel.status(), statusBefore);
    // The record was not cleared beforehand, so this also shows that opening a camera writes
    // nothing to it.
    QCOMPARE(panel.fake->writes(), QList<Fake::Call> {});
    QVERIFY(!QFile::exists(settingsFile()->fileName()));

    panel.probe->restoreInitialControls();
    QCOMPARE(panel.status(), QStringLiteral("恢复成功：已恢复 5 项初始设置"));
}

VIRTUAL_CAMERA_TEST_MAIN(ControlPresetsTest)
#include "tst_controlpresets.moc"
