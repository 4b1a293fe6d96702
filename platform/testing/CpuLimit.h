#pragma once

#include <sched.h>

namespace zem::testing {

// Binds the calling thread, and every thread or process it starts meanwhile, to the first `cpus` CPUs of
// the ones it may use now, as `taskset` would, and gives the old set back at the end. Granted() says
// whether that many CPUs were there to keep (a test skips otherwise).
class CScopedCpuLimit {
public:
    explicit CScopedCpuLimit(int cpus);
    ~CScopedCpuLimit();
    CScopedCpuLimit(const CScopedCpuLimit&) = delete;
    CScopedCpuLimit& operator=(const CScopedCpuLimit&) = delete;
    bool Granted() const { return m_granted; }

private:
    cpu_set_t m_old{};
    bool m_saved = false;
    bool m_granted = false;
};

}  // namespace zem::testing
