/*
 * Builds folder trees of small TIFF files, has a document turn them into a ZEMML document or a
 * project, and compares the XML text, the pages it loads back as, the files on disk and the
 * messages shown. Input runs from Tiff and WriteFile through CreateXmlDocumentFromDirectory or
 * CreateProjectFromDirectory; results are read as text against Element or loaded into a fresh
 * CDocumentModel and listed with Titles. Profile entries steer the assembly and so must be written
 * before the call. Another test goes the other way and renames the image files of an existing
 * document by their titles.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "formats/DirectoryAssembly.h"
#include "formats/DocFormat.h"
#include "imaging/tests/ImagingTestSupport.h"
#include "model/document/DirectoryProjectServices.h"
#include "model/document/tests/DocumentTestSupport.h"
#include "model/library/DocumentModel.h"
#include "model/library/PageNode.h"
#include "platform/base/Profile.h"
#include "platform/testing/TestEnvironment.h"

namespace fs = std::filesystem;
using zem::imaging_test::MakeDrawing;
using zem::imaging_test::TiffOptions;
using zem::imaging_test::WriteTiff;
using zem::testing::ReadFile;
using zem::testing::WriteFile;

namespace {

// Writes a TIFF of the given number of pages under whatever name is passed, so the ".CAL", ".JPG"
// and ".bmp" files of these tests hold TIFF data too. The seed 7 + i gives each page its own
// drawing, and missing parent folders are made first.
void Tiff(const fs::path& path, int pages) {
    std::vector<zem::imaging_test::Picture> list;
    for (int i = 0; i < pages; ++i) list.push_back(MakeDrawing(64, 48, 7u + static_cast<unsigned>(i), 3));
    fs::create_directories(path.parent_path());
    WriteTiff(path, list, TiffOptions{});
}

// One page line as the assembly writes it. The texts go in as they are, so the caller passes them
// already escaped; indent is the depth in the tree, 1 for an entry directly in the root folder.
std::string Element(const std::string& src, const std::string& title, const char* type, int indent) {
    return "<page src=\"" + src + "\" title=\"" + title + "\" type=\"" + type + "\" indent=\"" +
           std::to_string(indent) + "\"></page>\n";
}

// Titles of all pages in document order, folders included, with a folder ahead of what it holds.
std::vector<std::string> Titles(const CDocumentModel& model) {
    std::vector<CPageNode*> pages;
    model.CollectPages(&pages, nullptr);
    std::vector<std::string> titles;
    for (CPageNode* p : pages) titles.push_back(p->GetTitle());
    return titles;
}

// Hands out numbered project folders, Project_1 first, as the counter goes up before it is used.
// The path is returned with a closing slash, and projects must be set before the first call.
class ProjectHost : public RecordingHost {
public:
    CString CreateNewProjectFolder(bool) override {
        const fs::path folder = projects / ("Project_" + std::to_string(++made));
        fs::create_directories(folder);
        return (folder.string() + "/").c_str();
    }
    fs::path projects;
    int made = 0;
};

class DirectoryAssembly : public DocumentTest {
protected:
    fs::path temp = zem::testing::TestEnvironment::TempFolder();
    // The blank and the "&" must reach the disk unchanged but be escaped in the XML title.
    fs::path root = temp / "Job & Co";

    // Lays out one example of each rule for taking, naming or skipping an entry; the expected text
    // of the first test follows from it entry by entry.
    void MakeTree() {
        Tiff(root / "A101_._First Floor Plan.TIF", 3);
        Tiff(root / "B1_._bsmt flr plan.CAL", 1);
        Tiff(root / "Job & Co.TIF", 1);  // the root's own image: not a page
        WriteFile(root / "Notes.txt", "not listed");
        WriteFile(root / "Spec \"Q\".HTML", "<html/>");
        Tiff(root / "Two\nLines.TIF", 1);
        Tiff(root / "__0007Cover Sheet.TIF", 1);
        fs::create_directories(root / "Empty");
        Tiff(root / "Plans" / "Plans_._Cover.JPG", 1);  // the folder's image by its second pattern
        Tiff(root / "Plans" / "__0003Plans.TIF", 1);    // keyed like its folder: not a page
        Tiff(root / "Plans" / "P1.TIF", 1);
        fs::create_directory_symlink("..", root / "Plans" / "loop");  // never followed
        Tiff(root / "Specs" / "Specs.TIF", 1);
        Tiff(root / "Specs" / "S1.CAL", 1);
    }
};

}  // namespace

TEST_F(DirectoryAssembly, WritesTheWholeTreeAsOneDocumentThatReadsBack) {
    MakeTree();
    // Pairs of search text and replacement, parted by ";" and applied to titles without regard to
    // case: "bsmt flr plan" becomes "Basement Floor plan". The file name in src stays as it is on
    // disk.
    WriteProfileString("AutoSearch", "Search and Replace String", "FLR,Floor;Bsmt,Basement");
    auto doc = MakeDocument(0);
    // The result is the path of the XML file, which lies in the root folder and is named after it.
    const CString path = doc->CreateXmlDocumentFromDirectory(root.c_str(), 0, "", 0);
    ASSERT_EQ(path, (root / "Job & Co.xml").c_str());
    // Files and folders share one order that ignores case. "_" comes after the letters, so
    // "__0007Cover Sheet" is last although its title has lost the prefix, and a blank comes before
    // "s", so "Spec "Q"" precedes "Specs". A file of several pages gives one element a page,
    // numbered after ";PG"; an empty folder keeps an element with an empty src.
    const std::string expected =
        "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n"
        "<!DOCTYPE ZEMML SYSTEM \"http://www.zembrix.com/tech_support/ZEMML/zemml.dtd\">\n"
        "<ZEMML version=\"1.0\" title=\"Job &amp; Co\">\n" +
        Element("A101_._First Floor Plan.TIF;PG1", "First Floor Plan Pg.   1", "Page", 1) +
        Element("A101_._First Floor Plan.TIF;PG2", "First Floor Plan Pg.   2", "Page", 1) +
        Element("A101_._First Floor Plan.TIF;PG3", "First Floor Plan Pg.   3", "Page", 1) +
        Element("B1_._bsmt flr plan.CAL", "Basement Floor plan", "Page", 1) +
        Element("", "Empty", "Folder", 1) + Element("Plans/Plans_._Cover.JPG", "Plans", "Folder", 1) +
        Element("Plans/P1.TIF", "P1", "Page", 2) +
        Element("Spec &quot;Q&quot;.HTML", "Spec &quot;Q&quot;", "ExternalDocument", 1) +
        Element("Specs/Specs.TIF", "Specs", "Folder", 1) + Element("Specs/S1.CAL", "S1", "Page", 2) +
        Element("Two&#13;Lines.TIF", "Two&#13;Lines", "Page", 1) +
        Element("__0007Cover Sheet.TIF", "Cover Sheet", "Page", 1) + "</ZEMML>\n";
    EXPECT_EQ(ReadFile(path.str()), expected);
    // The status line keeps the last page found, which is the last in that order.
    EXPECT_EQ(host.status[0], "Found page " + (root / "__0007Cover Sheet.TIF").string());
    // A result of 0 means xmllint found the XML well formed; --nonet keeps it from fetching the
    // DTD over the network.
    EXPECT_EQ(std::system(("xmllint --noout --nonet '" + path.str() + "'").c_str()), 0);

    CDocumentModel model;
    ASSERT_EQ(model.Load(path.c_str(), "", 0), ZV_OK);
    EXPECT_EQ(model.GetTitle(), "Job & Co");
    EXPECT_EQ(Titles(model),
              (std::vector<std::string>{"First Floor Plan Pg.   1", "First Floor Plan Pg.   2",
                                        "First Floor Plan Pg.   3", "Basement Floor plan", "Empty", "Plans",
                                        "P1", "Spec \"Q\"", "Specs", "S1", "Two\nLines", "Cover Sheet"}));
    std::vector<CPageNode*> pages;
    model.CollectPages(&pages, nullptr);
    // P1, written with indent 2, is loaded as a child of the folder Plans, the element of indent 1
    // before it.
    EXPECT_EQ(pages[6]->GetParent(), pages[5]);
    EXPECT_EQ(pages[10]->GetImageFile(false), "Two\nLines.TIF");  // the line break reads back as it was
    // The written elements hold no digest, yet the loaded page has one.
    EXPECT_FALSE(pages[10]->IsImageDigestEmpty());
}

TEST_F(DirectoryAssembly, TitleAndKeyRules) {
    // Mode 1 takes the part after the separator and mode 0 the part before it. A name without a
    // separator loses "__" and four digits in either mode: "__0012 Site Plan" gives " Site Plan"
    // with its blank, while "__00x7Cover" has no four digits and stays whole.
    const struct {
        const char* name;
        int mode;
        const char* result;
    } cases[] = {
        {"A101_._First Floor Plan", 1, "First Floor Plan"},
        {"A101_._First Floor Plan", 0, "A101"},
        {"__0007Cover Sheet", 1, "Cover Sheet"},
        {"__0012 Site Plan", 0, " Site Plan"},
        {"__00x7Cover", 1, "__00x7Cover"},
        {"__0007", 1, ""},
        {"_._", 1, ""},
        {"Plain", 1, "Plain"},
        {"__0007A_._B", 0, "__0007A"},  // the sort prefix goes only without a separator
    };
    for (const auto& c : cases) EXPECT_EQ(SplitTitleKey(c.name, "_._", c.mode), c.result) << c.name;

    EXPECT_EQ(ReplaceAllNoCase("Flr and FLR flr", "flr", "floor"), "floor and floor floor");
    EXPECT_EQ(ReplaceAllNoCase("aaa", "a", "aa"), "aaaaaa");  // a replacement is never searched again
    // The list runs in pairs of search text and replacement, and a lone "," as replacement deletes
    // the match, which leaves the blank before "plan".
    EXPECT_EQ(ApplySearchAndReplace({"Bsmt", ","}, "Bsmt plan", false), " plan");
}

TEST_F(DirectoryAssembly, MenuPagesAndTheOverwriteFlag) {
    // This folder has an image of its own name, which is used as it is; __0002Specs has none, so a
    // menu page is drawn and stored in it under the folder's name. The prefix stays in the path
    // and goes from the title.
    Tiff(root / "Plans" / "Plans.TIF", 1);
    fs::create_directories(root / "__0002Specs");
    WriteProfileInt("Menu Pages", "Resolution", 20);
    auto doc = MakeDocument(0);
    const CString path = doc->CreateXmlDocumentFromDirectory(root.c_str(), 1, "", 1);
    const std::string text = ReadFile(path.str());
    EXPECT_NE(text.find(Element("Plans/Plans.TIF", "Plans", "Folder", 1)), std::string::npos) << text;
    EXPECT_NE(text.find(Element("__0002Specs/__0002Specs.TIF", "Specs", "Folder", 1)), std::string::npos)
        << text;
    // The menu page is a one-page Group 4 sheet of the stored geometry: 8.5 x 11 inches at 20 dpi.
    const auto drawn = zem::imaging_test::ReadTiffWithLibtiff(root / "__0002Specs" / "__0002Specs.TIF", 0);
    // 8.5 inches times 20 dpi give 170 pixels across, and 11 times 20 give 220 down.
    EXPECT_EQ(drawn.width, 170);
    EXPECT_EQ(drawn.height, 220);

    // With menu pages off and the last argument still 1, the folder gets an empty src although
    // Plans.TIF lies in it.
    auto again = MakeDocument(0);
    const std::string noImages =
        ReadFile(again->CreateXmlDocumentFromDirectory(root.c_str(), 0, "", 1).str());
    EXPECT_NE(noImages.find(Element("", "Plans", "Folder", 1)), std::string::npos) << noImages;
}

TEST_F(DirectoryAssembly, AProjectNeverReplacesAUsersFileAndCopiesWithoutFollowingLinks) {
    ProjectHost projectHost;
    projectHost.projects = temp / "projects";
    SetDocumentHost(&projectHost);
    Tiff(root / "Plans" / "P1.TIF", 1);
    // The link leads to the folder that holds both the root and the projects, so a copy that
    // followed it would run into itself.
    fs::create_directory_symlink(temp, root / "Plans" / "outside");
    const fs::path common = temp / "menu.tif";
    Tiff(common, 1);
    // The user's file has the very name of the common image, so a plain copy into the root would
    // overwrite it.
    const std::string mine = "the user's own menu.tif";
    WriteFile(root / "menu.tif", mine);

    // In the root itself (method 2): the common image gets a free name beside the user's file.
    WriteProfileInt("Project Location Options", "Establish Project Location", 2);
    auto doc = MakeDocument(0);
    CString path = doc->CreateProjectFromDirectory(2, common.c_str(), 0, root.c_str());
    ASSERT_EQ(path, (root / "Job & Co.xml").c_str());
    EXPECT_EQ(ReadFile(root / "menu.tif"), mine);
    EXPECT_EQ(ReadFile(root / "menu (2).tif"), ReadFile(common));
    // Plans has no image of its own, so its element shows the common one, under the name the copy
    // was given.
    EXPECT_NE(ReadFile(path.str()).find(Element("menu (2).tif", "Plans", "Folder", 1)), std::string::npos);

    // In a new numbered project folder (method 0): the tree is copied, the link is not.
    WriteProfileInt("Project Location Options", "Establish Project Location", 0);
    auto project = MakeDocument(0);
    path = project->CreateProjectFromDirectory(0, "", 0, root.c_str());
    const fs::path folder = projectHost.projects / "Project_1";
    // The XML is named after the new project folder, not after the scanned root.
    ASSERT_EQ(path, (folder / "Project_1.xml").c_str());
    EXPECT_TRUE(fs::exists(folder / "Plans" / "P1.TIF"));
    EXPECT_FALSE(fs::exists(folder / "Plans" / "outside"));
    CDocumentModel model;
    ASSERT_EQ(model.Load(path.c_str(), "", 0), ZV_OK);
    // Both menu files were in the root by now and were copied with it, so both are pages. The
    // blank in "menu (2).tif" sorts before the dot in "menu.tif".
    EXPECT_EQ(Titles(model), (std::vector<std::string>{"menu (2)", "menu", "Plans", "P1"}));

    // Asked for the name (method 1): the numbered folder is renamed.
    WriteProfileInt("Project Location Options", "Establish Project Location", 1);
    // Answers the question for a project name without a dialog; returning true accepts the name.
    DirectoryProjectServices().askProjectName = [](CString& name) {
        name = "Main Street";
        return true;
    };
    auto named = MakeDocument(0);
    path = named->CreateProjectFromDirectory(0, "", 0, root.c_str());
    // The services outlive this test, so the default ones are put back before another test can
    // meet the fixed answer.
    DirectoryProjectServices() = CDirectoryProjectServices();
    // The host had made Project_2 for this run; both the folder and the XML carry the chosen name.
    EXPECT_EQ(path, (projectHost.projects / "Main Street" / "Main Street.xml").c_str());
    // projectHost is local to this test, so the fixture's own host is put back before it goes.
    SetDocumentHost(&host);
}

TEST_F(DirectoryAssembly, AnUnwritableRootSaysSoAndGivesNothing) {
    auto doc = MakeDocument(0);
    const fs::path missing = temp / "no such" / "Root";
    // Neither the root nor its parent exists, so the XML file cannot be created: an empty path
    // comes back, and one message names the file.
    EXPECT_TRUE(doc->CreateXmlDocumentFromDirectory(missing.c_str(), 0, "", 0).IsEmpty());
    ASSERT_EQ(answerer.messages.size(), 1u);
    EXPECT_EQ(answerer.messages[0].text, "Unable to Create\n\n" + (missing / "Root.xml").string());
}

TEST_F(DirectoryAssembly, StrippingTitlesRenamesWithoutReplacingAndSavesTheDocument) {
    const fs::path plans = temp / "strip" / "Plans";
    Tiff(plans / "A101_._First Floor Plan.TIF", 1);
    Tiff(plans / "A101_._Other Plan.TIF", 2);  // the same key: its file keeps its name
    Tiff(plans / "Set_._Two.TIF", 2);
    auto doc = MakeDocument(4);
    const fs::path saved = temp / "strip" / "job.xml";
    doc->m_strPath = saved.c_str();
    // The document was made in memory, so path and format are set by hand for the command to save
    // it as ZEMML.
    doc->GetDocumentModel()->SetFormat(DOC_TYPE_ZEMML, 0);
    std::vector<CPageNode*> pages;
    doc->GetDocumentModel()->CollectPages(&pages, nullptr);
    // Image names use a backslash here although the files lie under "/"; the renamed entries below
    // keep the backslash.
    pages[0]->SetImageFile("Plans\\A101_._First Floor Plan.TIF", false);
    pages[1]->SetImageFile("Plans\\A101_._Other Plan.TIF", false);
    pages[2]->SetImageFile("Plans\\Set_._Two.TIF;PG2", false);  // no file of that name: unchanged
    pages[3]->SetImageFile("Plans\\A101_._First Floor Plan.TIF", false);
    const std::string other = ReadFile(plans / "A101_._Other Plan.TIF");

    // "A101_._First Floor Plan" is cut to its key, A101. The other plan has the same key, and
    // since A101.TIF then exists, that file is left alone.
    ASSERT_TRUE(doc->OnCmdMsg(34108, nullptr));

    EXPECT_TRUE(fs::exists(plans / "A101.TIF"));
    EXPECT_FALSE(fs::exists(plans / "A101_._First Floor Plan.TIF"));
    EXPECT_EQ(ReadFile(plans / "A101_._Other Plan.TIF"), other);
    // Pages 1 and 4 name the same file, so two entries change but a single rename is counted.
    EXPECT_EQ(host.status[0], "Renamed 1 image file. 1 file keeps its name: a file of the new name exists.");
    CDocumentModel model;
    // The test calls no save, so what is loaded here shows that the command wrote the document
    // itself.
    ASSERT_EQ(model.Load(saved.c_str(), "", 0), ZV_OK);
    std::vector<CPageNode*> back;
    model.CollectPages(&back, nullptr);
    ASSERT_EQ(back.size(), 4u);
    EXPECT_EQ(back[0]->GetImageFile(false), "Plans\\A101.TIF");
    EXPECT_EQ(back[1]->GetImageFile(false), "Plans\\A101_._Other Plan.TIF");
    EXPECT_EQ(back[2]->GetImageFile(false), "Plans\\Set_._Two.TIF;PG2");
    EXPECT_EQ(back[3]->GetImageFile(false), "Plans\\A101.TIF");  // the page that shared the file follows it
}

// Scans named ".tiff" in any case go in like ".tif" ones, a file of several pages as one page each.
TEST_F(DirectoryAssembly, TiffScansNamedWithFourLettersAreTakenInAnyCase) {
    Tiff(root / "Scan.tiff", 2);
    Tiff(root / "East.TIFF", 1);
    Tiff(root / "West.tif", 1);
    auto doc = MakeDocument(0);
    const CString path = doc->CreateXmlDocumentFromDirectory(root.c_str(), 0, "", 0);
    ASSERT_FALSE(path.IsEmpty());
    CDocumentModel model;
    ASSERT_EQ(model.Load(path.c_str(), "", 0), ZV_OK);
    EXPECT_EQ(Titles(model), (std::vector<std::string>{"East", "Scan Pg.   1", "Scan Pg.   2", "West"}));
    std::vector<CPageNode*> pages;
    model.CollectPages(&pages, nullptr);
    ASSERT_EQ(pages.size(), 4u);
    // A file of one page is named without a ";PG" ending; the two-page Scan.tiff below has one.
    EXPECT_EQ(pages[0]->GetImageFile(false), "East.TIFF");
    EXPECT_EQ(pages[2]->GetImageFile(false), "Scan.tiff;PG2");
}

// The folder dialog opens in the home folder; the files of the folder that become no page are told in one
// message with the reason, hidden files aside, while every page image ending is taken.
TEST_F(DirectoryAssembly, WhatTheFolderHoldsBesidePagesIsToldWithWhy) {
    const fs::path home = temp / "home";
    fs::create_directories(home);
    // getenv may return null and its text may change with setenv, so a copy is kept to put back
    // later.
    const char* before = std::getenv("HOME");
    const std::string kept = before ? before : "";
    ::setenv("HOME", home.c_str(), 1);
    Tiff(root / "Scan.tiff", 1);
    Tiff(root / "Site.bmp", 1);
    Tiff(root / "Scanpv.gp4", 1);
    WriteFile(root / "Notes.txt", "minutes");
    // The file itself is no page, but its folder still becomes an entry, as the titles at the end
    // show.
    WriteFile(root / "Plans" / "P1.dat", "x");
    WriteFile(root / ".directory", "[Desktop Entry]");
    WriteProfileInt("Project Location Options", "Establish Project Location", 2);
    // The call below passes no folder and so asks for one; this is the answer the dialog will
    // give.
    answerer.QueueFileAnswer(root.c_str());
    auto doc = MakeDocument(0);
    const CString path = doc->CreateProjectFromDirectory(0, "", 0, "");
    ::setenv("HOME", kept.c_str(), 1);
    ASSERT_EQ(path, (root / "Job & Co.xml").c_str());
    ASSERT_EQ(answerer.folderDialogStarts.size(), 1u);
    EXPECT_EQ(answerer.folderDialogStarts[0], home.c_str());
    ASSERT_EQ(answerer.messages.size(), 1u);
    // Paths are relative to the chosen folder, with "/" between the parts, and sorted.
    // "Scanpv.gp4" is told as a preview because it is "Scan" with "pv" added, beside Scan.tiff;
    // the hidden ".directory" is not mentioned.
    EXPECT_EQ(answerer.messages[0].text,
              "These files of the folder are not pages:\r\n"
              "\r\nNotes.txt: not a page image or document this program shows"
              "\r\nPlans/P1.dat: not a page image or document this program shows"
              "\r\nScanpv.gp4: a preview of another page image");
    CDocumentModel model;
    ASSERT_EQ(model.Load(path.c_str(), "", 0), ZV_OK);
    EXPECT_EQ(Titles(model), (std::vector<std::string>{"Plans", "Scan", "Site"}));
}
