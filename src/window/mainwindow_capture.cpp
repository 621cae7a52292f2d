// SPDX-License-Identifier: GPL-3.0-or-later
#include "window/mainwindow.h"

#include "app/logging.h"
#include "app/settingskeys.h"
#include "capture/cameramicrophone.h"
#include "capture/capturepaths.h"
#include "capture/folderopener.h"
#include "capture/microphonelevel.h"
#include "capture/recording.h"
#include "capture/recordingtime.h"
#include "capture/snapshotwriter.h"
#include "preview/videopreviewwidget.h"
#include "theme/stylesheet.h"
#include "window/lastcaptureview.h"
#include "window/layouthelpers.h"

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
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QSettings>
#include <QUrl>
#include <QVBoxLayout>
#include <QWidget>

// Takes snapshots and recordings of the preview, picks the microphone for them and builds the page
// with these controls. A snapshot goes from the preview's current frame to the snapshot writer,
// whose written signal returns to showSnapshotWritten. toggleRecording starts and stops the
// recording, whose signals then update the button, the elapsed time and the status card.
// updateMicrophone gives one device to both the recording and the level meter. The page's widgets
// are used throughout, so it must be built first, once the preview, recording, writer and level
// objects exist.
void MainWindow::openOutputFolder(const QString &path, const QString &label)
{
    if (!createMissingDirectory(path)) {
        showStatus(tr("无法创建%1保存目录").arg(label));
        return;
    }
    const QUrl url = QUrl::fromLocalFile(QDir(path).absolutePath());
    const bool opened = QDesktopServices::openUrl(url);
    // hasFolderOpener is asked only after a failed opening, so that the message can tell a missing
    // opener from another failure.
    showStatus(folderOpenedText(label, opened, opened || hasFolderOpener()));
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
    // There is no valid frame until the camera has delivered its first picture.
    if (!frame.isValid()) {
        showStatus(tr("截图失败：当前还没有可用画面"));
        return;
    }
    const QString folder = outputDirectory(QStandardPaths::PicturesLocation);
    if (!createMissingDirectory(folder)) {
        qCWarning(lcCapture) << "cannot create" << folder;
        showStatus(tr("截图失败：无法创建图片保存目录"));
        return;
    }
    // The name is fixed from the time of the request, not from when the writer gets to it.
    const QString path = QDir(folder).filePath(snapshotFileName(QDateTime::currentDateTime()));
    // The orientation goes along with the frame, so the file can match the mirrored, flipped or
    // rotated preview. The result arrives later in showSnapshotWritten.
    m_snapshotWriter->write(frame, m_preview->stillOrientation(), path);
}

void MainWindow::showSnapshotWritten(const QString &path, SnapshotOutcome outcome)
{
    // Without a default case the compiler can warn when an outcome is added but not handled here.
    switch (outcome) {
    case SnapshotOutcome::Written:
        // The %1 is left in place: showPathStatus fills it and keeps the whole path for the
        // tooltip.
        showPathStatus(tr("截图已保存：%1"), path);
        return;
    case SnapshotOutcome::NoPicture:
        qCWarning(lcCapture) << "the frame for" << path << "could not be converted";
        showStatus(tr("截图失败：当前还没有可用画面"));
        return;
    case SnapshotOutcome::WriteFailed:
        qCWarning(lcCapture) << "snapshot not written to" << path;
        showStatus(tr("截图失败：无法写入文件"));
        return;
    }
}

void MainWindow::toggleRecording()
{
    // Stopping comes before the camera checks, so a recording can be ended whatever state the
    // connection is in.
    if (m_recording->isRecording()) {
        m_recording->stop();
        return;
    }
    if (!m_connection->isStarted()) {
        showStatus(tr("录像失败：未选择摄像头"));
        return;
    }
    // A paused preview is resumed first, since the recording needs running frames.
    if (!m_connection->isActive())
        m_connection->setRunning(true);
    // Size, rate and orientation are read at this moment and handed over as the recording's
    // starting values.
    m_recording->start(m_connection->pictureSize(), m_connection->frameRate(),
                       m_preview->stillOrientation());
}

// Runs on the recording's own signal, not on the button click, so the widgets also follow a stop
// that came from elsewhere, such as toggleCamera or a device change.
void MainWindow::showRecordingWidgets(bool recording)
{
    m_recordButton->setText(recording ? tr("停止录像") : tr("开始录像"));
    m_recordButton->setProperty("recording", recording);
    m_recordingStatus->setText(recording ? tr("● 正在录像 %1").arg(recordingTimeText(0))
                                         : tr("未在录像"));
    m_recordingStatus->setStyleSheet(recordingStatusStyleSheet(recording));
    // Qt does not restyle a widget when a dynamic property changes, so the button is repolished to
    // pick up the rules for "recording".
    repolish(m_recordButton);
}

