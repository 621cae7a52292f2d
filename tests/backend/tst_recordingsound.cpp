// SPDX-License-Identifier: GPL-3.0-or-later
#include "backend/recordingsound.h"

#include <QTest>

#include <algorithm>

namespace {

// One frame per millisecond, one byte per frame: frame i of the microphone holds (i % 250) + 1,
// so that silence (0) and the frame a track starts with show.
constexpr int kRate = 1000;

char sampleValue(qint64 frame)
{
    return char(frame % 250 + 1);
}

struct Chunk
{
    qint64 arrivalMs;
    int frames;
};

// What a recording of the picture from startMs to endMs gets from a microphone whose frame 0 was
// captured at firstMs, read in chunks of 50 frames that arrive as soon as their last frame was
// captured, except the one numbered `lateChunk`, which comes `lateMs` after.
QByteArray recorded(qint64 firstMs, qint64 capturedUntilMs, qint64 startMs, qint64 endMs,
                    int lateChunk = -1, qint64 lateMs = 0)
{
    constexpr int kChunk = 50;
    RecordingSound sound(kRate, 1);
    qint64 frame = 0;
    QByteArray track;
    // The recording starts and ends a little after its first and last picture were taken, the
    // start once the sound of that moment has arrived (a start before then gets a frame of
    // silence, which the recorder needs at once).
    bool started = false;
    const qint64 startedMs = startMs + 60;
    const qint64 endedMs = endMs + 20;
    for (qint64 nowMs = 0; nowMs <= std::max(capturedUntilMs, endedMs) + kChunk; ++nowMs) {
        if (!started && nowMs >= startedMs) {
            sound.start(startMs * 1000);
            track += sound.take(1);
            started = true;
        }
        const qint64 chunk = frame / kChunk;
        const qint64 arrival = firstMs + frame + kChunk + (chunk == lateChunk ? lateMs : 0);
        if (nowMs == arrival && nowMs <= capturedUntilMs) {
            QByteArray samples;
            for (int i = 0; i < kChunk; ++i)
                samples += sampleValue(frame + i);
            frame += kChunk;
            sound.captured(samples, nowMs * 1000);
            if (sound.isRecording())
                track += sound.take();
        }
        if (started && sound.isRecording() && nowMs == endedMs)
            track += sound.finish(endMs * 1000);
    }
    return track;
}

qsizetype leadingSilence(const QByteArray &track)
{
    return std::find_if(track.begin(), track.end(), [](char c) { return c != 0; }) - track.begin();
}

qsizetype trailingSilence(const QByteArray &track)
{
    return std::find_if(track.rbegin(), track.rend(), [](char c) { return c != 0; })
        - track.rbegin();
}

} // namespace

class TestRecordingSound : public QObject
{
    Q_OBJECT

private slots:
    void trackFollowsThePicture_data();
    void trackFollowsThePicture();
};

void TestRecordingSound::trackFollowsThePicture_data()
{
    QTest::addColumn<qint64>("firstMs");
    QTest::addColumn<qint64>("capturedUntilMs");
    QTest::addColumn<qint64>("startMs");
    QTest::addColumn<qint64>("endMs");
    QTest::addColumn<int>("lateChunk");
    QTest::addColumn<qsizetype>("silenceBefore");
    QTest::addColumn<qint64>("firstFrame"); // of the microphone, after the silence
    QTest::addColumn<qsizetype>("silenceAfter");

    QTest::newRow("microphone running before the picture")
        << qint64(0) << qint64(2000) << qint64(300) << qint64(800) << -1 << qsizetype(0)
        << qint64(300) << qsizetype(0);
    QTest::newRow("a chunk arriving late")
        << qint64(0) << qint64(2000) << qint64(300) << qint64(800) << 4 << qsizetype(0)
        << qint64(300) << qsizetype(0);
    QTest::newRow("microphone starting after the picture")
        << qint64(400) << qint64(2000) << qint64(100) << qint64(900) << -1 << qsizetype(300)
        << qint64(0) << qsizetype(0);
    QTest::newRow("picture ending after the last sound")
        << qint64(0) << qint64(600) << qint64(100) << qint64(800) << -1 << qsizetype(0)
        << qint64(100) << qsizetype(200);
}

// The track starts with the sound captured when the first picture was taken and is as long as
// the picture; silence stands where the microphone gave nothing.
void TestRecordingSound::trackFollowsThePicture()
{
    QFETCH(qint64, firstMs);
    QFETCH(qint64, capturedUntilMs);
    QFETCH(qint64, startMs);
    QFETCH(qint64, endMs);
    QFETCH(int, lateChunk);
    QFETCH(qsizetype, silenceBefore);
    QFETCH(qint64, firstFrame);
    QFETCH(qsizetype, silenceAfter);

    const QByteArray track = recorded(firstMs, capturedUntilMs, startMs, endMs, lateChunk, 30);
    QCOMPARE(track.size(), endMs - startMs);
    QCOMPARE(leadingSilence(track), silenceBefore);
    QCOMPARE(track.at(silenceBefore), sampleValue(firstFrame));
    QCOMPARE(trailingSilence(track), silenceAfter);
    // Nothing is left out or repeated in between.
    for (qsizetype i = silenceBefore; i < track.size() - silenceAfter; ++i)
        QCOMPARE(track.at(i), sampleValue(firstFrame + i - silenceBefore));
}

QTEST_GUILESS_MAIN(TestRecordingSound)
#include "tst_recordingsound.moc"
