// The document's path conversions, checked against Python's ntpath and posixpath where those agree with a
// plain relative path, and the copies of page files that Save As offers.
#include <gtest/gtest.h>

#include <algorithm>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "DocSaveTestSupport.h"
#include "model/document/CopyPagesDlg.h"
#include "model/document/PagePaths.h"
#include "model/library/ImageBlock.h"

namespace {

// One row of the table: RelativePathFor given file and document must return expected. The base is
// the folder holding document, not the document's own path, so a file beside it comes back as a
// bare name.
struct RelativeCase {
    const char* document;
    const char* file;
    const char* expected;
    bool oracle;  // Python's relpath gives the same answer (never across drives)
};

// Worked example: from C:\Jobs\P1 to C:\Jobs\P10\a.tif the shared part is C:\Jobs, so one ".."
// leaves P1 and "P10\a.tif" follows. Matching by characters would take P1 as a prefix of P10 and
// go wrong. The JOBS row shows that Windows names match in either case, while the result keeps the
// spelling of the file.
const RelativeCase kRelative[] = {
    {R"(C:\Jobs\P1\doc.zemFR)", R"(C:\Jobs\P1\img\a.tif)", R"(img\a.tif)", true},
    {R"(C:\Jobs\P1\doc.zemFR)", R"(C:\Jobs\a.tif)", R"(..\a.tif)", true},
    {R"(C:\Jobs\P1\doc.zemFR)", R"(C:\Jobs\P2\a.tif)", R"(..\P2\a.tif)", true},
    {R"(C:\Jobs\P1\doc.zemFR)", R"(D:\x\a.tif)", R"(D:\x\a.tif)", false},
    {R"(C:\Jobs\P1\doc.zemFR)", R"(C:\Jobs\P1\a.tif)", R"(a.tif)", true},
    {R"(C:\Jobs\P1\doc.zemFR)", R"(C:\a.tif)", R"(..\..\a.tif)", true},
    {R"(C:\doc.zemFR)", R"(C:\img\a.tif)", R"(img\a.tif)", true},
    // Folder names are compared whole and from the root.
    {R"(C:\a\doc.zemFR)", R"(C:\x\a\b\f.tif)", R"(..\x\a\b\f.tif)", true},
    {R"(C:\x\a\b\doc.zemFR)", R"(C:\a\f.tif)", R"(..\..\..\a\f.tif)", true},
    {R"(C:\Jobs\P1\doc.zemFR)", R"(C:\Jobs\P10\a.tif)", R"(..\P10\a.tif)", true},
    {R"(C:\JOBS\p1\doc.zemFR)", R"(c:\jobs\P1\img\a.tif)", R"(img\a.tif)", true},
    {R"(\\srv\share\P1\doc.zemFR)", R"(\\srv\share\P2\a.tif)", R"(..\P2\a.tif)", true},
    {"/home/u/P1/doc.zemFR", "/home/u/P1/img/a.tif", "img/a.tif", true},
    {"/home/u/P1/doc.zemFR", "/home/u/a.tif", "../a.tif", true},
    {"/home/u/P1/doc.zemFR", "/home/u/P1x/a.tif", "../P1x/a.tif", true},
    {"/home/u/P1/doc.zemFR", "/srv/x/a.tif", "../../../srv/x/a.tif", true},
    {"/home/u/P1/doc.zemFR", "/home/u/P1/./img/../a.tif", "a.tif", true},
};

// Python's answer for each case, in one run of the interpreter.
std::vector<std::string> PythonRelPaths() {
    // The whole table goes into one script, one print for each row in table order, so line i of
    // the output belongs to kRelative[i].
    std::string script = "import ntpath, posixpath\n";
    for (const RelativeCase& c : kRelative) {
        const std::string doc = c.document, file = c.file;
        // A backslash in the document's path marks a Windows row. Python's ntpath handles such
        // paths on a Unix host too, so both kinds can be checked in the same run.
        const bool windows = doc.find('\\') != std::string::npos;
        const char* mod = windows ? "ntpath" : "posixpath";
        // Raw string literals keep the backslashes as they are. Python evaluates just the chosen
        // branch of the conditional, which matters for the row across drives: ntpath.relpath
        // raises ValueError there, and the script would stop short. Printing '-' instead keeps the
        // later lines in step with the table.
        script += std::string("print(") + mod + ".relpath(r'" + file + "', " + mod + ".dirname(r'" + doc +
                  "')) if " + (c.oracle ? "True" : "False") + " else '-')\n";
    }
    const std::string file = (zem::testing::TestEnvironment::Root() / "relpath.py").string();
    zem::testing::WriteFile(file, script);
    std::vector<std::string> out;
    // A null result means the shell could not be started. A missing python3 still gives a pipe,
    // but one without output, so both cases end as too few lines and are caught by the size check
    // in the test.
    FILE* p = ::popen(("python3 " + file).c_str(), "r");
    if (!p) return out;
    char line[1024];
    // Each fgets call yields one printed path as long as it fits the buffer. The line end is
    // stripped afterwards, because the test compares whole strings.
    while (std::fgets(line, sizeof line, p)) {
        std::string s = line;
        while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
        out.push_back(s);
    }
    ::pclose(p);
    return out;
}

}  // namespace

