// SPDX-License-Identifier: GPL-3.0-or-later
#include "camera/cameraconnection.h"
#include "controls/cameraadjustments.h"
#include "controls/controlpresets.h"
#include "support/testsettings.h"
#include "support/testwidgets.h"
#include "virtualcamerafixture.h"

#include "panelwindow.h"

#include <QCamera>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QMediaDevices>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <memory>

using Fake = FakeCameraControls;

// The panel as a camera start builds it: a virtual camera plugged in, the window finding it,
// the backend bound to it by its description.
class PanelCameraTest : public QObject
{
    Q_OBJECT

private slots:
    // QtTest runs this once, init() and cleanup() around every test function and data row, and
    // each _data slot ahead of the test it feeds.
    void initTestCase();
    void init();
    void cleanup();

    void cameraStartBuildsThePanel();
    void cameraWithoutControlsShowsTheReason();
    void presetButtonsRunTheCycle();
    void presetAtCameraStart_data();
    void presetAtCameraStart();
    void presetAtStartIsChosenPerCamera();
    void hardwareZoomHidesTheZoomGroup();
    void adjustmentsFollowACameraStartedWhileStopped();
    void outsideTextsStayPlain_data();
    void outsideTextsStayPlain();

private:
    // Waits until the window has started the camera and rebuilt the panel for it.
    static bool waitForCameraStart(PanelWindow &panel, const QString &cameraName);

    // Lives from init() to cleanup(), so it outlasts every window and QSettings object that a test
    // body creates.
    std::unique_ptr<TestSettings> m_settings;
};

// A failure here keeps the test functions from running at all, so a machine that already lists a
// camera stops the run before any window could pick that camera up.
void PanelCameraTest::initTestCase()
{
    // Start the device monitor with no camera, so that it sees each camera come and go.
    QVERIFY(QMediaDevices::videoInputs().isEmpty());
}

void PanelCameraTest::init()
{
    // A new store for every test and data row; presets and start choices saved by one would
    // otherwise decide what the next one's camera start does.
    m_settings = std::make_unique<TestSettings>();
}

// Runs after a failed test too, so cameras left plugged in by an early return are removed here as
// well. The test's window is a local and is gone by now.
void PanelCameraTest::cleanup()
{
    VirtualCamera::unplugAll();
    // Else the next test's window may still find this camera, and open a device that is gone.
    QTRY_VERIFY(QMediaDevices::videoInputs().isEmpty());
    m_settings.reset();
}

// Returns false after ten seconds instead of failing itself, so callers wrap it in QVERIFY. The
// name is looked for among all recorded calls: a second wait for the same camera in one window can
// be met by the earlier open, as long as that call is still recorded.
bool PanelCameraTest::waitForCameraStart(PanelWindow &panel, const QString &cameraName)
{
    // Both halves are needed. The open call shows that the backend was bound to this name;
    // camera() shows that the window holds a running camera, which it does not while the preview
    // is stopped.
    const auto started = [&panel, &cameraName] {
        return panel.fake && panel.fake->calls.contains(Fake::openCall(cameraName))
            && panel.probe->camera();
    };
    // qWaitFor() keeps the event loop turning, and device discovery and the camera start depend on
    // that.
    return QTest::qWaitFor(started, 10000);
}

