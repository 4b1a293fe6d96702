/*
 * Checks how a document turns the image names stored in it into the paths of local files. The
 * fixture lays out a small folder tree, and the tests send stored names through the mapping and
 * resolving calls and compare the resulting path as text. The same name can give another path
 * depending on state set beforehand: the image folder, the cache setting, the view's mode and the
 * document's remote flag. The last tests turn to when a local copy counts as stale and to the
 * flags that the image check leaves on pages.
 */
#include <sys/stat.h>

#include <string>

#include <gtest/gtest.h>

#include "model/document/tests/ShowPageTestSupport.h"

namespace showpage {
namespace {

class LocateImagesTest : public ShowPageFixture {
protected:
    // The base set-up runs first because the files are written under its root. A101.tif exists in
    // both jobs and other, and A104.tif only in img, so a lookup in the wrong folder changes the
    // result. Plans/Elec/E201.TIF has mixed case for the lookups that ignore case.
    void SetUp() override {
        ShowPageFixture::SetUp();
        for (const char* file :
             {"jobs/A101.tif", "jobs/set.tif", "jobs/sheets/A102.tif", "jobs/Plans/Elec/E201.TIF",
              "other/A101.tif", "img/A104.tif", "jobs/A101pv.gp4"})
            zem::testing::WriteFile(root / file, file);
    }
    std::string At(const char* relative) const { return (root / relative).string(); }
};

// Stored names as documents hold them, to the local files the program opens.
TEST_F(LocateImagesTest, StoredNamesMapToLocalFiles) {
    struct Case {
        std::string stored;
        std::string want;
    };
    const Case cases[] = {
        {"A101.tif", At("jobs/A101.tif")},                               // bare: the document's folder
        {"sheets\\A102.tif", At("jobs/sheets/A102.tif")},                // relative, Windows separators
        {"sheets/A102.tif", At("jobs/sheets/A102.tif")},                 // relative, our separators
        {"plans\\elec\\e201.tif", At("jobs/Plans/Elec/E201.TIF")},       // matched without case
        {"SET.TIF;PG3", At("jobs/set.tif") + ";PG3"},                    // page suffix kept
        {"C:\\Jobs\\Old\\A101.tif", At("jobs/A101.tif")},                // drive path: found by its name
        {At("other/A101.tif"), At("other/A101.tif")},                    // another folder: kept as named
        {At("gone/A101.tif"), At("jobs/A101.tif")},                      // missing: the document's folder
        {At("other/A101.tif") + ";PG2", At("other/A101.tif") + ";PG2"},  // absolute with suffix
    };
    // Paths are compared as exact text, so separators and letter case count. For "SET.TIF;PG3" the
    // file is found without its suffix, takes the spelling on disk and gets the suffix back:
    // jobs/set.tif;PG3.
    for (const Case& c : cases) EXPECT_EQ(doc->MapToLocalPath(c.stored.c_str()).str(), c.want) << c.stored;
}

// SetImageFolder is a static call, not one on doc, so the folder is not a property of this one
// document.
TEST_F(LocateImagesTest, BareNamesComeFromTheImagePathFolder) {
    CTW2Doc1::SetImageFolder(At("img").c_str());
    EXPECT_EQ(doc->MapToLocalPath("A104.tif").str(), At("img/A104.tif"));
    // The search ignores case, but the result carries the name as it is on disk.
    EXPECT_EQ(doc->MapToLocalPath("a104.TIF").str(), At("img/A104.tif"));
    // Names with a folder are the document's own.
    EXPECT_EQ(doc->MapToLocalPath("sheets\\A102.tif").str(), At("jobs/sheets/A102.tif"));
    // A folder given with a trailing slash must lead to the same path, without a doubled
    // separator.
    CTW2Doc1::SetImageFolder((At("img") + "/").c_str());
    EXPECT_EQ(doc->MapToLocalPath("A104.tif").str(), At("img/A104.tif"));
}

// An address becomes one flat file name: the scheme goes, each slash turns into # and each dot of
// the path into ^. An https address gets a leading #, so its copy never shares a file with the
// http address of the same name.
TEST_F(LocateImagesTest, AddressesMapIntoTheHttpCache) {
    const std::string cache = (zem::testing::TestEnvironment::ProgramFolder() / "zemcache").string();
    EXPECT_EQ(doc->MapToLocalPath("http://S/plans/A101.tif").str(), cache + "/S#plans#A101^tif");
    EXPECT_EQ(doc->MapToLocalPath("https://S/plans/A101.tif").str(), cache + "/#S#plans#A101^tif");
    // The test never creates this folder itself; it has to be there once an address has been
    // mapped.
    EXPECT_TRUE(fs::is_directory(cache));

    // The setting takes effect on the next call for the same document, in place of the folder
    // beside the program.
    WriteProfileString("HTTP Options", "Cache Directory", At("cache").c_str());
    EXPECT_EQ(doc->MapToLocalPath("http://S/a.b/c.tif").str(), At("cache") + "/S#a^b#c^tif");
}

TEST_F(LocateImagesTest, PreviewModeShowsThePreviewBesideTheImage) {
    view.mode = 2;
    EXPECT_EQ(doc->ResolvePageImagePath("A101.tif", "", false).str(), At("jobs/A101pv.gp4"));
    // The preview name is the image name with its extension replaced by pv.gp4, and the page
    // suffix moves behind it. The set-up writes no setpv.gp4, so the name is given even where no
    // such preview was made.
    EXPECT_EQ(doc->ResolvePageImagePath("set.tif;PG3", "", false).str(), At("jobs/setpv.gp4") + ";PG3");
    // External documents are never shown through a preview.
    EXPECT_EQ(doc->ResolvePageImagePath("A101.tif", "", true).str(), At("jobs/A101.tif"));
    view.mode = 1;
    EXPECT_EQ(doc->ResolvePageImagePath("A101.tif", "", false).str(), At("jobs/A101.tif"));
    // Works on the text alone: the Windows path keeps its drive and backslashes.
    EXPECT_EQ(CTW2Doc1::GetPreviewImageName("C:\\jobs\\set.tif;PG3").str(), "C:\\jobs\\setpv.gp4;PG3");
}

// The document's public resolver hands its no-preview flag on: callers that need the stored file itself
// (copies, measurements, attachments) get it in preview mode too, the others the preview.
TEST_F(LocateImagesTest, TheResolverPassesItsNoPreviewFlagOn) {
    struct Case {
        int mode;
        bool noPreview;
        std::string want;
    } cases[] = {
        {2, false, At("jobs/A101pv.gp4")},
        {2, true, At("jobs/A101.tif")},
        {1, false, At("jobs/A101.tif")},
        {1, true, At("jobs/A101.tif")},
    };
    // Of the four combinations only mode 2 without the flag gives the preview.
    for (const Case& c : cases) {
        view.mode = c.mode;
        EXPECT_EQ(doc->ResolveImageFile("A101.tif", "", c.noPreview).str(), c.want)
            << "mode " << c.mode << ", no preview " << c.noPreview;
    }
}

TEST_F(LocateImagesTest, ARemoteDocumentKeepsItsFilesInsideItsFolder) {
    doc->m_bRemote = TRUE;
    doc->m_strRemoteUrl = "https://server/jobs/set.zemFR";
    // A missing file of a local document falls back to the bare name in the document's folder; a
    // remote document keeps the stored subfolders, and mapping the name creates them.
    EXPECT_EQ(doc->MapToLocalPath("remote\\deep\\A1.tif").str(), At("jobs/remote/deep/A1.tif"));
    EXPECT_TRUE(fs::is_directory(root / "jobs" / "remote" / "deep"));
    // A stored name cannot climb out of the document's folder or make folders elsewhere.
    EXPECT_EQ(doc->MapToLocalPath("..\\..\\escape\\x.tif").str(), At("jobs/escape/x.tif"));
    // Only the drive is dropped here and the folder abs stays, whereas a local document finds a
    // drive path by its file name alone.
    EXPECT_EQ(doc->MapToLocalPath("C:\\abs\\y.tif").str(), At("jobs/abs/y.tif"));
    // Two steps up from root/jobs is the parent of root, which is where a folder would appear if
    // the dots were followed.
    EXPECT_FALSE(fs::exists(root.parent_path() / "escape"));
    // For a remote document an address is coded in the same way but lands in the document's
    // folder, not in the cache.
    EXPECT_EQ(doc->MapToLocalPath("http://S/p.tif").str(), At("jobs/S#p^tif"));

    // Nothing can be fetched yet: a file not there is reported, one left by a download is used.
    EXPECT_EQ(doc->ResolvePageImagePath("remote\\deep\\A1.tif", "Page", true).str(),
              At("jobs/remote/deep/A1.tif"));
    // The missing file still yields its path, so the counter is what tells the caller of the
    // failure. Resolving again once the file is there brings it back to 0.
    EXPECT_EQ(doc->m_nDownloadFailures, 1);
    EXPECT_EQ(doc->FetchFileToCache("remote\\deep\\A1.tif"), -1);
    zem::testing::WriteFile(root / "jobs/remote/deep/A1.tif", "12345");
    doc->ResolvePageImagePath("remote\\deep\\A1.tif", "Page", true);
    EXPECT_EQ(doc->m_nDownloadFailures, 0);
    // The result is the size of the file in bytes, 5 for "12345", and -1 when it cannot be had.
    EXPECT_EQ(doc->FetchFileToCache("remote\\deep\\A1.tif"), 5);
}

TEST_F(LocateImagesTest, LocalCopiesGoStaleBySizeAndTime) {
    const fs::path image = zem::testing::WriteFile(root / "copy/A.tif", "abcd");
    const fs::path zem = zem::testing::WriteFile(root / "copy/B.zemFR", "abcd");
    struct stat info {};
    ASSERT_EQ(stat(image.c_str(), &info), 0);
    const long long t = info.st_mtime;
    // The arguments after the path are the expected size and time. A file that does not exist is
    // stale whatever they are.
    EXPECT_TRUE(doc->IsLocalCopyStale(At("copy/none.tif").c_str(), 4, t));
    EXPECT_TRUE(doc->IsLocalCopyStale(image.c_str(), 5, t));
    EXPECT_FALSE(doc->IsLocalCopyStale(image.c_str(), 4, t));
    // The size agrees, but the expected time is 60 seconds later than that of the copy.
    EXPECT_TRUE(doc->IsLocalCopyStale(image.c_str(), 4, t + 60));
    ASSERT_EQ(stat(zem.c_str(), &info), 0);
    EXPECT_TRUE(doc->IsLocalCopyStale(zem.c_str(), 4, info.st_mtime + 60));
    // Once this project string is set, a later time no longer makes the .zemFR copy stale, while a
    // different size still does.
    doc->GetDocumentModel()->SetProjectString("P1234::Job");
    EXPECT_FALSE(doc->IsLocalCopyStale(zem.c_str(), 4, info.st_mtime + 60));
    EXPECT_TRUE(doc->IsLocalCopyStale(zem.c_str(), 3, info.st_mtime));
}

TEST_F(LocateImagesTest, TheImageCheckMarksEveryPage) {
    CPageNode* found = PageWithImage(1, "sheets\\A102.tif");
    CPageNode* missing = PageWithImage(2, "sheets\\none.tif");
    CPageNode* previewed = PageWithImage(3, "A101.tif");
    // From here on root means the page tree's root and hides the fixture's folder of the same
    // name.
    CPageNode* root = doc->GetDocumentModel()->GetRoot();
    CPageNode* position = nullptr;
    CPageNode* folder = root->InsertNewPage(position, kFolderKind, "Folder", kInsertLastChild);
    position = nullptr;
    CPageNode* external = root->InsertNewPage(position, kExternalDocumentKind, "Spec", kInsertLastChild);
    external->SetImageFile("set.tif", false);
    position = nullptr;
    CPageNode* below = folder->InsertNewPage(position, kPageKind, "Inside", kInsertLastChild);
    below->SetImageFile("Plans/Elec/E201.TIF", false);
    // All four bits start set, to show that the check clears marks that no longer hold and does
    // not merely add new ones.
    AppData(missing)->flags = 1 | 2 | 4 | 8;
    doc->GetDocumentModel()->SetHasPreviews(true);

    doc->LocateImages();

    // Bit 1 marks an image that was found, 2 a preview found beside it, and 4 appears on the
    // folder and the external document. A101.tif has its pv.gp4 file, hence 1 | 2.
    EXPECT_EQ(AppData(found)->flags, 1);
    EXPECT_EQ(AppData(missing)->flags, 8);  // the lock is not the image check's
    EXPECT_EQ(AppData(previewed)->flags, 1 | 2);
    EXPECT_EQ(AppData(folder)->flags, 4);
    EXPECT_EQ(AppData(external)->flags, 1 | 4);
    EXPECT_EQ(AppData(below)->flags, 1);

    int progress = 0, count = 0;
    doc->LocateImagesInDirectory(root, &progress, count, doc->GetDocumentModel()->GetPageCount());
    // The count takes in the three image pages, the folder, the external document and the page
    // inside the folder.
    EXPECT_EQ(count, 6);
    EXPECT_EQ(progress, 100);
}

}  // namespace
}  // namespace showpage
