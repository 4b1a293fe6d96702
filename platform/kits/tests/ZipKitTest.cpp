/*
 * Tests reading and writing zip archives against real files in a scratch folder. The reading tests
 * build an archive, sometimes damage its bytes, then open and extract it and compare a snapshot of
 * the folder with what should be there. Extraction works in two steps, Stage then Commit or
 * Discard, and ExtractTo does it in one call, so many checks ask that a failure leaves the folder
 * exactly as it was. The writing tests pack files with CZipWriter and let the unzip tool judge the
 * result.
 */
#include "platform/kits/ZipKit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>

#include "platform/testing/TestEnvironment.h"
#include "platform/testing/ZipFixture.h"

namespace fs = std::filesystem;
using zem::testing::ReadFile;
using zem::testing::WriteFile;
using zem::testing::WriteZip;

namespace {

// Every file below a folder with its bytes, links as "-> target".
std::map<std::string, std::string> Snapshot(const fs::path& folder) {
    // A folder is recorded with a trailing slash and an empty value, so it can't be confused with
    // an empty file. If the folder can't be opened, the error code form gives the end iterator and
    // the map stays empty.
    std::map<std::string, std::string> files;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(folder, ec); it != fs::recursive_directory_iterator();
         ++it) {
        const std::string rel = fs::relative(it->path(), folder).string();
        // The link test comes first because is_regular_file follows links: a link to a file would
        // otherwise be recorded as that file's bytes.
        if (it->is_symlink())
            files[rel] = "-> " + fs::read_symlink(it->path()).string();
        else if (it->is_regular_file())
            files[rel] = ReadFile(it->path());
        else
            files[rel + "/"] = "";
    }
    return files;
}

// Gives the tests a root folder for archives and a target folder inside it to extract into. Tests
// compare whole folders or count entries, so they rely on root holding nothing but an empty target
// at the start.
class ZipKitTest : public ::testing::Test {
protected:
    void SetUp() override {
        root = zem::testing::TestEnvironment::Root() / "zips";
        target = root / "job";
        fs::create_directories(target);
    }
    fs::path root, target;
};

}  // namespace

TEST(ZipKit, EntryNamesBecomeRelativePathsOrNothing) {
    // An empty result means the name is refused. Both slashes separate parts, and empty or "."
    // parts are dropped, so "./a//b/" becomes "a/b". A ".." is refused even where the path would
    // stay inside the folder, as in "a\..\b.txt", and so is a drive letter without a slash, as in
    // "c:x.txt".
    const std::pair<const char*, const char*> cases[] = {
        {"plans.zemFR", "plans.zemFR"},
        {"sheets\\s1.tif", "sheets/s1.tif"},
        {"./a//b/", "a/b"},
        {"a/./b.txt", "a/b.txt"},
        {"notes:v2.txt", "notes:v2.txt"},  // a colon past the start is part of a Linux name
        {"..", ""},
        {"../evil.txt", ""},
        {"a/../../evil.txt", ""},
        {"a\\..\\b.txt", ""},
        {"/etc/passwd", ""},
        {"\\server\\share\\x", ""},
        {"C:\\Windows\\x.dll", ""},
        {"c:x.txt", ""},
        {"bad\nname", ""},
        {"", ""},
    };
    for (const auto& [name, path] : cases) EXPECT_EQ(CZipArchive::SafeRelativePath(name), path) << name;
}

