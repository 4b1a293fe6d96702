#pragma once

#include <cstdint>

// The save reminder's clock: stopped, or running towards a moment on the steady clock (CClock), so that
// tests move time instead of waiting. The frame polls it and asks the user once it is due.
class CSaveReminder {
public:
    static constexpr unsigned int kTimerId = 2345;

    // Stops, then runs for the given minutes when enabled; returns whether it runs. Minutes below 1 count
    // as 1, so a broken setting never asks in a loop.
    bool Arm(bool enabled, int minutes);
    void Stop() { m_bRunning = false; }
    bool IsRunning() const { return m_bRunning; }
    // Running and its moment has come.
    bool IsDue() const;
    std::int64_t PeriodMilliseconds() const { return m_periodMs; }
    // Milliseconds left, 0 when due or stopped.
    std::int64_t RemainingMilliseconds() const;

private:
    bool m_bRunning = false;
    std::int64_t m_dueMs = 0;
    std::int64_t m_periodMs = 0;
};
