// SPDX-License-Identifier: GPL-3.0-or-later
#include "window/mainwindow.h"

#include "app/logging.h"
#include "app/messages.h"
#include "app/settingskeys.h"
#include "camera/cameraformats.h"
#include "camera/camerarequest.h"
#include "camera/connectionstatus.h"
#include "camera/devicenames.h"
#include "camera/framerate.h"
#include "capture/recording.h"
#include "controls/nativecameracontrols.h"
#include "preview/videopreviewwidget.h"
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
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <QVideoFrame>
#include <QVideoSink>

#if QT_VERSION >= QT_VERSION_CHECK(6, 5, 0)
#include <QPermissions>
#endif

#include <algorithm>

namespace {

// A camera's part of its format key: its id in hex, as the report writes it.
QString formatSettingsPart(const QByteArray &deviceId)
{
    // Hex digits leave no separator in the key: an id of the bytes "a/b" becomes 612f62, so its
    // slash cannot open a further settings group.
    return QString::fromLatin1(deviceId.toHex());
}

// The format chosen for this camera before, if it still offers it; else the automatic choice.
QCameraFormat rememberedFormat(const QCameraDevice &device)
{
    const QString text = readSetting(Settings::DeviceFormat, formatSettingsPart(device.id()));
    const QList<QCameraFormat> formats = device.videoFormats();
    // The index counts in the specs but is used on formats, so the two lists must keep the same
    // order. A negative index gives a null format, which stands for the automatic choice
    // everywhere in the window.
    const int index = formatIndexForSetting(formatSpecs(formats), text);
    return index < 0 ? QCameraFormat() : formats.at(index);
}

} // namespace