void MainWindow::connectRecording()
{
    connect(m_recording.get(), &Recording::recordingChanged, this,
            &MainWindow::showRecordingWidgets);
    connect(m_recording.get(), &Recording::message, this, &MainWindow::showStatus);
    connect(m_recording.get(), &Recording::saved, this,
            [this](const QString &text, const QString &path) {
                showPathStatus(text, path);
                // A recording has no still at hand, so an empty image is passed with its path.
                m_lastCapture->showCapture(path, QImage());
            });
    connect(m_recording.get(), &Recording::durationChanged, this, [this](qint64 durationMs) {
        m_recordingStatus->setText(tr("● 正在录像 %1").arg(recordingTimeText(durationMs)));
    });
    // Queued, so that close runs from the event loop after the recording has finished emitting the
    // signal. It leads back into closeEvent, which held the window open before.
    connect(m_recording.get(), &Recording::readyToClose, this, &QWidget::close,
            Qt::QueuedConnection);
    connect(m_recording.get(), &Recording::jpegCopyMade, m_preview,
            &VideoPreviewWidget::showDecodedCopy);
}

QLayout *MainWindow::buildMicrophoneRow()
{
    auto *layout = new QVBoxLayout;
    auto *row = new QHBoxLayout;
    m_microphoneCombo = new QComboBox;
    m_microphoneCombo->setObjectName("microphoneCombo");
    m_microphoneMeter = new QProgressBar;
    m_microphoneMeter->setObjectName("microphoneMeter");
    // The level is multiplied by 100 below, so 0.25 shows as 25 on this range.
    m_microphoneMeter->setRange(0, 100);
    m_microphoneMeter->setValue(0);
    m_microphoneMeter->setTextVisible(false);
    m_microphoneMeter->setFixedWidth(64);
    m_microphoneMeter->setToolTip(tr("麦克风音量"));
    row->addWidget(new QLabel(tr("麦克风")));
    row->addWidget(m_microphoneCombo, 1);
    row->addWidget(m_microphoneMeter);
    layout->addLayout(row);
    m_microphoneNote = new QLabel;
    m_microphoneNote->setObjectName("microphoneNote");
    m_microphoneNote->setTextFormat(Qt::PlainText);
    layout->addWidget(m_microphoneNote);

    // The activated signal comes from the user's choice alone, not from setCurrentIndex. Refilling
    // the list therefore cannot overwrite the remembered microphone.
    connect(m_microphoneCombo, &QComboBox::activated, this, [this](int index) {
        writeSetting(Settings::RecordingMicrophone,
                     m_microphoneCombo->itemData(index).toByteArray());
        updateMicrophone();
    });
    // Refilling the list sends no signal that applies the choice, so updateMicrophone has to be
    // called after it.
    connect(&m_mediaDevices, &QMediaDevices::audioInputsChanged, this, [this] {
        populateMicrophones();
        updateMicrophone();
    });
    connect(m_microphoneLevel.get(), &MicrophoneLevel::levelChanged, m_microphoneMeter,
            [this](qreal level) { m_microphoneMeter->setValue(qRound(level * 100)); });
    // This only fills the list. The device is applied when a camera is prepared or found missing,
    // because updateMicrophone also needs the camera.
    populateMicrophones();
    return layout;
}

void MainWindow::populateMicrophones()
{
    // The choice is read from the settings, not from the list, so a microphone that was unplugged
    // is selected again when it returns.
    const QByteArray choice = readSetting(Settings::RecordingMicrophone);
    const QSignalBlocker blocker(m_microphoneCombo);
    m_microphoneCombo->clear();
    // The two fixed rows carry special values where the others carry a device id. Row 0 must stay
    // the one that follows the camera, as it is the fallback below.
    m_microphoneCombo->addItem(tr("跟随摄像头"), kFollowCameraMicrophone);
    m_microphoneCombo->addItem(tr("不录制声音"), kNoMicrophone);
    for (const QAudioDevice &device : QMediaDevices::audioInputs())
        m_microphoneCombo->addItem(device.description(), device.id());
    // A remembered microphone that is not plugged in now follows the camera until it is back.
    m_microphoneCombo->setCurrentIndex(qMax(0, m_microphoneCombo->findData(choice)));
}

