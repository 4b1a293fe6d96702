/*
 * Checks that CBidSetImport turns a plan room index and its data file into a document with Plans,
 * Specs and Addenda sections. Some tests load real files through CDocumentModel, others pass both
 * texts straight to ReadContent to reach the section choice and the warnings. Pages flattens the
 * resulting tree into title, image and depth, so that a whole document is compared in one step.
 */
#include "formats/BidSetImport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "formats/tests/DocFixture.h"
#include "model/library/DocumentModel.h"
#include "model/library/PageNode.h"
#include "platform/testing/TestEnvironment.h"

namespace {

namespace fs = std::filesystem;
using zem::fixture::Thrown;
using zem::testing::TestEnvironment;
using zem::testing::WriteFile;

// The last component of the folder field decides the section, and the image path is the folder
// joined with the file name. The third field is filler.
std::string Record(const std::string& file, const std::string& title, const std::string& folder) {
    return "\"" + file + "\",\"" + title + "\",\"x\",\"" + folder + "\"";
}

// The index of a plan room: three blocks, records of every section in each, as the import expects them.
std::string Index(const std::string& eol) {
    // S1.TIF appears in two blocks with different titles, which shows from which block a page was
    // taken. A line that starts with ";END" closes a block even with text after it, while
    // lower-case ";end" does not.
    return Record("A101.TIF", "First Floor", "BIDSET001\\PLANS.DOC") + eol +
           Record("S1.TIF", "Spec in plans block", "BIDSET001\\SPECS.DOC") + eol + eol +
           Record("A102.TIF", "Second Floor", "JOB\\sub\\plans.doc") + eol + ";END of plans" + eol +
           Record("S1.TIF", "Division 1", "BIDSET001\\SPECS.DOC") + eol + ";END" + eol +
           Record("AD1.TIF", "Addendum 1", "BIDSET001\\ADDENDA.DOC") + eol + ";end is not an end" + eol +
           ";END" + eol;
}

// The import uses the project number, the name, the due date and the seventh field, whose first
// five letters, "BIDSE", start the document's name.
const std::string kData =
    "\"04-117\",\"Main Street School\",\"unused\",\"06/15/2004\",\"u5\",\"u6\",\"BIDSET7\"\r\n";

struct Page {
    std::string title;
    std::string image;
    int depth;
};

std::vector<Page> Pages(const CDocumentModel& model) {
    std::vector<CPageNode*> list;
    model.CollectPages(&list, nullptr);
    std::vector<Page> out;
    for (CPageNode* p : list) {
        int depth = 0;
        // Counts the ancestors: a section under the root has depth 1, its sheets have depth 2.
        for (CPageNode* q = p->GetParent(); q; q = q->GetParent()) ++depth;
        out.push_back({p->GetTitle(), p->GetImageFile(false), depth});
    }
    return out;
}

bool operator==(const Page& a, const Page& b) {
    return a.title == b.title && a.image == b.image && a.depth == b.depth;
}

std::ostream& operator<<(std::ostream& os, const Page& p) {
    return os << "{" << p.title << ", " << p.image << ", " << p.depth << "}";
}

TEST(BidSetImport, BuildsPlansSpecsAndAddendaWhateverTheLineBreaks) {
    const std::vector<Page> expected = {
        {"Plans", "", 1},
        {"First Floor", "BIDSET001\\PLANS.DOC\\A101.TIF", 2},
        {"Second Floor", "JOB\\sub\\plans.doc\\A102.TIF", 2},  // the key is the folder's last component
        {"Specs", "", 1},
        {"Division 1", "BIDSET001\\SPECS.DOC\\S1.TIF", 2},
        {"Addenda", "", 1},
        {"Addendum 1", "BIDSET001\\ADDENDA.DOC\\AD1.TIF", 2},
    };
    // The dot in the folder name would spoil the expected path if an extension were cut at the
    // first dot.
    const fs::path dir = TestEnvironment::TempFolder() / "bids.v2";
    for (const char* eol : {"\r\n", "\n", "\r"}) {
        WriteFile(dir / "Job.des", Index(eol));
        WriteFile(dir / "Job_1.DAT", kData);
        CDocumentModel model;
        ASSERT_EQ(model.Load((dir / "Job.des").c_str(), "", 0), ZV_OK) << "line ends " << int(eol[0]);
        EXPECT_EQ(Pages(model), expected);
        // The title keeps the index's literal comma, backslash and n.
        EXPECT_EQ(model.GetTitle(), "Main Street School,\\nBIDSE-04-117, Due Date: 06/15/2004");
        // Saved beside the index, but named after the data record: "BIDSE" from "BIDSET7", then
        // "-04-117".
        EXPECT_EQ(model.GetPath(), (dir / "BIDSE-04-117.zemFR").string());
        int type = 0, code = 0;
        model.GetFormat(type, code);
        EXPECT_EQ(type, DOC_TYPE_BIDSET);
    }
}

TEST(BidSetImport, OneSectionComesFromTheFirstBlock) {
    CDocumentModel model;
    ASSERT_EQ(model.NewDocument(), ZV_OK);
    CBidSetImport import;
    import.ReadContent("/jobs/Job.des", Index("\n"), kData, &model, 2);
    // Section 2 alone yields the spec record from the first block; "Division 1" in the second
    // block is not used. The saved name gets "_S" for the section.
    EXPECT_EQ(Pages(model), (std::vector<Page>{{"Specs", "", 1},
                                               {"Spec in plans block", "BIDSET001\\SPECS.DOC\\S1.TIF", 2}}));
    EXPECT_EQ(model.GetPath(), "/jobs/BIDSE-04-117_S.zemFR");
}

TEST(BidSetImport, NamesThatLeaveTheFolderAndShortLinesAreSkippedWithAWarning) {
    // Each bad record differs in one way: ".." in the file name, a folder that starts at the root,
    // a drive letter. Then come a line of two fields and a lone quotation mark.
    const std::string index = Record("..\\..\\etc\\passwd", "Escape", "BIDSET001\\PLANS.DOC") + "\n" +
                              Record("A1.TIF", "Absolute", "\\etc\\PLANS.DOC") + "\n" +
                              Record("A1.TIF", "Drive", "C:\\x\\PLANS.DOC") + "\n" + "\"short\",\"line\"\n" +
                              "\"\n" + Record("A2.TIF", "Kept", "B\\PLANS.DOC") + "\n;END\n;END\n;END\n";
    CDocumentModel model;
    ASSERT_EQ(model.NewDocument(), ZV_OK);
    CBidSetImport import;
    const std::string data = "\"1/../..\",\"Name\",\"\",\"Date\",\"\",\"\",\"CODE7\"";
    import.ReadContent("/jobs/Job.des", index, data, &model, 0);
    const std::vector<Page> pages = Pages(model);
    // Three section pages and the one record that was kept.
    ASSERT_EQ(pages.size(), 4u);
    EXPECT_EQ(pages[1], (Page{"Kept", "B\\PLANS.DOC\\A2.TIF", 2}));
    // Five index lines are skipped, and the unusable project number accounts for the sixth.
    EXPECT_EQ(import.GetWarnings().size(), 6u);
    // A project number that is a path does not choose where the document is saved.
    EXPECT_EQ(model.GetPath(), "/jobs/Job.zemFR");
}

TEST(BidSetImport, RefusesWhatItCannotRead) {
    const fs::path dir = TestEnvironment::TempFolder() / "bad";
    // Every index begins with a record (the type is told by its quotation mark); this one names no section.
    const std::string lead = Record("a", "b", "c\\OTHER.DOC") + "\n";
    const struct {
        const char* what;
        std::string index;
        std::string data;
        ZV_ERR code;
    } cases[] = {
        {"a block without its end", lead + Record("a", "b", "c\\PLANS.DOC") + "\n", kData, ZV_ERR_EOF},
        {"two blocks of three", lead + ";END\n;END\n", kData, ZV_ERR_EOF},
        {"no line break after the last end", lead + ";END\n;END\n;END", kData, ZV_ERR_EOF},
        {"a data record of too few fields", lead + ";END\n;END\n;END\n", "\"1\",\"2\"", ZV_ERR_CORRUPT},
    };
    for (const auto& c : cases) {
        WriteFile(dir / "x.des", c.index);
        // The data file is found by name: the index's base name followed by "_1.DAT".
        WriteFile(dir / "x_1.DAT", c.data);
        CDocumentModel model;
        EXPECT_EQ(model.Load((dir / "x.des").c_str(), "", 0), c.code) << c.what;
        // A failed load must not leave half of a document behind.
        EXPECT_EQ(model.GetPageCount(), 0) << c.what;
    }
    // Removes what the last case wrote; otherwise Load would still find a data file. The index
    // itself is complete this time.
    fs::remove(dir / "x_1.DAT");
    WriteFile(dir / "x.des", lead + ";END\n;END\n;END\n");
    CDocumentModel model;
    EXPECT_EQ(model.Load((dir / "x.des").c_str(), "", 0), ZV_ERR_FILE_NOT_FOUND);
    // The missing file is the data file, and it is named.
    EXPECT_EQ(LastDocReadFailure().place, "its data file \"" + (dir / "x_1.DAT").string() + "\" is missing");
    CBidSetImport import;
    EXPECT_EQ(Thrown([&] { import.Write((dir / "y.des").c_str(), &model); }), ZV_ERR_NOT_SUPPORTED);
}

}  // namespace