TEST(PagePaths, RelativePathsAgreeWithTheExamplesAndWithPython) {
    const std::vector<std::string> python = PythonRelPaths();
    // This has to stop the test: the loop indexes python with the row number of the table and
    // would read past the end of a shorter list.
    ASSERT_EQ(python.size(), std::size(kRelative)) << "python3 must run";
    for (size_t i = 0; i < std::size(kRelative); ++i) {
        const RelativeCase& c = kRelative[i];
        // The file comes first and the document second, the reverse of their order in the table.
        const CString got = RelativePathFor(c.file, c.document, false);
        EXPECT_EQ(got.str(), c.expected) << c.document << " / " << c.file;
        // This compares Python with the table, not with the code under test. If it fails while the
        // check above passes, the expected value and RelativePathFor share the same mistake.
        if (c.oracle) {
            EXPECT_EQ(python[i], c.expected) << c.file;
        }
        // The stored form leads back to the same file.
        if (c.oracle && std::string(c.document).find('\\') == std::string::npos) {
            // Limited to rows with "/" because std::filesystem on a Unix host takes a backslash as
            // an ordinary character. Both sides are normalized since the joined form may keep its
            // dots: /home/u/P1/../../../srv/x/a.tif becomes /srv/x/a.tif.
            const CString back = AbsolutePathFor(got, c.document);
            EXPECT_EQ(fs::path(back.str()).lexically_normal(), fs::path(c.file).lexically_normal());
        }
    }
    // A document opened from a server writes "/" throughout.
    EXPECT_EQ(RelativePathFor(R"(C:\Jobs\a.tif)", R"(C:\Jobs\P1\doc.zemFR)", true).str(), "../a.tif");
}

