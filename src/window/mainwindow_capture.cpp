// SPDX-License-Identifier: GPL-3.0-or-later
#include "window/mainwindow.h"

#include "app/logging.h"
#include "backend/backendquirks.h"
#include "backend/recordingpipeline.h"
#include "capture/capturepaths.h"
#include "capture/folderopener.h"
#include "capture/memorytrim.h"
#include "capture/mp4file.h"
#include "capture/recordingformat.h"
#include "capture/recordingtime.h"
#include "capture/snapshotwriter.h"
#include "preview/videopreviewwidget.h"
#include "theme/stylesheet.h"
#include "window/lastcaptureview.h"
#include "window/layouthelpers.h"

#include <QCamera>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateTime>
#include <QDesktopServices>
#include <QDir>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QMediaRecorder>
#include <QPushButton>
#include <QScrollArea>
#include <QSettings>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <QWidget>

#include <utility>

namespace {

// Long enough for the encoder to flush its look-ahead on a slow machine; bounds the wait when a
// broken pipeline never delivers the end of the stream.
constexpr int kRecordingFinishTimeoutMs = 5000;

} // namespace

void MainWindow::openOutputFolder(const QString &path, const QString &label)
{
    if (!createMissingDirectory(path)) {
        m_statusCard->setText(tr("无法创建%1保存目录").arg(label));
        return;
    }
    const QUrl url = QUrl::fromLocalFile(QDir(path).absolutePath());
    const bool opened = QDesktopServices::openUrl(url);
    m_statusCard->setText(folderOpenedText(label, opened, opened || hasFolderOpener()));
}

void MainWindow::openPicturesFolder()
{
    openOutputFolder(outputDirectory(QStandardPaths::PicturesLocation), tr("图片"));
}

void MainWindow::openVideosFolder()
{
    openOutputFolder(outputDirectory(QStandardPaths::MoviesLocation), tr("视频"));
}

void MainWindow::takeSnapshot()
{
    // The frame is shared, not copied: converting and encoding it happens off this thread.
    const QVideoFrame frame = m_preview->currentFrame();
    if (!frame.isValid()) {
        m_statusCard->setText(tr("截图失败：当前还没有可用画面"));
        return;
    }
    const QString folder = outputDirectory(QStandardPaths::PicturesLocation);
    if (!createMissingDirectory(folder)) {
        qCWarning(lcCapture) << "cannot create" << folder;
        m_statusCard->setText(tr("截图失败：无法创建图片保存目录"));
        return;
    }
    const QString path = QDir(folder).filePath(snapshotFileName(QDateTime::currentDateTime()));
    m_snapshotWriter->write(frame, m_preview->stillOrientation(), path);
}

void MainWindow::showSnapshotWritten(const QString &path, SnapshotOutcome outcome)
{
    switch (outcome) {
    case SnapshotOutcome::Written:
        showPathStatus(tr("截图已保存：%1"), path);
        return;
    case SnapshotOutcome::NoPicture:
        qCWarning(lcCapture) << "the frame for" << path << "could not be converted";
        m_statusCard->setText(tr("截图失败：当前还没有可用画面"));
        return;
    case SnapshotOutcome::WriteFailed:
        qCWarning(lcCapture) << "snapshot not written to" << path;
        m_statusCard->setText(tr("截图失败：无法写入文件"));
        return;
    }
}

bool MainWindow::isRecording() const
{
    return m_recordingRequest == RecordingRequest::Pending
        || m_recorder->recorderState() == QMediaRecorder::RecordingState;
}

void MainWindow::stopRecording()
{
    // Frames from here on no longer reach the file.
    m_countingRecordingFrames = false;
    if (m_recorder->recorderState() == QMediaRecorder::RecordingState) {
        m_recorder->stop();
    } else if (m_recordingRequest == RecordingRequest::Pending) {
        m_recordingRequest = RecordingRequest::Cancelled;
        m_recorder->stop();
        showRecordingWidgets(false);
    }
}

void MainWindow::toggleRecording()
{
    if (isRecording()) {
        stopRecording();
        return;
    }
    if (!m_connection->isStarted()) {
        m_statusCard->setText(tr("录像失败：未选择摄像头"));
        return;
    }
    if (!m_connection->isActive())
        m_connection->setRunning(true);
    const QString folder = outputDirectory(QStandardPaths::MoviesLocation);
    if (!createMissingDirectory(folder)) {
        qCWarning(lcCapture) << "cannot create" << folder;
        m_statusCard->setText(tr("录像失败：无法创建视频保存目录"));
        return;
    }
    if (!canCreateFilesIn(folder)) {
        m_statusCard->setText(tr("录像失败：视频保存目录不可写入"));
        return;
    }
    if (!hasRoomToRecord(bytesAvailableAt(folder))) {
        m_statusCard->setText(tr("录像失败：磁盘空间不足"));
        return;
    }
    m_recordingFolder = folder;
    m_recordingOutOfSpace = false;
    m_recordingDiskFull = false;
    m_recordingFramesDelivered = 0;
    const QString path = freeFilePath(folder, recordingFileName(QDateTime::currentDateTime()));
    m_recorder->setMediaFormat(recordingMediaFormat());
    m_recorder->setOutputLocation(QUrl::fromLocalFile(path));
    m_recorder->setQuality(QMediaRecorder::HighQuality);
    setRecordingPicture(m_connection->pictureSize(), m_connection->frameRate());
    m_recordingRequest = RecordingRequest::Pending;
    m_recorder->record();
    if (m_recordingRequest == RecordingRequest::Pending) {
        showRecordingWidgets(true);
        m_statusCard->setText(tr("正在录像…"));
    }
}

