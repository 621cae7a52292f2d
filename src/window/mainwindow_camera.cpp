// SPDX-License-Identifier: GPL-3.0-or-later
#include "window/mainwindow.h"

#include "app/logging.h"
#include "app/messages.h"
#include "camera/cameraformats.h"
#include "camera/camerarequest.h"
#include "camera/devicenames.h"
#include "controls/nativecameracontrols.h"
#include "preview/videopreviewwidget.h"
#include "theme/stylesheet.h"
#include "window/controlspanel.h"
#include "window/layouthelpers.h"

#include <QCamera>
#include <QCameraDevice>
#include <QComboBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMediaRecorder>
#include <QPushButton>
#include <QSettings>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <QVideoFrame>
#include <QVideoSink>

#if QT_VERSION >= QT_VERSION_CHECK(6, 5, 0)
#include <QPermissions>
#endif

#include <algorithm>

void MainWindow::requestCameraPermission()
{
#if QT_VERSION >= QT_VERSION_CHECK(6, 5, 0)
    const auto refuse = [this](const QString &message) {
        m_statusCard->setText(message);
        m_deviceCombo->setEnabled(false);
        m_formatCombo->setEnabled(false);
        m_startButton->setEnabled(false);
    };
    const QCameraPermission permission;
    switch (qApp->checkPermission(permission)) {
    case Qt::PermissionStatus::Granted:
        refreshDevices();
        break;
    case Qt::PermissionStatus::Denied:
        refuse(tr("摄像头权限已被拒绝。请在系统设置的“隐私与安全性 → 摄像头”中允许本软件。"));
        break;
    case Qt::PermissionStatus::Undetermined:
        m_statusCard->setText(tr("正在请求摄像头权限…"));
        qApp->requestPermission(permission, this, [this, refuse](const QPermission &answer) {
            if (answer.status() == Qt::PermissionStatus::Granted) {
                m_statusCard->setText(tr("摄像头权限已允许，正在查找设备…"));
                refreshDevices();
            } else {
                refuse(tr("未获得摄像头权限，请允许访问后重新启动软件。"));
            }
        });
        break;
    }
#else
    // No permission API before Qt 6.5: access is never refused there.
    refreshDevices();
#endif
}

void MainWindow::refreshDevices()
{
    m_cameraList.update();
    const QList<QCameraDevice> devices = m_cameraList.devices();
    if (m_lastDeviceId.isEmpty())
        m_lastDeviceId = QSettings().value("device/lastId").toByteArray();

    {
        QList<DeviceName> names;
        for (const QCameraDevice &device : devices)
            names.append({device.description(), device.id()});
        const QStringList texts = deviceListTexts(names);
        const QSignalBlocker blocker(m_deviceCombo);
        m_deviceCombo->clear();
        for (int i = 0; i < devices.size(); ++i)
            m_deviceCombo->addItem(texts.at(i), devices.at(i).id());
    }
    const int preferred = preferredDeviceIndex(devices);
    m_deviceCombo->setEnabled(!devices.isEmpty());
    m_startButton->setEnabled(!devices.isEmpty());

    if (!devices.isEmpty()) {
        const int index = std::max(preferred, 0);
        // A real change of the index runs selectCamera, which prepares the camera itself.
        const quint64 token = m_cameraGeneration;
        m_deviceCombo->setCurrentIndex(index);
        if (token == m_cameraGeneration)
            prepareCamera(devices.at(index));
        return;
    }

    ++m_cameraGeneration;
    stopCamera();
    m_currentCameraName.clear();
    m_currentCameraId.clear();
    m_formatCombo->clear();
    m_formatCombo->setEnabled(false);
    m_snapshotButton->setEnabled(false);
    m_recordButton->setEnabled(false);
    m_presetBar->setEnabled(false);
    clearControlsPanel();
    m_statusCard->setText(tr("未检测到摄像头，请连接 USB 摄像头后刷新。"));
    setConnectionBadge(tr("●  未连接"), QStringLiteral("error"));
    refreshCameraAdjustments();
}

