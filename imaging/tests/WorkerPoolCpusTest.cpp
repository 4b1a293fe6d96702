#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>

#include "imaging/render/Blocks.h"
#include "platform/testing/CpuLimit.h"

// A process bound to fewer CPUs (taskset -c 0,1 on a workstation, a two-core laptop) gets a pool of that
// size: one helper beside the caller for two CPUs, none for one, and loops share out no more blocks than
// that. The pool is made once per process, so each case runs in a fresh one that inherits the mask.
TEST(WorkerPool, SizeFollowsTheCpusTheProcessMayUse) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (int cpus : {1, 2, 3}) {
        zem::testing::CScopedCpuLimit narrowed(cpus);
        if (!narrowed.Granted()) continue;
        char want[64];
        std::snprintf(want, sizeof want, "helpers %d, threads %d, ran %d", cpus - 1, cpus, 1000);
        EXPECT_EXIT(
            {
                std::atomic<int> ran{0};
                const int threads = BlockThreads(1000, 1);
                RunInBlocks(threads, 1000, [&](int, int64_t from, int64_t to) { ran += int(to - from); });
                std::fprintf(stderr, "helpers %d, threads %d, ran %d\n", PoolHelperCount(), threads,
                             ran.load());
                std::exit(0);
            },
            ::testing::ExitedWithCode(0), want)
            << cpus << " CPUs";
    }
}
