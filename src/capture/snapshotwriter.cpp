// SPDX-License-Identifier: GPL-3.0-or-later
#include "capture/snapshotwriter.h"

#include "capture/capturepaths.h"
#include "capture/pngencoder.h"
#include "preview/frameconversion.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QScopeGuard>
#include <QThread>

#include <algorithm>

QString writeNewPngFile(const QImage &image, const QString &path)
{
    // Half the CPUs: the camera's decoder, the preview and a running recording keep the rest.
    const QByteArray png = encodePng(image, std::max(1, QThread::idealThreadCount() / 2));
    if (png.isEmpty())
        return QString();
    const QFileInfo target(path);
    const QDir folder = target.dir();
    // The whole file first takes a hidden name of its own, with the permissions of a new file.
    const QString stagingPath = folder.filePath(
        QStringLiteral(".lumivia-%1.png")
            .arg(QRandomGenerator::global()->generate64(), 16, 16, QLatin1Char('0')));
    QSaveFile file(stagingPath);
    // Qt 6.4's commit() misses a failed write of the last buffer; flush() reports it.
    if (!file.open(QIODevice::WriteOnly) || file.write(png) != png.size() || !file.flush()
        || !file.commit())
        return QString();
    const auto removeStaging = qScopeGuard([&stagingPath] { QFile::remove(stagingPath); });
    // Named only now, on the one thread that writes snapshots, so an earlier snapshot of the same
    // millisecond already has its name; QFile::rename refuses a name someone took meanwhile.
    for (;;) {
        const QString free = freeFilePath(folder.path(), target.fileName());
        if (QFile::rename(stagingPath, free))
            return free;
        if (!QFileInfo::exists(free))
            return QString();
    }
}

SnapshotWriter::SnapshotWriter(QObject *parent)
    : QObject(parent)
    , m_thread(QThread::create([this] { run(); }))
{
    m_thread->setObjectName(QStringLiteral("snapshot writer"));
    m_thread->start();
}

SnapshotWriter::~SnapshotWriter()
{
    {
        const std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_one();
    m_thread->wait();
}

void SnapshotWriter::write(const QVideoFrame &frame, const StillOrientation &orientation,
                           const QString &path)
{
    {
        const std::lock_guard lock(m_mutex);
        m_jobs.push_back({frame, orientation, path});
    }
    m_wake.notify_one();
}

void SnapshotWriter::run()
{
    for (;;) {
        Job job;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_stopping || !m_jobs.empty(); });
            if (m_jobs.empty())
                return;
            job = std::move(m_jobs.front());
            m_jobs.pop_front();
        }
        const QImage image = orientedStillImage(fullSizeImage(job.frame), job.orientation);
        // The camera's buffer goes back as soon as the picture is ours.
        job.frame = QVideoFrame();
        SnapshotOutcome outcome = SnapshotOutcome::NoPicture;
        QString path = job.path;
        QImage thumbnail;
        if (!image.isNull()) {
            const QString written = writeNewPngFile(image, job.path);
            outcome = written.isEmpty() ? SnapshotOutcome::WriteFailed : SnapshotOutcome::Written;
            if (!written.isEmpty()) {
                path = written;
                thumbnail = image.scaled(kSnapshotThumbnailSize, Qt::KeepAspectRatio,
                                         Qt::SmoothTransformation);
            }
        }
        // Told on the thread the writer lives in; once it is destroyed, nobody is left to tell.
        QMetaObject::invokeMethod(
            this, [this, path, outcome, thumbnail] { emit written(path, outcome, thumbnail); },
            Qt::QueuedConnection);
    }
}
