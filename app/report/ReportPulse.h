#pragma once

#include <QElapsedTimer>

#include <functional>

// Long work inside one band (a text of megabytes, a diagram of a million rows) calls step() as it
// goes. After its first few steps, and from then on every few milliseconds of such work, the
// pulse asks whether to go on, which lets the progress dialog repaint and the user cancel; in
// between, a step costs a count and now and then a look at the clock.
class ReportPulse
{
public:
    using Ask = std::function<bool()>;

    // A pulse without a question never stops.
    ReportPulse() = default;
    explicit ReportPulse(Ask ask, int intervalMs = DefaultIntervalMs);

    // False once the work is to stop, and from then on.
    bool step()
    {
        if (m_stopped)
            return false;
        if (++m_steps < StepsPerClockRead)
            return true;
        return beat();
    }
    // A step after a piece of work too large to count as one: the clock is read now.
    bool check()
    {
        if (m_stopped)
            return false;
        return beat();
    }
    bool stopped() const { return m_stopped; }

    static constexpr int DefaultIntervalMs = 10;

private:
    // A step reads the clock only this often: the cheapest steps take well under a microsecond.
    static constexpr int StepsPerClockRead = 16;

    bool beat();

    Ask m_ask;
    int m_intervalMs = DefaultIntervalMs;
    QElapsedTimer m_clock;
    int m_steps = 0;
    bool m_stopped = false;
};