void MainWindow::updateRecorderState()
{
    const bool recording = m_recorder->recorderState() == QMediaRecorder::RecordingState;
    const RecordingRequest request = std::exchange(m_recordingRequest, RecordingRequest::None);
    if (recording && request == RecordingRequest::Cancelled) {
        m_recorder->stop();
        return;
    }
    showRecordingWidgets(recording);
    if (recording) {
        m_countingRecordingFrames = true;
        m_statusCard->setText(tr("正在录像…"));
        return;
    }
    m_countingRecordingFrames = false;
    releaseFreedMemory();
    if (m_closingAfterRecording)
        QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
    const QUrl location = m_recorder->actualLocation();
    // Players that read the length from the index show it whole; the file's size stays.
    if (!location.isEmpty() && !writeFragmentedMp4Duration(location.toLocalFile()))
        qCWarning(lcCapture) << "the recording's length could not be written into its index";
    // The error said why the file is incomplete; "saved" would hide it.
    if (m_recordingDiskFull || location.isEmpty())
        return;
    QString text
        = m_recordingOutOfSpace ? tr("磁盘空间不足，录像已停止并保存：%1") : tr("录像已保存：%1");
    const qint64 lost = lostRecordingFrames(m_recordingFramesDelivered,
                                            mp4VideoFrameCountOfFile(location.toLocalFile()));
    if (lost > 0)
        text
            += tr("（摄像头送来的 %1 帧中丢失了 %2 帧）").arg(m_recordingFramesDelivered).arg(lost);
    showPathStatus(text, location.toLocalFile());
    m_lastCapture->showCapture(location.toLocalFile(), QImage());
}

void MainWindow::showRecordingWidgets(bool recording)
{
    m_recordButton->setText(recording ? tr("停止录像") : tr("开始录像"));
    m_recordButton->setProperty("recording", recording);
    m_recordingStatus->setText(recording ? tr("● 正在录像 %1").arg(recordingTimeText(0))
                                         : tr("未在录像"));
    m_recordingStatus->setStyleSheet(recordingStatusStyleSheet(recording));
    repolish(m_recordButton);
}

void MainWindow::showRecorderError()
{
    if (m_recorder->error() == QMediaRecorder::NoError)
        return;
    qCWarning(lcCapture) << "recorder error" << m_recorder->error() << m_recorder->errorString();
    const bool diskFull = recordingErrorMeansDiskFull(m_recorder->errorString(),
                                                      bytesAvailableAt(m_recordingFolder));
    m_statusCard->setText(diskFull ? tr("录像错误：磁盘已满，录像文件无法写完")
                                   : tr("录像错误：%1").arg(m_recorder->errorString()));
    if (m_recorder->recorderState() != QMediaRecorder::RecordingState) {
        // A start that fails before the backend reported it ends here.
        if (std::exchange(m_recordingRequest, RecordingRequest::None) == RecordingRequest::Pending)
            showRecordingWidgets(false);
        return;
    }
    m_recordingDiskFull = diskFull;
    const QString path = m_recorder->actualLocation().toLocalFile();
    stopRecording();
    // A failing camera (unplugged, say) ends here. GStreamer's recorder tears its encoder down as
    // soon as this signal returns, and the preview's end of stream would make it do so even
    // earlier if the event loop ran: without running it, wait until the muxer wrote the index.
    // A full disk takes no index, and waiting for one would only freeze the window.
    if (!diskFull && activeBackendQuirks().tearsEncoderDownOnError)
        waitForFinishedMp4(path, kRecordingFinishTimeoutMs);
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    // Nothing that a camera timer would still start is wanted now.
    m_connection->cancelPending();
    if (m_closingAfterRecording || !isRecording()) {
        QMainWindow::closeEvent(event);
        return;
    }
    // The file is complete once the end of the stream has passed the encoder and the muxer, so
    // the window closes when the recorder has stopped, or after a bound if it never says so.
    event->ignore();
    m_closingAfterRecording = true;
    stopRecording();
    QTimer::singleShot(kRecordingFinishTimeoutMs, this, &QWidget::close);
}

