/*
 * Exercises the downloader's project functions against real files in a temporary folder, a
 * registry hive kept in a file and a secret store held in memory. The tests follow a project's
 * life: a scrambled descriptor becomes a list of entries, the list is checked and registered, the
 * archive is unpacked, and the project folder is found and later deleted. Most of the functions
 * under test report success as a result and put the reason for a failure in a string, so the tests
 * check both. Entries are taken by position, so their order matters throughout.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>

#include "downloader/core/Resources.h"
#include "downloader/tests/Peers.h"
#include "foundation/security/DescriptorScrambler.h"
#include "platform/base/Registry.h"
#include "platform/kits/SecretStore.h"
#include "platform/testing/TestEnvironment.h"
#include "platform/testing/ZipFixture.h"

namespace fs = std::filesystem;
using namespace dunmerel;
using dltest::Hive;
using dltest::Scrambled;
using zem::testing::ReadFile;
using zem::testing::TestEnvironment;
using zem::testing::WriteFile;

namespace {

// Every call writes to the same path, so a test has to read one descriptor before it makes the
// next.
fs::path Descriptor(const std::string& clear) {
    return WriteFile(TestEnvironment::TempFolder() / "A1234.qtdf", Scrambled(clear));
}

}  // namespace

TEST(Descriptor, LinesBecomeTrimmedEntriesInOrder) {
    DescriptorList list;
    std::string why;
    // The input mixes padded fields, a repeated separator and a blank last line, so that trimming,
    // splitting and skipping are checked in one read.
    ASSERT_TRUE(ReadProjectDescriptor(
        Descriptor("URL<|>http://x/a.zip\r\n  Number <|> 17  \r\nId<|>A1<|>B\r\nName<|>North Wing\r\n"
                   "Date<|>12/24/2026\r\n\r\n"),
        list, why))
        << why;
    ASSERT_EQ(list.size(), 5u);  // the final line break adds no entry
    EXPECT_EQ(list[0].entry, "http://x/a.zip");
    EXPECT_EQ(list[1].label, "Number");
    EXPECT_EQ(list[1].entry, "17");
    EXPECT_EQ(list[2].entry, "A1<|>B");  // everything after the first separator
    EXPECT_EQ(list[3].entry, "North Wing");

    // The list still holds five entries here and the first line of this text is valid, so the
    // empty list below shows that a failure leaves neither old nor partial entries. Lines in the
    // message count from one.
    EXPECT_FALSE(ReadProjectDescriptor(Descriptor("URL<|>http://x\r\nno separator here\r\n"), list, why));
    EXPECT_EQ(why, "Line 2 of the distribution file is not a descriptor line");
    EXPECT_TRUE(list.empty());
    EXPECT_FALSE(ReadProjectDescriptor((TestEnvironment::TempFolder() / "missing.qtdf").string(), list, why));
    EXPECT_NE(why.find("cannot be read"), std::string::npos);
}

TEST(Descriptor, IsCheckedBeforeAnyDownload) {
    // Gives every entry the same label, which shows that the five required entries are recognised
    // by position alone: address, number, identifier, name, date.
    auto make = [](std::vector<std::string> entries) {
        DescriptorList list;
        for (auto& e : entries) list.push_back({"L", e});
        return list;
    };
    struct Case {
        std::vector<std::string> entries;
        const char* why;  // empty: accepted
    };
    const std::string digest(64, 'a');
    // The second row marks how much is allowed: an upper-case scheme, a negative number,
    // underscore and hyphen in the identifier, and an empty name and date. 99999999999 is all
    // digits but is refused because it exceeds the 32-bit limit of 2147483647. The identifier
    // becomes part of a registry key and a folder path, so separators and dots that would lead
    // elsewhere must be refused.
    const Case cases[] = {
        {{"http://x/a.zip", "17", "A1234", "North", "12/24/2026"}, ""},
        {{"HTTPS://x/a.zip", "-5", "A_1-2", "", ""}, ""},
        {{"http://x/a.zip", "17", "A1234", "North"},
         "The distribution file holds 4 entries, not the five it needs"},
        {{"ftp://x/a.zip", "17", "A1234", "N", "D"},
         "The archive address \"ftp://x/a.zip\" is not an http or https address"},
        {{"http://x/a.zip", "17x", "A1234", "N", "D"}, "The entry \"17x\" is not a whole number"},
        {{"http://x/a.zip", "99999999999", "A1234", "N", "D"},
         "The entry \"99999999999\" is not a whole number"},
        {{"http://x/a.zip", "1", "../..", "N", "D"}, "The project identifier \"../..\" is not valid"},
        {{"http://x/a.zip", "1", "A\\B", "N", "D"}, "The project identifier \"A\\B\" is not valid"},
        {{"http://x/a.zip", "1", "", "N", "D"}, "The project identifier \"\" is not valid"},
    };
    for (const Case& c : cases) {
        std::string why;
        EXPECT_EQ(CheckDescriptor(make(c.entries), why), std::string(c.why).empty()) << c.entries[0];
        EXPECT_EQ(why, c.why);
    }
    DescriptorList withDigest = make({"http://x/a.zip", "1", "A1", "N", "D"});
    // The sixth entry is optional, since five entries pass without it. If present it must be a
    // full digest: 64 hex digits pass and come back in lower case, while three characters fail the
    // whole descriptor.
    withDigest.push_back({"SHA256", std::string(64, 'F')});
    std::string why;
    EXPECT_TRUE(CheckDescriptor(withDigest, why));
    EXPECT_EQ(DescriptorDigest(withDigest), std::string(64, 'f'));
    withDigest.back().entry = "abc";
    EXPECT_FALSE(CheckDescriptor(withDigest, why));
}

TEST(Registration, WritesTheProjectKeyAndOverwritesOnlyItsFourValues) {
    ::setenv("LC_TIME", "C", 1);
    DescriptorList list = {
        {"", "http://x/a.zip"}, {"", "1"}, {"", "A1234"}, {"", "North Wing"}, {"", "12/24/2026"}};
    const std::string key = std::string(kProjectsKey) + "\\A1234";
    // Seeds the key with one value that registration does not own and one that it must replace, so
    // both outcomes can be told apart afterwards.
    ASSERT_EQ(CRegistry::SetString(HKEY_CURRENT_USER, key.c_str(), "Extra", "kept"), ERROR_SUCCESS);
    ASSERT_EQ(CRegistry::SetString(HKEY_CURRENT_USER, key.c_str(), "Name", "Old Name"), ERROR_SUCCESS);
    std::string why;
    ASSERT_TRUE(RegisterProject(list, why)) << why;
    EXPECT_EQ(GetMakerSetting("Brevalt\\Projects\\A1234", "Name", ""), "North Wing");
    EXPECT_EQ(GetMakerSetting("Brevalt\\Projects\\A1234", "Date", ""), "12/24/2026");
    EXPECT_EQ(GetMakerSetting("Brevalt\\Projects\\A1234", "Storage", ""),
              ProgramFolder() + "/Projects/A1234");
    EXPECT_EQ(GetMakerSetting("Brevalt\\Projects\\A1234", "Extra", ""), "kept");
    // This date is the day of registration, not the one in the descriptor. It must also parse
    // back, because zero is the result for text that is not a date.
    const std::string update = GetMakerSetting("Brevalt\\Projects\\A1234", "Update", "");
    EXPECT_EQ(update, ShortDateText(std::time(nullptr)));
    EXPECT_NE(ParseShortDate(update), 0);
    // The hive file itself holds the values.
    EXPECT_NE(Hive().find("\"Name\"=\"North Wing\""), std::string::npos) << Hive();

    // A hive the store cannot write makes the registration fail and say so.
    WriteFile(std::string(CRegistry::HiveFilePath(HKEY_CURRENT_USER)), "this is no hive\n");
    EXPECT_FALSE(RegisterProject(list, why));
    EXPECT_NE(why.find("The project could not be registered"), std::string::npos) << why;
}

TEST(Registration, DatesFollowTheUsersShortFormAndSortableBack) {
    ::setenv("LC_TIME", "C", 1);
    // Years count from 1900 and months from zero, so 126 and 11 mean December 2026. Noon keeps the
    // time well away from a change of day, and -1 lets mktime work out daylight saving.
    std::tm tm{};
    tm.tm_year = 126;
    tm.tm_mon = 11;
    tm.tm_mday = 24;
    tm.tm_hour = 12;
    tm.tm_isdst = -1;
    const std::time_t when = std::mktime(&tm);
    EXPECT_EQ(ShortDateText(when), "12/24/2026");
    EXPECT_EQ(ParseShortDate("12/24/2026"), ParseShortDate(ShortDateText(when)));
    EXPECT_LT(ParseShortDate("12/23/2026"), ParseShortDate("12/24/2026"));
    // The year has to outweigh the month: compared as plain text, 01/01/2026 would sort before
    // 12/24/2025.
    EXPECT_LT(ParseShortDate("12/24/2025"), ParseShortDate("01/01/2026"));
    // Zero stands for no date. Trailing words spoil an otherwise valid date instead of being
    // ignored.
    for (const char* none : {"", "soon", "2026-12-24", "12/24/2026 tomorrow"})
        EXPECT_EQ(ParseShortDate(none), 0) << none;
}

TEST(Registration, ByteSizesReadLikeTheShellWritesThem) {
    // Scaled sizes show three digits and are cut, not rounded: 12345 / 1024 is 12.055, giving 12.0
    // KB, and 1258291 bytes is one short of 1.20 MB, giving 1.19 MB. The unit changes before a
    // fourth digit would be needed, so 1048575 bytes is 0.99 MB and not 1023 KB.
    const std::pair<std::int64_t, const char*> cases[] = {
        {0, "0 bytes"},        {532, "532 bytes"},   {1023, "1023 bytes"},    {1024, "1.00 KB"},
        {1536, "1.50 KB"},     {12345, "12.0 KB"},   {1258292, "1.20 MB"},    {1258291, "1.19 MB"},
        {50331648, "48.0 MB"}, {1048575, "0.99 MB"}, {1073741824, "1.00 GB"}, {999 * 1024, "999 KB"}};
    for (auto [bytes, text] : cases) EXPECT_EQ(FormatByteSize(bytes), text) << bytes;
}

TEST(ProjectFiles, TheDocumentIsFoundWhateverTheCaseOfItsExtension) {
    const fs::path folder = TestEnvironment::TempFolder() / "A1";
    EXPECT_EQ(FindProjectDocument(folder.string(), "A1"), "");
    WriteFile(folder / "A1.ZEMFR", "doc");
    EXPECT_EQ(FindProjectDocument(folder.string(), "A1"), (folder / "A1.ZEMFR").string());
    // Where the file system tells case apart, both files now exist and the exact spelling zemFR
    // wins.
    WriteFile(folder / "A1.zemFR", "doc");
    EXPECT_EQ(FindProjectDocument(folder.string(), "A1"), (folder / "A1.zemFR").string());
    // The whole name must match; A is only the beginning of A1.
    EXPECT_EQ(FindProjectDocument(folder.string(), "A"), "");
}

TEST(ProjectFiles, ClearDeletesOnlyAFolderInsideTheStorageFolder) {
    const fs::path root = TestEnvironment::TempFolder();
    const fs::path storage = root / "storage";
    WriteFile(storage / "P1" / "P1.zemFR", "doc");
    WriteFile(storage / "P1" / "sheets" / "A101.tif", "tif");
    WriteFile(root / "outside" / "precious.txt", "keep me");
    // Deleting P1 has to remove this link without following it, or the file outside would be lost.
    fs::create_directory_symlink(root / "outside", storage / "P1" / "link");
    fs::create_directory_symlink(root / "outside", storage / "Linked");
    struct Case {
        fs::path folder;
        bool ok;
    };
    // The refused folders come first, so P1 still exists while the path through it, which resolves
    // to the root, is tried. The storage folder itself is refused as well, and a folder that is
    // already missing counts as success.
    const Case cases[] = {
        {storage / "..", false},
        {storage, false},
        {storage / "P1" / ".." / "..", false},
        {root / "outside", false},
        {storage / "Linked", false},  // a link is not a project folder
        {storage / "P1", true},
        {storage / "Gone", true},  // already deleted by hand
    };
    for (const Case& c : cases) {
        std::string why;
        EXPECT_EQ(DeleteProjectFolder(storage.string(), c.folder.string(), why), c.ok) << c.folder << why;
    }
    EXPECT_FALSE(fs::exists(storage / "P1"));
    EXPECT_EQ(ReadFile(root / "outside" / "precious.txt"), "keep me");  // the link went, not its target
    EXPECT_TRUE(fs::exists(storage));
}

TEST(ProjectFiles, UnpackingNeedsTheProjectDocumentAndChangesNothingWhenItFails) {
    const fs::path root = TestEnvironment::TempFolder();
    const fs::path storage = root / "storage";
    const fs::path good = zem::testing::WriteZip(
        root / "good.zip", {{"P1/", ""}, {"P1/P1.zemFR", "doc"}, {"P1/sheets/A101.tif", "tif"}});
    std::vector<int> percents;
    // This first unpacking also sets up the project that the failing archives below must leave
    // untouched.
    EXPECT_EQ(UnzipDistribution(good.string(), storage.string(), "P1",
                                [&](const std::string&, int p) { percents.push_back(p); }),
              "OK");
    EXPECT_EQ(ReadFile(storage / "P1" / "sheets" / "A101.tif"), "tif");
    EXPECT_EQ(percents.back(), 100);

    const fs::path other = zem::testing::WriteZip(root / "other.zip", {{"P2/P2.zemFR", "doc"}});
    EXPECT_EQ(UnzipDistribution(other.string(), storage.string(), "P1"),
              "the archive does not hold P1/P1.zemFR");
    EXPECT_FALSE(fs::exists(storage / "P2"));
    // The required document is present and listed first, yet the entry that climbs out of the
    // storage folder fails the whole archive. The document keeping its old text shows that nothing
    // was replaced before the failure.
    const fs::path evil =
        zem::testing::WriteZip(root / "evil.zip", {{"P1/P1.zemFR", "new"}, {"../evil.txt", "x"}});
    EXPECT_NE(UnzipDistribution(evil.string(), storage.string(), "P1"), "OK");
    EXPECT_EQ(ReadFile(storage / "P1" / "P1.zemFR"), "doc");
    EXPECT_FALSE(fs::exists(root / "evil.txt"));
    WriteFile(root / "garbage.zip", "not a zip at all");
    EXPECT_NE(UnzipDistribution((root / "garbage.zip").string(), storage.string(), "P1"), "OK");
}

TEST(ProxyPassword, LivesInTheSecretStoreAndAClearValueMovesThere) {
    CMemorySecretStore store;
    SetSecretStore(&store);
    ASSERT_EQ(CRegistry::SetString(HKEY_CURRENT_USER, kServiceKey, "proxypassword", "clear!"), ERROR_SUCCESS);
    // Reading does the move: the clear value is returned, stored in the secret store and emptied
    // in the registry, as the next two checks show.
    EXPECT_EQ(ReadProxyPassword(), "clear!");
    EXPECT_EQ(GetServiceSetting("proxypassword", "<empty>"), "<empty>");  // emptied once moved
    EXPECT_EQ(Hive().find("clear!"), std::string::npos);
    std::string why;
    EXPECT_TRUE(SaveProxyPassword("n3w", why));
    EXPECT_EQ(ReadProxyPassword(), "n3w");
    // From here the store refuses to save, and its own message must reach the caller unchanged.
    store.SetFailure("no keyring");
    EXPECT_FALSE(SaveProxyPassword("other", why));
    EXPECT_EQ(why, "no keyring");
    // The store is a local object, so the global pointer to it must be dropped before the test
    // returns.
    SetSecretStore(nullptr);
}
