/*
 * Packs a document, together with the files its pages refer to, into a zip archive and reads the
 * result back with the unzip tool. The fixture writes sheets, previews, an overlay and an
 * attachment to the test folder, builds a five-page document that refers to them, saves it and
 * keeps the bytes of each file for comparison. A recorder installed as the packaging host logs the
 * busy calls and can raise a cancel request at a chosen moment, while queued answers stand in for
 * the user at message boxes. The tests then check the list and order of entries, the returned
 * name, the reason text and what becomes of an archive that already existed.
 */
#include <algorithm>
#include <map>

#include "DocSaveTestSupport.h"
#include "model/document/PackagingHost.h"
#include "model/library/Entity.h"
#include "model/library/ImageBlock.h"
#include "platform/testing/ZipFixture.h"

using zem::testing::Quote;
using zem::testing::ReadFile;
using zem::testing::Tool;
using zem::testing::WriteFile;
using zem::testing::WriteZip;

namespace {

// The application's side of zipping: its busy and cancel flags, and the status lines in order.
class PackagingRecorder : public IPackagingHost {
public:
    // Keeps the whole sequence and not just the latest state, so a test can see that each zip
    // switched busy on and off again.
    void SetBusy(bool on) override { busy.push_back(on); }
    bool IsCancelRequested() const override { return cancel; }
    void ClearCancel() override { cancel = false; }
    // The count goes up before the comparison, so cancelAtPump = 3 raises the flag in the third
    // call and in no later one. The default of -1 is not reached by a count that rises from zero.
    void PumpEvents() override {
        // The user closes the main window while the given file is being packed.
        if (++pumps == cancelAtPump) cancel = true;
    }
    // Both questions are accepted without writing to the output arguments, so whatever the caller
    // put there stands.
    bool AskZipDocument(int, CString&, int&) override { return true; }
    bool AskDestinationDirectory(const CString&, CString&) override { return true; }
    CString GetDesktopFolder() const override { return CString(); }

    std::vector<bool> busy;
    bool cancel = false;
    int pumps = 0;
    int cancelAtPump = -1;
};

// Empty lines are dropped, so the newline that ends a listing adds no entry: "a\n\nb\n" gives "a"
// and "b".
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        // A last line without a newline runs to the end of the text; at then becomes size + 1,
        // which also ends the loop.
        if (end == std::string::npos) end = text.size();
        if (end > at) lines.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return lines;
}

class ZipProjectTest : public DocFileTest {
protected:
    void SetUp() override {
        DocFileTest::SetUp();
        SetPackagingHost(&packaging);
        const fs::path g4 = dir / "g4.tif";
        WriteG4Tiff(g4, 2);
        sheet = ReadFile(g4);
        // The TIFF serves only as a source of bytes, so it is removed once read and no stray
        // g4.tif stays beside the fixtures.
        fs::remove(g4);
        // Pages: a sheet of two pages (its first page with a preview), "A1.tif" without a preview,
        // "1.tif" (the tail of the other name) with one, and on the last page an overlay and an attachment.
        fixtures = {{"sheets/A101.tif", sheet},
                    {"sheets/A101pv.gp4", "preview of A101"},
                    {"A1.tif", sheet + "A1"},
                    {"1.tif", sheet + "1"},
                    {"1pv.gp4", "preview of 1"},
                    {"overlays/seal.bmp", "BM seal"},
                    {"att/spec.txt", std::string("spec\r\n\0end", 11)}};
        // The suffixes added to sheet make the three TIFFs differ, so an entry holding another
        // sheet's bytes fails the comparison. The explicit length 11 of the attachment keeps both
        // the zero byte in its middle and the one that ends the literal.
        for (const auto& [name, bytes] : fixtures) WriteFile(dir / name, bytes);
        doc = MakeDocument(5);
        // Pages 1 and 2 name the same file with different separators and page suffixes; the tests
        // expect a single entry for it, written with a forward slash.
        const char* images[] = {"sheets\\A101.tif;PG1", "sheets/A101.tif;PG2", "A1.tif", "1.tif", ""};
        for (int i = 1; i <= 5; ++i) Page(*doc, i)->SetImageFile(images[i - 1], false);
        auto overlay = std::make_unique<CEntity>(14);
        auto image = std::make_unique<CImageBlock>();
        image->SetImageFile("overlays\\seal.bmp");
        overlay->AddBlock(std::move(image));
        // The block has moved into the entity, and the entity now moves into the layer, so neither
        // local pointer can be used after this.
        UserLayer(Page(*doc, 5))->AddEntity(std::move(overlay));
        auto attachment = std::make_unique<CEntity>(17);
        auto file = std::make_unique<CAttachmentBlock>();
        file->SetFileName("att/spec.txt");
        attachment->AddBlock(std::move(file));
        UserLayer(Page(*doc, 5))->AddEntity(std::move(attachment));
        documentPath = dir / "Plans.zemFR";
        ASSERT_TRUE(doc->SaveToFile(documentPath.c_str(), 2, 2011, FALSE, FALSE, TRUE, FALSE));
        // Read after the save, because the document's bytes exist only from then on; Bytes can now
        // answer for the document too.
        fixtures.insert(fixtures.begin(), {"Plans.zemFR", ReadFile(documentPath)});
        doc->m_strPath = documentPath.c_str();
    }
    void TearDown() override {
        // The host pointer is taken back while the recorder still exists, and the base is torn
        // down last, the reverse of SetUp.
        SetPackagingHost(nullptr);
        DocFileTest::TearDown();
    }
    std::string Bytes(const std::string& name) const {
        for (const auto& [n, b] : fixtures)
            if (n == name) return b;
        // An unknown name gives "?" and not an empty string, so an unexpected entry cannot pass as
        // an empty file.
        return "?";
    }