void MainWindow::updateRecordingTime(qint64 durationMs)
{
    if (m_recorder->recorderState() != QMediaRecorder::RecordingState)
        return;
    // Stopped while the disk still holds the index, so the file stays playable.
    if (!m_recordingOutOfSpace && !hasRoomToRecord(bytesAvailableAt(m_recordingFolder))) {
        m_recordingOutOfSpace = true;
        stopRecording();
        return;
    }
    m_recordingStatus->setText(tr("● 正在录像 %1").arg(recordingTimeText(durationMs)));
}

QWidget *MainWindow::buildCapturePage()
{
    auto *capturePage = new QWidget;
    auto *captureLayout = new QVBoxLayout(capturePage);
    captureLayout->setContentsMargins(0, 8, 0, 0);
    auto *captureGroup = new QGroupBox(literalTitle(tr("截图与录像")));
    auto *captureGroupLayout = new QVBoxLayout(captureGroup);
    auto *captureButtons = new QHBoxLayout;
    m_snapshotButton = new QPushButton(tr("截图"));
    m_recordButton = new QPushButton(tr("开始录像"));
    m_recordButton->setObjectName("recordButton");
    captureButtons->addWidget(m_snapshotButton);
    captureButtons->addWidget(m_recordButton);
    captureGroupLayout->addLayout(captureButtons);
    captureGroupLayout->addLayout(buildSnapshotTimerRow());
    m_recordingStatus = new QLabel(tr("未在录像"));
    m_recordingStatus->setObjectName("recordingStatus");
    captureGroupLayout->addWidget(m_recordingStatus);
    captureGroupLayout->addWidget(buildLastCaptureView());
    connect(m_recorder.get(), &QMediaRecorder::durationChanged, this,
            [this](qint64 durationMs) { updateRecordingTime(durationMs); });
    captureGroupLayout->addLayout(buildOutputFolderRows());
    auto *diagnosticsButton = new QPushButton(tr("导出诊断信息"));
    diagnosticsButton->setToolTip(tr("保存软件、系统和摄像头状态，便于排查问题"));
    captureGroupLayout->addWidget(diagnosticsButton);
    captureLayout->addWidget(captureGroup);

    auto *orientationGroup = new QGroupBox(literalTitle(tr("画面方向")));
    auto *orientationLayout = new QVBoxLayout(orientationGroup);
    m_mirrorCheck = new QCheckBox(tr("左右镜像"));
    m_flipCheck = new QCheckBox(tr("上下翻转"));
    m_rotationCombo = new QComboBox;
    m_rotationCombo->addItem(tr("不旋转"), 0);
    m_rotationCombo->addItem(tr("顺时针 90°"), 90);
    m_rotationCombo->addItem(tr("旋转 180°"), 180);
    m_rotationCombo->addItem(tr("顺时针 270°"), 270);
    orientationLayout->addWidget(m_mirrorCheck);
    orientationLayout->addWidget(m_flipCheck);
    auto *rotationLabel = new QLabel(tr("画面旋转"));
    rotationLabel->setBuddy(m_rotationCombo);
    orientationLayout->addWidget(rotationLabel);
    orientationLayout->addWidget(m_rotationCombo);
    captureLayout->addWidget(orientationGroup);
    captureLayout->addStretch();

    connect(m_snapshotButton, &QPushButton::clicked, this, &MainWindow::startOrCancelSnapshot);
    connect(m_snapshotWriter.get(), &SnapshotWriter::written, this,
            &MainWindow::showSnapshotWritten);
    connect(m_recordButton, &QPushButton::clicked, this, &MainWindow::toggleRecording);
    connect(diagnosticsButton, &QPushButton::clicked, this, &MainWindow::exportDiagnostics);
    connect(m_mirrorCheck, &QCheckBox::toggled, this, [this](bool mirrored) {
        m_preview->setMirrored(mirrored);
        QSettings().setValue("preview/mirrored", mirrored);
    });
    connect(m_flipCheck, &QCheckBox::toggled, this, [this](bool flipped) {
        m_preview->setFlippedVertically(flipped);
        QSettings().setValue("preview/flippedVertically", flipped);
    });
    connect(m_rotationCombo, &QComboBox::currentIndexChanged, this, [this](int index) {
        const int angle = m_rotationCombo->itemData(index).toInt();
        m_preview->setRotation(angle);
        QSettings().setValue("preview/rotation", angle);
    });
    connect(m_recorder.get(), &QMediaRecorder::recorderStateChanged, this,
            &MainWindow::updateRecorderState);
    connect(m_recorder.get(), &QMediaRecorder::errorOccurred, this, &MainWindow::showRecorderError);

    const QSettings settings;
    m_mirrorCheck->setChecked(settings.value("preview/mirrored", false).toBool());
    m_flipCheck->setChecked(settings.value("preview/flippedVertically", false).toBool());
    m_rotationCombo->setCurrentIndex(
        qMax(0, m_rotationCombo->findData(settings.value("preview/rotation", 0).toInt())));
    // The page grows with the rows it gained; a short window scrolls it rather than growing.
    return scrollingPage(capturePage);
}
