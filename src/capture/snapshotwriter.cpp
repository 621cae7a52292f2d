// SPDX-License-Identifier: GPL-3.0-or-later
#include "capture/snapshotwriter.h"

#include "capture/pngencoder.h"
#include "preview/frameconversion.h"

#include <QByteArray>
#include <QSaveFile>
#include <QThread>

#include <algorithm>

bool writePngFile(const QImage &image, const QString &path)
{
    // Half the CPUs: the camera's decoder, the preview and a running recording keep the rest.
    const QByteArray png = encodePng(image, std::max(1, QThread::idealThreadCount() / 2));
    if (png.isEmpty())
        return false;
    QSaveFile file(path);
    // Qt 6.4's commit() misses a failed write of the last buffer; flush() reports it.
    return file.open(QIODevice::WriteOnly) && file.write(png) == png.size() && file.flush()
        && file.commit();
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
        const bool ok = writePngFile(image, job.path);
        // Told on the thread the writer lives in; once it is destroyed, nobody is left to tell.
        QMetaObject::invokeMethod(
            this, [this, path = job.path, ok] { emit written(path, ok); }, Qt::QueuedConnection);
    }
}
