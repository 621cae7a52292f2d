// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QtGlobal>

#include <functional>
#include <memory>

// One wait at a time: the program's runs on a QTimer, a test's when its clock is advanced.
class CountdownClock
{
public:
    virtual ~CountdownClock() = default;
    // Calls done once after delayMs; a new wait replaces the one pending.
    virtual void wait(int delayMs, std::function<void()> done) = 0;
    virtual void cancel() = 0;
};

// Where the objects that wait get their countdowns, so that a test can run their waits in
// simulated time.
class TimerSource
{
public:
    virtual ~TimerSource() = default;
    virtual std::unique_ptr<CountdownClock> createCountdown() = 0;
};

// The program's own: precise QTimers, since a coarse one may fire up to 5 % early.
TimerSource &systemTimerSource();
