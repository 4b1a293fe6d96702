// Files a page names outside the document: telling whether any lies in another folder, copying them
// into a package folder, and fetching the entity files of a document on a server.
#include <filesystem>

#include "DocumentTestSupport.h"
#include "model/library/ActionBlock.h"
#include "model/library/ImageBlock.h"
#include "platform/testing/TestEnvironment.h"

namespace {
namespace fs = std::filesystem;
using zem::testing::ReadFile;
using zem::testing::TestEnvironment;
using zem::testing::WriteFile;

// Gives each test a two-page document whose path lies in a job folder, with an empty package
// folder below it as the target of copies.
class PageFilesTest : public DocumentTest {
protected:
    void SetUp() override {
        DocumentTest::SetUp();
        root = TestEnvironment::TempFolder() / "job";
        package = root / "package";
        fs::create_directories(package);
        doc = MakeDocument(2);
        // Relative names are looked up from the folder of this path. The document file itself is
        // never written.
        doc->GetDocumentModel()->SetPath((root / "plans.zemFR").string());
    }
    // The document is released before the base fixture is torn down; as a member it would
    // otherwise outlive that step.
    void TearDown() override {
        doc.reset();
        DocumentTest::TearDown();
    }
    // Returns the entity, not the block, so callers fetch the block by the same kind and cast it
    // to the matching class. A cast that does not fit the kind would go unnoticed, since it is
    // static.
    CEntity* AddWithBlock(CPageNode* page, int type, int kind) {
        CEntity* e = UserLayer(page)->NewEntity(type);
        e->NewBlock(kind);
        return e;
    }
    // Gives the name as the page stores it, with any page suffix.
    static std::string ImageOf(CPageNode* page) { return page->GetPageImage()->GetImageFileName(); }

    fs::path root, package;
    std::unique_ptr<CTW2Doc1> doc;
};

}  // namespace

TEST_F(PageFilesTest, PageFilesFindReferencedFileByFolderAndStrictness) {
    // The two flags are the answers expected from FindReferencedFile: anyFolder when called with
    // false, outside when called with true.
    struct Case {
        const char* file;
        bool anyFolder, outside;
    };
    // A bare name is in the document's folder and never counts. The name plans\A-101.tif is in
    // another folder but below the document's, so only the loose question finds it. Parent steps,
    // drives and network shares lie outside, whichever separator is used.
    const Case cases[] = {
        {"A-101.tif", false, false},          {"..\\plans\\A-101.tif", true, true},
        {"C:\\plans\\A-101.tif", true, true}, {"plans\\A-101.tif", true, false},
        {"../plans/A-101.tif", true, true},   {"\\\\srv\\share\\A-101.tif", true, true},
    };
    // Each kind of reference counts: the page image, an overlay, an attachment, a hotspot's document.
    for (int where = 0; where < 4; ++where) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << where << " " << c.file);
            // Each case needs a new document, because a reference left from an earlier case would
            // still be found.
            auto fresh = MakeDocument(1);
            CPageNode* page = Page(*fresh, 1);
            if (where == 0) {
                page->SetImageFile(c.file, false);
            } else if (where == 1) {
                static_cast<CImageBlock*>(
                    AddWithBlock(page, kImageOverlay, kImageBlock)->GetBlock(kImageBlock))
                    ->SetImageFile(c.file);
            } else if (where == 2) {
                static_cast<CAttachmentBlock*>(
                    AddWithBlock(page, kAttachment, kAttachmentBlock)->GetBlock(kAttachmentBlock))
                    ->SetFileName(c.file);
            } else {
                static_cast<CActionBlock*>(
                    AddWithBlock(page, kPolylineHotspot, kActionBlock)->GetBlock(kActionBlock))
                    ->SetDocumentPath(c.file);
            }
            EXPECT_EQ(AppData(page)->FindReferencedFile(false), c.anyFolder);
            EXPECT_EQ(AppData(page)->FindReferencedFile(true), c.outside);
        }
    }
    // The print layout's own layer is no reference.
    auto fresh = MakeDocument(1);
    CPageNode* page = Page(*fresh, 1);
    // The path on another drive would be reported from any ordinary layer, so a false result shows
    // that this layer is skipped.
    CEntity* overlay = page->GetPrinterExtentsLayer()->NewEntity(kImageOverlay);
    static_cast<CImageBlock*>(overlay->NewBlock(kImageBlock))->SetImageFile("C:\\x\\seal.bmp");
    EXPECT_FALSE(AppData(page)->FindReferencedFile(false));
}

