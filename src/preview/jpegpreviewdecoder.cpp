// SPDX-License-Identifier: GPL-3.0-or-later
#include "preview/jpegpreviewdecoder.h"

#include "preview/frameconversion.h"

#include <utility>

// Decodes JPEG frames on a worker thread and hands the pictures back through a queued call. The
// worker uses captured copies, so the members need no lock while callers stay on this object's
// thread. When a decode finishes, the waiting request, if there is one, starts.
JpegPreviewDecoder::JpegPreviewDecoder(QObject *parent)
    : QObject(parent)
{
    m_worker.moveToThread(&m_thread);
    m_thread.start();
}

JpegPreviewDecoder::~JpegPreviewDecoder()
{
    m_thread.quit();
    // Lets a running decode finish before the members it uses are destroyed.
    m_thread.wait();
}

void JpegPreviewDecoder::decode(const QVideoFrame &frame, const QSize &size)
{
    if (m_busy) {
        m_nextFrame = frame;
        m_nextSize = size;
        return;
    }
    if (frame == m_askedFrame && size == m_askedSize)
        return;
    start(frame, size);
}

void JpegPreviewDecoder::clear()
{
    // A decode still running carries the old number, so decoded() ignores its late result.
    ++m_generation;
    m_busy = false;
    m_askedFrame = m_nextFrame = QVideoFrame();
    m_askedSize = m_nextSize = QSize();
    m_picture = QImage();
}

void JpegPreviewDecoder::start(const QVideoFrame &frame, const QSize &size)
{
    m_busy = true;
    m_askedFrame = frame;
    m_askedSize = size;
    const quint64 generation = m_generation;
    QMetaObject::invokeMethod(&m_worker, [this, frame, size, generation] {
        const QImage picture = decodeJpegFrame(frame, size);
        QMetaObject::invokeMethod(this,
                                  [this, picture, generation] { decoded(picture, generation); });
    });
}

void JpegPreviewDecoder::decoded(const QImage &picture, quint64 generation)
{
    if (generation != m_generation)
        return;
    m_busy = false;
    // A frame that does not decode leaves the last good picture on screen.
    if (!picture.isNull()) {
        m_picture = picture;
        emit pictureReady();
    }
    if (m_nextFrame.isValid()) {
        const QVideoFrame frame = std::exchange(m_nextFrame, QVideoFrame());
        // Calls decode() rather than start(), so a waiting repeat of the finished request is
        // skipped.
        decode(frame, std::exchange(m_nextSize, QSize()));
    }
}
