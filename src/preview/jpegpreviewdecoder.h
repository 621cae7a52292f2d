// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QImage>
#include <QObject>
#include <QSize>
#include <QThread>
#include <QVideoFrame>

// Decodes a camera's JPEG frames for the preview on a thread of its own. A 4K JPEG takes 60 ms
// or more at full size and still about 40 at preview size, and on Qt 6.8's FFmpeg backend the
// GUI thread also reads the camera, which then delivers fewer frames. One frame is decoded at a
// time; of those asked for meanwhile only the newest waits.
class JpegPreviewDecoder : public QObject
{
    Q_OBJECT

public:
    explicit JpegPreviewDecoder(QObject *parent = nullptr);
    ~JpegPreviewDecoder() override;

    // Asking again for the frame and size last asked for does nothing.
    void decode(const QVideoFrame &frame, const QSize &size);
    // The newest decoded picture; it may be of an earlier frame or another size.
    const QImage &picture() const { return m_picture; }
    void clear();

signals:
    void pictureReady();

private:
    void start(const QVideoFrame &frame, const QSize &size);
    void decoded(const QImage &picture, quint64 generation);

    QThread m_thread;
    QObject m_worker; // lives in m_thread
    bool m_busy = false;
    QVideoFrame m_askedFrame;
    QSize m_askedSize;
    QVideoFrame m_nextFrame;
    QSize m_nextSize;
    quint64 m_generation = 0; // pictures decoded before a clear() are dropped
    QImage m_picture;
};
