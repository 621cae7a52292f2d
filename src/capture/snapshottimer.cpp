// SPDX-License-Identifier: GPL-3.0-or-later
#include "capture/snapshottimer.h"

#include <utility>

// Runs countdown and burst on one clock, where each callback arms the next wait. For example,
// start(3, 2) reports 3, 2, 1, 0 and asks for snapshots after about 3 and 3.5 seconds.
SnapshotTimer::SnapshotTimer(std::unique_ptr<CountdownClock> clock, QObject *parent)
    : QObject(parent)
    , m_clock(std::move(clock))
{ }

SnapshotTimer::~SnapshotTimer() = default;

void SnapshotTimer::setClock(std::unique_ptr<CountdownClock> clock)
{
    cancel();
    m_clock = std::move(clock);
}

void SnapshotTimer::start(int seconds, int snapshots)
{
    cancel();
    m_remaining = qMax(0, seconds);
    m_snapshotsLeft = qMax(1, snapshots);
    m_active = true;
    emit activeChanged(true);
    if (m_remaining == 0) {
        shoot();
        return;
    }
    emit remainingChanged(m_remaining);
    m_clock->wait(1000, [this] { tick(); });
}

void SnapshotTimer::cancel()
{
    if (!m_active)
        return;
    m_clock->cancel();
    // During the burst the count is already 0, so it is not reported again.
    if (m_remaining > 0) {
        m_remaining = 0;
        emit remainingChanged(0);
    }
    finish();
}

void SnapshotTimer::tick()
{
    --m_remaining;
    emit remainingChanged(m_remaining);
    if (m_remaining > 0) {
        m_clock->wait(1000, [this] { tick(); });
        return;
    }
    shoot();
}

void SnapshotTimer::shoot()
{
    --m_snapshotsLeft;
    // Armed before the signal, so a slot that calls cancel() also stops this wait.
    if (m_snapshotsLeft > 0)
        m_clock->wait(kBurstIntervalMs, [this] { shoot(); });
    emit snapshotDue();
    // A slot may have cancelled already; m_active keeps the end from being reported twice.
    if (m_snapshotsLeft == 0 && m_active)
        finish();
}

void SnapshotTimer::finish()
{
    m_active = false;
    m_snapshotsLeft = 0;
    emit activeChanged(false);
}
