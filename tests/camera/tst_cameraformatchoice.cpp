// SPDX-License-Identifier: GPL-3.0-or-later
#include "backend/mediabackend.h"
#include "camera/cameraformats.h"
#include "camerawindowtest.h"
#include "controls/nativecameracontrols.h"
#include "support/testsettings.h"
#include "virtualcamerafixture.h"

#include <QCamera>
#include <QComboBox>
#include <QPushButton>
#include <QSettings>

#include <memory>

using VirtualCamera::PixelFormat;

// The format list of a started camera, and the user's choices in it.
class TestCameraFormatChoice : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void listsTheCatalogueWithFormatsAsItemData();
    void choosingAFormatRestartsTheRunningCamera();
    void choosingAFormatWhileStoppedKeepsThePreviewStopped();
    void aUserStopAndStartWaitsForANewPicture();
    void theChosenFormatIsRememberedPerCamera();

private:
    // Opens the window and waits until its preview runs; false if it never does.
    bool openPreview();

    std::unique_ptr<TestSettings> m_settings;
    std::unique_ptr<MainWindow> m_window;
    std::unique_ptr<BadgeRecorder> m_badge;
    int m_camera = -1;
};

void TestCameraFormatChoice::initTestCase()
{
    QVERIFY(QMediaDevices::videoInputs().isEmpty());
}

void TestCameraFormatChoice::init()
{
    m_settings = std::make_unique<TestSettings>();
    VirtualCamera::CameraSpec setup = cameraSpec("Format camera");
    setup.formats = {{PixelFormat::YUY2, 640, 480, 30, 1},
                     {PixelFormat::MJPEG, 1920, 1080, 30, 1},
                     {PixelFormat::YUY2, 1280, 720, 30000, 1001},
                     {PixelFormat::MJPEG, 1280, 720, 60, 1},
                     {PixelFormat::MJPEG, 1280, 720, 30000, 1001}};
    setup.controlTable = "logitech-c270"; // a V4L2 camera's; GStreamer-level ones have none
    m_camera = VirtualCamera::plug(setup);
    QTRY_COMPARE(QMediaDevices::videoInputs().size(), 1);
}

void TestCameraFormatChoice::cleanup()
{
    m_window.reset();
    m_badge.reset();
    VirtualCamera::unplugAll();
    QTRY_VERIFY(QMediaDevices::videoInputs().isEmpty());
    m_settings.reset();
}

bool TestCameraFormatChoice::openPreview()
{
    // The watchdog stays out of the way; the format check answers quickly. The start keeps its
    // delay: Qt 6.4's preview sink gives up on a GUI thread still busy building the window.
    CameraTimings timings;
    timings.noPictureMs = 600000;
    timings.formatCheckMs = 150;
    // A V4L2 camera's node is bound by the hardware controls too, so a stopped preview shows
    // whether the whole window lets it go. GStreamer-level cameras have no node to bind.
    std::unique_ptr<NativeCameraControls> controls;
    if (VirtualCamera::usesV4l2())
        controls = createNativeCameraControls();
    m_window = std::make_unique<MainWindow>(std::move(controls), QString(), timings);
    WindowParts probe(*m_window);
    m_badge = std::make_unique<BadgeRecorder>(*m_window);
    const auto running = [&probe] { return probe.connectionBadge()->text() == "●  预览正常"; };
    if (!QTest::qWaitFor(running, kStartTimeoutMs)) {
        qWarning("The preview never ran; badge: %s", qPrintable(m_badge->timeline()));
        return false;
    }
    m_badge->clear();
    return true;
}