TEST(PagePaths, AbsolutePathsTakeTheBasesDriveAndFolderOnlyWhenTheyHaveNone) {
    // A path can lack a drive, a folder or both. "\img\a.tif" takes just C: from its base, while
    // "img\a.tif" takes C:\Jobs\P1 as well. The colon in "plan:rev2.tif" does not make it a drive
    // path, and a base ending in a slash is itself the folder, with no last name to drop.
    const struct {
        const char* path;
        const char* base;
        const char* expected;
    } cases[] = {
        {R"(\\server\share\a.tif)", R"(C:\Jobs\P1\doc.zemFR)", R"(\\server\share\a.tif)"},
        {R"(C:\a.tif)", R"(D:\Jobs\doc.zemFR)", R"(C:\a.tif)"},
        {"http://host/plans/a.tif", R"(C:\Jobs\doc.zemFR)", "http://host/plans/a.tif"},
        {R"(\img\a.tif)", R"(C:\Jobs\P1\doc.zemFR)", R"(C:\img\a.tif)"},
        {R"(img\a.tif)", R"(C:\Jobs\P1\doc.zemFR)", R"(C:\Jobs\P1\img\a.tif)"},
        {"img/a.tif", "/home/u/doc.zemFR", "/home/u/img/a.tif"},
        {"/img/a.tif", "/home/u/doc.zemFR", "/img/a.tif"},
        {"plan:rev2.tif", "/home/u/doc.zemFR", "/home/u/plan:rev2.tif"},
        {"a.tif", "/data/images/", "/data/images/a.tif"},
    };
    for (const auto& c : cases) EXPECT_EQ(AbsolutePathFor(c.path, c.base).str(), c.expected) << c.path;

    // The number says how many folders to keep below the root, and the drive is left out. A count
    // beyond the depth stops at the last folder, so 7 gives the same two folders as 2 would, and a
    // negative count gives nothing at all.
    EXPECT_EQ(DirectoryPrefix(R"(C:\Jobs\P1\doc.zemFR)", 0).str(), R"(\)");
    EXPECT_EQ(DirectoryPrefix(R"(C:\Jobs\P1\doc.zemFR)", 1).str(), R"(\Jobs\)");
    EXPECT_EQ(DirectoryPrefix(R"(C:\Jobs\P1\doc.zemFR)", 7).str(), R"(\Jobs\P1\)");
    EXPECT_EQ(DirectoryPrefix(R"(C:\Jobs\P1\doc.zemFR)", -1).str(), "");
}

TEST_F(DocFileTest, TheImagePathSwitchIsTheBaseOfRelativeReferences) {
    auto doc = MakeSheets(1);
    // Path conversion works on the text of m_strPath, so no such document has to exist on disk.
    doc->m_strPath = "/home/u/job/doc.zemFR";
    EXPECT_EQ(doc->GetAbsolutePath("sheets/s1.tif").str(), "/home/u/job/sheets/s1.tif");
    CTW2Doc1::SetImageFolder("/data/images");
    EXPECT_EQ(doc->GetAbsolutePath("sheets/s1.tif").str(), "/data/images/sheets/s1.tif");
    // The folder is set on the class and not on this document, so it would carry over into later
    // tests in the same process if it were left in place.
    CTW2Doc1::SetImageFolder("");
    // The answer is counted from /home/u/job, which shows that the document's folder is the base
    // again. From /data/images it would have been ../../home/u/other/x.tif.
    EXPECT_EQ(doc->GetRelativePath("/home/u/other/x.tif").str(), "../other/x.tif");
}

namespace {

// A job folder with two sheets, one in a subfolder, an overlay in its own folder and an attachment file.
struct Job {
    fs::path home;
    fs::path document;
};

// Puts a new layer on the page with one entity that refers to file. The type picks the block:
// kImageOverlay gets an image block, and any other type is treated as an attachment, so pass no
// third kind without adding a branch. The reference is stored as given, relative to the document.
CEntity* AddFileEntity(CPageNode* page, int type, const std::string& file) {
    CLayer* layer = page->AddLayer("Markup", true, 0);
    CEntity* e = layer->NewEntity(type);
    if (type == kImageOverlay) {
        static_cast<CImageBlock*>(e->NewBlock(kImageBlock))->SetImageFile(file);
    } else {
        static_cast<CAttachmentBlock*>(e->NewBlock(kAttachmentBlock))->SetFileName(file);
    }
    return e;
}

// Returns the stored reference of the first image block on the page, or an empty string if there
// is none. The kind is tested before the static_cast because a page's items are not all layers,
// and the dynamic_cast passes over entities without an image block.
std::string OverlayFile(CPageNode* page) {
    for (const auto& item : page->GetItems())
        if (item->GetKind() == kLayerItem)
            for (const auto& e : static_cast<CLayer*>(item.get())->GetEntities())
                if (auto* b = dynamic_cast<CImageBlock*>(e->GetBlock(kImageBlock))) return b->GetImageFile();
    return {};
}

// The same walk as OverlayFile, looking for an attachment block. Stopping at the first match is
// enough here, since MakeJob puts at most one such entity on a page.
std::string AttachmentFile(CPageNode* page) {
    for (const auto& item : page->GetItems())
        if (item->GetKind() == kLayerItem)
            for (const auto& e : static_cast<CLayer*>(item.get())->GetEntities())
                if (auto* b = dynamic_cast<CAttachmentBlock*>(e->GetBlock(kAttachmentBlock)))
                    return b->GetFileName();
    return {};
}

}  // namespace

