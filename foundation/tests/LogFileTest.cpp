/*
 * Drives the process-wide log through opening, writing and closing, then reads the file back to
 * check what reached the disk. Exact stamps are tested under a fixed clock, while the threaded
 * test takes real lines apart with TextOfLine. The fixture puts the shared log back into a known
 * state after each test, since open or disabled logging would carry over into the next one.
 */
#include "foundation/LogFile.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

#include "platform/base/Clock.h"
#include "platform/base/PlatformDirs.h"
#include "platform/testing/TestEnvironment.h"

using zem::testing::ReadFile;

namespace {

// The text of a line "MM/DD/YY HH:MM:SS.m ", or false when the stamp is not of that shape.
bool TextOfLine(const std::string& line, std::string& text) {
    // A '0' in the shape stands for any digit; the other characters must match as they are.
    const char* shape = "00/00/00 00:00:00.";
    size_t n = std::char_traits<char>::length(shape);
    // After the 18 characters of the shape there must be room for one millisecond digit, the blank
    // and the '\r'.
    if (line.size() < n + 3) return false;
    for (size_t i = 0; i < n; ++i) {
        if (shape[i] == '0' ? !std::isdigit(static_cast<unsigned char>(line[i])) : line[i] != shape[i])
            return false;
    }
    size_t digits = 0;
    while (n + digits < line.size() && std::isdigit(static_cast<unsigned char>(line[n + digits]))) ++digits;
    // If the digits run to the end of the line, the index equals its size, where a const
    // std::string yields a null character, so the line is refused.
    if (digits < 1 || digits > 3 || line[n + digits] != ' ' || line.back() != '\r') return false;
    // For "12/14/26 16:37:12.9 nine" with its '\r' the size is 25 and digits is 1, so four
    // characters are taken from position 20: "nine".
    text = line.substr(n + digits + 1, line.size() - n - digits - 2);
    return true;
}

// The log is one per process: every test leaves it closed and enabled.
class LogFileTest : public ::testing::Test {
protected:
    void TearDown() override {
        // Switching off first keeps Close from adding a "Log stopped." line to the file; logging
        // is switched on again for the next test.
        CLogFile::SetEnabled(false);
        CLogFile::Close();
        CLogFile::SetEnabled(true);
    }
    std::string LogPath() const { return (CPlatformDirs::ProgramFolder() + "ZembrixLog.txt").str(); }

    static CLocalDateTime At(int millisecond) {
        CLocalDateTime t;
        t.year = 2026;
        t.month = 12;
        t.day = 14;
        t.hour = 16;
        t.minute = 37;
        t.second = 12;
        t.millisecond = millisecond;
        return t;
    }
};

}  // namespace

TEST_F(LogFileTest, LinesCarryDateTimeAndPlainMilliseconds) {
    // The clock is fixed before Open because Open itself writes a stamped line.
    CScopedFixedClock clock(At(5));
    CLogFile::Open(LogPath().c_str());
    clock.Set(At(9));
    CLogFile::WriteLine("nine");
    clock.Set(At(123));
    CLogFile::WriteLine("one two three");
    clock.Set(At(0));
    CLogFile::Close();
    // Milliseconds are not padded, so ".5" means 5 ms, not half a second. The comparison covers
    // the whole file, and since Open appends, it holds only if no log was there before.
    EXPECT_EQ(ReadFile(LogPath()),
              "12/14/26 16:37:12.5 Log started.\r\n"
              "12/14/26 16:37:12.9 nine\r\n"
              "12/14/26 16:37:12.123 one two three\r\n"
              "12/14/26 16:37:12.0 Log stopped.\r\n");
    // The path stays available after Close.
    EXPECT_EQ(CLogFile::GetPath().str(), LogPath());
}

TEST_F(LogFileTest, OpenAppendsToAnExistingLog) {
    for (int run = 0; run < 2; ++run) {
        CLogFile::Open(LogPath().c_str());
        CLogFile::Close();
    }
    std::string text = ReadFile(LogPath());
    size_t started = 0;
    for (size_t at = text.find("Log started."); at != std::string::npos;
         at = text.find("Log started.", at + 1))
        ++started;
    // An Open that truncated the file would leave a single start line.
    EXPECT_EQ(started, 2u);
}

