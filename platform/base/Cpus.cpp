#include "platform/base/Cpus.h"

#include <sched.h>

#include <algorithm>
#include <cerrno>
#include <thread>

int UsableCpuCount() {
    // The kernel refuses a mask smaller than its own (EINVAL), so grow it until it fits: machines with
    // more than 1024 CPUs exist.
    for (int cpus = 1024; cpus <= (1 << 20); cpus *= 2) {
        cpu_set_t* set = CPU_ALLOC(cpus);
        if (!set) break;
        const std::size_t size = CPU_ALLOC_SIZE(cpus);
        CPU_ZERO_S(size, set);
        const int got = sched_getaffinity(0, size, set);
        const int count = got == 0 ? CPU_COUNT_S(size, set) : 0;
        const int error = errno;
        CPU_FREE(set);
        if (got == 0) return std::max(count, 1);
        if (error != EINVAL) break;
    }
    // No affinity to be had (a sandbox that forbids the call): the machine's count is the best guess.
    return std::max(1, int(std::thread::hardware_concurrency()));
}