// Fixture for the Save As tests. MakeJob has to run first in each test, because it sets home and
// writes the files that the references lead to.
class PageCopyTest : public DocFileTest {
protected:
    // The three sheets cover the placements that matter to Save As: in a subfolder, beside the
    // document, and outside its folder in ../shared. Each file has its own text, so a test can
    // tell by content which file a reference reached.
    std::unique_ptr<CTW2Doc1> MakeJob() {
        home = dir / "job";
        fs::create_directories(home / "sheets");
        fs::create_directories(home / "overlays");
        fs::create_directories(home / "notes");
        fs::create_directories(dir / "shared");
        zem::testing::WriteFile(home / "sheets" / "s1.tif", "sheet one");
        // No reference names this preview. It belongs to s1.tif by its name alone, the stem
        // followed by "pv.gp4", and so has to be found through the sheet when files are copied.
        zem::testing::WriteFile(home / "sheets" / "s1pv.gp4", "preview one");
        zem::testing::WriteFile(home / "s2.tif", "sheet two");
        zem::testing::WriteFile(home / "overlays" / "o.tif", "overlay");
        zem::testing::WriteFile(home / "notes" / "spec.txt", "attached");
        zem::testing::WriteFile(dir / "shared" / "s3.tif", "shared sheet");
        auto doc = MakeSheets(3);
        // The ";PG1" suffix names the page within the image file and is not part of the file name.
        // It must survive saving and rebasing.
        Page(*doc, 1)->SetImageFile("sheets/s1.tif;PG1", false);
        Page(*doc, 2)->SetImageFile("s2.tif", false);
        Page(*doc, 3)->SetImageFile("../shared/s3.tif", false);
        AddFileEntity(Page(*doc, 1), kImageOverlay, "overlays/o.tif");
        AddFileEntity(Page(*doc, 2), kAttachment, "notes/spec.txt");
        // EXPECT rather than ASSERT: a fatal assertion returns without a value and so cannot be
        // used in a function that returns the document.
        EXPECT_TRUE(doc->SaveToFile((home / "job.zemFR").c_str(), 2, 2011, FALSE, FALSE, TRUE, FALSE));
        return doc;
    }
    // Every reference of the reopened document at path resolves to a file holding `text`.
    static std::string Resolved(const fs::path& document, const std::string& reference) {
        // Cuts the page suffix: "sheets/s1.tif;PG1" becomes "sheets/s1.tif". Without a semicolon
        // find gives npos, and substr then takes the whole reference.
        const std::string file = reference.substr(0, reference.find(';'));
        // Resolved with std::filesystem and not with the document's own GetAbsolutePath, so a
        // mistake in the path code cannot cancel itself out between saving and checking.
        const fs::path p = fs::path(file).is_absolute() ? fs::path(file) : document.parent_path() / file;
        return zem::testing::ReadFile(p);
    }
    fs::path home;
};

