/*
 * When armed, sets a due moment on the steady clock and later compares the clock with it; 5
 * minutes give a period of 5 * 60000 = 300000 ms.
 */
#include "app/frame/SaveReminder.h"

#include <algorithm>

#include "platform/base/Clock.h"

bool CSaveReminder::Arm(bool enabled, int minutes) {
    Stop();
    if (!enabled) return false;
    m_periodMs = static_cast<std::int64_t>(std::max(minutes, 1)) * 60000;
    m_dueMs = CClock::SteadyMilliseconds() + m_periodMs;
    m_bRunning = true;
    return true;
}

bool CSaveReminder::IsDue() const {
    return m_bRunning && CClock::SteadyMilliseconds() >= m_dueMs;
}

std::int64_t CSaveReminder::RemainingMilliseconds() const {
    if (!m_bRunning) return 0;
    return std::max<std::int64_t>(0, m_dueMs - CClock::SteadyMilliseconds());
}
