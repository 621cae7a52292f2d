// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QVideoFrame>

#include <map>

// Whether the recorder gets a 4:2:0 copy of frames in this format: packed 4:2:2 (YUYV, UYVY),
// JPEG and 8-bit RGB. Planar and semi-planar YUV frames go to it as they are.
bool recordsAs420Copy(QVideoFrameFormat::PixelFormat format);

// The frame the recorder gets: an NV12 copy when recordsAs420Copy says so, else the frame itself.
// Packed 4:2:2 keeps its luma and averages the chroma of each pair of rows; JPEG and RGB frames
// are converted with BT.601 coefficients into video range. The copy keeps the frame's times and
// stream frame rate.
QVideoFrame recordingFrame(const QVideoFrame &frame);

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
