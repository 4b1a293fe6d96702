/*
 * The constructor saves the thread's CPU mask and narrows it; the destructor writes the saved mask
 * back only if that worked, and must run on the same thread.
 */
#include "platform/testing/CpuLimit.h"

namespace zem::testing {

CScopedCpuLimit::CScopedCpuLimit(int cpus) {
    CPU_ZERO(&m_old);
    m_saved = sched_getaffinity(0, sizeof m_old, &m_old) == 0;
    if (!m_saved || cpus < 1) return;
    cpu_set_t kept;
    CPU_ZERO(&kept);
    int left = cpus;
    for (int cpu = 0; cpu < CPU_SETSIZE && left > 0; ++cpu)
        if (CPU_ISSET(cpu, &m_old)) {
            CPU_SET(cpu, &kept);
            --left;
        }
    // Asking for 2 of CPUs 1, 3 and 5 keeps 1 and 3; with too few CPUs the mask stays untouched.
    m_granted = left == 0 && sched_setaffinity(0, sizeof kept, &kept) == 0;
}

CScopedCpuLimit::~CScopedCpuLimit() {
    if (m_granted) sched_setaffinity(0, sizeof m_old, &m_old);
}

}  // namespace zem::testing
