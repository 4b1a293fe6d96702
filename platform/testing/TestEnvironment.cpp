/*
 * Gives tests private folders through environment variables, plus helpers for files, ports and
 * shell commands. Install prepares a first root and appends a gtest listener; from then on a
 * test's start makes a fresh root and points the variables into it, and its end removes that root
 * unless the test failed. The path getters read the shared g_root, so a path kept from one test
 * does not fit the next.
 */
#include "platform/testing/TestEnvironment.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace zem::testing {
namespace {

fs::path g_root;

// The temporary folder the test program started with, before TMPDIR is pointed into a test's own
// folder (which is removed after the test).
const fs::path& OriginalTempFolder() {
    // Evaluated once, on the first call, which Prepare makes before it changes TMPDIR. Reading it
    // again later would nest new roots inside an earlier test's folder.
    static const fs::path folder = [] {
        const char* base = std::getenv("ZEM_TEST_TMP");
        return base ? fs::path(base) : fs::temp_directory_path();
    }();
    return folder;
}

fs::path MakeRoot() {
    const fs::path& parent = OriginalTempFolder();
    std::string pattern = (parent / "zemtest-XXXXXX").string();
    // mkdtemp replaces the X characters in place and creates the folder, so the pattern must be a
    // writable string.
    char* made = ::mkdtemp(pattern.data());
    return made ? fs::path(made) : parent / "zemtest-fallback";
}

void Prepare() {
    g_root = MakeRoot();
    for (const char* sub : {"home", "config", "tmp"}) fs::create_directories(g_root / sub);
    ::setenv("ZEMBRIX_HOME", (g_root / "home").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (g_root / "config").c_str(), 1);
    ::setenv("TMPDIR", (g_root / "tmp").c_str(), 1);
    ::setenv("HOME", (g_root / "home").c_str(), 1);
}

class Listener : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override { Prepare(); }
    void OnTestEnd(const ::testing::TestInfo& info) override {
        // Takes the error of a failed removal, so that it does not throw out of the listener.
        std::error_code ec;
        // Keep the folders of a failed test for a look afterwards.
        if (!info.result()->Failed()) fs::remove_all(g_root, ec);
    }
};

}  // namespace

fs::path TestEnvironment::Root() {
    return g_root;
}
fs::path TestEnvironment::ProgramFolder() {
    return g_root / "home";
}
fs::path TestEnvironment::ConfigFolder() {
    return g_root / "config";
}
fs::path TestEnvironment::TempFolder() {
    return g_root / "tmp";
}

void TestEnvironment::Install() {
    // Code that runs before the first test (static set-up) must already see a private folder.
    Prepare();
    ::testing::UnitTest::GetInstance()->listeners().Append(new Listener);
}

fs::path WriteFile(const fs::path& path, const std::string& bytes) {
    // A bare file name has no parent, so there is no folder to make.
    if (path.has_parent_path()) fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return path;
}

// A file that cannot be opened reads as an empty string, the same as an empty file.
std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

int FreeLoopbackPort() {
    const int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The port is still zero here, which asks the kernel to pick a free one; getsockname then
    // reads back its choice.
    bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    getsockname(s, reinterpret_cast<sockaddr*>(&address), &length);
    close(s);
    return ntohs(address.sin_port);
}

std::string Tool(const std::string& command) {
    std::string out;
    FILE* p = ::popen((command + " 2>&1").c_str(), "r");
    if (!p) return out;
    char buffer[4096];
    while (size_t n = std::fread(buffer, 1, sizeof buffer, p)) out.append(buffer, n);
    ::pclose(p);
    return out;
}

std::string Quote(const fs::path& path) {
    std::string quoted = "'";
    // A single quote cannot be escaped inside single quotes, so it closes the string, adds an
    // escaped quote and reopens: it's becomes 'it'\''s'.
    for (char c : path.string()) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

}  // namespace zem::testing
