// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <limits>

// When things happened, on the monotonic clock, for a stream that stamps its items on a clock of
// its own (or counts them) and arrives with a varying delay: the earliest an item could have been
// made is its own time plus the least delay seen so far between its time and its arrival.
class ArrivalClock
{
public:
    // An item of this stream time arrived at this monotonic time (both in µs).
    void arrived(qint64 streamUs, qint64 arrivalUs);
    bool knows() const { return m_offsetUs != kUnknown; }
    // The monotonic time of this stream time; only once knows().
    qint64 monotonicUs(qint64 streamUs) const { return streamUs + m_offsetUs; }

private:
    static constexpr qint64 kUnknown = std::numeric_limits<qint64>::max();
    qint64 m_offsetUs = kUnknown;
};

// The sound a recording gets from a microphone read by the program: the samples from the moment
// the recording's first picture was taken up to the moment its last one ended, so that the sound
// track starts and ends with the picture. Sound not captured for part of that time (a microphone
// that starts late) becomes silence; the recorder counts samples and would otherwise shift the
// whole track. Samples are frames of bytesPerFrame bytes at rate per second.
class RecordingSound
{
public:
    RecordingSound(int rate, int bytesPerFrame);

    // Samples read from the microphone at this monotonic time (µs), the last of them captured
    // just before.
    void captured(const QByteArray &samples, qint64 arrivalUs);

    // A recording whose first picture was taken at this monotonic time starts.
    void start(qint64 pictureStartUs);
    bool isRecording() const { return m_recording; }
    // The samples to send the recorder now: those captured since the last take, from the start
    // on, and at least `least` frames (silence where none were captured yet).
    QByteArray take(qint64 least = 0);
    // The rest, up to the end of the last picture at this monotonic time: the samples held, then
    // silence where the microphone has not given them yet. The recording is over.
    QByteArray finish(qint64 pictureEndUs);

private:
    // Frame number (since the first sample captured) of a monotonic time.
    qint64 frameAt(qint64 monotonicUs) const;
    // Frames [from, to) of the samples held, silence where none is held.
    QByteArray frames(qint64 from, qint64 to) const;
    void dropBefore(qint64 frame);

    int m_rate;
    int m_bytesPerFrame;
    ArrivalClock m_clock;
    QByteArray m_held; // frames from m_heldFrom to m_captured
    qint64 m_heldFrom = 0;
    qint64 m_captured = 0;
    bool m_recording = false;
    bool m_started = false; // the start's frame is known
    qint64 m_pictureStartUs = 0;
    qint64 m_next = 0; // the next frame to send, possibly before the first captured
    qint64 m_ahead = 0; // frames of silence sent before the start's frame was known
};