void TestCameraFormatChoice::listsTheCatalogueWithFormatsAsItemData()
{
    QVERIFY(openPreview());
    WindowParts probe(*m_window);
    QComboBox *combo = probe.formatCombo();
    // FFmpeg's V4L2 camera lists one format per size and pixel format, with the frame rates as a
    // range: the MJPEG 1280 × 720 at 60 and at 29.97 fps become one entry.
    const bool ratesAsRanges = activeMediaBackend() == MediaBackend::FFmpeg;
    QStringList expected {"自动（推荐）",        "1920 × 1080   30 fps", "1280 × 720   60 fps",
                          "1280 × 720   30 fps", "1280 × 720   30 fps",  "640 × 480   30 fps"};
    if (ratesAsRanges)
        expected.removeAt(3);
    const QStringList texts = comboTexts(combo);
    QStringList plainTexts;
    for (const QString &text : texts)
        plainTexts << text.section(QStringLiteral("   "), 0, 1);
    QCOMPARE(plainTexts, expected);
    // The two 1280 × 720 entries at 29.97 fps, in either order, say which is which.
    if (!ratesAsRanges) {
        const QSet<QString> alike {texts.at(3), texts.at(4)};
        QCOMPARE(alike,
                 QSet<QString>({"1280 × 720   30 fps   YUYV", "1280 × 720   30 fps   MJPEG"}));
    }
    QCOMPARE(combo->currentIndex(), 0);
    QVERIFY(combo->isEnabled());
    QVERIFY(combo->itemData(0).value<QCameraFormat>().isNull());
    QVERIFY(probe.camera()->cameraFormat().isNull());

    // Each format travels through QVariant and is found again by its own equality, even where
    // two items share a text.
    const QList<QCameraFormat> formats = listedCamera("Format camera").videoFormats();
    QCOMPARE(formats.size(), ratesAsRanges ? 4 : 5);
    QSet<int> indices;
    for (const QCameraFormat &format : formats) {
        const int index = combo->findData(QVariant::fromValue(format));
        QVERIFY(index > 0);
        QCOMPARE(combo->itemData(index).value<QCameraFormat>(), format);
        QVERIFY(combo->itemText(index).startsWith(formatItemText(formatSpec(format))));
        indices.insert(index);
    }
    QCOMPARE(indices.size(), formats.size());
    QCOMPARE(QSet<QString>(texts.begin(), texts.end()).size(), texts.size());
}

void TestCameraFormatChoice::choosingAFormatRestartsTheRunningCamera()
{
    QVERIFY(openPreview());
    WindowParts probe(*m_window);
    BadgeRecorder &badge = *m_badge;
    const int index = probe.formatCombo()->findText("1280 × 720   60 fps");
    const QCameraFormat chosen = probe.formatCombo()->itemData(index).value<QCameraFormat>();

    probe.formatCombo()->setCurrentIndex(index);
    QCOMPARE(probe.camera()->cameraFormat(), chosen);
    QTRY_COMPARE_WITH_TIMEOUT(probe.connectionBadge()->text(), QString("●  预览正常"),
                              kStartTimeoutMs);
    QVERIFY2(badge.texts() == QStringList({"●  已停止", "●  等待画面", "●  预览正常"}),
             qPrintable(badge.texts().join(" | ")));
    QCOMPARE(probe.statusCard()->text(), QString("预览正常：1280 × 720"));
    QVERIFY(probe.camera()->isActive());

    // Back to the automatic format.
    badge.clear();
    probe.formatCombo()->setCurrentIndex(0);
    QVERIFY(probe.camera()->cameraFormat().isNull());
    QTRY_COMPARE_WITH_TIMEOUT(probe.connectionBadge()->text(), QString("●  预览正常"),
                              kStartTimeoutMs);
    QVERIFY2(badge.texts() == QStringList({"●  已停止", "●  等待画面", "●  预览正常"}),
             qPrintable(badge.texts().join(" | ")));
}

void TestCameraFormatChoice::choosingAFormatWhileStoppedKeepsThePreviewStopped()
{
    QVERIFY(openPreview());
    WindowParts probe(*m_window);
    NativeCameraControls *controls = probe.nativeControls();
    if (VirtualCamera::usesV4l2())
        QVERIFY(controls && !controls->controls().isEmpty());
    probe.startButton()->click();
    // Stopped means closed: the device is free and its light goes out.
    QVERIFY(!probe.camera());
    QTRY_VERIFY(!VirtualCamera::isOpen(m_camera));
    // The controls still reach the camera, and let it go again.
    if (VirtualCamera::usesV4l2()) {
        const CameraControlInfo first = controls->controls().first();
        QVERIFY(controls->setValue(first.id, first.value));
        QVERIFY(!VirtualCamera::isOpen(m_camera));
    }
    QCOMPARE(probe.connectionBadge()->text(), QString("●  已停止"));
    const int starts = VirtualCamera::startCount(m_camera);

    const int index = probe.formatCombo()->findText("640 × 480   30 fps");
    const QCameraFormat chosen = probe.formatCombo()->itemData(index).value<QCameraFormat>();
    probe.formatCombo()->setCurrentIndex(index);
    QCOMPARE(probe.connection().format(), chosen);
    QVERIFY(!probe.camera());

    // Past the format check, which must find nothing to report, and no frame came meanwhile.
    const std::uint64_t delivered = VirtualCamera::framesDelivered(m_camera);
    QTest::qWait(300);
    QCOMPARE(VirtualCamera::framesDelivered(m_camera), delivered);
    QVERIFY(!probe.camera());
    QCOMPARE(probe.statusCard()->text(), QString("摄像头已停止"));
    QCOMPARE(probe.connectionBadge()->text(), QString("●  已停止"));
    QCOMPARE(VirtualCamera::startCount(m_camera), starts);

    // Started again, the camera opens with the format chosen meanwhile.
    probe.startButton()->click();
    QVERIFY(probe.camera());
    QCOMPARE(probe.camera()->cameraFormat(), chosen);
    QTRY_COMPARE_WITH_TIMEOUT(probe.connectionBadge()->text(), QString("●  预览正常"),
                              kStartTimeoutMs);
    QCOMPARE(probe.statusCard()->text(), QString("预览正常：640 × 480"));
}

