// The user sort on small documents: the default list's discipline folders, exclusions, levels of items that
// gathered nothing, and items whose level has no page above them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/library/DocumentModel.h"
#include "model/library/PageNode.h"
#include "pages/UserSort.h"

namespace {

std::string Outline(const CPageNode* node) {
    std::string out;
    for (const auto& child : node->GetChildPages()) {
        if (!out.empty()) out += " ";
        out += child->GetTitle().empty() ? "<" + child->GetImageFile(true) + ">" : child->GetTitle();
        if (child->GetChildCount()) out += "(" + Outline(child.get()) + ")";
    }
    return out;
}

// A flat document of pages with these titles (an empty title: a page named by its file "x<n>.tif").
struct Flat {
    CDocumentModel model;
    explicit Flat(const std::vector<std::string>& titles) {
        CPageNode* root = model.CreateRoot();
        int n = 0;
        for (const std::string& t : titles) {
            CPageNode* page = nullptr;
            root->InsertNewPage(page, kPageKind, t, kInsertLastChild);
            if (t.empty()) page->SetImageFile("x" + std::to_string(++n) + ".tif", false);
        }
    }
    std::string Text() const { return Outline(model.GetRoot()); }
};

}  // namespace

TEST(UserSort, TheDefaultListBuildsDisciplineFolders) {
    const struct {
        std::vector<std::string> titles;
        const char* sorted;
    } cases[] = {
        // ">>A" gathers below the page ">Architectural" gathered; Main Menu, the first item, gathered
        // nothing.
        {{"A101 Floor Plan", "Architectural", "G001 Cover"}, "G001 Cover Architectural(A101 Floor Plan)"},
        // "Specifications" is kept from ">>S" by its exclusion and gathered by ">Specifications".
        {{"Structural", "S1 Framing", "Specifications"}, "Structural(S1 Framing) Specifications"},
        // Without regard to case; a page no item gathers follows at the top level.
        {{"architectural", "a-2", "A-1", "Zoning"}, "architectural(a-2 A-1) Zoning"},
        // An untitled page is matched by its file name: x1.tif matches nothing and stays at the end.
        {{"", "Main Menu", "D-1"}, "Main Menu(D-1) <x1.tif>"},
        // ">Civil" gathers nothing: ">>G000" and ">>C" gather at level 2, below the Main Menu page.
        {{"C-1 Grading", "Main Menu", "G000 Index"}, "Main Menu(G000 Index C-1 Grading)"},
    };
    for (const auto& c : cases) {
        Flat doc(c.titles);
        UserSortPages(doc.model, DefaultUserSortList());
        EXPECT_EQ(doc.Text(), c.sorted);
    }
}

TEST(UserSort, ItemsWithoutAPageAboveGoToTheNearestLevelAndNothingGatheredChangesNothing) {
    {  // The list starts two levels down: its pages stand at the top level.
        Flat doc({"B-1", "A-1", "A-2"});
        EXPECT_EQ(UserSortPages(doc.model, {">>A", ">>>B"}), 3);
        EXPECT_EQ(doc.Text(), "A-1 A-2(B-1)");
        EXPECT_EQ(doc.model.GetPageCount(), 3);
    }
    {  // An item below an external document (which holds no pages) goes below the level above it.
        Flat doc({"M-1", "E-1"});
        CPageNode* external = doc.model.GetPageByIndex(1);
        external->SetKind(2);
        EXPECT_EQ(UserSortPages(doc.model, {"M", ">E"}), 2);
        EXPECT_EQ(doc.Text(), "M-1 E-1");
    }
    {  // A page gathered once is not gathered again: list order decides.
        Flat doc({"AB-1", "A-1"});
        UserSortPages(doc.model, {"Top", ">AB", ">A", "AB"});
        EXPECT_EQ(doc.Text(), "AB-1 A-1");
    }
    {  // No item gathers a page: the document stays as it was, children included.
        Flat doc({"P", "Q"});
        CPageNode* q = nullptr;
        doc.model.GetPageByIndex(1)->InsertNewPage(q, kPageKind, "P1", kInsertLastChild);
        EXPECT_EQ(UserSortPages(doc.model, {"Z", ">Y"}), 0);
        EXPECT_EQ(doc.Text(), "P(P1) Q");
    }
}

TEST(UserSort, ItemsReadBackAsTheyWereWritten) {
    for (const std::string item : {"Main Menu", ">General", ">>>!$#S&H", ">>02"}) {
        const CUserSortEntry e = ParseUserSortItem(item);
        EXPECT_EQ(FormatUserSortItem(e), item);
    }
    EXPECT_EQ(ParseUserSortItem(">>>!$#S&H").depth, 4);
    EXPECT_TRUE(ParseUserSortItem(">>>!$#S&H").exclusion);
    EXPECT_EQ(ParseUserSortItem(">>>!$#S&H").text, "S&H");
    EXPECT_EQ(DefaultUserSortList().size(), 33u);
}