TEST_F(ZipKitTest, ListsAndUnpacksFilesAndFolders) {
    // "sheets/" and "empty/" have entries of their own, but "notes" appears only inside a file
    // name, so extraction has to make that folder from the file's path.
    const fs::path zip = WriteZip(root / "job.zip", {{"plans.zemFR", "document bytes"},
                                                     {"sheets/", ""},
                                                     {"sheets/s1.tif", std::string(70000, 'x')},
                                                     {"notes\\read me.txt", "hello"},
                                                     {"empty/", ""}});
    CZipArchive archive;
    ASSERT_TRUE(archive.Open(zip.string())) << archive.GetError();
    const auto& entries = archive.GetEntries();
    ASSERT_EQ(entries.size(), 5u);
    EXPECT_EQ(entries[0].name, "plans.zemFR");
    // The size is that of the unpacked content: "document bytes" has 14 characters.
    EXPECT_EQ(entries[0].size, 14u);
    EXPECT_FALSE(entries[0].directory);
    EXPECT_TRUE(entries[1].directory);
    EXPECT_EQ(entries[2].size, 70000u);
    // The path is the cleaned form used on disk, with the archive's backslash turned into a slash.
    EXPECT_EQ(entries[3].path, "notes/read me.txt");

    ASSERT_TRUE(archive.ExtractTo(target.string())) << archive.GetError();
    const std::map<std::string, std::string> expected = {{"plans.zemFR", "document bytes"},
                                                         {"sheets/", ""},
                                                         {"sheets/s1.tif", std::string(70000, 'x')},
                                                         {"notes/", ""},
                                                         {"notes/read me.txt", "hello"},
                                                         {"empty/", ""}};
    EXPECT_EQ(Snapshot(target), expected);  // no staging folder is left behind

    // A folder that does not exist yet is made.
    ASSERT_TRUE(archive.ExtractTo((root / "new" / "place").string())) << archive.GetError();
    // The same open archive is extracted a second time, and both "new" and "place" were missing,
    // so parents are made as well.
    EXPECT_EQ(Snapshot(root / "new" / "place"), expected);
}

TEST_F(ZipKitTest, ArchivesWithUnsafeEntriesAreRefusedAndWriteNothing) {
    WriteFile(target / "plans.zemFR", "saved");
    struct Case {
        std::vector<zem::testing::ZipFixtureEntry> entries;
        const char* refused;
    } cases[] = {
        {{{"ok.txt", "1"}, {"../outside.txt", "2"}}, "../outside.txt"},
        {{{"ok.txt", "1"}, {"sub\\..\\..\\outside.txt", "2"}}, "sub\\..\\..\\outside.txt"},
        {{{"/tmp/outside.txt", "2"}}, "/tmp/outside.txt"},
        {{{"C:\\outside.txt", "2"}}, "C:\\outside.txt"},
        // A link, then a file through it.
        {{{"up", "..", true}, {"up/outside.txt", "2"}}, "up"},
        {{{"abs", "/tmp", true}}, "abs"},
    };
    for (const auto& [entries, refused] : cases) {
        SCOPED_TRACE(refused);
        // The whole root is compared, not just the target: "../outside.txt" taken from root/job
        // would land in root, where a snapshot of the target alone would miss it.
        const auto before = Snapshot(root);
        const fs::path zip = WriteZip(root / "bad" / "bad.zip", entries);
        // Taken after the archive is written, so the archive itself doesn't count as a change in
        // the comparison below.
        const auto withZip = Snapshot(root);
        CZipArchive archive;
        EXPECT_FALSE(archive.Open(zip.string()));
        // The message has to quote the entry's name as the archive spells it, backslashes
        // included. For the link followed by a file through it, the name expected is the link's
        // own, "up".
        EXPECT_NE(archive.GetError().find(std::string("\"") + refused + "\""), std::string::npos)
            << archive.GetError();
        // A refused Open leaves nothing to extract, so ExtractTo must fail too instead of
        // unpacking the harmless "ok.txt".
        EXPECT_FALSE(archive.ExtractTo(target.string()));
        EXPECT_EQ(Snapshot(root), withZip);
        // Removing the archive brings root back to its state before the case, so the next one
        // starts from the same files.
        fs::remove_all(root / "bad");
        EXPECT_EQ(Snapshot(root), before);
    }
}