void TestCameraFormatChoice::aUserStopAndStartWaitsForANewPicture()
{
    QVERIFY(openPreview());
    WindowParts probe(*m_window);
    BadgeRecorder &badge = *m_badge;

    probe.startButton()->click();
    QCOMPARE(probe.startButton()->text(), QString("启动预览"));
    QCOMPARE(probe.statusCard()->text(), QString("摄像头已停止"));
    QVERIFY(!probe.wantCameraActive());

    probe.startButton()->click();
    QCOMPARE(probe.startButton()->text(), QString("停止预览"));
    QCOMPARE(probe.connectionBadge()->text(), QString("●  等待画面"));
    QCOMPARE(probe.statusCard()->text(), QString("摄像头正在运行"));
    QTRY_COMPARE_WITH_TIMEOUT(probe.connectionBadge()->text(), QString("●  预览正常"),
                              kStartTimeoutMs);
    QVERIFY(probe.statusCard()->text().startsWith("预览正常："));
    QVERIFY2(badge.texts() == QStringList({"●  已停止", "●  等待画面", "●  预览正常"}),
             qPrintable(badge.texts().join(" | ")));
    QVERIFY(probe.wantCameraActive());
    QCOMPARE(probe.noFrameRetries(), 0);
}

void TestCameraFormatChoice::theChosenFormatIsRememberedPerCamera()
{
    QVERIFY(openPreview());
    {
        WindowParts probe(*m_window);
        const int index = probe.formatCombo()->findText("1280 × 720   60 fps");
        QVERIFY(index > 0);
        probe.formatCombo()->setCurrentIndex(index);
        QTRY_COMPARE_WITH_TIMEOUT(probe.connectionBadge()->text(), QString("●  预览正常"),
                                  kStartTimeoutMs);
    }
    const QCameraDevice camera = listedCamera("Format camera");
    m_window.reset();

    // The next start opens the camera with it.
    QVERIFY(openPreview());
    {
        WindowParts probe(*m_window);
        QCOMPARE(probe.formatCombo()->currentText(), QString("1280 × 720   60 fps"));
        const QCameraFormat shown = probe.formatCombo()->currentData().value<QCameraFormat>();
        QCOMPARE(probe.camera()->cameraFormat(), shown);
        QCOMPARE(probe.connection().format(), shown);
    }
    m_window.reset();

    // Kept under the camera's id; a camera that no longer offers the format starts with the
    // automatic choice.
    const QString key = "device/formats/" + QString::fromLatin1(camera.id().toHex());
    QCOMPARE(QSettings().value(key).toString(), QString("1280x720 MJPEG 60"));
    QSettings().setValue(key, "3840x2160 MJPEG 30");
    QVERIFY(openPreview());
    WindowParts probe(*m_window);
    QCOMPARE(probe.formatCombo()->currentIndex(), 0);
    QVERIFY(probe.camera()->cameraFormat().isNull());

    // Choosing the automatic format forgets the camera's.
    probe.formatCombo()->setCurrentIndex(1);
    QVERIFY(QSettings().contains(key));
    probe.formatCombo()->setCurrentIndex(0);
    QVERIFY(!QSettings().contains(key));
}

VIRTUAL_CAMERA_TEST_MAIN(TestCameraFormatChoice)
#include "tst_cameraformatchoice.moc"
