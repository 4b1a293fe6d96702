/*
 * Tests the INI functions on real files: lookup, buffer limits, number parsing, stored encodings,
 * and writes that change one entry while keeping the rest. Fixture lays down a file and the tests
 * read it back through the profile functions, or byte by byte where layout counts. The last tests
 * cover two processes writing at once, the pure text functions behind a change, and a read
 * straight after a write.
 */
#include "platform/base/ProfileFile.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/base/PlatformDirs.h"
#include "platform/base/TextEncoding.h"
#include "platform/testing/TestEnvironment.h"

using zem::testing::ReadFile;
using zem::testing::TestEnvironment;
using zem::testing::WriteFile;

namespace {

// Returns a full path on purpose: a bare name would be looked up in the settings folder instead.
std::string Fixture(const std::string& text, const char* name = "t.ini") {
    return WriteFile(TestEnvironment::Root() / name, text).string();
}

// Each oddity stands for a rule: blanks around names and values go, quotes keep the blanks inside
// them, a line without an equals sign is no entry, and the first of two equal keys or sections
// wins.
const char* kIni =
    "; comment\r\n"
    "orphan=before any section\r\n"
    "[Window Position]\r\n"
    "Left = 40 \r\n"
    "Top=\"  quoted  \"\r\n"
    "Empty=\r\n"
    "NoEquals\r\n"
    "[ Options ]\r\n"
    "Invert=On\r\n"
    "invert=second\r\n"
    "[window position]\r\n"
    "Left=ignored, the first section counts\r\n"
    "Right=ignored too\r\n";

}  // namespace

TEST(ProfileFile, ReadsValuesIgnoringCase) {
    std::string file = Fixture(kIni);
    struct Case {
        const char* section;
        const char* key;
        const char* want;
    } cases[] = {
        {"Window Position", "Left", "40"},
        {"WINDOW POSITION", "left", "40"},
        {"Window Position", "Top", "  quoted  "},
        {"Window Position", "Empty", ""},
        {"Window Position", "Right", "dflt"},
        {"Options", "INVERT", "On"},
        {"Nowhere", "orphan", "dflt"},
    };
    for (const Case& c : cases) {
        // The default is passed with trailing blanks and expected without them. Right gives the
        // default because it stands only in the repeated section, and orphan because it precedes
        // all sections.
        EXPECT_EQ(GetPrivateProfileString(c.section, c.key, "dflt  ", file.c_str()).str(), c.want)
            << c.section << "/" << c.key;
    }
    EXPECT_EQ(GetPrivateProfileString("Options", "Invert", "", "/no/such/file.ini").str(), "");
    EXPECT_EQ(GetPrivateProfileString("Options", "Invert", "x", "/no/such/file.ini").str(), "x");
}

TEST(ProfileFile, BufferLimitsAndLists) {
    std::string file = Fixture("[S]\nLong=abcdefghij\nUtf=\xC3\xA9\xC3\xA9\n[T]\n[U]\n");
    char buf[8];
    // Eight bytes hold seven characters and the closing NUL, and the result counts the characters
    // without it.
    EXPECT_EQ(GetPrivateProfileString("S", "Long", "", buf, sizeof buf, file.c_str()), 7u);
    EXPECT_STREQ(buf, "abcdefg");
    EXPECT_EQ(GetPrivateProfileString("S", "Long", "", file.c_str(), 5).str(), "abcd");
    // A cut never splits a character: "éé" is four bytes, three allowed.
    EXPECT_EQ(GetPrivateProfileString("S", "Utf", "", file.c_str(), 4).str(), "\xC3\xA9");
    EXPECT_EQ(GetPrivateProfileString("S", "Missing", "default", buf, sizeof buf, file.c_str()), 7u);

    char names[32];
    DWORD n = GetPrivateProfileSectionNames(names, sizeof names, file.c_str());
    // The length 6 is given because a plain literal would end at its first NUL. The count includes
    // the NUL after each name but not the extra one that ends the list.
    EXPECT_EQ(std::string(names, n), std::string("S\0T\0U\0", 6));
    EXPECT_EQ(names[n], '\0');
    char small[5];
    // A null section asks for the section names. Five bytes hold S, NUL, T and two closing NULs,
    // so U is lost and the result is 3.
    n = GetPrivateProfileString(nullptr, nullptr, nullptr, small, sizeof small, file.c_str());
    EXPECT_EQ(n, 3u);  // size - 2 when cut, still ending in two NULs
    EXPECT_EQ(small[3], '\0');
    EXPECT_EQ(small[4], '\0');
    char keys[32];
    // A null key asks for the section's keys, here Long and Utf with a NUL each: 5 + 4 = 9.
    n = GetPrivateProfileString("s", nullptr, nullptr, keys, sizeof keys, file.c_str());
    EXPECT_EQ(std::string(keys, n), std::string("Long\0Utf\0", 9));
    char section[64];
    n = GetPrivateProfileSection("S", section, sizeof section, file.c_str());
    EXPECT_EQ(std::string(section, n), std::string("Long=abcdefghij\0Utf=\xC3\xA9\xC3\xA9\0", 25));

    CStringArray list = GetPrivateProfileSectionNames(file.c_str());
    ASSERT_EQ(list.GetSize(), 3);
    EXPECT_EQ(list[2].str(), "U");
    EXPECT_EQ(GetPrivateProfileKeys("S", file.c_str()).GetSize(), 2);
}

