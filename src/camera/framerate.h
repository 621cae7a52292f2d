// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QSize>
#include <QString>
#include <QtGlobal>

#include <deque>
#include <optional>

// The frame rate a camera delivers, over the last second of frame arrivals, and the frames it
// dropped, told by gaps in the start times the backend gives its frames. Times are microseconds.
class FrameRateMeter
{
public:
    static constexpr qint64 kWindowUs = 1'000'000;

    // A frame that arrived at arrivalUs on a steady clock; startTimeUs is the frame's start time
    // in the stream, or -1 where the backend does not tell.
    void addFrame(qint64 arrivalUs, qint64 startTimeUs = -1);
    // Frames per second over the last window, 0 after a stall of a whole window; nothing until
    // frames have come for a whole window.
    std::optional<qreal> framesPerSecond(qint64 nowUs) const;
    // The frames missing where start times lie more than 1.5 frame intervals apart.
    qint64 droppedFrames() const { return m_droppedFrames; }
    void reset();

private:
    std::deque<qint64> m_arrivalsUs; // the last window and the frame before it
    qint64 m_firstArrivalUs = -1;
    qint64 m_lastStartUs = -1;
    std::deque<qint64> m_startIntervalsUs; // the latest, whose median is the frame interval
    qint64 m_droppedFrames = 0;
};

// The status text of a running preview: "预览正常：1920 × 1080", once measured with
// " · 29.9 fps", and " · 丢帧 3" when frames were dropped.
QString previewReadyText(const QSize &size, std::optional<qreal> framesPerSecond = std::nullopt,
                         qint64 droppedFrames = 0);
