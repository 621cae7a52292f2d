// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "preview/orientation.h"

#include <QImage>
#include <QObject>
#include <QSize>
#include <QString>
#include <QVideoFrame>

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>

class QThread;

// Writes the image as a PNG beside `path` and names it when complete, so the file exists whole
// or not at all, even on a full disk. Where `path` is taken, the file gets the first free
// numbered name instead (numberedFileName); nothing is replaced. Returns the path written, empty
// on failure. The PNG is deflated on half the CPUs (encodePng).
QString writeNewPngFile(const QImage &image, const QString &path);

// The largest thumbnail the writer hands back with a written snapshot.
inline constexpr QSize kSnapshotThumbnailSize(320, 180);

// What became of one snapshot.
enum class SnapshotOutcome {
    Written,
    NoPicture, // the frame could not be converted into a picture
    WriteFailed
};

// Converts, turns and writes snapshots on a thread of its own, one after another in the order
// they were asked for, so a click never waits for the encoder.
class SnapshotWriter : public QObject
{
    Q_OBJECT

public:
    explicit SnapshotWriter(QObject *parent = nullptr);
    // Returns once every snapshot asked for is written.
    ~SnapshotWriter() override;

    // The frame is shared, not copied; it is converted at full size on the writer's thread.
    void write(const QVideoFrame &frame, const StillOrientation &orientation, const QString &path);

signals:
    // On the thread the writer lives in, in the order the snapshots were asked for; `path` is the
    // file's own name, which has a number where the name asked for was taken. thumbnail is the
    // picture written, at most kSnapshotThumbnailSize; null unless it was written.
    void written(const QString &path, SnapshotOutcome outcome, const QImage &thumbnail);

private:
    struct Job
    {
        QVideoFrame frame;
        StillOrientation orientation;
        QString path;
    };

    void run();

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Job> m_jobs;
    bool m_stopping = false;
    std::unique_ptr<QThread> m_thread;
};
