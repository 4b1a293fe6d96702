// "Make Folder Directories" from the Document Explorer's context menu: the folders become directories beside
// the document, each page's file is copied into its folder's directory and the saved document names the
// copies; titles from the document never lead outside its folder and no file is copied over another.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "app/tests/SampleProgram.h"
#include "model/library/PageIterator.h"

namespace fs = std::filesystem;

namespace {

std::string Bytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

CPageNode* Titled(CDocumentModel* model, const std::string& start) {
    for (CPageIterator it(model); CPageNode* page = it.Current(); it.Next())
        if (page->GetTitle().rfind(start, 0) == 0) return page;
    return nullptr;
}

}  // namespace

TEST(FolderDirectories, FoldersBecomeSafeDirectoriesAndEveryPageNamesItsOwnCopy) {
    SampleProgram p;
    ASSERT_NE(p.doc, nullptr);
    CDocumentModel* model = p.doc->GetDocumentModel();
    const fs::path folder = fs::path(p.doc->GetPathName().str()).parent_path();
    CPageNode* archi = Titled(model, "Architectural");
    CPageNode* a101 = Titled(model, "A-101");
    CPageNode* a201 = Titled(model, "A-201");
    CPageNode* s101 = Titled(model, "S-101");
    CPageNode* cover = Titled(model, "G-001");
    ASSERT_TRUE(archi && a101 && a201 && s101 && cover);
    // A title that tries to leave the folder, and a second file named like A-101's in the same folder.
    archi->SetTitle("..\\up:one");
    fs::create_directories(folder / "other");
    fs::copy_file(folder / a201->GetImageFile(true), folder / "other" / fs::path(a101->GetImageFile(true)));
    a201->SetImageFile("other/" + a101->GetImageFile(true), true);
    s101->SetImageFile(s101->GetImageFile(true) + ";PG1", true);
    const std::string coverFile = cover->GetImageFile(false);
    p.doc->RebuildPageTree();
    p.Settle();

    ASSERT_TRUE(p.ChooseFromContextMenu("G-001", 34126));
    EXPECT_EQ(p.frame->GetStatusBarActive().GetPaneText(0).str(), "Directory Creation is Complete");
    EXPECT_TRUE(p.answerer.messages.empty());
    const fs::path made = folder / ".._up_one";
    EXPECT_TRUE(fs::is_directory(made));
    EXPECT_FALSE(fs::exists(folder.parent_path() / "up_one"));
    EXPECT_FALSE(fs::exists(folder.parent_path() / "up"));

    ASSERT_TRUE(p.doc->OnFileSave());
    CDocumentModel saved;
    ASSERT_EQ(saved.Load(p.doc->GetPathName().c_str(), "", 0), ZV_OK);
    auto file = [&](const char* title) { return Titled(&saved, title)->GetImageFile(false); };
    EXPECT_EQ(file("G-001"), coverFile);  // it lay in the base already
    EXPECT_EQ(file("A-101"), ".._up_one/Sample_A-101.tif");
    EXPECT_EQ(file("A-201"), ".._up_one/Sample_A-101_2.tif");
    EXPECT_EQ(file("S-101"), "Structural/Sample_S-101.tif;PG1");
    EXPECT_EQ(Bytes(made / "Sample_A-101.tif"), Bytes(folder / "Sample_A-101.tif"));
    EXPECT_EQ(Bytes(made / "Sample_A-101_2.tif"), Bytes(folder / "other" / "Sample_A-101.tif"));
    EXPECT_NE(Bytes(made / "Sample_A-101.tif"), Bytes(made / "Sample_A-101_2.tif"));
}

TEST(FolderDirectories, AMissingFileIsReportedAndItsPageKeepsItsReference) {
    SampleProgram p;
    ASSERT_NE(p.doc, nullptr);
    CPageNode* s101 = Titled(p.doc->GetDocumentModel(), "S-101");
    ASSERT_NE(s101, nullptr);
    s101->SetImageFile("gone.tif", false);
    ASSERT_TRUE(p.ChooseFromContextMenu("G-001", 34126));
    ASSERT_EQ(p.answerer.messages.size(), 1u);
    EXPECT_NE(p.answerer.messages[0].text.Find("gone.tif"), -1);
    EXPECT_EQ(s101->GetImageFile(false), "gone.tif");
}
