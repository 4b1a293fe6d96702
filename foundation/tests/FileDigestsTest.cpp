#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/security/FileDigests.h"
#include "platform/testing/CpuLimit.h"
#include "platform/testing/TestEnvironment.h"

namespace {

std::string Digest(const std::string& bytes) {
    unsigned char d[CSha1::kDigestSize];
    CSha1::Compute(bytes.data(), bytes.size(), d);
    return std::string(reinterpret_cast<const char*>(d), sizeof d);
}

struct Files {
    std::vector<std::string> paths;
    std::vector<std::string> expected;  // empty: no digest
};

// Files of several sizes, some named twice, one missing and one a folder, in a mixed order.
Files MakeFiles() {
    const auto folder = zem::testing::TestEnvironment::TempFolder();
    Files files;
    const std::size_t sizes[] = {0, 1, 262144, 262145, 700001, 5, 123457};
    for (std::size_t i = 0; i < std::size(sizes); ++i) {
        std::string bytes(sizes[i], '\0');
        for (std::size_t b = 0; b < bytes.size(); ++b) bytes[b] = static_cast<char>((b * 7 + i) ^ (b >> 9));
        files.paths.push_back(zem::testing::WriteFile(folder / ("f" + std::to_string(i)), bytes).string());
        files.expected.push_back(Digest(bytes));
    }
    files.paths.push_back((folder / "gone.tif").string());
    files.expected.emplace_back();
    files.paths.push_back(folder.string());
    files.expected.emplace_back();
    for (std::size_t i : {3u, 0u, 4u}) {
        files.paths.push_back(files.paths[i]);
        files.expected.push_back(files.expected[i]);
    }
    return files;
}

}  // namespace

// Whatever the number of workers and whichever file is asked for first, each index gives the digest of
// its own file, as one CSha1 over the file's bytes gives it.
TEST(CFileDigests, EachIndexGivesItsOwnFilesDigestWhateverTheThreads) {
    const Files files = MakeFiles();
    for (int threads : {1, 3, 0}) {
        for (bool backwards : {false, true}) {
            CFileDigests digests(files.paths, threads);
            ASSERT_EQ(digests.Size(), files.paths.size());
            for (std::size_t n = 0; n < files.paths.size(); ++n) {
                const std::size_t i = backwards ? files.paths.size() - 1 - n : n;
                const CFileDigests::Result& r = digests.Wait(i);
                EXPECT_EQ(r.read, !files.expected[i].empty()) << files.paths[i];
                if (r.read) {
                    EXPECT_EQ(std::string(reinterpret_cast<const char*>(r.digest), CSha1::kDigestSize),
                              files.expected[i])
                        << files.paths[i] << ", " << threads << " threads";
                }
            }
        }
    }
}

// By default the workers are one fewer than the CPUs the process is bound to (taskset -c 0,1 gives one
// worker beside the caller, not one per core of the machine), and the digests stay right.
TEST(CFileDigests, DefaultWorkersFollowTheCpusTheProcessMayUse) {
    const Files files = MakeFiles();
    for (int cpus : {1, 2, 3}) {
        zem::testing::CScopedCpuLimit narrowed(cpus);
        if (!narrowed.Granted()) continue;
        CFileDigests digests(files.paths);
        EXPECT_EQ(digests.Workers(), std::size_t(std::max(1, cpus - 1))) << cpus << " CPUs";
        for (std::size_t i = 0; i < files.paths.size(); ++i) {
            const CFileDigests::Result& r = digests.Wait(i);
            ASSERT_EQ(r.read, !files.expected[i].empty()) << files.paths[i];
            if (r.read) {
                EXPECT_EQ(std::string(reinterpret_cast<const char*>(r.digest), CSha1::kDigestSize),
                          files.expected[i]);
            }
        }
    }
}

// Leaving before every file was asked for stops the workers cleanly (run under the sanitizers: no work
// left running on the freed object).
TEST(CFileDigests, GoingAwayEarlyLeavesNoWorkRunning) {
    const Files files = MakeFiles();
    std::vector<std::string> many;
    for (int r = 0; r < 40; ++r) many.insert(many.end(), files.paths.begin(), files.paths.end());
    {
        CFileDigests digests(many, 4);
        EXPECT_EQ(digests.Wait(2).read, true);
    }
    CFileDigests none({}, 4);
    EXPECT_EQ(none.Size(), 0u);
}