TEST_F(PageCopyTest, SaveAsRetainingTheFoldersCopiesPagesOverlaysAndAttachmentsAndKeepsEveryReference) {
    auto doc = MakeJob();
    // Another file of the name one page uses is already in the new folder: it stays, and that page keeps
    // its own file.
    const fs::path target = dir / "copy" / "job.zemFR";
    fs::create_directories(target.parent_path());
    zem::testing::WriteFile(target.parent_path() / "s2.tif", "somebody else's sheet");
    // The answers are queued before the command, since OnFileSaveAs asks for the file name and
    // raises the dialog while it runs.
    answerer.QueueFileAnswer(target.c_str());
    answerer.AnswerDialog(CCopyPagesDlg::IDD, [](CDialog&) { return int(CCopyPagesDlg::kRetainStructure); });
    ASSERT_TRUE(doc->OnFileSaveAs());

    const fs::path copy = target.parent_path();
    EXPECT_EQ(zem::testing::ReadFile(copy / "sheets" / "s1.tif"), "sheet one");
    EXPECT_EQ(zem::testing::ReadFile(copy / "sheets" / "s1pv.gp4"), "preview one");
    EXPECT_EQ(zem::testing::ReadFile(copy / "overlays" / "o.tif"), "overlay");
    EXPECT_EQ(zem::testing::ReadFile(copy / "notes" / "spec.txt"), "attached");
    // The name clash must not overwrite what is already there, and the user must be told of it,
    // which the message check below covers.
    EXPECT_EQ(zem::testing::ReadFile(copy / "s2.tif"), "somebody else's sheet");
    ASSERT_FALSE(answerer.messages.empty());
    EXPECT_NE(answerer.messages.back().text.Find("another file of that name is there"), -1);

    // A second document read from the saved file checks what was written to disk, not what the
    // first one still holds in memory.
    CTW2Doc1 reopened;
    ASSERT_TRUE(reopened.OnOpenDocument(target.c_str()));
    EXPECT_EQ(Page(reopened, 1)->GetImageFile(false), "sheets/s1.tif;PG1");
    EXPECT_EQ(Resolved(target, Page(reopened, 1)->GetImageFile(false)), "sheet one");
    // Page 2 is the one with the name clash. A reference left as "s2.tif" would now open the
    // stranger's file in the new folder, so the saved reference has to lead to the original.
    EXPECT_EQ(Resolved(target, Page(reopened, 2)->GetImageFile(false)), "sheet two");
    EXPECT_EQ(Resolved(target, Page(reopened, 3)->GetImageFile(false)), "shared sheet");
    EXPECT_EQ(OverlayFile(Page(reopened, 1)), "overlays/o.tif");
    EXPECT_EQ(Resolved(target, AttachmentFile(Page(reopened, 2))), "attached");
}

TEST_F(PageCopyTest, SaveAsWithoutCopyingRebasesPagesOverlaysAndAttachments) {
    auto doc = MakeJob();
    // Two folders below dir, neither made by the test. From there page 1 needs two steps up and
    // then job/sheets, which gives ../../job/sheets/s1.tif;PG1 with the suffix kept.
    const fs::path target = dir / "elsewhere" / "deeper" / "job.zemFR";
    answerer.QueueFileAnswer(target.c_str());
    answerer.AnswerDialog(CCopyPagesDlg::IDD, [](CDialog&) { return int(CCopyPagesDlg::kDoNotCopy); });
    ASSERT_TRUE(doc->OnFileSaveAs());
    EXPECT_FALSE(fs::exists(target.parent_path() / "s2.tif"));

    CTW2Doc1 reopened;
    ASSERT_TRUE(reopened.OnOpenDocument(target.c_str()));
    EXPECT_EQ(Page(reopened, 1)->GetImageFile(false), "../../job/sheets/s1.tif;PG1");
    EXPECT_EQ(Resolved(target, Page(reopened, 2)->GetImageFile(false)), "sheet two");
    EXPECT_EQ(Resolved(target, Page(reopened, 3)->GetImageFile(false)), "shared sheet");
    EXPECT_EQ(Resolved(target, OverlayFile(Page(reopened, 1))), "overlay");
    EXPECT_EQ(Resolved(target, AttachmentFile(Page(reopened, 2))), "attached");
}

