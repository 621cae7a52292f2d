// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "capture/snapshottimer.h"

#include <functional>
#include <utility>

// Time passes only when the test says so.
class FakeClock : public CountdownClock
{
public:
    void wait(int delayMs, std::function<void()> done) override
    {
        m_delayMs = delayMs;
        m_done = std::move(done);
    }
    void cancel() override { m_done = nullptr; }

    bool pending() const { return bool(m_done); }
    // Lets the pending wait run out.
    void advance()
    {
        elapsedMs += m_delayMs;
        std::exchange(m_done, nullptr)();
    }

    qint64 elapsedMs = 0;

private:
    int m_delayMs = 0;
    std::function<void()> m_done;
};