TEST_F(ZipKitTest, ALinkAlreadyInTheFolderIsNotFollowed) {
    const fs::path outside = root / "outside";
    fs::create_directories(outside);
    // Writing "sheets/s1.tif" through this link would put the image in the outside folder.
    fs::create_directory_symlink(outside, target / "sheets");
    const fs::path zip = WriteZip(root / "job.zip", {{"a.txt", "a"}, {"sheets/s1.tif", "image"}});
    CZipArchive archive;
    ASSERT_TRUE(archive.Open(zip.string())) << archive.GetError();
    EXPECT_FALSE(archive.ExtractTo(target.string()));
    EXPECT_NE(archive.GetError().find("sheets"), std::string::npos) << archive.GetError();
    EXPECT_TRUE(fs::is_empty(outside));
    // "a.txt" is harmless and comes first in the archive, yet it must not appear either: one
    // refused entry stops the whole extraction.
    EXPECT_FALSE(fs::exists(target / "a.txt"));

    // A link where a file goes is replaced by the file, and its target is left alone.
    fs::remove(target / "sheets");
    // Removing "sheets" took away only the link, so the outside folder still exists and can hold
    // this file.
    WriteFile(outside / "kept.txt", "kept");
    fs::create_symlink(outside / "kept.txt", target / "a.txt");
    // The archive is still open after the failed extraction and can be extracted again without
    // another Open.
    ASSERT_TRUE(archive.ExtractTo(target.string())) << archive.GetError();
    EXPECT_FALSE(fs::is_symlink(target / "a.txt"));
    EXPECT_EQ(ReadFile(target / "a.txt"), "a");
    EXPECT_EQ(ReadFile(outside / "kept.txt"), "kept");
}

TEST_F(ZipKitTest, BrokenArchivesSayWhyAndLeaveTheFolderAsItWas) {
    WriteFile(target / "plans.zemFR", "saved markups");
    const auto before = Snapshot(target);

    // Spoiled bytes of the second entry: the checksum fails after the first entry was read.
    const std::string payload = "PAYLOAD-PAYLOAD-PAYLOAD";
    const fs::path spoiled = WriteZip(root / "spoiled.zip", {{"plans.zemFR", "from the zip", false, true},
                                                             {"s1.tif", payload, false, true}});
    // Both entries are written with the last flag set, which leaves their bytes uncompressed, so
    // the payload can be found literally in the archive.
    std::string bytes = ReadFile(spoiled);
    const auto at = bytes.find(payload);
    ASSERT_NE(at, std::string::npos);
    // Turns the first "PAYLOAD" into "PAY#OAD". The length stays at 23 bytes, so sizes and headers
    // still agree and only the checksum can tell.
    bytes[at + 3] = '#';
    WriteFile(spoiled, bytes);
    CZipArchive archive;
    // Opening succeeds because the headers are intact; the damage shows only when the entry's data
    // is read.
    ASSERT_TRUE(archive.Open(spoiled.string())) << archive.GetError();
    EXPECT_FALSE(archive.ExtractTo(target.string()));
    EXPECT_NE(archive.GetError().find("s1.tif"), std::string::npos) << archive.GetError();
    // The first entry is sound and would have replaced "saved markups" with "from the zip". An
    // unchanged folder shows that nothing is put in place until every entry has been read.
    EXPECT_EQ(Snapshot(target), before);

    // Not a zip at all, and a zip cut short.
    const fs::path good = WriteZip(root / "good.zip", {{"plans.zemFR", std::string(5000, 'p')}});
    // A zip keeps its central directory and end record last, so the first half of the file has
    // lost what a reader needs to find the entries.
    const std::string whole = ReadFile(good);
    const std::pair<const char*, std::string> unreadable[] = {
        {"text.zip", "PK but nothing more"},
        {"cut.zip", whole.substr(0, whole.size() / 2)},
        {"empty.zip", ""},
    };
    for (const auto& [name, content] : unreadable) {
        SCOPED_TRACE(name);
        const fs::path zip = WriteFile(root / name, content);
        CZipArchive broken;
        EXPECT_FALSE(broken.Open(zip.string()));
        // The message names the archive file here, as there is no entry to blame.
        EXPECT_NE(broken.GetError().find(name), std::string::npos) << broken.GetError();
        EXPECT_FALSE(broken.ExtractTo(target.string()));
        EXPECT_EQ(Snapshot(target), before);
    }
}