TEST_F(PageCopyTest, TheCopyQuestionFollowsTheFoldersAndCancelSavesNothing) {
    auto doc = MakeJob();
    // Same folder, but a page lies in a subfolder: the question is asked; with outside-only it is the
    // page beside the document's folder that counts.
    EXPECT_TRUE(doc->NeedsCopyPagesQuestion((home / "again.zemFR").c_str(), false));
    // Page 3 still lies in ../shared, outside the job folder, so the narrower question is asked
    // too.
    EXPECT_TRUE(doc->NeedsCopyPagesQuestion((home / "again.zemFR").c_str(), true));
    // Now all three page references stay within the job folder. The sheet in the subfolder does
    // not count when only outside pages do, so the answer turns to no.
    Page(*doc, 3)->SetImageFile("s3.tif", false);
    EXPECT_FALSE(doc->NeedsCopyPagesQuestion((home / "again.zemFR").c_str(), true));

    const fs::path target = dir / "never" / "job.zemFR";
    answerer.QueueFileAnswer(target.c_str());
    answerer.AnswerDialog(CCopyPagesDlg::IDD, [](CDialog& d) {
        EXPECT_TRUE(d.IsDlgItemEnabled(CCopyPagesDlg::kDoNotCopy)) << "the same device";
        return int(CCopyPagesDlg::kCancelSave);
    });
    EXPECT_FALSE(doc->OnFileSaveAs());
    EXPECT_FALSE(fs::exists(target));
    // Comparing the whole list also proves that the dialog came up once and that no other dialog
    // followed the cancel.
    EXPECT_EQ(answerer.dialogs, std::vector<UINT>{CCopyPagesDlg::IDD});
}