void PanelCameraTest::cameraStartBuildsThePanel()
{
    VirtualCamera::plug({"Desk Cam", true, {}, VirtualCamera::Behaviour::Streaming, 0});
    // The numbers are minimum, maximum and current value; the two flags say whether the control
    // has an automatic mode and whether that is on. White balance thus starts automatic, focus
    // starts manual, and brightness has no automatic mode.
    PanelWindow panel({Fake::control(Brightness, 0, 255, 128),
                       Fake::control(WhiteBalance, 2800, 6500, 4600, true, true),
                       Fake::control(Focus, 0, 250, 30, true, false)});
    QVERIFY(waitForCameraStart(panel, "Desk Cam"));

    QCOMPARE(panel.probe->currentCameraName(), QStringLiteral("Desk Cam"));
    // The 3 counts the controls of the whole camera, focus included, although its row stands on
    // the lens page and only two rows follow here.
    QCOMPARE(layoutContent(panel.probe->imageControlsLayout()),
             (QStringList {QStringLiteral("已识别 3 项可调参数，仅显示当前摄像头支持的项目。"),
                           QStringLiteral("row:亮度"), QStringLiteral("row:白平衡")}));
    QCOMPARE(layoutContent(panel.probe->lensControlsLayout()),
             (QStringList {QStringLiteral("仅显示此摄像头支持的镜头参数。"),
                           QStringLiteral("row:对焦")}));
    QVERIFY(panel.probe->presetBar()->isEnabled());
    // Filling the new rows with the camera's values must not come back to the camera as writes.
    QCOMPARE(panel.fake->writes(), QList<Fake::Call> {});

    // A refused write from the live panel: one message, the spin box unchanged.
    panel.fake->refusedValueIds = {Brightness};
    const RowView brightness = findRow(*panel.probe, QStringLiteral("亮度"));
    QVERIFY(brightness.isValid());
    brightness.slider->setValue(10);
    QCOMPARE(panel.status(), QStringLiteral("亮度设置失败，摄像头未接受该数值"));
    // After a refusal the two widgets differ: the slider stays where it was put, at 10, while the
    // spin box goes on showing 128, the value the camera still has.
    QCOMPARE(brightness.slider->value(), 10);
    QCOMPARE(brightness.spinBox->value(), 128);
    // The fake records refused writes too. One entry means that the value was tried once, with no
    // retry and no second write to put the old value back.
    QCOMPARE(panel.fake->writes(), QList<Fake::Call> {Fake::valueCall(Brightness, 10)});
}

void PanelCameraTest::cameraWithoutControlsShowsTheReason()
{
    VirtualCamera::plug({"Desk Cam", true, {}, VirtualCamera::Behaviour::Streaming, 0});
    PanelWindow panel;
    // Has to be set before the backend opens the camera, which happens during the wait below.
    panel.fake->openError = QStringLiteral("未找到可调节的摄像头参数");
    QVERIFY(waitForCameraStart(panel, "Desk Cam"));

    QCOMPARE(layoutContent(panel.probe->imageControlsLayout()),
             QStringList {QStringLiteral("未找到可调节的摄像头参数")});
    // Only the image page carries the reason. The lens page keeps its usual heading, with no rows
    // under it.
    QCOMPARE(layoutContent(panel.probe->lensControlsLayout()),
             QStringList {QStringLiteral("仅显示此摄像头支持的镜头参数。")});
    // With no controls there is nothing to save, apply or restore, so the whole bar is off.
    QVERIFY(!panel.probe->presetBar()->isEnabled());
}

void PanelCameraTest::presetButtonsRunTheCycle()
{
    VirtualCamera::plug({"Desk Cam", true, {}, VirtualCamera::Behaviour::Streaming, 0});
    PanelWindow panel({Fake::control(Brightness, 0, 255, 128), Fake::control(Contrast, 0, 100, 50),
                       Fake::control(Gain, 0, 100, 0, true, true)});
    QVERIFY(waitForCameraStart(panel, "Desk Cam"));
    QPushButton *save = buttonWithText(*panel.window, QStringLiteral("保存参数"));
    QPushButton *apply = buttonWithText(*panel.window, QStringLiteral("应用参数"));
    QPushButton *restore = buttonWithText(*panel.window, QStringLiteral("恢复初始设置"));
    // Catches a changed button text here, before a null pointer is clicked.
    QVERIFY(save && apply && restore);

    // Applying before anything was saved only reports that there is no preset.
    QTest::mouseClick(apply, Qt::LeftButton);
    QCOMPARE(panel.status(), QStringLiteral("当前摄像头还没有已保存的设置"));

    // Moves brightness off its starting 128, so that the saved value (64) and the initial one
    // (128) can be told apart when apply and restore are checked below.
    findRow(*panel.probe, QStringLiteral("亮度")).spinBox->setValue(64);
    QTest::mouseClick(save, Qt::LeftButton);
    QCOMPARE(panel.status(), QStringLiteral("保存成功：已保存“Desk Cam”的 3 项参数"));
    QSettings settings;
    settings.beginGroup(presetGroupName("Desk Cam"));
    // One deviceName key plus a value and an automatic key for each of the three controls: 1 + 3 *
    // 2 = 7.
    QCOMPARE(settings.allKeys().size(), 7);
    // Keys start with the control's number, 0 for brightness and 8 for gain, which makes these
    // numbers part of the stored format.
    QCOMPARE(settings.value("0/value").toLongLong(), 64);
    QCOMPARE(settings.value("8/automatic").toBool(), true);
    settings.endGroup();

    // Changes both kinds of state, a value and an automatic switch, so that the apply has
    // something to undo in each.
    findRow(*panel.probe, QStringLiteral("亮度")).slider->setValue(200);
    findRow(*panel.probe, QStringLiteral("增益")).autoCheck->setChecked(false);
    QTest::mouseClick(apply, Qt::LeftButton);
    // The count covers every parameter in the preset, contrast included, although its value never
    // moved from 50.
    QCOMPARE(panel.status(), QStringLiteral("应用成功：已更新 3 项参数"));
    QCOMPARE(findRow(*panel.probe, QStringLiteral("亮度")).spinBox->value(), 64);
    QVERIFY(findRow(*panel.probe, QStringLiteral("增益")).autoCheck->isChecked());

    // Restoring goes back to what the camera reported when it was opened, 128, and not to the
    // saved 64.
    QTest::mouseClick(restore, Qt::LeftButton);
    QCOMPARE(panel.status(), QStringLiteral("恢复成功：已恢复 3 项初始设置"));
    QCOMPARE(findRow(*panel.probe, QStringLiteral("亮度")).spinBox->value(), 128);
}