int MainWindow::preferredDeviceIndex(const QList<QCameraDevice> &devices)
{
    if (!m_requestedCamera.isEmpty()) {
        QStringList names;
        QList<QByteArray> ids;
        for (const QCameraDevice &device : devices) {
            names.append(device.description());
            ids.append(device.id());
        }
        const int requested = requestedCameraIndex(names, ids, m_requestedCamera);
        if (requested < 0)
            tellUser(QStringLiteral("no camera matches \"%1\"; starting with the usual choice")
                         .arg(m_requestedCamera));
        m_requestedCamera.clear();
        if (requested >= 0) {
            // Chosen as if in the list: later refreshes and the next start keep it.
            m_lastDeviceId = ids.at(requested);
            QSettings().setValue("device/lastId", m_lastDeviceId);
            return requested;
        }
    }
    int preferred = -1;
    for (int i = 0; i < devices.size(); ++i) {
        const QCameraDevice &device = devices.at(i);
        if (device.id() == m_lastDeviceId || (m_lastDeviceId.isEmpty() && device.isDefault()))
            preferred = i;
    }
    return preferred;
}

void MainWindow::selectCamera(int index)
{
    const QCameraDevice device = m_cameraList.device(m_deviceCombo->itemData(index).toByteArray());
    if (device.isNull())
        return;
    m_lastDeviceId = device.id();
    QSettings().setValue("device/lastId", m_lastDeviceId);
    prepareCamera(device);
}

void MainWindow::handleDeviceChange()
{
    qCDebug(lcCamera) << "video inputs changed";
    stopRecording();
    ++m_cameraGeneration;
    stopCamera();
    m_formatCombo->setEnabled(false);
    m_startButton->setEnabled(false);
    setConnectionBadge(tr("●  设备变化"), QStringLiteral("waiting"));
    m_statusCard->setText(tr("检测到摄像头变化，正在重新连接…"));
}

void MainWindow::prepareCamera(const QCameraDevice &device)
{
    const quint64 token = ++m_cameraGeneration;
    stopCamera();
    qCDebug(lcCamera) << "preparing" << device.description() << device.id();
    m_currentCameraName = device.description();
    m_currentCameraId = device.id();
    m_noFrameRetries = 0;
    setConnectionBadge(tr("●  正在启动"), QStringLiteral("waiting"));
    m_statusCard->setText(tr("正在准备：%1").arg(device.description()));
    QTimer::singleShot(500, this, [this, device, token] { startCamera(device, token, false); });
}

void MainWindow::startCamera(const QCameraDevice &device, quint64 token, bool compatibleFormat)
{
    if (token != m_cameraGeneration)
        return;

    if (m_camera)
        disconnect(m_camera.get(), nullptr, this, nullptr);
    m_camera = std::make_unique<QCamera>(device);
    connect(m_camera.get(), &QCamera::activeChanged, this, &MainWindow::updateCameraState);
    connect(m_camera.get(), &QCamera::errorOccurred, this, &MainWindow::showCameraError);

    populateFormats(device);
    if (compatibleFormat) {
        const QCameraFormat format = ::compatibleFormat(device.videoFormats());
        if (!format.isNull()) {
            m_camera->setCameraFormat(format);
            const int index = m_formatCombo->findData(QVariant::fromValue(format));
            if (index >= 0)
                m_formatCombo->setCurrentIndex(index);
        }
    }
    // Formatted before it joins the session: Qt 6.4 streams a camera as soon as it joins, and a
    // format set then renegotiates the running stream, which now and then stalls the preview.
    m_captureSession.setCamera(m_camera.get());
    if (m_captureSession.videoSink() != m_preview->videoSink())
        m_captureSession.setVideoSink(m_preview->videoSink());

    if (m_nativeControls) {
        m_nativeControls->openCamera(device.description(), device.id());
        rebuildControlsPanel();
    }
    refreshCameraAdjustments();
    m_formatCombo->setEnabled(true);
    m_snapshotButton->setEnabled(true);
    m_recordButton->setEnabled(true);

    m_frameReceived = false;
    setConnectionBadge(tr("●  正在启动"), QStringLiteral("waiting"));
    m_statusCard->setText(compatibleFormat
                              ? tr("正在使用兼容格式重试：%1").arg(device.description())
                              : tr("正在启动：%1").arg(device.description()));
    if (m_wantCameraActive)
        m_camera->setActive(true);

    QTimer::singleShot(3500, this, [this, token] {
        if (token == m_cameraGeneration && m_camera && m_wantCameraActive && !m_frameReceived)
            handleNoVideo(token);
    });
}

