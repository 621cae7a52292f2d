// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "app/timersource.h"

#include <QtGlobal>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <utility>

// Time passes only when the test says so. The countdowns it made may outlive it; their waits
// then never run out.
class FakeTimerSource : public TimerSource
{
public:
    std::unique_ptr<CountdownClock> createCountdown() override
    {
        return std::make_unique<Countdown>(m_waits, m_nextId++);
    }

    qint64 elapsedMs() const { return m_waits->nowMs; }
    bool pending() const { return !m_waits->byId.empty(); }
    // Lets the next wait run out; false when none is pending.
    bool advance()
    {
        const auto next = nextWait();
        if (next == m_waits->byId.end())
            return false;
        m_waits->nowMs = std::max(m_waits->nowMs, next->second.dueMs);
        std::function<void()> done = std::move(next->second.done);
        m_waits->byId.erase(next);
        done();
        return true;
    }
    // Lets delayMs pass, running out every wait due in it, one after the other.
    void advance(qint64 delayMs)
    {
        const qint64 untilMs = m_waits->nowMs + delayMs;
        for (auto next = nextWait(); next != m_waits->byId.end() && next->second.dueMs <= untilMs;
             next = nextWait())
            advance();
        m_waits->nowMs = untilMs;
    }

private:
    struct Wait
    {
        qint64 dueMs;
        quint64 order; // waits due at the same time run in the order they were asked for
        std::function<void()> done;
    };
    struct Waits
    {
        qint64 nowMs = 0;
        quint64 asked = 0;
        std::map<quint64, Wait> byId; // a countdown's id to its pending wait
    };

    class Countdown : public CountdownClock
    {
    public:
        Countdown(std::shared_ptr<Waits> waits, quint64 id)
            : m_waits(std::move(waits))
            , m_id(id)
        { }
        ~Countdown() override { cancel(); }
        void wait(int delayMs, std::function<void()> done) override
        {
            m_waits->byId[m_id] = {m_waits->nowMs + delayMs, m_waits->asked++, std::move(done)};
        }
        void cancel() override { m_waits->byId.erase(m_id); }

    private:
        std::shared_ptr<Waits> m_waits;
        quint64 m_id;
    };

    std::map<quint64, Wait>::iterator nextWait()
    {
        return std::min_element(m_waits->byId.begin(), m_waits->byId.end(),
                                [](const auto &a, const auto &b) {
                                    return std::pair(a.second.dueMs, a.second.order)
                                        < std::pair(b.second.dueMs, b.second.order);
                                });
    }

    std::shared_ptr<Waits> m_waits = std::make_shared<Waits>();
    quint64 m_nextId = 0;
};
