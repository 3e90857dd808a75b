/*
 * Asks the question at most once per interval; a false answer stops every later step and check.
 */
#include "report/ReportPulse.h"

ReportPulse::ReportPulse(Ask ask, int intervalMs)
    : m_ask(std::move(ask))
    , m_intervalMs(intervalMs)
{
}

bool ReportPulse::beat()
{
    // Resetting here means step() reads the clock again only after sixteen more steps.
    m_steps = 0;
    if (!m_ask || (m_clock.isValid() && m_clock.elapsed() < m_intervalMs))
        return true;
    m_clock.start();
    m_stopped = !m_ask();
    return !m_stopped;
}