void MainWindow::stopCamera()
{
    if (m_camera) {
        // This stop is the caller's to report, not the camera handlers'.
        disconnect(m_camera.get(), nullptr, this, nullptr);
        m_camera->setActive(false);
    }
    // The preview's sink stays with the session: on Qt 6.4's GStreamer backend detaching and
    // attaching it again stalls this thread for a second and the next camera shows no picture.
    m_captureSession.setCamera(nullptr);
    m_camera.reset();
    m_frameReceived = false;
    if (m_preview)
        m_preview->clear();
}

void MainWindow::toggleCamera()
{
    if (!m_camera)
        return;
    const bool active = m_camera->isActive();
    if (active)
        stopRecording();
    m_wantCameraActive = !active;
    if (!active) {
        // A user start waits for a picture of its own; clearing here rather than at the stop
        // keeps frames still queued from before the stop from reporting a picture.
        m_frameReceived = false;
        setCameraRunning(true);
    } else {
        setCameraRunning(false);
    }
}

void MainWindow::setCameraRunning(bool running)
{
    // A stopped camera leaves the capture session: Qt 6.4 keeps an inactive camera streaming
    // there, and a format chosen meanwhile would restart the device's stream.
    if (running) {
        if (m_captureSession.camera() != m_camera.get())
            m_captureSession.setCamera(m_camera.get());
        m_camera->setActive(true);
    } else {
        m_camera->setActive(false);
        m_captureSession.setCamera(nullptr);
    }
}

void MainWindow::updateCameraState()
{
    if (!m_camera)
        return;
    const bool active = m_camera->isActive();
    m_startButton->setText(active ? tr("停止预览") : tr("启动预览"));
    // FFmpeg reports a busy device before it reports the camera active; the error stands.
    if (m_camera->error() != QCamera::NoError)
        return;
    if (!active)
        setConnectionBadge(tr("●  已停止"), QStringLiteral("waiting"));
    else if (!m_frameReceived)
        setConnectionBadge(tr("●  等待画面"), QStringLiteral("waiting"));
    m_statusCard->setText(active ? tr("摄像头正在运行") : tr("摄像头已停止"));
}

void MainWindow::showCameraError()
{
    if (!m_camera || m_camera->error() == QCamera::NoError)
        return;
    qCWarning(lcCamera) << "camera error" << m_camera->error() << m_camera->errorString();
    setConnectionBadge(tr("●  摄像头错误"), QStringLiteral("error"));
    m_statusCard->setText(tr("摄像头错误：%1").arg(m_camera->errorString()));
}

void MainWindow::populateFormats(const QCameraDevice &device)
{
    {
        const QSignalBlocker blocker(m_formatCombo);
        m_formatCombo->clear();
        m_formatCombo->addItem(tr("自动（推荐）"), QVariant::fromValue(QCameraFormat()));
        for (const QCameraFormat &format : catalogueOrder(device.videoFormats()))
            m_formatCombo->addItem(formatItemText(formatSpec(format)), QVariant::fromValue(format));
    }
    m_camera->setCameraFormat(QCameraFormat());
    m_formatCombo->setCurrentIndex(0);
}

void MainWindow::selectFormat(int index)
{
    if (!m_camera || index < 0)
        return;
    const QCameraFormat format = m_formatCombo->itemData(index).value<QCameraFormat>();
    if (m_camera->isActive()) {
        m_camera->setActive(false);
        m_frameReceived = false;
        m_camera->setCameraFormat(format);
        m_camera->setActive(true);
    } else {
        m_frameReceived = false;
        m_camera->setCameraFormat(format);
    }

    const quint64 token = m_cameraGeneration;
    QTimer::singleShot(3000, this, [this, token] {
        if (token == m_cameraGeneration && m_camera && m_camera->isActive() && !m_frameReceived)
            m_statusCard->setText(tr("当前格式没有收到画面，请改回“自动（推荐）”。"));
    });
}