TEST_F(LogFileTest, LoggingOffWritesNothingAndMakesNoFile) {
    CLogFile::SetEnabled(false);
    CLogFile::WriteLine("hidden");
    CLogFile::Printf("%d", 1);
    CLogFile::Close();
    EXPECT_FALSE(std::filesystem::exists(LogPath()));

    // Turned off after opening, as the application does when the setting says no.
    CLogFile::SetEnabled(true);
    CLogFile::Open(LogPath().c_str());
    CLogFile::SetEnabled(false);
    CLogFile::WriteLine("hidden");
    CLogFile::Close();
    std::string text = ReadFile(LogPath());
    // The start line was written while logging was still on, so it stays; Close ran with logging
    // off, so no stop line follows it.
    EXPECT_NE(text.find("Log started."), std::string::npos);
    EXPECT_EQ(text.find("hidden"), std::string::npos);
    EXPECT_EQ(text.find("Log stopped."), std::string::npos);
}

TEST_F(LogFileTest, PrintfFormatsAnyArgumentsAndCutsAt255) {
    CLogFile::Open(LogPath().c_str());
    // Several values of different widths, the fault of a format fed one 32-bit value.
    CLogFile::Printf("Major Version = %d, Minor Version = %d, Build Number = %d", 6, 1, 7601);
    // 5000000000 does not fit in 32 bits, so a value narrowed on its way to the formatter would
    // show here.
    CLogFile::Printf("%s sent %lld bytes at %.1f%%", "upload", 5000000000LL, 99.5);
    CLogFile::Printf("%s", std::string(300, 'x').c_str());
    CLogFile::Close();
    std::string text = ReadFile(LogPath());
    EXPECT_NE(text.find(" Major Version = 6, Minor Version = 1, Build Number = 7601\r\n"), std::string::npos);
    EXPECT_NE(text.find(" upload sent 5000000000 bytes at 99.5%\r\n"), std::string::npos);
    // The cut applies to the message alone: 255 characters remain and the line ending still
    // follows them.
    EXPECT_NE(text.find(" " + std::string(255, 'x') + "\r\n"), std::string::npos);
    EXPECT_EQ(text.find(std::string(256, 'x')), std::string::npos);
}

TEST_F(LogFileTest, AnUnopenableLogIsSilent) {
    std::string bad = (zem::testing::TestEnvironment::Root() / "no/such/folder/log.txt").string();
    // The parent folders do not exist and Open must not create them; the calls after the failed
    // opening have to pass without effect.
    CLogFile::Open(bad.c_str());
    CLogFile::WriteLine("lost");
    CLogFile::Close();
    EXPECT_FALSE(std::filesystem::exists(bad));
}

TEST_F(LogFileTest, LinesFromManyThreadsStayWhole) {
    CLogFile::Open(LogPath().c_str());
    constexpr int kThreads = 4, kLines = 200;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t] {
            // Each thread repeats a letter of its own, so text mixed in from another thread is
            // recognisable. The longest message has 118 characters, well under the cut at 255.
            for (int i = 0; i < kLines; ++i)
                CLogFile::Printf("thread %d line %d %s", t, i,
                                 std::string(100, static_cast<char>('a' + t)).c_str());
        });
    }
    // Joining before Close ensures that the writers' lines all come before the stop line.
    for (auto& th : threads) th.join();
    CLogFile::Close();

    std::istringstream lines(ReadFile(LogPath()));
    std::set<std::string> seen;
    std::string line;
    int count = 0;
    // Reading by line removes the '\n' but leaves the '\r' that TextOfLine insists on.
    while (std::getline(lines, line)) {
        std::string text;
        ASSERT_TRUE(TextOfLine(line, text)) << line;
        ++count;
        if (text == "Log started." || text == "Log stopped.") continue;
        int t = -1, i = -1;
        char rest[128] = {};
        // The width 127 leaves room for the terminator in the 128-byte array.
        ASSERT_EQ(std::sscanf(text.c_str(), "thread %d line %d %127s", &t, &i, rest), 3) << text;
        EXPECT_EQ(std::string(rest), std::string(100, static_cast<char>('a' + t))) << text;
        // The message must end right after its 100 letters, with nothing from another line behind
        // them.
        EXPECT_EQ(text.size(), text.find(rest) + 100) << text;
        seen.insert(std::to_string(t) + "/" + std::to_string(i));
    }
    // The set counts a repeated line once, so 800 distinct entries mean none was lost. The total
    // of 802, with the start and stop lines, then rules out duplicates.
    EXPECT_EQ(seen.size(), static_cast<size_t>(kThreads * kLines));
    EXPECT_EQ(count, kThreads * kLines + 2);
}
