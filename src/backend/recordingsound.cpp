// SPDX-License-Identifier: GPL-3.0-or-later
#include "backend/recordingsound.h"

#include <algorithm>
#include <cmath>

namespace {

// Between recordings the last second is kept: a recording starts with a picture taken a little
// before it reaches the program.
constexpr qint64 kKeptUs = 1'000'000;

} // namespace

void ArrivalClock::arrived(qint64 streamUs, qint64 arrivalUs)
{
    // The unknown offset is the largest qint64, so the first item always replaces it.
    m_offsetUs = std::min(m_offsetUs, arrivalUs - streamUs);
}

RecordingSound::RecordingSound(int rate, int bytesPerFrame)
    : m_rate(std::max(rate, 1))
    , m_bytesPerFrame(std::max(bytesPerFrame, 1))
{ }

void RecordingSound::captured(const QByteArray &samples, qint64 arrivalUs)
{
    // Bytes after the last whole frame are dropped.
    const qint64 count = samples.size() / m_bytesPerFrame;
    if (count == 0)
        return;
    m_held.append(samples.constData(), count * m_bytesPerFrame);
    m_captured += count;
    // Counted after the block is added, since the arrival time belongs to its end.
    m_clock.arrived(m_captured * 1'000'000 / m_rate, arrivalUs);
    if (m_recording && !m_started) {
        m_started = true;
        // At 48000 Hz, a first block of 480 frames arriving at 1,010,000 µs puts frame 0 at
        // 1,000,000. A picture begun at 500,000 starts at frame -24000; with 4800 frames of
        // silence already sent, -19200 is next.
        m_next = frameAt(m_pictureStartUs) + m_ahead;
    }
    if (!m_recording)
        dropBefore(m_captured - kKeptUs * m_rate / 1'000'000);
}

void RecordingSound::start(qint64 pictureStartUs)
{
    m_recording = true;
    m_pictureStartUs = pictureStartUs;
    m_started = m_clock.knows();
    m_ahead = 0;
    if (m_started)
        m_next = frameAt(pictureStartUs);
}

QByteArray RecordingSound::take(qint64 least)
{
    if (!m_recording)
        return {};
    if (!m_started) {
        m_ahead += least;
        return QByteArray(std::max<qint64>(least, 0) * m_bytesPerFrame, '\0');
    }
    // This may pass m_captured: the shortfall goes out as silence, and those frames are not sent
    // again when they arrive late, so the track keeps its timing.
    const qint64 to = std::max(m_captured, m_next + least);
    if (to <= m_next)
        return {};
    QByteArray out = frames(m_next, to);
    m_next = to;
    dropBefore(m_next);
    return out;
}

QByteArray RecordingSound::finish(qint64 pictureEndUs)
{
    if (!m_recording)
        return {};
    m_recording = false;
    if (!m_started) {
        // Nothing was captured: silence as long as the picture.
        const qint64 frames = (pictureEndUs - m_pictureStartUs) * m_rate / 1'000'000 - m_ahead;
        return QByteArray(std::max<qint64>(frames, 0) * m_bytesPerFrame, '\0');
    }
    const qint64 end = frameAt(pictureEndUs);
    // Nothing is left when earlier takes already reached the picture's end.
    QByteArray out = end > m_next ? frames(m_next, end) : QByteArray();
    m_next = end;
    return out;
}

qint64 RecordingSound::frameAt(qint64 monotonicUs) const
{
    // Times before the first captured sample give negative frame numbers.
    const qint64 firstUs = m_clock.monotonicUs(0);
    return qint64(std::llround(double(monotonicUs - firstUs) * m_rate / 1e6));
}

QByteArray RecordingSound::frames(qint64 from, qint64 to) const
{
    // Starts as silence, then the held part is copied over it: for -100 to 300 with 0 to 480 held,
    // 300 frames land after 100 silent ones.
    QByteArray out(std::max<qint64>(to - from, 0) * m_bytesPerFrame, '\0');
    const qint64 first = std::max(from, m_heldFrom);
    const qint64 last = std::min(to, m_captured);
    if (last > first)
        std::copy_n(m_held.constData() + (first - m_heldFrom) * m_bytesPerFrame,
                    (last - first) * m_bytesPerFrame,
                    out.data() + (first - from) * m_bytesPerFrame);
    return out;
}

void RecordingSound::dropBefore(qint64 frame)
{
    // Clamped so that m_heldFrom never moves back or passes m_captured, even when m_next is ahead
    // of the microphone.
    const qint64 drop = std::clamp<qint64>(frame - m_heldFrom, 0, m_captured - m_heldFrom);
    if (drop == 0)
        return;
    m_held.remove(0, drop * m_bytesPerFrame);
    m_heldFrom += drop;
}