    PackagingRecorder packaging;
    std::string sheet;
    std::vector<std::pair<std::string, std::string>> fixtures;
    std::unique_ptr<CTW2Doc1> doc;
    fs::path documentPath;
};

}  // namespace

TEST_F(ZipProjectTest, ZipToolsReadExactlyTheItemListDocumentFirst) {
    const struct {
        const char* what;
        // Tells an absent page list from an empty one: FALSE with no pages packs the whole
        // document, TRUE with no pages packs the document file alone.
        BOOL pagesGiven;
        std::vector<int> pages;
        // The order counts, since the whole list is compared: the document, then the files page by
        // page, each preview right after its sheet. Pages 2 and 3 must not bring in 1pv.gp4,
        // although "A1.tif" ends in "1.tif".
        std::vector<std::string> entries;
    } cases[] = {
        {"all pages",
         FALSE,
         {},
         {"Plans.zemFR", "sheets/A101.tif", "sheets/A101pv.gp4", "A1.tif", "1.tif", "1pv.gp4",
          "overlays/seal.bmp", "att/spec.txt"}},
        {"index only", TRUE, {}, {"Plans.zemFR"}},
        {"selected pages", TRUE, {2, 3}, {"Plans.zemFR", "sheets/A101.tif", "sheets/A101pv.gp4", "A1.tif"}},
        {"the page without images", TRUE, {5}, {"Plans.zemFR", "overlays/seal.bmp", "att/spec.txt"}},
    };
    for (const auto& c : cases) {
        std::vector<CPageNode*> pages;
        for (int n : c.pages) pages.push_back(Page(*doc, n));
        const fs::path zip = dir / "out" / (std::string(c.what) + ".zip");
        fs::create_directories(zip.parent_path());
        CString why;
        EXPECT_EQ(doc->ZipProject(c.pagesGiven, pages, {}, zip.c_str(), FALSE, &why), zip.c_str()) << why;
        EXPECT_EQ(Lines(Tool("unzip -Z1 " + Quote(zip))), c.entries) << c.what;
        // Listing reads only names; the -t run unpacks each entry in memory and checks its CRC.
        EXPECT_NE(Tool("unzip -t " + Quote(zip)).find("No errors detected"), std::string::npos) << c.what;
        const fs::path out = dir / "unpacked" / c.what;
        fs::create_directories(out);
        const std::string unzipped = Tool("unzip -q " + Quote(zip) + " -d " + Quote(out));
        EXPECT_EQ(unzipped, "") << c.what;
        // Compared inside EXPECT_TRUE, so a mismatch prints the entry's name and not the binary
        // contents.
        for (const std::string& name : c.entries) EXPECT_TRUE(ReadFile(out / name) == Bytes(name)) << name;
        EXPECT_EQ(files.status[0], "Zip is complete!") << c.what;
    }
    // Four cases ran and each must leave one true followed by one false.
    EXPECT_EQ(packaging.busy, (std::vector<bool>{true, false, true, false, true, false, true, false}));
}

TEST_F(ZipProjectTest, AnEmptyZipNameZipsBesideTheDocumentWithTheExtraFiles) {
    WriteFile(dir / "notes" / "extra.txt", "extra");
    std::vector<CPageNode*> pages;
    // With no zip name the archive takes the document's path with the extension .zip. The empty
    // extra name adds no entry, and the backslash in the other is stored as a forward slash.
    EXPECT_EQ(doc->ZipProject(TRUE, pages, {"", "notes\\extra.txt"}, "", FALSE), (dir / "Plans.zip").c_str());
    EXPECT_EQ(Lines(Tool("unzip -Z1 " + Quote(dir / "Plans.zip"))),
              (std::vector<std::string>{"Plans.zemFR", "notes/extra.txt"}));
}