void MainWindow::handleVideoFrame(const QVideoFrame &frame)
{
    if (m_countingRecordingFrames && frame.isValid())
        ++m_recordingFramesDelivered;
    // Qt 6.4 keeps an inactive camera's pipeline streaming; its frames are no picture to report.
    if (!frame.isValid() || m_frameReceived || !m_camera || !m_camera->isActive())
        return;
    // Frames still queued from before a format change would claim the new format works.
    const QCameraFormat format = m_camera->cameraFormat();
    if (!format.isNull() && frame.size() != format.resolution())
        return;
    m_frameReceived = true;
    setConnectionBadge(tr("●  预览正常"), QStringLiteral("ready"));
    m_statusCard->setText(tr("预览正常：%1 × %2").arg(frame.width()).arg(frame.height()));
}

void MainWindow::handleNoVideo(quint64 token)
{
    if (token != m_cameraGeneration || m_currentCameraId.isEmpty())
        return;

    // The list as it is now: the notification of a removal may still be on its way.
    m_cameraList.update();
    const QCameraDevice device = m_cameraList.device(m_currentCameraId);
    if (device.isNull()) {
        qCWarning(lcCamera) << "no picture: the camera is no longer listed";
        m_statusCard->setText(tr("USB 摄像头已断开，等待重新连接…"));
        setConnectionBadge(tr("●  等待重连"), QStringLiteral("waiting"));
        return;
    }
    if (m_noFrameRetries >= 2) {
        qCWarning(lcCamera) << "no picture after two restarts from" << m_currentCameraName;
        m_statusCard->setText(tr("USB 摄像头没有返回画面，请重新插拔后再试。"));
        setConnectionBadge(tr("●  无视频画面"), QStringLiteral("error"));
        return;
    }

    ++m_noFrameRetries;
    const bool compatible = m_noFrameRetries >= 2;
    qCWarning(lcCamera) << "no picture from" << m_currentCameraName << "- restart"
                        << m_noFrameRetries << (compatible ? "with the compatible format" : "");
    setConnectionBadge(tr("●  正在重试"), QStringLiteral("waiting"));
    m_statusCard->setText(
        tr("尚未收到画面，正在重新建立摄像头连接（%1/2）…").arg(m_noFrameRetries));
    stopCamera();
    QTimer::singleShot(
        800, this, [this, device, token, compatible] { startCamera(device, token, compatible); });
}

void MainWindow::setConnectionBadge(const QString &text, const QString &state)
{
    if (!m_connectionBadge)
        return;
    m_connectionBadge->setText(text);
    m_connectionBadge->setProperty("state", state);
    repolish(m_connectionBadge);
}

QGroupBox *MainWindow::buildCameraGroup()
{
    auto *cameraGroup = new QGroupBox(literalTitle(tr("摄像头")));
    auto *cameraLayout = new QGridLayout(cameraGroup);
    m_deviceCombo = new QComboBox;
    m_formatCombo = new QComboBox;
    m_formatCombo->setToolTip(tr("分辨率与帧率"));
    for (QComboBox *combo : {m_deviceCombo, m_formatCombo})
        combo->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    cameraLayout->addWidget(new QLabel(tr("设备")), 0, 0);
    cameraLayout->addWidget(m_deviceCombo, 0, 1);
    cameraLayout->addWidget(new QLabel(tr("画质")), 1, 0);
    cameraLayout->addWidget(m_formatCombo, 1, 1);
    auto *cameraButtons = new QHBoxLayout;
    auto *refreshButton = new QPushButton(tr("刷新设备"));
    m_startButton = new QPushButton(tr("启动预览"));
    m_startButton->setObjectName("primaryButton");
    cameraButtons->addWidget(refreshButton);
    cameraButtons->addWidget(m_startButton);
    cameraLayout->addLayout(cameraButtons, 2, 0, 1, 2);
    cameraLayout->setColumnStretch(1, 1);

    connect(refreshButton, &QPushButton::clicked, this, &MainWindow::refreshDevices);
    connect(m_deviceCombo, &QComboBox::currentIndexChanged, this, &MainWindow::selectCamera);
    connect(m_formatCombo, &QComboBox::currentIndexChanged, this, &MainWindow::selectFormat);
    connect(m_startButton, &QPushButton::clicked, this, &MainWindow::toggleCamera);
    return cameraGroup;
}
