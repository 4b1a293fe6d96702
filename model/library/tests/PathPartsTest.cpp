/*
 * Checks three path helpers against tables of inputs and expected results: splitting a path,
 * trimming its start, and finding the local file for a stored Windows path. In the tables, a
 * failed comparison also prints its input. The last test writes real files to a temporary folder,
 * because letter case is matched against names on disk.
 */
#include <gtest/gtest.h>

#include "model/library/PathParts.h"

TEST(CPathParts, SplitsDriveDirectoryNameAndExtension) {
    // The colon in /home/u/a:b gives no drive. A dot that starts the whole path belongs to the
    // name, but after a directory it starts the extension and leaves the name empty.
    const struct {
        const char* path;
        const char *drive, *directory, *name, *extension;
    } cases[] = {
        {"D:\\docs\\plans.zemFR", "D:", "\\docs", "plans", ".zemFR"},
        {"plans.zemFR", "", "", "plans", ".zemFR"},
        {"C:\\a.b\\readme", "C:", "\\a.b", "readme", ""},
        {"C:\\x.tif", "C:", "", "x", ".tif"},
        {"C:\\a\\b\\x.tif", "C:", "\\a\\b", "x", ".tif"},
        {".hidden", "", "", ".hidden", ""},
        {"dir\\.hidden", "", "dir", "", ".hidden"},
        {"/home/u/a:b/x.tar.gz", "", "/home/u/a:b", "x.tar", ".gz"},
        {"sheets/A101.tif;PG2", "", "sheets", "A101", ".tif;PG2"},
        {"C:", "C:", "", "", ""},
    };
    for (const auto& c : cases) {
        const CPathParts parts(c.path);
        EXPECT_EQ(parts.drive, c.drive) << c.path;
        EXPECT_EQ(parts.directory, c.directory) << c.path;
        EXPECT_EQ(parts.name, c.name) << c.path;
        EXPECT_EQ(parts.extension, c.extension) << c.path;
    }
}

TEST(StringTrimLeft, RemovesLeadingBlanksAndTabsOnly) {
    // A text of blanks alone stays as it is, and a line feed ends the trimming.
    const std::pair<std::string, std::string> cases[] = {
        {"\t  abc", "abc"}, {"   ", "   "}, {"", ""}, {"a b ", "a b "}, {" \n x", "\n x"}};
    for (auto [in, out] : cases) {
        std::string text = in;
        StringTrimLeft(text);
        EXPECT_EQ(text, out) << '"' << in << '"';
    }
}

#include "model/library/NativePath.h"
#include "platform/testing/TestEnvironment.h"

TEST(ResolveNativeFile, FindsStoredWindowsPathsOnThisSystem) {
    namespace zt = zem::testing;
    const auto root = zt::TestEnvironment::TempFolder() / "job";
    const std::string document = (root / "plans.zemFR").string();
    const std::string sheet = zt::WriteFile(root / "Sheets" / "A101.tif", "x").string();
    const std::string flat = zt::WriteFile(root / "x.tif", "y").string();
    // A foreign absolute path falls back to its file name beside the document, so
    // C:\Jobs\Old\x.tif finds x.tif there. A miss still returns the joined path with native
    // separators.
    const struct {
        std::string stored, expected;
    } cases[] = {
        {"Sheets\\A101.tif", sheet},
        {"SHEETS\\a101.TIF", sheet},
        {root.string() + "/sheets/a101.tif", sheet},
        {"C:\\Jobs\\Old\\x.tif", flat},
        {"\\\\server\\share\\X.TIF", flat},
        {"Sheets\\missing.tif", (root / "Sheets/missing.tif").string()},
    };
    for (const auto& c : cases) EXPECT_EQ(ResolveNativeFile(c.stored, document), c.expected) << c.stored;
    EXPECT_EQ(ResolveNativeFile("", document), "");
}
