#include "window/mainwindow.h"

#include "preview/videopreviewwidget.h"
#include "theme/stylesheet.h"
#include "window/capturepaths.h"
#include "window/memorytrim.h"
#include "window/mp4file.h"
#include "window/recordingformat.h"
#include "window/recordingtime.h"

#include <QCamera>
#include <QDateTime>
#include <QDesktopServices>
#include <QDir>
#include <QEventLoop>
#include <QImage>
#include <QLabel>
#include <QMediaRecorder>
#include <QPushButton>
#include <QSaveFile>
#include <QTimer>
#include <QUrl>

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
    m_statusCard->setText(QDesktopServices::openUrl(url) ? tr("已打开%1保存目录").arg(label)
                                                         : tr("无法打开%1保存目录").arg(label));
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
    const QImage image = m_preview->currentImage();
    if (image.isNull()) {
        m_statusCard->setText(tr("截图失败：当前还没有可用画面"));
        return;
    }
    const QString folder = outputDirectory(QStandardPaths::PicturesLocation);
    if (!createMissingDirectory(folder)) {
        m_statusCard->setText(tr("截图失败：无法创建图片保存目录"));
        return;
    }
    const QString path = QDir(folder).filePath(snapshotFileName(QDateTime::currentDateTime()));
    // Written beside its final name and renamed when complete: a snapshot exists whole or not at
    // all, even on a full disk. Qt 6.4's commit() misses a failed write of the last buffer.
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly) && image.save(&file, "PNG") && file.flush()
        && file.commit())
        m_statusCard->setText(tr("截图已保存：%1").arg(QDir::toNativeSeparators(path)));
    else
        m_statusCard->setText(tr("截图失败：无法写入文件"));
}

void MainWindow::toggleRecording()
{
    if (m_recorder->recorderState() == QMediaRecorder::RecordingState) {
        stopRecording();
        return;
    }
    if (!m_camera) {
        m_statusCard->setText(tr("录像失败：未选择摄像头"));
        return;
    }
    if (!m_camera->isActive()) {
        m_wantCameraActive = true;
        m_camera->setActive(true);
    }
    const QString folder = outputDirectory(QStandardPaths::MoviesLocation);
    if (!createMissingDirectory(folder)) {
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
    const QString path = QDir(folder).filePath(recordingFileName(QDateTime::currentDateTime()));
    m_recorder->setMediaFormat(recordingMediaFormat());
    m_recorder->setOutputLocation(QUrl::fromLocalFile(path));
    m_recorder->setQuality(QMediaRecorder::HighQuality);
    m_recorder->record();
}

void MainWindow::updateRecorderState()
{
    const bool recording = m_recorder->recorderState() == QMediaRecorder::RecordingState;
    m_recordButton->setText(recording ? tr("停止录像") : tr("开始录像"));
    m_recordButton->setProperty("recording", recording);
    m_recordingStatus->setText(recording ? tr("● 正在录像 %1").arg(recordingTimeText(0))
                                         : tr("未在录像"));
    m_recordingStatus->setStyleSheet(recording ? QStringLiteral("color: #c93442; font-weight: 600;")
                                               : QString());
    repolish(m_recordButton);

    if (recording) {
        m_countingRecordingFrames = true;
        m_statusCard->setText(tr("正在录像…"));
        return;
    }
    m_countingRecordingFrames = false;
    releaseFreedMemory();
    // The error said why the file is incomplete; "saved" would hide it.
    if (m_recordingDiskFull)
        return;
    const QUrl location = m_recorder->actualLocation();
    if (location.isEmpty())
        return;
    const QString path = QDir::toNativeSeparators(location.toLocalFile());
    QString text = m_recordingOutOfSpace ? tr("磁盘空间不足，录像已停止并保存：%1").arg(path)
                                         : tr("录像已保存：%1").arg(path);
    const qint64 lost = lostRecordingFrames(m_recordingFramesDelivered,
                                            mp4VideoFrameCountOfFile(location.toLocalFile()));
    if (lost > 0)
        text
            += tr("（摄像头送来的 %1 帧中丢失了 %2 帧）").arg(m_recordingFramesDelivered).arg(lost);
    m_statusCard->setText(text);
}

void MainWindow::showRecorderError()
{
    if (m_recorder->error() == QMediaRecorder::NoError)
        return;
    const bool diskFull = recordingErrorMeansDiskFull(m_recorder->errorString(),
                                                      bytesAvailableAt(m_recordingFolder));
    m_statusCard->setText(diskFull ? tr("录像错误：磁盘已满，录像文件无法写完")
                                   : tr("录像错误：%1").arg(m_recorder->errorString()));
    if (m_recorder->recorderState() != QMediaRecorder::RecordingState)
        return;
    m_recordingDiskFull = diskFull;
    // A failing camera (unplugged, say) ends here. The recorder tears its encoder down as soon as
    // this signal returns, and the preview's end of stream would make it do so even earlier if
    // the event loop ran: without running it, wait until the muxer has written the file's index.
    // A full disk takes no index, and waiting for one would only freeze the window.
    const QString path = m_recorder->actualLocation().toLocalFile();
    stopRecording();
    if (!diskFull)
        waitForFinishedMp4(path, kRecordingFinishTimeoutMs);
}

void MainWindow::stopRecording()
{
    // Frames from here on no longer reach the file.
    m_countingRecordingFrames = false;
    m_recorder->stop();
}

void MainWindow::finishRecording()
{
    if (m_recorder->recorderState() == QMediaRecorder::StoppedState)
        return;
    stopRecording();
    // The file is complete once the end of the stream has passed the encoder and the muxer.
    QEventLoop loop;
    QTimer::singleShot(kRecordingFinishTimeoutMs, &loop, &QEventLoop::quit);
    connect(m_recorder.get(), &QMediaRecorder::recorderStateChanged, &loop, [this, &loop] {
        if (m_recorder->recorderState() == QMediaRecorder::StoppedState)
            loop.quit();
    });
    if (m_recorder->recorderState() != QMediaRecorder::StoppedState)
        loop.exec(QEventLoop::ExcludeUserInputEvents);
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