TEST(ProfileFile, Integers) {
    std::string file = Fixture("[N]\na=12\nb=-7\nc=3.9 px\nd=abc\ne=\nf=99999999999\n");
    // The default 55 serves only for a missing key: text without leading digits and an empty value
    // read as 0, digits stop at the first other character, and a number too large stays at the int
    // maximum.
    struct Case {
        const char* key;
        int want;
    } cases[] = {{"a", 12}, {"b", -7}, {"c", 3}, {"d", 0}, {"e", 0}, {"f", 2147483647}, {"missing", 55}};
    for (const Case& c : cases)
        EXPECT_EQ(GetPrivateProfileInt("N", c.key, 55, file.c_str()), c.want) << c.key;
}

TEST(ProfileFile, Windows1252BytesAreRead) {
    // E9 would start a three-byte sequence, but a space follows, so it is read as Windows-1252; C3
    // A9 is valid UTF-8 and passes unchanged.
    std::string file = Fixture("[S]\nName=caf\xE9 \x80 \xC3\xA9\n");
    EXPECT_EQ(GetPrivateProfileString("S", "Name", "", file.c_str()).str(),
              "caf\xC3\xA9 \xE2\x82\xAC \xC3\xA9");
    EXPECT_EQ(Utf8FromStoredText("\x81"), "\xC2\x81");
    EXPECT_FALSE(IsValidUtf8("\xC0\x80"));  // an overlong NUL is not UTF-8
}

TEST(ProfileFile, WritesKeepTheRestOfTheFile) {
    std::string file = (TestEnvironment::Root() / "new").string() + ".ini";
    ASSERT_TRUE(WritePrivateProfileString("Window Position", "Left", "40", file.c_str()));
    EXPECT_EQ(ReadFile(file), "[Window Position]\nLeft=40\n");
    ASSERT_TRUE(WritePrivateProfileString("window position", "Top", "10", file.c_str()));
    ASSERT_TRUE(WritePrivateProfileString("WINDOW POSITION", "LEFT", "41", file.c_str()));
    ASSERT_TRUE(WritePrivateProfileString("Other", "k", "v", file.c_str()));
    // An update keeps the spelling of section and key already in the file, a new key goes after
    // the section's last one, and a new section is set off by a blank line.
    EXPECT_EQ(ReadFile(file), "[Window Position]\nLeft=41\nTop=10\n\n[Other]\nk=v\n");
    EXPECT_EQ(GetPrivateProfileString("Window Position", "left", "", file.c_str()).str(), "41");

    std::string crlf = Fixture("; keep me\r\n[A]\r\nx=1\r\n\r\n[B]\r\ny=2\r\n");
    ASSERT_TRUE(WritePrivateProfileString("A", "z", "3", crlf.c_str()));
    // The new line takes the file's CRLF ending and goes before the blank line, so the gap between
    // the sections stays.
    EXPECT_EQ(ReadFile(crlf), "; keep me\r\n[A]\r\nx=1\r\nz=3\r\n\r\n[B]\r\ny=2\r\n");
    ASSERT_TRUE(WritePrivateProfileString("A", "x", nullptr, crlf.c_str()));
    // Removing a key that is not there succeeds and changes nothing; a null key, as in the next
    // call, removes the whole section.
    ASSERT_TRUE(WritePrivateProfileString("A", "missing", nullptr, crlf.c_str()));
    ASSERT_TRUE(WritePrivateProfileString("b", nullptr, nullptr, crlf.c_str()));
    EXPECT_EQ(ReadFile(crlf), "; keep me\r\n[A]\r\nz=3\r\n\r\n");
}

