// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "backend/recordingpipeline.h"

#include <QList>
#include <QVideoFrame>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

class QObject;

// Whether the recorder gets a 4:2:0 copy of frames in this format: packed 4:2:2 (YUYV, UYVY),
// JPEG and 8-bit RGB. Planar and semi-planar YUV frames go to it as they are.
bool recordsAs420Copy(QVideoFrameFormat::PixelFormat format);

// The frame the recorder gets: an NV12 copy when recordsAs420Copy says so or flips are asked for,
// else the frame itself. Packed 4:2:2 keeps its luma and averages the chroma of each pair of rows;
// JPEG and RGB frames are converted with BT.601 coefficients into video range. A picture whose
// recording is described as BT.709 (recordingColoursFor) is then brought to BT.709. The copy
// keeps the frame's times and stream frame rate.
QVideoFrame recordingFrame(const QVideoFrame &frame, RecordingFlips flips = {});

// Brings a video-range NV12 picture in BT.601 to BT.709 in place.
void nv12Bt601ToBt709(uchar *luma, qsizetype lumaStride, uchar *chroma, qsizetype chromaStride,
                      QSize size);

// Puts copies made on several threads back into the order their frames came. Copies are
// numbered as their frames are handed out; restart() begins a new run of numbers.
class CopiesInOrder
{
public:
    // The next copy to go on is number `first`; copies still held are dropped.
    void restart(quint64 first);
    // Copy `number` is done: the copies that can now go on, in order (none while an earlier one
    // is still being made).
    QList<QVideoFrame> done(quint64 number, const QVideoFrame &copy);

private:
    std::map<quint64, QVideoFrame> m_held;
    quint64 m_next = 0;
};

// What the recorder holds of the frames given to it, in bytes. A frame passed through counted()
// counts until its last copy is gone, on whichever thread that happens; then `released` is
// called on receiver's thread, until stopTelling().
class HeldFrames : public std::enable_shared_from_this<HeldFrames>
{
public:
    static std::shared_ptr<HeldFrames> create(QObject *receiver, std::function<void()> released);

    // The same picture, times and format, counted while it lives.
    QVideoFrame counted(const QVideoFrame &frame);
    qsizetype bytes() const { return m_bytes; }
    // What a frame counts for: its size in 4:2:0, as the recorder's frames are.
    static qsizetype bytesOf(const QVideoFrame &frame);

    void stopTelling();

private:
    class Buffer;
    HeldFrames(QObject *receiver, std::function<void()> released);
    void release(qsizetype bytes);

    std::atomic<qsizetype> m_bytes {0};
    std::mutex m_mutex;
    QObject *m_receiver; // guarded by m_mutex
    std::function<void()> m_released;
};