TEST_F(ZipKitTest, AnEntryLargerThanItsHeadersSayIsRefused) {
    const auto before = Snapshot(target);
    const fs::path zip =
        WriteZip(root / "lying.zip", {{"plans.zemFR", std::string(100000, 'a'), false, true}});
    std::string bytes = ReadFile(zip);
    // Both headers claim 10 bytes where 100000 follow.
    const auto claim = [&](const char* signature, std::size_t sizeAt) {
        const auto at = bytes.find(signature);
        // A failed assertion returns from the lambda only, so the test itself would run on. The
        // lambda returns nothing, as ASSERT macros require.
        ASSERT_NE(at, std::string::npos);
        // The value 10 as four bytes, lowest first, the way zip headers store sizes. Replacing
        // four bytes by four keeps every later offset in the archive valid.
        const char ten[4] = {10, 0, 0, 0};
        bytes.replace(at + sizeAt, 4, ten, 4);
    };
    // The uncompressed size sits 22 bytes into the local header and 24 into the central directory
    // record. Both are changed so that they agree with each other and only the data contradicts
    // them.
    claim("PK\x03\x04", 22);
    claim("PK\x01\x02", 24);
    WriteFile(zip, bytes);
    CZipArchive archive;
    ASSERT_TRUE(archive.Open(zip.string())) << archive.GetError();
    EXPECT_FALSE(archive.ExtractTo(target.string()));
    // Checks the reason and not just the failure, so that another error, such as a bad checksum,
    // doesn't pass for this one.
    EXPECT_NE(archive.GetError().find("larger than the archive says"), std::string::npos)
        << archive.GetError();
    EXPECT_EQ(Snapshot(target), before);
}

TEST_F(ZipKitTest, ChangedFilesAreFoundAndKeptOrReplacedAsAsked) {
    // Covers the three states a file can be in: different from the archive ("plans.zemFR"),
    // identical to it ("s1.tif") and not there yet ("s2.tif").
    WriteFile(target / "plans.zemFR", "saved markups");
    WriteFile(target / "s1.tif", "same image");
    const fs::path zip =
        WriteZip(root / "job.zip",
                 {{"plans.zemFR", "older document"}, {"s1.tif", "same image"}, {"s2.tif", "new image"}});
    CZipArchive archive;
    ASSERT_TRUE(archive.Open(zip.string())) << archive.GetError();
    ASSERT_TRUE(archive.Stage(target.string())) << archive.GetError();
    // Needs a Stage first. Only a file that exists with other bytes counts as changed, so neither
    // the identical "s1.tif" nor the new "s2.tif" is listed.
    EXPECT_EQ(archive.FindChangedFiles(), std::vector<std::string>{"plans.zemFR"});
    EXPECT_FALSE(fs::exists(target / "s2.tif"));  // staged only
    // Keep protects the changed document but still adds files that were missing, so "s2.tif"
    // arrives.
    ASSERT_TRUE(archive.Commit(CZipArchive::Existing::Keep)) << archive.GetError();
    EXPECT_EQ(ReadFile(target / "plans.zemFR"), "saved markups");
    EXPECT_EQ(ReadFile(target / "s2.tif"), "new image");

    ASSERT_TRUE(archive.Stage(target.string())) << archive.GetError();
    archive.Discard();
    const std::map<std::string, std::string> kept = {
        {"plans.zemFR", "saved markups"}, {"s1.tif", "same image"}, {"s2.tif", "new image"}};
    EXPECT_EQ(Snapshot(target), kept);  // nothing staged is left behind
    // Discard drops what was staged, so a Commit without a new Stage has nothing to work on and
    // fails.
    EXPECT_FALSE(archive.Commit());

    ASSERT_TRUE(archive.ExtractTo(target.string(), CZipArchive::Existing::Replace)) << archive.GetError();
    EXPECT_EQ(ReadFile(target / "plans.zemFR"), "older document");
    ASSERT_TRUE(archive.Stage(target.string())) << archive.GetError();
    // After Replace the folder matches the archive, so staging the same archive again finds no
    // differences.
    EXPECT_TRUE(archive.FindChangedFiles().empty());
}