// Devices are looked up once access is granted, either at once or from the answer to the request.
// A refusal leaves both lists and the start button disabled, with the reason in the status card.
void MainWindow::requestCameraPermission()
{
#if QT_VERSION >= QT_VERSION_CHECK(6, 5, 0)
    const auto refuse = [this](const QString &message) {
        showStatus(message);
        m_deviceCombo->setEnabled(false);
        m_formatCombo->setEnabled(false);
        m_startButton->setEnabled(false);
    };
    const QCameraPermission permission;
    // This reads the current state without asking the user; the system's question comes from
    // requestPermission below.
    switch (qApp->checkPermission(permission)) {
    case Qt::PermissionStatus::Granted:
        refreshDevices();
        break;
    case Qt::PermissionStatus::Denied:
        refuse(tr("摄像头权限已被拒绝。请在系统设置的“隐私与安全性 → 摄像头”中允许本软件。"));
        break;
    case Qt::PermissionStatus::Undetermined:
        showStatus(tr("正在请求摄像头权限…"));
        // The answer can arrive after this method has returned, so refuse is captured by value.
        // With this as the context object, Qt drops the callback if the window is gone by then.
        qApp->requestPermission(permission, this, [this, refuse](const QPermission &answer) {
            if (answer.status() == Qt::PermissionStatus::Granted) {
                showStatus(tr("摄像头权限已允许，正在查找设备…"));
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

// Rebuilds the device list, picks a camera and has the connection prepare it. With no camera left
// it puts everything that depends on one into its empty state.
void MainWindow::refreshDevices()
{
    m_cameraList.update();
    const QList<QCameraDevice> devices = m_cameraList.devices();
    // Settings are read only while no id is held in memory, so a camera chosen during this run
    // outlasts later refreshes.
    if (m_lastDeviceId.isEmpty())
        m_lastDeviceId = readSetting(Settings::LastDeviceId);

    {
        // Names are gathered in device order, so that texts.at(i) and devices.at(i) below describe
        // the same camera.
        QList<DeviceName> names;
        for (const QCameraDevice &device : devices)
            names.append({device.description(), device.id()});
        const QStringList texts = deviceListTexts(names);
        // Clearing and filling the list changes its current index. Unblocked, that would run
        // selectCamera on the first camera and overwrite the remembered one. The block ends with
        // this scope, so the later setCurrentIndex does send its signal.
        const QSignalBlocker blocker(m_deviceCombo);
        m_deviceCombo->clear();
        for (int i = 0; i < devices.size(); ++i)
            m_deviceCombo->addItem(texts.at(i), devices.at(i).id());
    }
    const int preferred = preferredDeviceIndex(devices);
    m_deviceCombo->setEnabled(!devices.isEmpty());
    m_startButton->setEnabled(!devices.isEmpty());

    if (!devices.isEmpty()) {
        // After the fill the list stands on row 0. A preferred row 2 is a change, so selectCamera
        // prepares the camera and the generation differs. Row 0 is no change, no signal comes, and
        // the camera is prepared here. A fallback from -1 to row 0 also skips selectCamera, so the
        // remembered id of an absent camera is kept.
        const int index = std::max(preferred, 0);
        // A real change of the index runs selectCamera, which prepares the camera itself.
        const quint64 generation = m_connection->generation();
        m_deviceCombo->setCurrentIndex(index);
        if (generation == m_connection->generation())
            prepareCamera(devices.at(index));
        return;
    }

    // Released before updateMicrophone, which reads the connection's device to choose the
    // microphone and its note.
    m_connection->release();
    updateMicrophone();
    // No signal blocker is needed here: an emptied list reports index -1, which selectFormat
    // ignores.
    m_formatCombo->clear();
    m_formatCombo->setEnabled(false);
    m_snapshotButton->setEnabled(false);
    m_recordButton->setEnabled(false);
    m_presetBar->setEnabled(false);
    m_controlsCameraName.clear();
    clearControlsPanel();
    showConnection(noCameraStatus());
    refreshCameraAdjustments();
}

// Returns a row of devices, or -1 when nothing matches. A camera named at the start goes before
// the remembered one.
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
        // Cleared whether or not it matched, so the request counts for one refresh and cannot
        // override a later choice by the user.
        m_requestedCamera.clear();
        if (requested >= 0) {
            // Chosen as if in the list: later refreshes and the next start keep it.
            m_lastDeviceId = ids.at(requested);
            writeSetting(Settings::LastDeviceId, m_lastDeviceId);
            return requested;
        }
    }
    int preferred = -1;
    for (int i = 0; i < devices.size(); ++i) {
        const QCameraDevice &device = devices.at(i);
        // The system default counts only while no camera is remembered. If the remembered one is
        // unplugged, the result stays -1 and refreshDevices falls back to the first row.
        if (device.id() == m_lastDeviceId || (m_lastDeviceId.isEmpty() && device.isDefault()))
            preferred = i;
    }
    return preferred;
}

void MainWindow::selectCamera(int index)
{
    // The row's stored id is looked up in the camera list, not the row number. If that gives no
    // device, the remembered choice and the connection stay as they are.
    const QCameraDevice device = m_cameraList.device(m_deviceCombo->itemData(index).toByteArray());
    if (device.isNull())
        return;
    m_lastDeviceId = device.id();
    writeSetting(Settings::LastDeviceId, m_lastDeviceId);
    prepareCamera(device);
}

void MainWindow::prepareCamera(const QCameraDevice &device)
{
    // The connection gets the new device first, because updateMicrophone matches the microphone
    // against the connection's current camera.
    m_connection->prepare(device, rememberedFormat(device));
    updateMicrophone();
}

// Fills in what depends on a running camera: its formats, hardware controls and presets. The
// format list and the capture buttons are enabled last, when the rest is in place.
void MainWindow::handleCameraStarted(const QCameraDevice &device)
{
    // The list must hold this camera's formats before findData can find the active one in it.
    populateFormats(device);
    // Choosing the row runs selectFormat. The format equals the connection's there, so no setting
    // is written. A null format leaves the list on its automatic row.
    if (const QCameraFormat format = m_connection->format(); !format.isNull()) {
        // The remembered format, or the restart's compatible one, chosen as a user would.
        const int index = m_formatCombo->findData(QVariant::fromValue(format));
        if (index >= 0)
            m_formatCombo->setCurrentIndex(index);
    }
    if (m_nativeControls) {
        // Presets go by this name, so it is set before the preset for this camera is applied.
        m_controlsCameraName = device.description();
        m_nativeControls->openCamera(device.description(), device.id());
        rebuildControlsPanel();
        applyControlPresetOnOpen();
    }
    refreshCameraAdjustments();
    m_formatCombo->setEnabled(true);
    m_snapshotButton->setEnabled(true);
    m_recordButton->setEnabled(true);
}

void MainWindow::toggleCamera()
{
    if (!m_connection->isStarted())
        return;
    // A started camera can be paused: started means there is a camera to switch, active means that
    // it is running now.
    const bool active = m_connection->isActive();
    // The recording is ended before the camera that feeds it pauses.
    if (active)
        m_recording->stop();
    m_connection->setRunning(!active);
}

void MainWindow::updateCameraState(CameraConnection::State state, const QString &detail)
{
    // The lists may no longer match the hardware. The start button comes back with refreshDevices,
    // the format list with handleCameraStarted.
    if (state == CameraConnection::State::DevicesChanging) {
        m_recording->stop();
        m_formatCombo->setEnabled(false);
        m_startButton->setEnabled(false);
    }
    const ConnectionStatus status = connectionStatus(state, detail, m_connection->pictureSize());
    // Kept as the text to compare with the status card, so that showFrameRate can tell whether the
    // preview's own message is still there.
    if (state == CameraConnection::State::Previewing)
        m_previewStatus = status.statusText;
    showConnection(status);
}

void MainWindow::showFrameRate(qreal framesPerSecond, qint64 droppedFrames)
{
    // Only over the preview's own message: what a snapshot or a preset reported stays.
    if (m_statusCard->text() != m_previewStatus)
        return;
    // Stored before it is shown, so the next frame rate finds the same text in the card and may
    // replace it. Once another message takes the card, the texts differ and updates stop until the
    // preview state is reported again.
    m_previewStatus = previewReadyText(m_connection->pictureSize(), framesPerSecond, droppedFrames);
    showStatus(m_previewStatus);
}

void MainWindow::populateFormats(const QCameraDevice &device)
{
    // Unblocked, the automatic row would be selected during the fill, and selectFormat could then
    // remove the format remembered for this camera.
    const QSignalBlocker blocker(m_formatCombo);
    m_formatCombo->clear();
    // Row 0 holds a null format, the value that selectFormat treats as automatic.
    m_formatCombo->addItem(tr("自动（推荐）"), QVariant::fromValue(QCameraFormat()));
    // Sorted before the texts are made, so each text stands beside its own format.
    const QList<QCameraFormat> formats = catalogueOrder(device.videoFormats());
    const QStringList texts = formatItemTexts(formatSpecs(formats));
    for (int i = 0; i < formats.size(); ++i)
        m_formatCombo->addItem(texts.at(i), QVariant::fromValue(formats.at(i)));
    m_formatCombo->setCurrentIndex(0);
}

void MainWindow::selectFormat(int index)
{
    if (!m_connection->isStarted() || index < 0)
        return;
    const QCameraFormat format = m_formatCombo->itemData(index).value<QCameraFormat>();
    // The list also shows the format a start chose itself; only the user's choice is kept.
    if (format != m_connection->format()) {
        // The key comes from the connection's camera, the one the format will be applied to. The
        // automatic row removes the entry, so rememberedFormat returns a null format at the next
        // start.
        const QString part = formatSettingsPart(m_connection->device().id());
        if (format.isNull())
            removeSetting(Settings::DeviceFormat, part);
        else
            writeSetting(Settings::DeviceFormat, formatSettingText(formatSpec(format)), part);
    }
    m_connection->setFormat(format);
}

QGroupBox *MainWindow::buildCameraGroup()
{
    auto *cameraGroup = new QGroupBox(literalTitle(tr("摄像头")));
    auto *cameraLayout = new QGridLayout(cameraGroup);
    m_deviceCombo = new QComboBox;
    m_deviceCombo->setObjectName("deviceCombo");
    m_formatCombo = new QComboBox;
    m_formatCombo->setObjectName("formatCombo");
    m_formatCombo->setToolTip(tr("分辨率与帧率"));
    // Ignored width keeps a long camera or format name from widening the side panel.
    for (QComboBox *combo : {m_deviceCombo, m_formatCombo})
        combo->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    // The labels name the lists for screen readers, too.
    auto *deviceLabel = new QLabel(tr("设备"));
    deviceLabel->setBuddy(m_deviceCombo);
    auto *formatLabel = new QLabel(tr("画质"));
    formatLabel->setBuddy(m_formatCombo);
    cameraLayout->addWidget(deviceLabel, 0, 0);
    cameraLayout->addWidget(m_deviceCombo, 0, 1);
    cameraLayout->addWidget(formatLabel, 1, 0);
    cameraLayout->addWidget(m_formatCombo, 1, 1);
    auto *cameraButtons = new QHBoxLayout;
    auto *refreshButton = new QPushButton(tr("刷新设备"));
    refreshButton->setObjectName("refreshButton");
    m_startButton = new QPushButton(tr("启动预览"));
    m_startButton->setObjectName("startButton");
    cameraButtons->addWidget(refreshButton);
    cameraButtons->addWidget(m_startButton);
    cameraLayout->addLayout(cameraButtons, 2, 0, 1, 2);
    cameraLayout->setColumnStretch(1, 1);

    connect(refreshButton, &QPushButton::clicked, this, &MainWindow::refreshDevices);
    // Both lists stay connected from here on, so code that refills them has to block their signals
    // or rely on the slots' own checks.
    connect(m_deviceCombo, &QComboBox::currentIndexChanged, this, &MainWindow::selectCamera);
    connect(m_formatCombo, &QComboBox::currentIndexChanged, this, &MainWindow::selectFormat);
    connect(m_startButton, &QPushButton::clicked, this, &MainWindow::toggleCamera);
    return cameraGroup;
}
