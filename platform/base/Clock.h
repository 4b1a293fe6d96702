#pragma once

#include <chrono>
#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>

// A local date and time of day with milliseconds.
struct CLocalDateTime {
    int year = 1970;  // four digits
    int month = 1;    // 1-12
    int day = 1;      // 1-31
    int hour = 0;
    int minute = 0;
    int second = 0;
    int millisecond = 0;  // 0-999
    int dayOfWeek = 4;    // 0 = Sunday
};

// The one source of the current time, so that time-stamped texts are testable. Tests replace the wall clock
// (and with it the local time) and may replace the steady clock too.
class CClock {
public:
    using WallSource = std::function<std::chrono::system_clock::time_point()>;
    using SteadySource = std::function<std::chrono::steady_clock::time_point()>;

    static std::chrono::system_clock::time_point WallNow();
    static CLocalDateTime LocalNow();
    static std::time_t TimeNow();  // seconds since 1970, for ctime-style texts
    static std::chrono::steady_clock::time_point SteadyNow();
    static std::int64_t SteadyMilliseconds();

    static CLocalDateTime ToLocal(std::chrono::system_clock::time_point at);
    // The instant at which the local clock shows the given date and time.
    static std::chrono::system_clock::time_point FromLocal(const CLocalDateTime& local);

    // An empty source restores the real clock.
    static void SetWallSource(WallSource source);
    static void SetSteadySource(SteadySource source);
};

// Fixes the local time for the life of the object (a test helper).
class CScopedFixedClock {
public:
    explicit CScopedFixedClock(const CLocalDateTime& local);
    explicit CScopedFixedClock(std::chrono::system_clock::time_point at);
    ~CScopedFixedClock();
    CScopedFixedClock(const CScopedFixedClock&) = delete;
    CScopedFixedClock& operator=(const CScopedFixedClock&) = delete;
    void Set(const CLocalDateTime& local);
    void Advance(std::chrono::milliseconds by);

private:
    struct State;
    std::unique_ptr<State> m_state;
};
