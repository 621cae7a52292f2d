// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "app/timersource.h"

#include <QObject>

#include <memory>

// A countdown of whole seconds, then a burst of snapshots a fixed interval apart. Cancelling
// stops both; a count of 0 seconds starts the burst at once.
class SnapshotTimer : public QObject
{
    Q_OBJECT

public:
    static constexpr int kBurstIntervalMs = 500;

    explicit SnapshotTimer(std::unique_ptr<CountdownClock> clock, QObject *parent = nullptr);
    ~SnapshotTimer() override;

    // Replaces the clock; a countdown under way is cancelled.
    void setClock(std::unique_ptr<CountdownClock> clock);
    void start(int seconds, int snapshots);
    void cancel();
    bool isActive() const { return m_active; }

signals:
    // The seconds left; 0 once the countdown is over or cancelled.
    void remainingChanged(int seconds);
    void snapshotDue();
    void activeChanged(bool active);

private:
    void tick();
    void shoot();
    void finish();

    std::unique_ptr<CountdownClock> m_clock;
    bool m_active = false;
    int m_remaining = 0;
    int m_snapshotsLeft = 0;
};