TEST_F(ZipKitTest, PackagesReadAsZips) {
    std::string bytes =
        ReadFile(WriteZip(root / "job.zip", {{"plans.zemFR", "document"}, {"s/1.tif", "image"}}));
    // Overwrites the "PK" of the first local header, so the archive must be recognised by the
    // directory at its end and not by its first two bytes.
    bytes.replace(0, 2, "MZ");
    const fs::path package = WriteFile(root / "job.pkg", bytes);
    CZipArchive archive;
    ASSERT_TRUE(archive.Open(package.string())) << archive.GetError();
    ASSERT_TRUE(archive.ExtractTo(target.string())) << archive.GetError();
    const std::map<std::string, std::string> expected = {
        {"plans.zemFR", "document"}, {"s/", ""}, {"s/1.tif", "image"}};
    EXPECT_EQ(Snapshot(target), expected);

    const fs::path broken = WriteFile(root / "broken.pkg", bytes.substr(0, bytes.size() / 2));
    EXPECT_FALSE(archive.Open(broken.string()));
    EXPECT_NE(archive.GetError().find("broken.pkg"), std::string::npos) << archive.GetError();
    // A failed Open also lets go of the archive that was open before, so the object can't go on
    // serving the old entries.
    EXPECT_FALSE(archive.IsOpen());
}

TEST(ZipKit, StagingReportsEachEntryAndEndsAtAHundred) {
    const fs::path root = zem::testing::TestEnvironment::TempFolder();
    const fs::path zip = WriteZip(root / "p.zip", {{"P1/", ""},
                                                   {"P1/P1.zemFR", std::string(3000, 'a')},
                                                   {"P1/sheets/A101.tif", std::string(1000, 'b')}});
    CZipArchive archive;
    ASSERT_TRUE(archive.Open(zip.string())) << archive.GetError();
    std::vector<std::pair<std::string, int>> seen;
    // The callback runs before each entry with the share of bytes already done, and once more at
    // the end.
    archive.SetProgress([&](const std::string& name, int percent) { seen.emplace_back(name, percent); });
    ASSERT_TRUE(archive.ExtractTo((root / "out").string())) << archive.GetError();
    // The sizes are 0, 3000 and 1000 bytes, 4000 in all. The image therefore starts at 3000 / 4000
    // = 75 percent, and the closing call repeats its name with 100. "P1/sheets" has no entry of
    // its own and isn't reported.
    const std::vector<std::pair<std::string, int>> expected = {
        {"P1/", 0}, {"P1/P1.zemFR", 0}, {"P1/sheets/A101.tif", 75}, {"P1/sheets/A101.tif", 100}};
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(ReadFile(root / "out" / "P1" / "sheets" / "A101.tif"), std::string(1000, 'b'));
}

// --- packing, read back by Info-ZIP

namespace {

using zem::testing::Quote;
using zem::testing::Tool;

// Splits at newlines and drops empty lines: "a\n\nb" gives "a" and "b". A last line without a
// newline is kept.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        if (end > at) lines.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return lines;
}

}  // namespace

TEST_F(ZipKitTest, PackedArchiveHoldsExactlyTheItemsAndZipToolsReadIt) {
    std::string binary;
    for (int i = 0; i < 300000; ++i) binary += static_cast<char>((i * 7919) >> 3);
    // The length 16 is given for "crlf.txt" because a plain C string would end at the nul; the
    // line ends and the nul must come back unchanged.
    const std::pair<const char*, std::string> files[] = {
        {"Plans.zemFR", "ZX2000 document"},
        {"sheets/A101.tif", binary},
        {"sheets/A101pv.gp4", "preview"},
        {"1.tif", "short name after a longer one"},
        {"notes/empty.txt", ""},
        {"crlf.txt", std::string("line\r\nnul\0byte\r\n", 16)},
    };
    std::vector<CZipWriter::Item> items;
    for (const auto& [name, bytes] : files) items.push_back({name, WriteFile(target / name, bytes).string()});
    std::vector<std::string> told;
    CZipWriter writer;
    writer.SetProgress([&](const std::string& name, int percent) {
        // The writer may report one file several times, so repeats in a row are folded to compare
        // the names with the item list.
        if (told.empty() || told.back() != name) told.push_back(name);
        EXPECT_GE(percent, 0);
        EXPECT_LE(percent, 100);
        // Returning true lets the packing go on; false cancels it.
        return true;
    });
    const fs::path zip = root / "out" / "Plans.zip";
    // The archive gets a folder to itself, so the count at the end of the test can reveal a
    // leftover temporary file.
    fs::create_directories(zip.parent_path());
    ASSERT_TRUE(writer.Write(zip.string(), items)) << writer.GetError();

    std::vector<std::string> expected;
    for (const auto& [name, bytes] : files) expected.push_back(name);
    // unzip -Z1 prints one name per line in archive order, so this also shows that the order of
    // the items is kept and no "sheets/" entry is added.
    EXPECT_EQ(Lines(Tool("unzip -Z1 " + Quote(zip))), expected);
    EXPECT_EQ(told, expected);
    EXPECT_NE(Tool("unzip -t " + Quote(zip)).find("No errors detected"), std::string::npos);
    const fs::path out = root / "unpacked";
    Tool("unzip -q " + Quote(zip) + " -d " + Quote(out));
    for (const auto& [name, bytes] : files) EXPECT_EQ(ReadFile(out / name), bytes) << name;
    // No temporary file is left beside the archive.
    EXPECT_EQ(std::distance(fs::directory_iterator(zip.parent_path()), fs::directory_iterator()), 1);
}

