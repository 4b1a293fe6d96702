// Import Pages (Alt+M) and File > Merge Annotation Layers between the sample document and a colleague's copy
// of it in another folder, made from the same image files: the colleague's layers arrive under prefixed
// names, the sheet the colleague added comes with its file reference made right for this folder, and no
// other document is touched.
#include <gtest/gtest.h>

#include <QAction>
#include <QTest>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>

#include "app/tests/SampleProgram.h"
#include "model/library/Layer.h"
#include "model/library/PageIterator.h"

namespace fs = std::filesystem;

namespace {

CPageNode* Titled(CDocumentModel* model, const std::string& start) {
    for (CPageIterator it(model); CPageNode* page = it.Current(); it.Next())
        if (page->GetTitle().rfind(start, 0) == 0) return page;
    return nullptr;
}

std::vector<std::string> LayerNames(CPageNode* page) {
    std::vector<std::string> names;
    for (int i = 0; i < page->GetItemCount(); ++i)
        if (CLayer* l = page->GetLayerAt(i);
            l && !l->IsHotspotsLayer() && !l->IsPrinterExtents() && !l->IsForegroundImage())
            names.push_back(l->GetName());
    return names;
}

struct Colleague : SampleProgram {
    fs::path folder, theirs;
    // The colleague's copy: the same sheets (named from its own folder) with a "Redline" layer on A-101, and
    // a new sheet A-401 of its own file after A-201.
    void Write() {
        folder = fs::path(doc->GetPathName().str()).parent_path();
        const fs::path other = folder.parent_path() / "colleague";
        fs::create_directories(other);
        theirs = other / "Plans Rev2.zemFR";
        CDocumentModel model;
        ASSERT_EQ(model.Load(doc->GetPathName().c_str(), "", 0), ZV_OK);
        for (CPageIterator it(&model); CPageNode* page = it.Current(); it.Next())
            if (const std::string file = page->GetImageFile(false); !file.empty())
                page->SetImageFile(fs::relative(folder / file, other).string(), false);
        CPageNode* a101 = Titled(&model, "A-101");
        CLayer* red = a101->AddLayer("Redline", true, 0);
        red->NewEntity(kLine);
        fs::copy_file(folder / "Sample_S-101.tif", other / "A-401.tif");
        std::ofstream(other / "A-401.tif", std::ios::app) << "different";
        CPageNode* added = nullptr;
        CPageNode* a201 = Titled(&model, "A-201");
        a201->InsertNewPage(added, kPageKind, "A-401 Roof", kInsertAfter);
        added->SetImageFile("A-401.tif", false);
        added->AddLayer("Notes", true, 0);
        int type = 0, code = 0;
        model.GetFormat(type, code);
        ASSERT_EQ(model.Save(theirs.string().c_str(), type, code, "", false, false), ZV_OK);
    }
};

}  // namespace

TEST(ImportPages, TheMissingSheetComesWithItsLayersAndSharedSheetsGetTheColleaguesLayers) {
    Colleague p;
    ASSERT_NE(p.doc, nullptr);
    p.Write();
    p.answerer.QueueFileAnswer(p.theirs.string().c_str());
    QTest::keyClick(p.view, Qt::Key_M, Qt::AltModifier);
    p.Settle();
    ASSERT_EQ(p.host.GetOpenDocuments().size(), 1u);  // the colleague's copy was closed again

    CDocumentModel* model = p.doc->GetDocumentModel();
    EXPECT_EQ(short_outline::Outline(model->GetRoot()), "G-001 Archi(A-101 A-201 A-401) Struc(S-101)");
    const std::vector<std::string> first = LayerNames(Titled(model, "A-101"));
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(first.back(), "Plans Rev2-Redline");
    // The imported sheet has its own layers once, and a reference that resolves from this folder.
    CPageNode* roof = Titled(model, "A-401");
    ASSERT_NE(roof, nullptr);
    const std::vector<std::string> roofLayers = LayerNames(roof);
    EXPECT_EQ(std::count(roofLayers.begin(), roofLayers.end(), "Notes"), 1);
    EXPECT_EQ(std::count(roofLayers.begin(), roofLayers.end(), "Plans Rev2-Notes"), 0);
    EXPECT_EQ(roof->GetImageFile(false), "../colleague/A-401.tif");
    EXPECT_TRUE(fs::exists(p.folder / roof->GetImageFile(false)));
    // Every file was hashed once at most: the four sheets of each (the same files) and the new one.
    EXPECT_LE(p.doc->m_nLastImportHashes, 5);

    // Merging the same copy again adds a second set; nothing is replaced or added twice.
    QAction* merge = MenuItem(*p.frame, "&File", 34218);
    ASSERT_NE(merge, nullptr);
    p.answerer.QueueFileAnswer(p.theirs.string().c_str());
    merge->trigger();
    p.Settle();
    const std::vector<std::string> names = LayerNames(Titled(model, "A-101"));
    EXPECT_EQ(std::count(names.begin(), names.end(), "Plans Rev2-Redline"), 2);
    EXPECT_EQ(p.host.GetOpenDocuments().size(), 1u);
}