void PanelCameraTest::presetAtCameraStart_data()
{
    // The camera whose start choice is switched on in the settings; a null string leaves every
    // choice unset.
    QTest::addColumn<QString>("askedFor");
    // The camera the stored preset belongs to; a null string stores none.
    QTest::addColumn<QString>("savedFor");
    // True only where both names are that of the camera plugged in, Desk Cam. Every other row
    // breaks one of the two conditions.
    QTest::addColumn<bool>("applied");

    QTest::newRow("asked, with a preset") << "Desk Cam"
                                          << "Desk Cam" << true;
    QTest::newRow("not asked") << QString() << "Desk Cam" << false;
    QTest::newRow("asked, without a preset") << "Desk Cam" << QString() << false;
    QTest::newRow("asked for another camera") << "Other Cam"
                                              << "Desk Cam" << false;
    QTest::newRow("only another camera's preset") << "Desk Cam"
                                                  << "Other Cam" << false;
}

// Cameras forget their settings when unplugged; a start can bring the saved ones back.
void PanelCameraTest::presetAtCameraStart()
{
    QFETCH(QString, askedFor);
    QFETCH(QString, savedFor);
    QFETCH(bool, applied);
    {
        // Written in a scope of its own, before the window exists, because the choice and the
        // preset are looked up when the camera starts.
        QSettings settings;
        if (!askedFor.isEmpty())
            settings.setValue(presetOnOpenKey(askedFor), true);
        if (!savedFor.isEmpty()) {
            // storeControlPreset() writes into whichever group is open, so the caller has to enter
            // the camera's group first.
            settings.beginGroup(presetGroupName(savedFor));
            storeControlPreset(settings, savedFor,
                               {Fake::control(Brightness, 0, 255, 64),
                                Fake::control(Gain, 0, 100, 0, true, true)});
        }
    }
    VirtualCamera::plug({"Desk Cam", true, {}, VirtualCamera::Behaviour::Streaming, 0});
    // The camera comes up with other values than the preset holds, 128 against 64 and manual gain
    // at 20 against automatic gain at 0, so each applied setting shows.
    PanelWindow panel(
        {Fake::control(Brightness, 0, 255, 128), Fake::control(Gain, 0, 100, 20, true, false)});
    QVERIFY(waitForCameraStart(panel, "Desk Cam"));

    // The order counts in this comparison: gain gets its value first and is switched to automatic
    // afterwards. Brightness has no automatic mode and gets a single write.
    const QList<Fake::Call> presetWrites {Fake::valueCall(Brightness, 64), Fake::valueCall(Gain, 0),
                                          Fake::automaticCall(Gain, true)};
    QCOMPARE(panel.fake->writes(), applied ? presetWrites : QList<Fake::Call> {});
    QCOMPARE(findRow(*panel.probe, QStringLiteral("亮度")).spinBox->value(), applied ? 64 : 128);
    QCOMPARE(findRow(*panel.probe, QStringLiteral("增益")).autoCheck->isChecked(), applied);
    // The box shows the choice alone, whether or not a preset exists: it is checked in the row
    // that asks without a preset, although nothing was applied there.
    QCOMPARE(
        buttonWithText<QCheckBox>(*panel.window, QStringLiteral("打开摄像头时应用已保存的参数"))
            ->isChecked(),
        askedFor == "Desk Cam");

    // Restoring goes back to what the camera had before the preset came.
    panel.probe->restoreInitialControls();
    QCOMPARE(findRow(*panel.probe, QStringLiteral("亮度")).spinBox->value(), 128);
}

