// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/timersource.h"

#include <QTimer>

#include <utility>

namespace {

// Supplies countdowns that each run on a single-shot QTimer of their own, so a callback comes from
// the event loop and not from inside wait().
class TimerCountdownClock : public CountdownClock
{
public:
    TimerCountdownClock()
    {
        m_timer.setSingleShot(true);
        m_timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            // Emptying m_done before the call lets the callback start another wait() without its
            // new callback being lost.
            if (m_done)
                std::exchange(m_done, nullptr)();
        });
    }
    void wait(int delayMs, std::function<void()> done) override
    {
        m_done = std::move(done);
        // Starting a running QTimer restarts it, so the replaced wait never fires.
        m_timer.start(delayMs);
    }
    void cancel() override
    {
        m_timer.stop();
        m_done = nullptr;
    }

private:
    QTimer m_timer;
    std::function<void()> m_done;
};

class SystemTimerSource : public TimerSource
{
public:
    std::unique_ptr<CountdownClock> createCountdown() override
    {
        return std::make_unique<TimerCountdownClock>();
    }
};

} // namespace

TimerSource &systemTimerSource()
{
    static SystemTimerSource source;
    return source;
}
