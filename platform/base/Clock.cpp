/*
 * Supplies the wall time and the steady time, and converts between instants and local calendar
 * fields. LocalNow and TimeNow read through WallNow, and SteadyMilliseconds through SteadyNow, so
 * a replaced source reaches them as well. The two sources are shared by the whole process under
 * one mutex, and an empty source means the real clock. CScopedFixedClock installs a wall source
 * that reads its own locked state, and clears it when destroyed.
 */
#include "platform/base/Clock.h"

#include <memory>
#include <mutex>

namespace {

std::mutex g_lock;
CClock::WallSource g_wall;
CClock::SteadySource g_steady;

}  // namespace

std::chrono::system_clock::time_point CClock::WallNow() {
    CClock::WallSource source;
    {
        // The source is copied under the lock and called after it is released, so a source may
        // itself call SetWallSource without deadlocking on this mutex.
        std::lock_guard<std::mutex> guard(g_lock);
        source = g_wall;
    }
    return source ? source() : std::chrono::system_clock::now();
}

std::chrono::steady_clock::time_point CClock::SteadyNow() {
    CClock::SteadySource source;
    {
        std::lock_guard<std::mutex> guard(g_lock);
        source = g_steady;
    }
    return source ? source() : std::chrono::steady_clock::now();
}

std::int64_t CClock::SteadyMilliseconds() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(SteadyNow().time_since_epoch()).count();
}

CLocalDateTime CClock::LocalNow() {
    return ToLocal(WallNow());
}

std::time_t CClock::TimeNow() {
    return std::chrono::system_clock::to_time_t(WallNow());
}

CLocalDateTime CClock::ToLocal(std::chrono::system_clock::time_point at) {
    using namespace std::chrono;
    auto sinceEpoch = duration_cast<milliseconds>(at.time_since_epoch()).count();
    std::int64_t seconds = sinceEpoch / 1000;
    std::int64_t millis = sinceEpoch % 1000;
    // Division truncates toward zero, so instants before 1970 need a borrow: -1 ms gives 0 s and
    // -1 ms, which becomes -1 s and 999 ms.
    if (millis < 0) {
        millis += 1000;
        --seconds;
    }
    std::time_t t = static_cast<std::time_t>(seconds);
    std::tm tm{};
    localtime_r(&t, &tm);
    CLocalDateTime local;
    local.year = tm.tm_year + 1900;
    local.month = tm.tm_mon + 1;
    local.day = tm.tm_mday;
    local.hour = tm.tm_hour;
    local.minute = tm.tm_min;
    local.second = tm.tm_sec;
    local.millisecond = static_cast<int>(millis);
    local.dayOfWeek = tm.tm_wday;
    return local;
}

std::chrono::system_clock::time_point CClock::FromLocal(const CLocalDateTime& local) {
    std::tm tm{};
    tm.tm_year = local.year - 1900;
    tm.tm_mon = local.month - 1;
    tm.tm_mday = local.day;
    tm.tm_hour = local.hour;
    tm.tm_min = local.minute;
    tm.tm_sec = local.second;
    // A negative value lets mktime work out whether daylight saving time applies on that date.
    tm.tm_isdst = -1;
    std::time_t t = std::mktime(&tm);
    return std::chrono::system_clock::from_time_t(t) + std::chrono::milliseconds(local.millisecond);
}

void CClock::SetWallSource(WallSource source) {
    std::lock_guard<std::mutex> guard(g_lock);
    g_wall = std::move(source);
}

void CClock::SetSteadySource(SteadySource source) {
    std::lock_guard<std::mutex> guard(g_lock);
    g_steady = std::move(source);
}

struct CScopedFixedClock::State {
    std::mutex lock;
    std::chrono::system_clock::time_point at;
};

CScopedFixedClock::CScopedFixedClock(const CLocalDateTime& local)
    : CScopedFixedClock(CClock::FromLocal(local)) {}

CScopedFixedClock::CScopedFixedClock(std::chrono::system_clock::time_point at)
    : m_state(std::make_unique<State>()) {
    m_state->at = at;
    State* state = m_state.get();
    // std::function needs a copyable target, so the lambda holds a raw pointer instead of the
    // unique_ptr. The source must therefore be removed before m_state goes, which the destructor
    // does.
    CClock::SetWallSource([state] {
        std::lock_guard<std::mutex> guard(state->lock);
        return state->at;
    });
}

CScopedFixedClock::~CScopedFixedClock() {
    // Goes back to the real clock, not to a source that was set earlier.
    CClock::SetWallSource(nullptr);
}

void CScopedFixedClock::Set(const CLocalDateTime& local) {
    std::lock_guard<std::mutex> guard(m_state->lock);
    m_state->at = CClock::FromLocal(local);
}

void CScopedFixedClock::Advance(std::chrono::milliseconds by) {
    std::lock_guard<std::mutex> guard(m_state->lock);
    m_state->at += by;
}