// Resolves the choice to one device and applies it. It has to run after each change of the camera,
// the choice or the audio inputs.
void MainWindow::updateMicrophone()
{
    // One list serves both the matching and the lookup. A second query could return another order,
    // and the index would then name the wrong device.
    const QList<QAudioDevice> devices = QMediaDevices::audioInputs();
    QList<AudioInput> inputs;
    for (const QAudioDevice &device : devices)
        inputs.append({device.id(), device.description()});
    // Taken from the list, not the settings: when the remembered microphone is absent, the list
    // stands on row 0 and the camera's microphone is used meanwhile.
    const QByteArray choice = m_microphoneCombo->currentData().toByteArray();
    const QCameraDevice &camera = m_connection->device();
    const UsbCamera usb = usbCameraOfCamera(camera.id());
    const int index = chosenMicrophoneIndex(choice, inputs, camera.description(), usb);
    // A negative index becomes a null device, which stands for recording without sound.
    const QAudioDevice device = index < 0 ? QAudioDevice() : devices.at(index);
    // The recording and the meter get the same device, so the level shown is that of the sound
    // being recorded.
    m_recording->setMicrophone(device);
    m_microphoneLevel->setDevice(device);
    m_microphoneMeter->setEnabled(!device.isNull());
    if (!device.isNull())
        m_microphoneNote->setText(tr("录制声音：%1").arg(device.description()));
    else if (choice == kNoMicrophone)
        m_microphoneNote->setText(tr("录像不含声音"));
    else if (camera.isNull())
        m_microphoneNote->clear();
    else
        m_microphoneNote->setText(tr("这台摄像头没有麦克风，录像不含声音"));
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    // Nothing that a camera timer would still start is wanted now.
    m_connection->cancelPending();
    // The window closes once the recording's file is complete.
    if (m_recording->holdsClose()) {
        event->ignore();
        return;
    }
    QMainWindow::closeEvent(event);
}

// Builds the page, connects its controls and then restores the saved orientation, in that order.
QWidget *MainWindow::buildCapturePage()
{
    auto *capturePage = new QWidget;
    auto *captureLayout = new QVBoxLayout(capturePage);
    captureLayout->setContentsMargins(0, 8, 0, 0);
    auto *captureGroup = new QGroupBox(literalTitle(tr("截图与录像")));
    auto *captureGroupLayout = new QVBoxLayout(captureGroup);
    auto *captureButtons = new QHBoxLayout;
    m_snapshotButton = new QPushButton(tr("截图"));
    m_snapshotButton->setObjectName("snapshotButton");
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
    captureGroupLayout->addLayout(buildMicrophoneRow());
    captureGroupLayout->addLayout(buildOutputFolderRows());
    auto *diagnosticsButton = new QPushButton(tr("导出诊断信息"));
    diagnosticsButton->setToolTip(tr("保存软件、系统和摄像头状态，便于排查问题"));
    captureGroupLayout->addWidget(diagnosticsButton);
    captureLayout->addWidget(captureGroup);

    auto *orientationGroup = new QGroupBox(literalTitle(tr("画面方向")));
    auto *orientationLayout = new QVBoxLayout(orientationGroup);
    m_mirrorCheck = new QCheckBox(tr("左右镜像"));
    m_mirrorCheck->setObjectName("mirrorCheck");
    m_flipCheck = new QCheckBox(tr("上下翻转"));
    m_flipCheck->setObjectName("flipCheck");
    m_rotationCombo = new QComboBox;
    m_rotationCombo->setObjectName("rotationCombo");
    // Each row carries its angle as data, so handlers and settings work with degrees and do not
    // depend on the row order or the translated text.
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

    // The button goes through the snapshot timer's method, not straight to takeSnapshot, so a
    // second click can cancel a countdown or burst.
    connect(m_snapshotButton, &QPushButton::clicked, this, &MainWindow::startOrCancelSnapshot);
    connect(m_snapshotWriter.get(), &SnapshotWriter::written, this,
            &MainWindow::showSnapshotWritten);
    connect(m_recordButton, &QPushButton::clicked, this, &MainWindow::toggleRecording);
    connect(diagnosticsButton, &QPushButton::clicked, this, &MainWindow::exportDiagnostics);
    connect(m_mirrorCheck, &QCheckBox::toggled, this, [this](bool mirrored) {
        m_preview->setMirrored(mirrored);
        writeSetting(Settings::PreviewMirrored, mirrored);
    });
    connect(m_flipCheck, &QCheckBox::toggled, this, [this](bool flipped) {
        m_preview->setFlippedVertically(flipped);
        writeSetting(Settings::PreviewFlippedVertically, flipped);
    });
    connect(m_rotationCombo, &QComboBox::currentIndexChanged, this, [this](int index) {
        const int angle = m_rotationCombo->itemData(index).toInt();
        m_preview->setRotation(angle);
        writeSetting(Settings::PreviewRotation, angle);
    });

    // Restored after the connections above, so that each change runs its handler and reaches the
    // preview. A saved 90 selects row 1, and the handler rotates the picture by 90. A value equal
    // to the widget's initial one sends no signal and leaves the preview as it started.
    const QSettings settings;
    m_mirrorCheck->setChecked(readSetting(settings, Settings::PreviewMirrored));
    m_flipCheck->setChecked(readSetting(settings, Settings::PreviewFlippedVertically));
    // An angle that no row offers, such as 45, makes findData return -1, and qMax turns that into
    // row 0, no rotation.
    m_rotationCombo->setCurrentIndex(
        qMax(0, m_rotationCombo->findData(readSetting(settings, Settings::PreviewRotation))));
    // The page grows with the rows it gained; a short window scrolls it rather than growing.
    return scrollingPage(capturePage);
}