void PanelCameraTest::presetAtStartIsChosenPerCamera()
{
    VirtualCamera::plug({"Desk Cam", true, {}, VirtualCamera::Behaviour::Streaming, 0});
    {
        // This window is destroyed at the end of the block, so the second one can learn of the
        // preset and the choice only through the settings.
        PanelWindow panel({Fake::control(Brightness, 0, 255, 128)});
        QVERIFY(waitForCameraStart(panel, "Desk Cam"));
        QCheckBox *atStart = buttonWithText<QCheckBox>(
            *panel.window, QStringLiteral("打开摄像头时应用已保存的参数"));
        QVERIFY(atStart && atStart->isEnabled() && !atStart->isChecked());
        findRow(*panel.probe, QStringLiteral("亮度")).spinBox->setValue(64);
        panel.probe->saveControlPreset();
        // The choice is stored at the click, with no separate save: the key is read back right
        // below.
        atStart->click();
        QVERIFY(atStart->isChecked());
        QCOMPARE(QSettings().value(presetOnOpenKey("Desk Cam")).toBool(), true);
        QVERIFY(!QSettings().contains(presetOnOpenKey("Other Cam")));

        // Another camera's panel shows that camera's choice.
        QVERIFY(panel.openCamera("Other Cam"));
        // The same pointer is used after each camera change, so the check box has to survive the
        // change and merely take on the other state.
        QVERIFY(!atStart->isChecked());
        QVERIFY(panel.openCamera("Desk Cam"));
        QVERIFY(atStart->isChecked());
    }
    // The next start of the camera brings the preset back.
    PanelWindow panel({Fake::control(Brightness, 0, 255, 128)});
    QVERIFY(waitForCameraStart(panel, "Desk Cam"));
    // The new fake starts at 128 again, so this one write shows that the preset came from the
    // settings.
    QCOMPARE(panel.fake->writes(), QList<Fake::Call> {Fake::valueCall(Brightness, 64)});
    QCOMPARE(findRow(*panel.probe, QStringLiteral("亮度")).spinBox->value(), 64);
}

void PanelCameraTest::hardwareZoomHidesTheZoomGroup()
{
    VirtualCamera::plug({"Desk Cam", true, {}, VirtualCamera::Behaviour::Streaming, 0});
    PanelWindow panel({Fake::control(Zoom, 100, 500, 100), Fake::control(Focus, 0, 250, 30)});
    QVERIFY(waitForCameraStart(panel, "Desk Cam"));
    // The group is reached as the slider's direct parent; a container put between the two would
    // make these checks look at the wrong widget.
    QWidget *zoomGroup = panel.probe->zoomSlider()->parentWidget();
    // isHidden() asks whether the group itself was hidden. isVisible() would also be false just
    // because a parent is not on screen.
    QVERIFY(zoomGroup->isHidden());
    QCOMPARE(layoutContent(panel.probe->lensControlsLayout()),
             (QStringList {QStringLiteral("仅显示此摄像头支持的镜头参数。"),
                           QStringLiteral("row:变焦"), QStringLiteral("row:对焦")}));

    // An apply refreshes the rows in place: still hidden.
    panel.probe->saveControlPreset();
    panel.probe->applyControlPreset();
    QVERIFY(zoomGroup->isHidden());

    // Without a hardware zoom control the next start leaves zoom to the camera, which has none.
    panel.fake->deviceControls = {Fake::control(Focus, 0, 250, 30)};
    // Opening again makes the backend read the replaced control list; changing deviceControls
    // alone leaves the existing rows as they are.
    QVERIFY(panel.openCamera("Desk Cam"));
    QCOMPARE(layoutContent(panel.probe->lensControlsLayout()),
             (QStringList {QStringLiteral("仅显示此摄像头支持的镜头参数。"),
                           QStringLiteral("row:对焦")}));
    QCamera *camera = panel.probe->camera();
    // Guards the checks below: they describe a camera with an empty zoom range, and would fail for
    // an unrelated reason if the multimedia layer offered one.
    QVERIFY2(camera->maximumZoomFactor() <= camera->minimumZoomFactor(),
             "the virtual camera offers no multimedia zoom");
    QVERIFY(zoomGroup->isHidden());
    // The group is hidden for another reason than before: now no zoom exists at all, so the slider
    // is off and the label shows a placeholder instead of a factor.
    QVERIFY(!panel.probe->zoomSlider()->isEnabled());
    QCOMPARE(panel.probe->zoomValueLabel()->text(), QStringLiteral("--"));
}