TEST_F(PageFilesTest, PageFilesCopiesNeverPointTwoPagesAtOneFile) {
    // Two sheets of one name from different folders, each with its preview.
    WriteFile(root / "arch" / "A-101.tif", "architectural sheet");
    WriteFile(root / "arch" / "A-101pv.gp4", "arch preview");
    WriteFile(root / "struct" / "A-101.tif", "structural sheet");
    WriteFile(root / "struct" / "A-101pv.gp4", "struct preview");
    CPageNode* first = Page(*doc, 1);
    CPageNode* second = Page(*doc, 2);
    first->SetImageFile("arch\\A-101.tif", false);
    second->SetImageFile("struct\\A-101.tif;PG2", false);

    // The result counts the image but not its preview. The target folder may end in a backslash, a
    // slash or nothing, as the three calls in this test show.
    EXPECT_EQ(AppData(first)->CopyPageFiles((package.string() + "\\").c_str()), 1);
    // The preview is copied after the image, so its message is the one left in the status text.
    EXPECT_EQ(host.status[0], "Copying page Page 1, " + (root / "arch" / "A-101pv.gp4").string() + " to " +
                                  (package / "A-101pv.gp4").string());
    EXPECT_EQ(AppData(second)->CopyPageFiles((package.string() + "/").c_str()), 1);
    EXPECT_EQ(ImageOf(first), "A-101.tif");
    // A-101.tif is already taken by a different sheet. The number goes before the extension, the
    // page suffix stays at the end, and the preview follows the new name as A-101_2pv.gp4.
    EXPECT_EQ(ImageOf(second), "A-101_2.tif;PG2");
    EXPECT_EQ(ReadFile(package / "A-101.tif"), "architectural sheet");
    EXPECT_EQ(ReadFile(package / "A-101_2.tif"), "structural sheet");
    EXPECT_EQ(ReadFile(package / "A-101pv.gp4"), "arch preview");
    EXPECT_EQ(ReadFile(package / "A-101_2pv.gp4"), "struct preview");

    // The same sheet again (another page on the same file): already there, so the page just refers to
    // it, and the preview is refreshed.
    WriteFile(root / "arch" / "A-101pv.gp4", "new arch preview");
    CPageNode* position = nullptr;
    CPageNode* third =
        doc->GetDocumentModel()->GetRoot()->InsertNewPage(position, kPageKind, "Copy", kInsertLastChild);
    // The full path names the same file that the first page reached by a relative one.
    third->SetImageFile((root / "arch" / "A-101.tif").string(), false);
    // No image had to be copied, hence 0, even though the preview is written again and the status
    // text says that it already exists.
    EXPECT_EQ(AppData(third)->CopyPageFiles(package.string().c_str()), 0);
    EXPECT_EQ(host.status[0], "Page Copy, " + (package / "A-101pv.gp4").string() + " already exists!");
    EXPECT_EQ(ImageOf(third), "A-101.tif");
    EXPECT_EQ(ReadFile(package / "A-101pv.gp4"), "new arch preview");
    EXPECT_EQ(ReadFile(package / "A-101.tif"), "architectural sheet");
}

TEST_F(PageFilesTest, PageFilesCopyIntoTheImagesOwnFolderChangesNothing) {
    WriteFile(root / "Sheets" / "A-101.tif", "sheet");
    CPageNode* page = Page(*doc, 1);
    page->SetImageFile("Sheets\\A-101.tif", false);
    // Emptied so that the check below sees only messages from this copy.
    host.status.clear();
    // The folder is given as sheets while the disk has Sheets. It must still be recognised as the
    // image's own folder, or the sheet would be copied onto itself or renamed.
    EXPECT_EQ(AppData(page)->CopyPageFiles(((root / "sheets").string() + "\\").c_str()), 0);
    EXPECT_EQ(ImageOf(page), "Sheets\\A-101.tif");
    EXPECT_TRUE(host.status.empty());

    // A file that cannot be copied leaves the page on its own file.
    page->SetImageFile("gone\\A-102.tif", false);
    EXPECT_EQ(AppData(page)->CopyPageFiles(package.string().c_str()), 0);
    EXPECT_EQ(ImageOf(page), "gone\\A-102.tif");
    EXPECT_FALSE(fs::exists(package / "A-102.tif"));
}