// Save As asks whether to copy the page files only when one of them lies outside the folder saved to; a
// document saved above all its files keeps every reference without a question.
TEST_F(PageCopyTest, SaveAsAsksAboutCopiesOnlyForAFileOutsideTheNewFolder) {
    struct Case {
        const char* where;
        fs::path target;
        bool asks;
    };
    const fs::path base = dir;
    // The middle target lies in dir, which holds both job and shared, so none of the files is
    // outside it. The last one has s1.tif beside it but s2.tif a level up, and one such file is
    // enough to ask.
    const Case cases[] = {
        {"beside the document, a sheet in ../shared", base / "job" / "again.zemFR", true},
        {"in the folder above every file", base / "up.zemFR", false},
        {"in a subfolder, s2.tif above it", base / "job" / "sheets" / "deeper.zemFR", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        // A fresh job for each target, so that a Save As in one turn does not change the document
        // that the next turn starts from.
        auto doc = MakeJob();
        // The answerer outlives the loop, and a dialog noted in an earlier turn would otherwise
        // count as asked in this one.
        answerer.dialogs.clear();
        answerer.QueueFileAnswer(c.target.c_str());
        // An answer is supplied for the case without a question too, so an unexpected question
        // shows up as a mismatch with asks.
        answerer.AnswerDialog(CCopyPagesDlg::IDD, [](CDialog&) { return int(CCopyPagesDlg::kDoNotCopy); });
        ASSERT_TRUE(doc->OnFileSaveAs());
        const bool asked = std::find(answerer.dialogs.begin(), answerer.dialogs.end(), CCopyPagesDlg::IDD) !=
                           answerer.dialogs.end();
        EXPECT_EQ(asked, c.asks);
        CTW2Doc1 reopened;
        ASSERT_TRUE(reopened.OnOpenDocument(c.target.c_str()));
        EXPECT_EQ(Resolved(c.target, Page(reopened, 1)->GetImageFile(false)), "sheet one");
        EXPECT_EQ(Resolved(c.target, Page(reopened, 3)->GetImageFile(false)), "shared sheet");
        EXPECT_EQ(Resolved(c.target, OverlayFile(Page(reopened, 1))), "overlay");
    }
}

TEST_F(PageCopyTest, FileReferencesAreFoundByTheirFullPathUnlessDuplicatesAreAllowed) {
    auto doc = MakeJob();
    EXPECT_TRUE(doc->IsFileReferenced((home / "s2.tif").c_str()));
    // Attachments count as references as well as page images, and the match ignores case.
    EXPECT_TRUE(doc->IsFileReferenced((home / "NOTES" / "SPEC.TXT").c_str()));
    // Just the file name is kept from a relative path: "elsewhere/s2.tif" is looked up as s2.tif
    // in the job folder, which page 2 uses.
    EXPECT_TRUE(doc->IsFileReferenced("elsewhere/s2.tif"))
        << "a name from elsewhere lands in the document's folder";
    EXPECT_FALSE(doc->IsFileReferenced((home / "s9.tif").c_str()));
    // Set last, because it turns the answer to no even for a file that page 2 still uses.
    doc->m_bDupPageRefs = TRUE;
    EXPECT_FALSE(doc->IsFileReferenced((home / "s2.tif").c_str()));
}

#include <QAbstractButton>

#include "model/document/CopyOfflineDlg.h"

TEST_F(DocFileTest, TheOfflineCopyDialogCountsTheFilesOfEachChoice) {
    auto doc = MakeSheets(3);
    // Three pages, each with one trait: page 1 is cached, page 2 bookmarked and page 3 has a
    // password. With one page cached, the entire document needs 3 - 1 = 2 downloads and 3 copies.
    // The bookmarked page is not cached, so it counts in both of its fields.
    AppData(Page(*doc, 1))->flags |= 1;  // in the cache
    AppData(Page(*doc, 2))->bookmarked = 1;
    Page(*doc, 3)->AddPassword("secret");
    std::string okBefore, okAfter;
    answerer.AnswerDialog(CCopyOfflineDlg::IDD, [&](CDialog& d) {
        EXPECT_EQ(d.GetDlgItemInt(1213), 2);  // entire document: two to download,
        EXPECT_EQ(d.GetDlgItemInt(1215), 3);  // three to copy
        EXPECT_EQ(d.GetDlgItemInt(1209), 1);  // bookmarked
        EXPECT_EQ(d.GetDlgItemInt(1211), 1);
        EXPECT_EQ(d.GetDlgItemInt(1556), 0);  // cache only
        EXPECT_EQ(d.GetDlgItemInt(1203), 1);
        EXPECT_NE(d.GetDlgItemText(CCopyOfflineDlg::kWarning).Find("A password will be required"), -1);
        // The button text follows the choice. It is read before and after the click because the
        // entire document brings two downloads, which the starting choice does not.
        okBefore = d.GetDlgItemText(IDOK).str();
        d.GetDlgItemAs<QAbstractButton>(1088)->click();
        okAfter = d.GetDlgItemText(IDOK).str();
        return IDOK;
    });
    CCopyOfflineDlg dialog(doc.get());
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(okBefore, "Begin Copy");
    EXPECT_EQ(okAfter, "Begin Download and Copy");
    EXPECT_EQ(dialog.m_nChoice, 3);
}

TEST_F(DocFileTest, CopyForOfflineViewingCopiesTheDocumentAndItsSheetsAndOpensTheCopy) {
    // A document opened from a server: its file and its sheets in the HTTP cache.
    const fs::path cache = dir / "cache", offline = dir / "offline" / "jobs" / "plans.zemFR";
    fs::create_directories(cache / "sheets");
    // The bytes of the written document are kept so that the copy, and later the untouched source,
    // can be compared in full.
    const std::string bytes = WriteDocument(cache / "plans.zemFR", 2);
    zem::testing::WriteFile(cache / "sheets" / "s1.tif", "one");
    zem::testing::WriteFile(cache / "sheets" / "s2.tif", "two");
    CTW2Doc1 doc;
    ASSERT_TRUE(doc.OnOpenDocument((cache / "plans.zemFR").c_str()));
    answerer.messages.clear();

    // Passing a CCmdUI asks for the state of the command, while a null pointer further down runs
    // it. The return value says that the command was handled, not that it is enabled or succeeded.
    CCmdUI local(ID_COPY_DOCUMENT_OFFLINE);
    ASSERT_TRUE(doc.OnCmdMsg(ID_COPY_DOCUMENT_OFFLINE, &local));
    EXPECT_FALSE(local.m_bEnabled) << "a local document has nothing to copy for off-line viewing";
    // Setting the flag by hand makes the local file count as one opened from a server, which is
    // what enables the command.
    doc.m_bRemote = TRUE;
    CCmdUI remote(ID_COPY_DOCUMENT_OFFLINE);
    ASSERT_TRUE(doc.OnCmdMsg(ID_COPY_DOCUMENT_OFFLINE, &remote));
    EXPECT_TRUE(remote.m_bEnabled);
    for (int i = 1; i <= 2; ++i) AppData(Page(doc, i))->flags |= 1;  // both sheets are in the cache

    answerer.QueueFileAnswer(offline.c_str());
    bool asked = false;
    answerer.AnswerDialog(CCopyOfflineDlg::IDD, [&](CDialog& d) {
        asked = true;
        EXPECT_EQ(d.GetDlgItemInt(1203), 2);
        return IDOK;
    });
    answerer.QueueMessageAnswer(IDYES);
    ASSERT_TRUE(doc.OnCmdMsg(ID_COPY_DOCUMENT_OFFLINE, nullptr));
    EXPECT_TRUE(asked);
    EXPECT_EQ(zem::testing::ReadFile(offline), bytes);
    EXPECT_EQ(zem::testing::ReadFile(offline.parent_path() / "sheets" / "s1.tif"), "one");
    EXPECT_EQ(zem::testing::ReadFile(offline.parent_path() / "sheets" / "s2.tif"), "two");
    ASSERT_FALSE(answerer.messages.empty());
    EXPECT_EQ(answerer.messages.back().text.Find("The document was successfully copied."), 0);
    // One jump in all: the copy is opened and the document it came from is marked for closing.
    EXPECT_EQ(files.jumps, std::vector<std::string>{offline.string() + " (closing)"});

    // Choosing the cache itself is refused, not reported as a copy made.
    answerer.messages.clear();
    answerer.QueueFileAnswer((cache / "plans.zemFR").c_str());
    answerer.AnswerDialog(CCopyOfflineDlg::IDD, [](CDialog&) { return IDOK; });
    ASSERT_TRUE(doc.OnCmdMsg(ID_COPY_DOCUMENT_OFFLINE, nullptr));
    ASSERT_EQ(answerer.messages.size(), 1u);
    EXPECT_EQ(answerer.messages[0].text.str(), "The document cannot be copied onto itself.");
    // Still the one jump from the first copy, so the refusal opened nothing.
    EXPECT_EQ(files.jumps.size(), 1u);
    EXPECT_EQ(zem::testing::ReadFile(cache / "plans.zemFR"), bytes);

    // A sheet still on the server and the whole document chosen: no copy with sheets missing is made.
    AppData(Page(doc, 2))->flags &= ~1;
    const fs::path partial = dir / "partial" / "plans.zemFR";
    answerer.QueueFileAnswer(partial.c_str());
    answerer.AnswerDialog(CCopyOfflineDlg::IDD, [](CDialog& d) {
        // Choosing the entire document brings in page 2, whose cache flag was just cleared, so
        // this choice needs a download.
        d.GetDlgItemAs<QAbstractButton>(1088)->click();
        return IDOK;
    });
    ASSERT_TRUE(doc.OnCmdMsg(ID_COPY_DOCUMENT_OFFLINE, nullptr));
    EXPECT_EQ(files.status[0], "TW: Fetching page images from the server is not available yet.");
    // The refusal has to come before anything is written: not even the document file may appear in
    // the new place.
    EXPECT_FALSE(fs::exists(partial));
    EXPECT_EQ(files.jumps.size(), 1u);
}
