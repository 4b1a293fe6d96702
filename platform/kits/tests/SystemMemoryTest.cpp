/*
 * Checks how memory figures are read from meminfo text, and that GetAvailablePhysicalMemory
 * answers from a substituted file or a substituted status. The substitutes stay in force until
 * cleared, so the second test puts both back before it ends.
 */
#include "platform/kits/SystemMemory.h"

#include <gtest/gtest.h>

#include "platform/testing/TestEnvironment.h"

TEST(SystemMemory, ParsesMemInfo) {
    struct Case {
        const char* text;
        bool ok;
        std::uint64_t total, available;
    } cases[] = {
        {"MemTotal:       16000000 kB\nMemFree:  100 kB\nMemAvailable:   8000000 kB\n", true,
         16000000ull * 1024, 8000000ull * 1024},
        // Older kernels: free plus buffers plus cache.
        {"MemTotal: 1000 kB\nMemFree: 100 kB\nBuffers: 20 kB\nCached: 300 kB\n", true, 1000 * 1024,
         420 * 1024},
        {"nonsense\n: 12\nMemTotal: lots\n", false, 0, 0},
        {"", false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        SystemMemoryStatus s;
        EXPECT_EQ(ParseMemInfo(c.text, s), c.ok);
        // A text that is refused must leave both figures at 0, as the last two rows expect.
        EXPECT_EQ(s.totalPhysical, c.total);
        EXPECT_EQ(s.availablePhysical, c.available);
    }
}

TEST(SystemMemory, SeamsReplaceTheKernelFigures) {
    EXPECT_GT(GetAvailablePhysicalMemory(), 0u);  // the real /proc/meminfo
    auto file = zem::testing::WriteFile(zem::testing::TestEnvironment::TempFolder() / "meminfo",
                                        "MemTotal: 2048 kB\nMemAvailable: 1024 kB\n");
    SetMemInfoPathForTesting(file);
    EXPECT_EQ(GetAvailablePhysicalMemory(), 1024u * 1024);
    SetMemInfoPathForTesting((zem::testing::TestEnvironment::TempFolder() / "gone").string());
    EXPECT_EQ(GetAvailablePhysicalMemory(), 0u);
    // The injected status wins over the path, which still names a missing file, and its 42 comes
    // back unscaled.
    SetSystemMemoryForTesting(SystemMemoryStatus{100, 42});
    EXPECT_EQ(GetAvailablePhysicalMemory(), 42u);
    SetSystemMemoryForTesting(std::nullopt);
    SetMemInfoPathForTesting("");
    // More than 1 MiB rules out both leftovers: the substituted file's exact 1 MiB and the
    // injected 42.
    EXPECT_GT(GetAvailablePhysicalMemory(), 1024u * 1024);
}