// A refused or failed zip never touches the package that was there before.
TEST_F(ZipProjectTest, FilesOutsideTheFolderRefuseTheZipByName) {
    const fs::path zip = WriteZip(dir / "Plans.zip", {{"old.txt", "the old package"}});
    const std::string before = ReadFile(zip);
    const fs::path outside = fs::path(zem::testing::TestEnvironment::Root()) / "elsewhere" / "B201.tif";
    WriteFile(outside, sheet);
    const struct {
        std::string image;
        const char* says;
    } cases[] = {
        {outside.string(), "lie outside its folder"},
        {"../elsewhere/B201.tif", "lie outside its folder"},
    };
    for (const auto& c : cases) {
        // Each case overwrites the image of page 3, so only one outside file is referred to at a
        // time.
        Page(*doc, 3)->SetImageFile(c.image, false);
        std::vector<CPageNode*> pages;
        CString why;
        // A refusal shows as an empty returned name; the reason arrives through why.
        EXPECT_EQ(doc->ZipProject(FALSE, pages, {}, zip.c_str(), FALSE, &why), "") << c.image;
        EXPECT_NE(why.str().find(c.says), std::string::npos) << why;
        EXPECT_NE(why.str().find(fs::path(c.image).filename().string()), std::string::npos) << why;
        EXPECT_EQ(ReadFile(zip), before) << c.image;
    }
}

// A missing sheet is left out and named; the others are packed.
TEST_F(ZipProjectTest, AMissingSheetIsLeftOutAndNamed) {
    Page(*doc, 3)->SetImageFile("sheets/gone.tif", false);
    std::vector<CPageNode*> pages;
    CString why;
    const fs::path zip = dir / "Plans.zip";
    // A missing sheet does not fail the zip: the archive's name is still returned while why is
    // filled, so a reason text alone is no sign of failure.
    EXPECT_EQ(doc->ZipProject(FALSE, pages, {}, zip.c_str(), FALSE, &why), zip.c_str());
    EXPECT_NE(why.str().find("missing"), std::string::npos) << why;
    EXPECT_NE(why.str().find((dir / "sheets" / "gone.tif").string()), std::string::npos) << why;
    EXPECT_EQ(Lines(Tool("unzip -Z1 " + Quote(zip))),
              (std::vector<std::string>{"Plans.zemFR", "sheets/A101.tif", "sheets/A101pv.gp4", "1.tif",
                                        "1pv.gp4", "overlays/seal.bmp", "att/spec.txt"}));
}

// Closing the main window while zipping asks whether to abort: No goes on and clears the request, Yes
// ends the zip cancelled with the old package intact.
TEST_F(ZipProjectTest, ACancelRequestAsksAndYesKeepsTheOldPackage) {
    const fs::path zip = WriteZip(dir / "Plans.zip", {{"old.txt", "the old package"}});
    const std::string before = ReadFile(zip);
    const char* question =
        "The zip process is NOT COMPLETE!\r\n\r\nDo you want to ABORT the zip process NOW?";
    for (int answer : {IDNO, IDYES}) {
        // The counter has to restart, or the second pass would begin beyond 3 and the cancel
        // request would not be raised.
        packaging.pumps = 0;
        packaging.cancelAtPump = 3;
        answerer.messages.clear();
        answerer.QueueMessageAnswer(answer);
        std::vector<CPageNode*> pages;
        const CString result = doc->ZipProject(FALSE, pages, {}, zip.c_str(), FALSE);
        // One question exactly: after No the count moves past 3, so the request is not raised
        // again.
        ASSERT_EQ(answerer.messages.size(), 1u);
        EXPECT_EQ(answerer.messages[0].text, question);
        if (answer == IDNO) {
            EXPECT_EQ(result, zip.c_str());
            EXPECT_FALSE(packaging.cancel);
            EXPECT_EQ(files.status[0], "Zip is complete!");
            // The document and the seven fixture files make eight entries.
            EXPECT_EQ(Lines(Tool("unzip -Z1 " + Quote(zip))).size(), 8u);
            fs::remove(zip);
            // The finished zip replaced the old package, so it is put back for the Yes pass to
            // start from.
            WriteFile(zip, before);
        } else {
            EXPECT_EQ(result, "");
            EXPECT_TRUE(packaging.cancel);  // the caller clears it
            EXPECT_EQ(files.status[0], "Zip CANCELED!");
            EXPECT_EQ(ReadFile(zip), before);
        }
    }
    // After one finished and one cancelled zip, no file whose name begins with a dot may remain in
    // the folder.
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(dir))
        if (e.path().filename().string()[0] == '.') left.push_back(e.path().string());
    EXPECT_TRUE(left.empty());
}