void PanelCameraTest::adjustmentsFollowACameraStartedWhileStopped()
{
    // An exposure bias and a zoom range, which the multimedia layer reads from a V4L2 node.
    const QTemporaryDir folder;
    QFile table(folder.filePath("adjustable.txt"));
    QVERIFY(table.open(QIODevice::WriteOnly));
    table.write(
        "# Card type: Adjustable Cam\n"
        "# Capabilities: 0x84a00001\n"
        "# Device Caps: 0x04200001\n"
        "  auto_exposure_bias 0x009a0913 (int) : min=-4000 max=4000 step=1000 default=0"
        " value=0\n"
        "  zoom_absolute 0x009a090d (int) : min=100 max=500 step=1 default=100 value=100\n");
    // Closing writes the buffered text to disk; the cameras are given only the file's name and
    // need the complete table there.
    table.close();
    // Both cameras share one table, so what is read from the first about exposure and zoom is also
    // expected of the second.
    for (const char *name : {"First Cam", "Second Cam"}) {
        VirtualCamera::CameraSpec setup;
        setup.displayName = name;
        setup.controlTable = table.fileName().toStdString();
        VirtualCamera::plug(setup);
    }
    PanelWindow panel;
    WindowParts &probe = *panel.probe;
    // Qt 6.4 keeps the start-up repeats of earlier tests' cameras listed: choose by name.
    QComboBox *devices = probe.deviceCombo();
    // findText() gives -1 for a missing entry. Waiting for the camera plugged in last keeps the
    // choice of the first from being made on a half-filled list.
    QTRY_VERIFY(devices->findText("Second Cam") >= 0);
    devices->setCurrentIndex(devices->findText("First Cam"));
    QVERIFY(waitForCameraStart(panel, "First Cam"));
    const QCamera *camera = probe.camera();
    const bool exposure
        = camera->supportedFeatures().testFlag(QCamera::Feature::ExposureCompensation);
    const bool zoom = camera->maximumZoomFactor() > camera->minimumZoomFactor();
    // One of the two features is enough to go on, since each check below compares the window with
    // what the camera really offered, shown or hidden.
    if (!exposure && !zoom)
        QSKIP("the multimedia layer reads neither exposure compensation nor zoom of these cameras");
    QWidget *exposureGroup = probe.exposureSlider()->parentWidget();
    QWidget *zoomGroup = probe.zoomSlider()->parentWidget();
    // The button offers to stop only once the preview runs, so its text serves as the sign that
    // the start is complete.
    QTRY_COMPARE(probe.startButton()->text(), QStringLiteral("停止预览"));
    QCOMPARE(!exposureGroup->isHidden(), exposure);
    QCOMPARE(!zoomGroup->isHidden(), zoom);

    QTest::mouseClick(probe.startButton(), Qt::LeftButton);
    // Checked without waiting: stopping lets go of the camera within the click itself.
    QVERIFY(!probe.camera());
    // Has to exist before the selection changes, or the signal could pass unseen.
    QSignalSpy started(&probe.connection(), &CameraConnection::cameraStarted);
    devices->setCurrentIndex(devices->findText("Second Cam"));
    // wait() counts only signals that arrive while it runs, so the start has to be reported
    // through the event loop and not from within setCurrentIndex().
    QVERIFY(started.wait());
    // The connection has reported the new camera, yet the window holds none until the start button
    // is pressed. This is the state the test is about: the adjustments have to be set up at the
    // later start.
    QVERIFY(!probe.camera());
    QTest::mouseClick(probe.startButton(), Qt::LeftButton);
    QTRY_COMPARE(probe.startButton()->text(), QStringLiteral("停止预览"));

    // Fetched again because the earlier pointer belonged to the first camera, which was let go
    // when the preview stopped.
    camera = probe.camera();
    QCOMPARE(camera->cameraDevice().description(), QStringLiteral("Second Cam"));
    QCOMPARE(!exposureGroup->isHidden(), exposure);
    QCOMPARE(probe.exposureSlider()->isEnabled(), exposure);
    if (exposure) {
        // Sliders hold whole numbers and the camera reports fractions, so both sides are compared
        // in slider units.
        QCOMPARE(probe.exposureSlider()->value(),
                 sliderValueFromCameraValue(camera->exposureCompensation()));
    }
    QCOMPARE(!zoomGroup->isHidden(), zoom);
    QCOMPARE(probe.zoomSlider()->isEnabled(), zoom);
    if (zoom) {
        // Range and position both have to come from the camera now running.
        QCOMPARE(probe.zoomSlider()->minimum(),
                 sliderValueFromCameraValue(camera->minimumZoomFactor()));
        QCOMPARE(probe.zoomSlider()->maximum(),
                 sliderValueFromCameraValue(camera->maximumZoomFactor()));
        QCOMPARE(probe.zoomSlider()->value(), sliderValueFromCameraValue(camera->zoomFactor()));
    }
}

