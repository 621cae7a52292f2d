// SPDX-License-Identifier: GPL-3.0-or-later
#include "capture/snapshottimer.h"
#include "support/faketimersource.h"

#include <QSignalSpy>
#include <QTest>

namespace {

// Runs SnapshotTimer on a hand-driven clock and records what it signals, so countdown and burst
// times can be compared exactly. The timer gets its countdown from the clock, and two connected
// lambdas log each reported second and the clock time of each snapshot. The tests then start the
// timer, advance the clock wait by wait and compare the logs. The clock is declared before the
// timer, so the timer is destroyed first.
struct Timed
{
    FakeTimerSource clock;
    std::unique_ptr<SnapshotTimer> timer;
    QList<int> remaining;
    QList<qint64> snapshotsAtMs;
};

std::unique_ptr<Timed> timedSnapshots()
{
    auto timed = std::make_unique<Timed>();
    timed->timer = std::make_unique<SnapshotTimer>(timed->clock.createCountdown());
    // The lambdas keep this raw pointer; it stays valid when the unique_ptr is returned, because
    // the object itself never moves.
    Timed *t = timed.get();
    QObject::connect(t->timer.get(), &SnapshotTimer::remainingChanged,
                     [t](int seconds) { t->remaining.append(seconds); });
    QObject::connect(t->timer.get(), &SnapshotTimer::snapshotDue,
                     [t] { t->snapshotsAtMs.append(t->clock.elapsedMs()); });
    return timed;
}

} // namespace

class TestSnapshotTimer : public QObject
{
    Q_OBJECT

private slots:
    void countdown_data();
    void countdown();
    void cancel_data();
    void cancel();
};

void TestSnapshotTimer::countdown_data()
{
    QTest::addColumn<int>("seconds");
    QTest::addColumn<int>("snapshots");
    QTest::addColumn<QList<int>>("remaining");
    QTest::addColumn<QList<qint64>>("snapshotsAtMs");
    QTest::newRow("3 s, one snapshot") << 3 << 1 << QList<int> {3, 2, 1, 0} << QList<qint64> {3000};
    QTest::newRow("10 s, one snapshot")
        << 10 << 1 << QList<int> {10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0} << QList<qint64> {10000};
    // Burst snapshots are 500 ms apart, the first when the countdown ends: 3000, 3000 + 500, 3000
    // + 1000.
    QTest::newRow("3 s, a burst of 3")
        << 3 << 3 << QList<int> {3, 2, 1, 0} << QList<qint64> {3000, 3500, 4000};
    QTest::newRow("no countdown, a burst of 5")
        << 0 << 5 << QList<int> {} << QList<qint64> {0, 500, 1000, 1500, 2000};
}

void TestSnapshotTimer::countdown()
{
    QFETCH(int, seconds);
    QFETCH(int, snapshots);
    QFETCH(QList<int>, remaining);
    QFETCH(QList<qint64>, snapshotsAtMs);
    const auto timed = timedSnapshots();
    // Attached before start(), so that both changes count: to active and back to idle.
    QSignalSpy active(timed->timer.get(), &SnapshotTimer::activeChanged);
    timed->timer->start(seconds, snapshots);
    QVERIFY(timed->timer->isActive());
    while (timed->clock.pending())
        timed->clock.advance();

    QCOMPARE(timed->remaining, remaining);
    QCOMPARE(timed->snapshotsAtMs, snapshotsAtMs);
    QVERIFY(!timed->timer->isActive());
    QCOMPARE(active.size(), 2);
}

void TestSnapshotTimer::cancel_data()
{
    QTest::addColumn<int>("waitsBefore");
    QTest::addColumn<QList<int>>("remaining");
    QTest::addColumn<int>("snapshotsTaken");
    QTest::newRow("before the first second") << 0 << QList<int> {3, 0} << 0;
    QTest::newRow("at 2 s left") << 1 << QList<int> {3, 2, 0} << 0;
    // Three waits reach zero and the first snapshot, the fourth brings the second. Zero was
    // already reported, so cancel() must not repeat it.
    QTest::newRow("during the burst") << 4 << QList<int> {3, 2, 1, 0} << 2;
}

void TestSnapshotTimer::cancel()
{
    QFETCH(int, waitsBefore);
    QFETCH(QList<int>, remaining);
    QFETCH(int, snapshotsTaken);
    const auto timed = timedSnapshots();
    timed->timer->start(3, 5);
    for (int i = 0; i < waitsBefore; ++i)
        timed->clock.advance();
    timed->timer->cancel();

    QVERIFY(!timed->timer->isActive());
    QVERIFY(!timed->clock.pending());
    QCOMPARE(timed->remaining, remaining);
    QCOMPARE(timed->snapshotsAtMs.size(), snapshotsTaken);
}

QTEST_GUILESS_MAIN(TestSnapshotTimer)
#include "tst_snapshottimer.moc"
