#pragma once

#include <filesystem>
#include <string>

namespace zem::testing {

// Every test gets its own program folder, settings folder and temporary folder, set in the
// environment before the test body runs, so nothing a test writes survives it or leaks into another.
class TestEnvironment {
public:
    // The private root of the running test (holds home/, config/ and tmp/).
    static std::filesystem::path Root();
    static std::filesystem::path ProgramFolder();  // $ZEMBRIX_HOME
    static std::filesystem::path ConfigFolder();   // $XDG_CONFIG_HOME
    static std::filesystem::path TempFolder();     // $TMPDIR

    // Installs the gtest listener that makes and removes the folders around each test.
    static void Install();
};

// Writes a file (creating its folder) and returns its path; a small fixture helper.
std::filesystem::path WriteFile(const std::filesystem::path& path, const std::string& bytes);
std::string ReadFile(const std::filesystem::path& path);

// A loopback port that nothing listens on: bound, then closed again. Free for a server the test starts,
// or dead for a client that must fail to connect.
int FreeLoopbackPort();

// Runs a command line through the shell and returns what it printed, standard error included (a real
// peer such as tiffinfo or tiffcp, read back by the test).
std::string Tool(const std::string& command);
// A path quoted for the shell.
std::string Quote(const std::filesystem::path& path);

}  // namespace zem::testing
