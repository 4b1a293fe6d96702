// The image cache's folders: one per source path, emptied when the source changes, and never emptied
// when they do not carry the cache's marker.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "imaging/input/ImageCache.h"
#include "platform/testing/TestEnvironment.h"

namespace fs = std::filesystem;
using zem::testing::TestEnvironment;

TEST(ImageCache, EachSourceHasItsOwnFolderUnderTheProgramFolder) {
    const fs::path a = zem::testing::WriteFile(TestEnvironment::Root() / "a" / "plans.pdf", "one");
    const fs::path b = zem::testing::WriteFile(TestEnvironment::Root() / "b" / "plans.pdf", "one");
    const std::string folderA = ImageCacheFolderFor(a.string());
    EXPECT_NE(folderA, ImageCacheFolderFor(b.string()));
    EXPECT_EQ(fs::path(folderA).parent_path().parent_path(), TestEnvironment::ProgramFolder() / "cache");
    EXPECT_TRUE(fs::is_regular_file(TestEnvironment::ProgramFolder() / "cache" / kImageCacheMarker));
    // The same file named relatively is the same source.
    const fs::path cwd = fs::current_path();
    fs::current_path(TestEnvironment::Root() / "a");
    EXPECT_EQ(ImageCacheFolderFor("plans.pdf"), folderA);
    fs::current_path(cwd);
    std::string path = a.string() + ";PG12";
    int page = 0;
    EXPECT_EQ(GetCachedPageImageFileName(path, page), folderA + "plans.pdf.0012.tif");
    EXPECT_EQ(path, a.string());
    EXPECT_EQ(page, 12);
}

TEST(ImageCache, AChangedSourceEmptiesOnlyAMarkedFolder) {
    const fs::path pdf = zem::testing::WriteFile(TestEnvironment::Root() / "plans.pdf", "first");
    const fs::path folder = ImageCacheFolderFor(pdf.string());
    const fs::path made = zem::testing::WriteFile(folder / "plans.pdf.0001.tif", "page");
    ImageCacheFolderFor(pdf.string());
    EXPECT_TRUE(fs::exists(made));  // unchanged source: kept

    zem::testing::WriteFile(pdf, "second, longer");
    ImageCacheFolderFor(pdf.string());
    EXPECT_FALSE(fs::exists(made));  // made from the old file: gone
    EXPECT_TRUE(fs::exists(folder / kImageCacheMarker));

    // Without the marker the folder is not the cache's to empty, whatever its record says.
    zem::testing::WriteFile(made, "page");
    fs::remove(folder / kImageCacheMarker);
    zem::testing::WriteFile(pdf, "third, longer still");
    ImageCacheFolderFor(pdf.string());
    EXPECT_TRUE(fs::exists(made));
}
