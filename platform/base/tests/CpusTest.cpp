#include "platform/base/Cpus.h"

#include <gtest/gtest.h>
#include <sched.h>

#include <thread>

#include "platform/testing/CpuLimit.h"

// What taskset leaves the process is what a pool may use, whatever the machine has.
TEST(Cpus, CountIsTheAffinityMaskNotTheMachine) {
    cpu_set_t now;
    CPU_ZERO(&now);
    ASSERT_EQ(sched_getaffinity(0, sizeof now, &now), 0);
    const int all = CPU_COUNT(&now);
    EXPECT_EQ(UsableCpuCount(), all);
    for (int limit : {1, 2, 3}) {
        zem::testing::CScopedCpuLimit narrowed(limit);
        if (!narrowed.Granted()) continue;  // fewer CPUs than that to begin with
        EXPECT_EQ(UsableCpuCount(), limit) << "bound to " << limit << " of " << all;
        // A thread started meanwhile inherits the mask and sees the same count.
        int seen = 0;
        std::thread([&] { seen = UsableCpuCount(); }).join();
        EXPECT_EQ(seen, limit);
    }
    EXPECT_EQ(UsableCpuCount(), all);
}