TEST(ImportPages, ADocumentThatIsOpenAlreadyIsRefusedAndLeftAlone) {
    Colleague p;
    ASSERT_NE(p.doc, nullptr);
    const std::string before = short_outline::Outline(p.doc->GetDocumentModel()->GetRoot());
    p.answerer.QueueFileAnswer(p.doc->GetPathName());
    QTest::keyClick(p.view, Qt::Key_M, Qt::AltModifier);
    p.Settle();
    ASSERT_EQ(p.host.GetOpenDocuments().size(), 1u);
    EXPECT_EQ(p.host.GetOpenDocuments().front(), p.doc);
    EXPECT_EQ(p.answerer.fileDialogs.size(), 1u);
    ASSERT_FALSE(p.answerer.messages.empty());
    EXPECT_EQ(p.answerer.messages.back().text,
              "Can't open " + p.doc->GetPathName() +
                  "\n\nIt is open in Zembrix already: close its window and try again.");
    EXPECT_EQ(short_outline::Outline(p.doc->GetDocumentModel()->GetRoot()), before);
    EXPECT_FALSE(p.doc->IsModified()) << "a refused import changes nothing";
}

// A colleague's copy of the job kept in another folder with its own copies of the sheets: Merge Annotation
// Layers finds the sheets by the image file name both store, brings the colleague's layer, says how many
// layers and pages were merged, and leaves this document the active one.
TEST(ImportPages, MergingMatchesTheStoredImageFileNameAndSaysWhatItMerged) {
    Colleague p;
    ASSERT_NE(p.doc, nullptr);
    const fs::path folder = fs::path(p.doc->GetPathName().str()).parent_path();
    const fs::path other = folder.parent_path() / "colleague copy";
    fs::create_directories(other);
    const fs::path theirs = other / "Site Office.zemFR";
    {
        CDocumentModel model;
        ASSERT_EQ(model.Load(p.doc->GetPathName().c_str(), "", 0), ZV_OK);
        for (CPageIterator it(&model); CPageNode* page = it.Current(); it.Next())
            if (const std::string file = page->GetImageFile(false); !file.empty())
                fs::copy_file(folder / file, other / file, fs::copy_options::overwrite_existing);
        Titled(&model, "A-201")->AddLayer("Redline", true, 0)->NewEntity(kLine);
        int type = 0, code = 0;
        model.GetFormat(type, code);
        ASSERT_EQ(model.Save(theirs.string().c_str(), type, code, "", false, false), ZV_OK);
    }
    QAction* merge = MenuItem(*p.frame, "&File", 34218);
    ASSERT_NE(merge, nullptr);
    p.answerer.QueueFileAnswer(theirs.string().c_str());
    merge->trigger();
    p.Settle();
    const std::vector<std::string> names = LayerNames(Titled(p.doc->GetDocumentModel(), "A-201"));
    EXPECT_EQ(std::count(names.begin(), names.end(), "Site Office-Redline"), 1);
    ASSERT_FALSE(p.answerer.messages.empty());
    // The message says how many layers came onto how many pages, from which file.
    const std::string said = p.answerer.messages.back().text.str();
    int layers = 0, pages = 0;
    ASSERT_EQ(std::sscanf(said.c_str(), "%d annotation layer", &layers), 1) << said;
    const size_t onto = said.find(" merged onto ");
    ASSERT_NE(onto, std::string::npos) << said;
    ASSERT_EQ(std::sscanf(said.c_str() + onto, " merged onto %d page", &pages), 1) << said;
    EXPECT_GE(layers, pages);
    EXPECT_GE(pages, 1);
    const std::string from = " from " + theirs.string() + ".";
    EXPECT_EQ(said.substr(said.size() - std::min(said.size(), from.size())), from);
    EXPECT_EQ(p.host.GetOpenDocuments().size(), 1u);
    EXPECT_EQ(p.frame->GetCurrentDocument(), p.doc);
}
