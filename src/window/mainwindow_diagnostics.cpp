// SPDX-License-Identifier: GPL-3.0-or-later
#include "window/mainwindow.h"

#include "app/appidentity.h"
#include "app/logging.h"
#include "app/messagelog.h"
#include "app/settingskeys.h"
#include "camera/cameraformats.h"
#include "capture/capturepaths.h"
#include "capture/recording.h"
#include "controls/nativecameracontrols.h"
#include "diagnostics/diagnosticsreport.h"
#include "preview/videopreviewwidget.h"

#include <QCamera>
#include <QCameraDevice>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLocale>
#include <QMediaRecorder>
#include <QStandardPaths>
#include <QSysInfo>

// Writes a text report about the application, camera, recorder and controls to a file the user
// picks. The path is asked for first, so cancelling ends the work before anything is gathered. A
// DiagnosticsState is then filled from the live members of the window, turned into lines and
// bytes, and written to the file. A failure to open or write is logged and shown on the status
// card, while success goes through showPathStatus.
void MainWindow::exportDiagnostics()
{
    // A fresh account may have no documents folder; the dialog then starts at home, not in the
    // working directory, and nothing is created for it.
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (!QFileInfo(folder).isDir())
        folder = QDir::homePath();
    // A name the user picks in the dialog is the user's choice; the dialog asks before replacing.
    const QString defaultPath
        = freeFilePath(folder, diagnosticsFileName(QDateTime::currentDateTime()));
    const QString fileName = QFileDialog::getSaveFileName(this, tr("导出诊断信息"), defaultPath,
                                                          tr("文本文件 (*.txt)"));
    // An empty name means the dialog was cancelled, which is no error and gets no message.
    if (fileName.isEmpty())
        return;

    DiagnosticsState state;
    // The clock is read again because the dialog may have stood open for a while: the report
    // carries the time its data was gathered, which can be later than the time passed for the
    // suggested name.
    state.generatedAt = QDateTime::currentDateTime();
    state.appVersion = QString::fromLatin1(kAppVersion);
    state.buildId = QString::fromLatin1(kBuildId);
    state.qtVersion = QString::fromLatin1(qVersion());
    state.operatingSystem = QSysInfo::prettyProductName();
    state.kernel = QStringLiteral("%1 %2").arg(QSysInfo::kernelType(), QSysInfo::kernelVersion());
    state.cpuArchitecture = QSysInfo::currentCpuArchitecture();
    state.systemLocale = QLocale::system().name();
    state.languageSetting = readSetting(Settings::Language);
    state.selectedDevice = m_currentCameraName;
    state.selectedFormat = m_formatCombo->currentText();
    const QCamera *camera = m_connection->camera();
    state.previewRequested = m_connection->wantsActive();
    state.cameraCreated = camera != nullptr;
    state.cameraActive = m_connection->isActive();
    state.frameReceived = m_connection->frameReceived();
    // Only its size: converting a 4K frame here would stall the window.
    state.lastFrameSize = m_preview->currentPictureSize();
    // Without a camera the error fields keep their defaults, and cameraCreated set to false tells
    // that apart from a camera with no error.
    if (camera) {
        state.cameraErrorCode = camera->error();
        state.cameraErrorText = camera->errorString();
    }
    state.recorderState = m_recording->recorder().recorderState();
    state.recorderErrorCode = m_recording->recorder().error();
    state.recorderErrorText = m_recording->recorder().errorString();
    // The recorder gives a URL. It is turned into a local path with the platform's separators, and
    // an empty URL gives an empty text.
    state.recorderOutput
        = QDir::toNativeSeparators(m_recording->recorder().actualLocation().toLocalFile());
    state.mirrorHorizontal = m_mirrorCheck->isChecked();
    state.flipVertical = m_flipCheck->isChecked();
    // The angle comes from the item's data, not its translated text; with no current item toInt()
    // gives 0.
    state.rotation = m_rotationCombo->currentData().toInt();
    // Qt 6.4 reports ghosts of unplugged cameras; the report tells what the window lists.
    QList<DiagnosticsDevice> reported;
    for (const QCameraDevice &device : QMediaDevices::videoInputs())
        reported.append({device.description(), device.id(), device.isDefault(),
                         int(device.videoFormats().size())});
    // Each item of the device list carries the camera id as its data. These ids are passed along
    // with what Qt reports so the two can be compared.
    QList<QByteArray> listedIds;
    for (int i = 0; i < m_deviceCombo->count(); ++i)
        listedIds.append(m_deviceCombo->itemData(i).toByteArray());
    state.devices = listedDevices(listedIds, reported);
    state.messages = applicationMessageLog().lines();
    // A null format has no size or rate worth reporting, so state.format then keeps its default.
    if (const QCameraFormat format = m_connection->format(); !format.isNull())
        state.format = {format.resolution().width(), format.resolution().height(),
                        pixelFormatName(format.pixelFormat()), format.maxFrameRate()};
    if (m_nativeControls) {
        for (const CameraControlInfo &info : m_nativeControls->controls())
            state.controls.append({info.name, info.value, info.minimum, info.maximum, info.step,
                                   info.supportsAuto, info.automatic});
    }
    // The bytes are complete before the file is opened, because opening with Truncate empties a
    // file that already exists.
    const QByteArray bytes = diagnosticsReportBytes(diagnosticsReportLines(state));

    QFile file(fileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        qCWarning(lcDiagnostics) << "cannot open" << fileName << file.errorString();
        m_statusCard->setText(tr("诊断信息导出失败：无法写入文件"));
        return;
    }
    // A file that opened can still fail while being written, for instance on a full disk, so this
    // case has its own message.
    if (!writeCompletely(file, bytes)) {
        qCWarning(lcDiagnostics) << "incomplete write to" << fileName << file.errorString();
        m_statusCard->setText(tr("诊断信息导出失败：文件写入不完整"));
        return;
    }
    // Closed before the path is announced, so the file is no longer held open here when the user
    // turns to it.
    file.close();
    showPathStatus(tr("诊断信息已保存：%1"), fileName);
}