TEST(ProfileFile, BareNamesLiveInTheSettingsFolder) {
    ASSERT_TRUE(WritePrivateProfileString("Window Position", "Maximized", "No", "tw.ini"));
    std::string path = (CPlatformDirs::SettingsFolder() + "tw.ini").str();
    EXPECT_EQ(ReadFile(path), "[Window Position]\nMaximized=No\n");
    EXPECT_EQ(GetPrivateProfileString("Window Position", "Maximized", "", "tw.ini").str(), "No");
}

TEST(ProfileFile, RefusedWritesLeaveTheFile) {
    std::string file = Fixture("[A]\nx=1\n");
    // Each case holds a name or value that would not read back as written, such as an equals sign
    // in a key or a line break in a value.
    struct Case {
        const char* section;
        const char* key;
        const char* value;
    } cases[] = {
        {"A", "x", "1\n[B]\ny=2"},  // would add a section
        {"A", "k=v", "1"},         {"A\n", "x", "1"}, {"A]", "x", "1"}, {"A", "", "1"}, {nullptr, "x", "1"},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(WritePrivateProfileString(c.section, c.key, c.value, file.c_str()));
        EXPECT_FALSE(GetProfileFileErrorText().IsEmpty());
    }
    EXPECT_EQ(ReadFile(file), "[A]\nx=1\n");
    // The folder is not created for the write, and the error text has to name it.
    std::string missing = (TestEnvironment::Root() / "no/folder/x.ini").string();
    EXPECT_FALSE(WritePrivateProfileString("A", "x", "1", missing.c_str()));
    EXPECT_NE(GetProfileFileErrorText().Find("no/folder"), -1);
}

TEST(ProfileFile, TwoProcessesWritingOneFileLoseNothing) {
    std::string file = (TestEnvironment::Root() / "shared.ini").string();
    constexpr int kEach = 40;
    pid_t children[2];
    for (int who = 0; who < 2; ++who) {
        children[who] = fork();
        ASSERT_GE(children[who], 0);
        if (children[who] == 0) {
            // Every write changes one key of a shared file, so without a lock around reading and
            // writing, one process would overwrite keys the other had just added.
            for (int i = 0; i < kEach; ++i) {
                std::string key = "k" + std::to_string(who) + "_" + std::to_string(i);
                if (!WritePrivateProfileString(who ? "One" : "Zero", key.c_str(), "v", file.c_str()))
                    _exit(2);
            }
            _exit(0);
        }
    }
    // Both children must have ended before the keys are counted.
    for (pid_t child : children) {
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    EXPECT_EQ(GetPrivateProfileKeys("Zero", file.c_str()).GetSize(), kEach);
    EXPECT_EQ(GetPrivateProfileKeys("One", file.c_str()).GetSize(), kEach);
}

TEST(ProfileFile, ChangeThenParseRoundTrips) {
    // Whatever is written reads back, whatever was there before.
    const char* starts[] = {"", "[S]", "[S]\nk=old\n\n\n[T]\nq=1", "x=1\n[s]\r\n"};
    for (const char* start : starts) {
        std::string text = zem::profile::ApplyIniChange(start, "S", "K", "new value");
        auto sections = zem::profile::ParseIni(text);
        // Each matching entry overwrites this, so the last one decides: an old value left behind
        // the new one fails the test.
        bool seen = false;
        for (const auto& s : sections)
            for (const auto& e : s.entries)
                if (EqualsNoCase(s.name, "S") && EqualsNoCase(e.key, "K")) seen = e.value == "new value";
        EXPECT_TRUE(seen) << start << " -> " << text;
    }
}

TEST(ProfileFile, RewritesOfTheSameSizeAreSeenAtOnce) {
    std::string file = (TestEnvironment::Root() / "same.ini").string();
    for (int i = 0; i < 10; ++i) {
        // Single digits keep the file at the same length on every pass, so a reader that went by
        // size alone would return the previous value.
        std::string v = std::to_string(i);
        ASSERT_TRUE(WritePrivateProfileString("S", "k", v.c_str(), file.c_str()));
        ASSERT_EQ(GetPrivateProfileString("S", "k", "", file.c_str()).str(), v);
    }
}
