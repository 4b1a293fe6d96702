/*
 * Checks that values written through the profile functions land in the registry under a settable
 * root key, and that reads fall back to a default when an entry is missing or unusable. The free
 * functions act on the profile that CProfile::Application() returns, so a test that changes its
 * root key has to put it back. Exact key counts and missing entries are expected, so the tests
 * depend on starting from empty hives.
 */
#include "platform/base/Profile.h"

#include <gtest/gtest.h>

#include "platform/testing/TestEnvironment.h"

TEST(Profile, ValuesLiveUnderTheApplicationKey) {
    EXPECT_TRUE(WriteProfileString("General", "User Name", "Kim"));
    EXPECT_TRUE(WriteProfileInt("General", "Log File", -3));
    const BYTE bytes[] = {1, 0, 255};
    EXPECT_TRUE(WriteProfileBinary("Bars", "State", bytes, 3));
    EXPECT_TRUE(WriteProfileString("Page Passwords", "C:/Jobs/a.zemFR", "2"));

    CString s;
    DWORD n = 0;
    EXPECT_EQ(
        CRegistry::GetString(HKEY_CURRENT_USER, "Software\\Zembrix\\Zembrix 6\\General", "User Name", s), 0);
    EXPECT_EQ(s.str(), "Kim");
    // A negative int is kept as its 32-bit two's complement: -3 is stored as 0xFFFFFFFD, and
    // GetProfileInt turns it back into -3 below.
    EXPECT_EQ(CRegistry::GetDword(HKEY_CURRENT_USER, "Software\\Zembrix\\Zembrix 6\\General", "Log File", n),
              0);
    EXPECT_EQ(n, 0xFFFFFFFDu);
    // A section may hold forward slashes without nesting.
    CStringArray keys;
    EXPECT_EQ(CRegistry::EnumKeys(HKEY_CURRENT_USER, "Software\\Zembrix\\Zembrix 6", keys), 0);
    EXPECT_EQ(keys.GetSize(), 3);

    EXPECT_EQ(GetProfileString("general", "user name").str(), "Kim");
    EXPECT_EQ(GetProfileInt("General", "Log File", 0), -3);
    std::vector<BYTE> back;
    EXPECT_TRUE(GetProfileBinary("Bars", "State", back));
    EXPECT_EQ(back, std::vector<BYTE>({1, 0, 255}));
}

TEST(Profile, DefaultsAndTypeFallbacks) {
    WriteProfileString("S", "Text", "abc");
    WriteProfileString("S", "Number Text", " 42 ");
    WriteProfileString("S", "Big Text", "99999999999");
    WriteProfileInt("S", "Number", 7);
    // Text counts as a number only if all of it fits: the blanks around 42 are dropped, while abc
    // and 99999999999, which is beyond 32 bits, give the default of -1.
    struct Case {
        const char* entry;
        int want;
    } ints[] = {{"Missing", -1}, {"Text", -1}, {"Number Text", 42}, {"Big Text", -1}, {"Number", 7}};
    for (const Case& c : ints) EXPECT_EQ(GetProfileInt("S", c.entry, -1), c.want) << c.entry;
    // There is no conversion the other way: reading a dword entry as a string yields the default.
    EXPECT_EQ(GetProfileString("S", "Number", "dflt").str(), "dflt");
    EXPECT_EQ(GetProfileString("S", "Missing").str(), "");
    EXPECT_EQ(GetProfileString("Nowhere", "Missing", "d").str(), "d");
    std::vector<BYTE> data;
    EXPECT_FALSE(GetProfileBinary("S", "Text", data));
}

TEST(Profile, NullEntryDeletesTheSectionNullValueTheEntry) {
    WriteProfileString("Recent", "File1", "a");
    WriteProfileString("Recent", "File2", "b");
    WriteProfileString("Other", "x", "1");
    EXPECT_TRUE(WriteProfileString("Recent", "File1", nullptr));
    // The entry is already gone, so a second deletion reports failure.
    EXPECT_FALSE(WriteProfileString("Recent", "File1", nullptr));
    EXPECT_EQ(GetProfileString("Recent", "File2").str(), "b");
    EXPECT_TRUE(WriteProfileString("Recent", nullptr, nullptr));
    EXPECT_FALSE(CRegistry::KeyExists(HKEY_CURRENT_USER, CProfile::Application().SectionKey("Recent")));
    EXPECT_EQ(GetProfileString("Other", "x").str(), "1");
    // A null section is refused instead of being taken as the whole root key, so Other survives.
    EXPECT_FALSE(WriteProfileString(nullptr, nullptr, nullptr));
    EXPECT_EQ(GetProfileString("Other", "x").str(), "1");
}

TEST(Profile, RootKeyIsSettable) {
    CProfile old("Software\\Zembrix\\Zembrix 3");
    ASSERT_TRUE(old.WriteProfileString("General", "Name", "three"));
    EXPECT_EQ(GetProfileString("General", "Name", "none").str(), "none");
    CProfile& app = CProfile::Application();
    app.SetRootKey("Software\\Zembrix\\Zembrix 3");
    EXPECT_EQ(GetProfileString("General", "Name").str(), "three");
    // The application profile outlives this test, and later tests read through the same object.
    app.SetRootKey(CProfile::kDefaultRootKey);

    CProfile machine("Software\\Orvenby\\Brevalt", HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(machine.WriteProfileInt("Projects", "Count", 2));
    EXPECT_EQ(CProfile("Software\\Orvenby\\Brevalt").GetProfileInt("Projects", "Count", 0), 0);
    EXPECT_EQ(machine.GetProfileInt("Projects", "Count", 0), 2);
}

TEST(Profile, ABrokenHiveGivesDefaultsAndAReason) {
    zem::testing::WriteFile(CRegistry::HiveFilePath(HKEY_CURRENT_USER).str(), "garbage\n");
    EXPECT_EQ(GetProfileInt("General", "Log File", 5), 5);
    EXPECT_NE(CProfile::GetLastErrorText().Find("cannot be read"), -1);
    EXPECT_FALSE(WriteProfileInt("General", "Log File", 1));
    // The refused write must leave the unreadable file byte for byte as it was.
    EXPECT_EQ(zem::testing::ReadFile(CRegistry::HiveFilePath(HKEY_CURRENT_USER).str()), "garbage\n");
}