TEST_F(PageFilesTest, PageFilesCopyEntityFilesAndRelativeDocumentLinks) {
    CPageNode* page = Page(*doc, 1);
    WriteFile(root / "seals" / "stamp.bmp", "stamp");
    WriteFile(root / "spec.pdf", "spec");
    // Same name but other contents, so the attachment may neither overwrite this file nor be taken
    // as already copied.
    WriteFile(package / "spec.pdf", "another job's spec");
    auto* overlay =
        static_cast<CImageBlock*>(AddWithBlock(page, kImageOverlay, kImageBlock)->GetBlock(kImageBlock));
    overlay->SetImageFile("seals\\stamp.bmp");
    auto* attached = static_cast<CAttachmentBlock*>(
        AddWithBlock(page, kAttachment, kAttachmentBlock)->GetBlock(kAttachmentBlock));
    attached->SetFileName("spec.pdf");
    auto* link = static_cast<CActionBlock*>(
        AddWithBlock(page, kRectangularHotspot, kActionBlock)->GetBlock(kActionBlock));
    // The linked document is given by its full path and is never created on disk.
    link->SetDocumentPath((root / "civil" / "C-1.zemFR").string());

    // The two are the overlay's image and the attachment; the linked document is not copied or
    // counted.
    EXPECT_EQ(AppData(page)->CopyPageFiles(package.string().c_str()), 2);
    EXPECT_EQ(overlay->GetImageFile(), "stamp.bmp");
    EXPECT_EQ(ReadFile(package / "stamp.bmp"), "stamp");
    // The package already holds another file of that name: the attachment gets its own.
    EXPECT_EQ(attached->GetFileName(), "spec_2.pdf");
    EXPECT_EQ(ReadFile(package / "spec_2.pdf"), "spec");
    EXPECT_EQ(ReadFile(package / "spec.pdf"), "another job's spec");
    // Only the link's text changes: it becomes relative to the folder of the document, with
    // forward slashes.
    EXPECT_EQ(link->GetDocumentPath(), "civil/C-1.zemFR");
}

TEST_F(PageFilesTest, PageFilesDownloadFailuresAreCountedAndListed) {
    CPageNode* page = Page(*doc, 1);
    CEntity* overlay = AddWithBlock(page, kImageOverlay, kImageBlock);
    static_cast<CImageBlock*>(overlay->GetBlock(kImageBlock))->SetImageFile("seal.bmp");
    CEntity* attachment = AddWithBlock(page, kAttachment, kAttachmentBlock);
    static_cast<CAttachmentBlock*>(attachment->GetBlock(kAttachmentBlock))->SetFileName("spec.pdf");
    CEntity* selected = AddWithBlock(page, kImageOverlay, kImageBlock);
    static_cast<CImageBlock*>(selected->GetBlock(kImageBlock))->SetImageFile("picked.bmp");
    // Being selected is all that sets this overlay apart from the first one, so it alone explains
    // why picked.bmp is missing from the list below.
    AppData(page)->AddToSelection(selected);

    // A local document has its files at hand.
    EXPECT_EQ(AppData(page)->DownloadEntityFiles(), 0);
    // The test writes none of the three files, so a local document reports no failure even for
    // files that are not there.
    EXPECT_TRUE(doc->m_strFailedDownloads.IsEmpty());

    // On a server nothing can be fetched yet: each file is a failure, the selected one is skipped.
    doc->m_bRemote = TRUE;
    EXPECT_EQ(AppData(page)->DownloadEntityFiles(), 2);
    // Every failed name is followed by a line break, the last one too, in the order in which the
    // entities were added.
    EXPECT_EQ(doc->m_strFailedDownloads.str(), "seal.bmp\r\nspec.pdf\r\n");
}