void PanelCameraTest::outsideTextsStayPlain_data()
{
    QTest::addColumn<bool>("withControls");
    QTest::addColumn<bool>("save");
    QTest::addColumn<QString>("label"); // an object name; empty for the controls page's message
    // True demands the name in the label; false demands nothing about it, and only the text format
    // is checked.
    QTest::addColumn<bool>("showsName");
    QTest::newRow("status card after start") << true << false << "statusCard" << false;
    QTest::newRow("badge after start") << true << false << "connectionBadge" << false;
    QTest::newRow("status card after saving") << true << true << "statusCard" << true;
    QTest::newRow("badge after saving") << true << true << "connectionBadge" << false;
    // Without controls the backend's error takes the place of the rows, and that error contains
    // the camera's name.
    QTest::newRow("controls error naming the camera") << false << false << "" << true;
}

// A loopback device's label can be anything, markup included: it shows as typed.
void PanelCameraTest::outsideTextsStayPlain()
{
    QFETCH(bool, withControls);
    QFETCH(bool, save);
    QFETCH(QString, label);
    QFETCH(bool, showsName);
    // Valid markup on purpose: a label that guesses its format would take this for rich text.
    const QString name = QStringLiteral("<b>html</b> <i>x</i>");
    VirtualCamera::plug({name.toStdString(), true, {}, VirtualCamera::Behaviour::Streaming, 0});
    PanelWindow panel(withControls ? QList {Fake::control(Brightness, 0, 255, 128)}
                                   : QList<CameraControlInfo> {});
    panel.fake->openError = QStringLiteral("未找到“%1”的摄像头参数").arg(name);
    QVERIFY(waitForCameraStart(panel, name));
    // Waits for the running preview, so that the labels are read, and the save is clicked, after
    // the start-up messages have passed.
    QTRY_COMPARE_WITH_TIMEOUT(panel.probe->connectionBadge()->text(), QStringLiteral("●  预览正常"),
                              10000);
    if (save) {
        QPushButton *saveButton = buttonWithText(*panel.window, QStringLiteral("保存参数"));
        QVERIFY(saveButton);
        QTest::mouseClick(saveButton, Qt::LeftButton);
    }

    // The error has no object name and is taken as the first item of the image page. If the widget
    // is no label, or no label has the given name, the pointer is null and the next check fails.
    const QLabel *shown = label.isEmpty()
        ? qobject_cast<QLabel *>(panel.probe->imageControlsLayout()->itemAt(0)->widget())
        : panel.window->findChild<QLabel *>(label);
    QVERIFY(shown);
    // QLabel guesses the format by default and would show this name in bold without its tags.
    // text() returns the raw string either way, so the contents alone could not reveal that.
    QCOMPARE(shown->textFormat(), Qt::PlainText);
    if (showsName)
        QVERIFY2(shown->text().contains(name), qPrintable(shown->text()));
}

VIRTUAL_CAMERA_TEST_MAIN(PanelCameraTest)
#include "tst_panelcamera.moc"