TEST_F(ZipKitTest, StoredAndDeflatedLevelsBothPassTheTest) {
    // A run of one letter compresses very well, so levels 1 and 9 have every reason to deflate
    // instead of storing.
    const std::string text(200000, 'a');
    const auto source = WriteFile(target / "a.txt", text);
    for (int level : {0, 1, 9}) {
        const fs::path zip = root / ("level" + std::to_string(level) + ".zip");
        CZipWriter writer;
        writer.SetCompressionLevel(level);
        ASSERT_TRUE(writer.Write(zip.string(), {{"a.txt", source.string()}})) << writer.GetError();
        EXPECT_NE(Tool("unzip -t " + Quote(zip)).find("No errors detected"), std::string::npos) << level;
        const std::string listing = Tool("unzip -v " + Quote(zip));
        // The verbose listing shows the method of each entry: level 0 must only store, the other
        // levels must deflate.
        EXPECT_NE(listing.find(level == 0 ? "Stored" : "Defl"), std::string::npos) << listing;
    }
}

// A packing that fails or is cancelled midway keeps the earlier archive of that name byte for byte.
TEST_F(ZipKitTest, FailedOrCancelledPackingKeepsTheOldArchive) {
    const fs::path zip = WriteZip(root / "Plans.zip", {{"old.txt", "the old package"}});
    const std::string before = ReadFile(zip);
    // 3 << 20 is 3145728 bytes. Next to the 5 bytes of "small.txt" that is nearly the whole job,
    // so progress passes 20 percent while this file is being packed.
    const auto big = WriteFile(target / "big.bin", std::string(3 << 20, 'b'));
    const auto small = WriteFile(target / "small.txt", "small");

    struct Case {
        const char* what;
        std::vector<CZipWriter::Item> items;
        bool cancel;
        const char* errorHas;
    };
    const Case cases[] = {
        {"cancel in the big file",
         {{"small.txt", small.string()}, {"big.bin", big.string()}},
         true,
         "cancelled"},
        {"missing file",
         {{"small.txt", small.string()}, {"gone.tif", (target / "gone.tif").string()}},
         false,
         "gone.tif"},
        {"folder in place of a file", {{"job", target.string()}}, false, "is not a file"},
        {"nothing to pack", {}, false, "nothing to pack"},
    };
    for (const Case& c : cases) {
        CZipWriter writer;
        writer.SetProgress([&](const std::string& name, int percent) {
            // Stops only in the case that asks for it, once the big file is past 20 percent; in
            // the other cases it returns true throughout.
            return !(c.cancel && name == "big.bin" && percent > 20);
        });
        EXPECT_FALSE(writer.Write(zip.string(), c.items)) << c.what;
        // Both a cancel and an error make Write return false with a message; WasCancelled tells
        // them apart.
        EXPECT_EQ(writer.WasCancelled(), c.cancel) << c.what;
        EXPECT_NE(writer.GetError().find(c.errorHas), std::string::npos)
            << c.what << ": " << writer.GetError();
        EXPECT_EQ(ReadFile(zip), before) << c.what;
        // Root holds the old archive and the target folder, which makes two; a temporary file left
        // behind would be a third.
        EXPECT_EQ(std::distance(fs::directory_iterator(root), fs::directory_iterator()), 2) << c.what;
    }
}
