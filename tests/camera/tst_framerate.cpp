// SPDX-License-Identifier: GPL-3.0-or-later
#include "camera/framerate.h"

#include <QList>
#include <QtTest>

#include <cmath>

namespace {

using Times = QList<qint64>;

// Frame times at a steady rate from fromUs, before toUs.
Times steady(qreal fps, qint64 fromUs, qint64 toUs)
{
    Times times;
    for (int i = 0;; ++i) {
        // Each time is worked out from the index, not added to the last one, so rounding errors do
        // not pile up: 30 fps gives 0, 33333, 66667, 100000.
        const qint64 timeUs = fromUs + qRound64(i * 1'000'000.0 / fps);
        if (timeUs >= toUs)
            return times;
        times.append(timeUs);
    }
}

// The list is taken by value, so the caller's copy keeps its frame. The index must lie within the
// list.
Times without(Times times, int index)
{
    times.removeAt(index);
    return times;
}

} // namespace

// Drives the meter with made-up times in microseconds and never sleeps, so the readings do not
// depend on the speed of the machine.
class TestFrameRate : public QObject
{
    Q_OBJECT

private slots:
    void meter_data();
    void meter();
    void resetForgetsEverything();
    void statusText_data();
    void statusText();
};

void TestFrameRate::meter_data()
{
    QTest::addColumn<Times>("arrivalsUs");
    QTest::addColumn<Times>("startsUs"); // empty: the backend does not tell
    QTest::addColumn<qint64>("afterLastUs"); // the reading's time after the last arrival
    QTest::addColumn<qreal>("fps"); // -1: no reading yet
    QTest::addColumn<qint64>("dropped");

    const Times thirty = steady(30, 0, 2'000'000);
    QTest::newRow("steady 30 fps") << thirty << thirty << qint64(1000) << 30.0 << qint64(0);
    QTest::newRow("read between two frames")
        << thirty << thirty << qint64(25'000) << 30.0 << qint64(0);
    const Times ntsc = steady(29.97, 0, 3'000'000);
    QTest::newRow("29.97 fps") << ntsc << ntsc << qint64(0) << 29.97 << qint64(0);
    const Times first = steady(30, 0, 500'000);
    QTest::newRow("half a second: no reading yet")
        << first << first << qint64(1000) << -1.0 << qint64(0);
    // The last of the 60 frames comes at 1.967 s and the reading is taken at 2.467 s. The second
    // before it holds the 15 frames from 1.5 s on, hence 15.
    QTest::newRow("a stall of half a second halves the reading")
        << thirty << thirty << qint64(500'000) << 15.0 << qint64(0);
    QTest::newRow("a stall longer than the window reads 0")
        << thirty << thirty << qint64(1'200'000) << 0.0 << qint64(0);

    // Half a second missing from the stream: 15 frames between two that came.
    const Times gap = steady(30, 0, 1'000'000) + steady(30, 1'500'000, 3'500'000);
    // The start times jump from 966667 to 1500000, which is 16 intervals of 33333 and so 15 frames
    // missing. The gap is long past at the reading, which is back at 30.
    QTest::newRow("a gap in the start times counts the frames missing")
        << gap << gap << qint64(1000) << 30.0 << qint64(15);
    // Frame 40 would come at 1.333 s, within the last second before the reading, so the loss also
    // lowers the rate from 30 to 29.
    const Times lostOne = without(thirty, 40);
    QTest::newRow("one frame lost") << lostOne << lostOne << qint64(1000) << 29.0 << qint64(1);
    QTest::newRow("gaps without start times count nothing")
        << gap << Times() << qint64(1000) << 30.0 << qint64(0);

    // Six frames held up, then delivered at once: late, not lost.
    Times late = thirty;
    // Frames 40 to 45 all arrive at 1.5 s while their start times stay regular. Drops must
    // therefore be judged by start times, not by arrivals.
    for (int i = 40; i < 46; ++i)
        late[i] = thirty[45];
    QTest::newRow("a burst of late frames") << late << thirty << qint64(1000) << 30.0 << qint64(0);
    Times bursts;
    // Three frames 1 ms apart, then a pause of 98 ms: a rate taken from single intervals would
    // swing wildly, while counting frames over time gives 30.
    for (const qint64 timeUs : steady(10, 0, 2'000'000))
        bursts << timeUs << timeUs + 1000 << timeUs + 2000;
    QTest::newRow("bursts of three, ten times a second")
        << bursts << Times() << qint64(1000) << 30.0 << qint64(0);

    // Auto exposure halves the rate: drops count until the new interval is the usual one.
    const Times dark = steady(30, 0, 1'000'000) + steady(15, 1'000'000, 3'000'000);
    // An interval of 66.7 ms looks like one frame missing from a rhythm of 33.3 ms. The slow part
    // has 29 such intervals, yet the count must stop at 8.
    QTest::newRow("a camera that slows down in the dark")
        << dark << dark << qint64(1000) << 15.0 << qint64(8);
    // After 30 frames the start time falls from 966667 back to 0 while arrivals go on. A step
    // backwards must not count as a loss.
    QTest::newRow("start times that begin again")
        << thirty << (steady(30, 0, 1'000'000) + steady(30, 0, 1'000'000)) << qint64(1000) << 30.0
        << qint64(0);
}

void TestFrameRate::meter()
{
    QFETCH(Times, arrivalsUs);
    QFETCH(Times, startsUs);
    QFETCH(qint64, afterLastUs);
    QFETCH(qreal, fps);
    QFETCH(qint64, dropped);

    FrameRateMeter meter;
    // A start time of -1 tells the meter that none is known. Otherwise both lists need the same
    // length, as they share the index.
    for (int i = 0; i < arrivalsUs.size(); ++i)
        meter.addFrame(arrivalsUs[i], startsUs.isEmpty() ? -1 : startsUs[i]);
    const std::optional<qreal> reading = meter.framesPerSecond(arrivalsUs.last() + afterLastUs);
    // Only a negative value stands for "no reading"; 0 is a real one, that of a stalled stream.
    if (fps < 0) {
        QVERIFY(!reading);
    } else {
        QVERIFY(reading);
        // The message carries the measured rate, which a failed condition alone would not show.
        QVERIFY2(std::abs(*reading - fps) < 0.05, qPrintable(QString::number(*reading)));
    }
    QCOMPARE(meter.droppedFrames(), dropped);
}

void TestFrameRate::resetForgetsEverything()
{
    FrameRateMeter meter;
    // Leaving out frame 30 gives the meter both a rate and a drop to forget.
    for (const qint64 timeUs : without(steady(30, 0, 2'000'000), 30))
        meter.addFrame(timeUs, timeUs);
    QCOMPARE(meter.droppedFrames(), 1);
    QVERIFY(meter.framesPerSecond(2'000'000));

    meter.reset();
    QCOMPARE(meter.droppedFrames(), 0);
    QVERIFY(!meter.framesPerSecond(2'000'000));
    // The start time goes back to 0 and the arrival jumps ahead. With nothing left from before,
    // this is a first frame, and one frame gives no rate.
    meter.addFrame(5'000'000, 0);
    QVERIFY(!meter.framesPerSecond(5'100'000));
}

void TestFrameRate::statusText_data()
{
    QTest::addColumn<std::optional<qreal>>("fps");
    QTest::addColumn<qint64>("dropped");
    QTest::addColumn<QString>("text");

    const std::optional<qreal> unknown;
    QTest::newRow("not measured yet") << unknown << qint64(0) << "预览正常：1920 × 1080";
    // One decimal is shown: 29.94 becomes 29.9. A drop count of 0 adds nothing to the text.
    QTest::newRow("measured") << std::optional<qreal>(29.94) << qint64(0)
                              << "预览正常：1920 × 1080 · 29.9 fps";
    QTest::newRow("29.97 rounds up")
        << std::optional<qreal>(29.97) << qint64(0) << "预览正常：1920 × 1080 · 30.0 fps";
    // A rate of 0 is still shown, unlike the empty optional, which leaves the rate out.
    QTest::newRow("stalled") << std::optional<qreal>(0) << qint64(0)
                             << "预览正常：1920 × 1080 · 0.0 fps";
    QTest::newRow("dropped frames")
        << std::optional<qreal>(24.5) << qint64(12) << "预览正常：1920 × 1080 · 24.5 fps · 丢帧 12";
}

void TestFrameRate::statusText()
{
    QFETCH(std::optional<qreal>, fps);
    QFETCH(qint64, dropped);
    QFETCH(QString, text);
    QCOMPARE(previewReadyText(QSize(1920, 1080), fps, dropped), text);
}

QTEST_GUILESS_MAIN(TestFrameRate)
#include "tst_framerate.moc"
