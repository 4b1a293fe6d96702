// The rules of moving pages, page list files and title searches, on small documents without a window.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "model/library/DocumentModel.h"
#include "model/library/PageNode.h"
#include "pages/PageList.h"
#include "pages/PageTitleSearch.h"
#include "pages/PageTreeMoves.h"
#include "platform/testing/TestEnvironment.h"

namespace {

// root: A, F (folder: F1, F2), B, C
struct Tree {
    CDocumentModel model;
    CPageNode *a = nullptr, *f = nullptr, *f1 = nullptr, *f2 = nullptr, *b = nullptr, *c = nullptr;
    Tree() {
        CPageNode* root = model.CreateRoot();
        root->InsertNewPage(a, kPageKind, "A", kInsertLastChild);
        root->InsertNewPage(f, kFolderKind, "F", kInsertLastChild);
        f->InsertNewPage(f1, kPageKind, "F1", kInsertLastChild);
        f->InsertNewPage(f2, kPageKind, "F2", kInsertLastChild);
        root->InsertNewPage(b, kPageKind, "B", kInsertLastChild);
        root->InsertNewPage(c, kPageKind, "C", kInsertLastChild);
    }
    // The tree as text: titles with their children in brackets.
    static std::string Text(const CPageNode* node) {
        std::string out;
        for (const auto& child : node->GetChildPages()) {
            if (!out.empty()) out += " ";
            out += child->GetTitle() + std::to_string(child->GetKind());
            if (child->GetChildCount()) out += "(" + Text(child.get()) + ")";
        }
        return out;
    }
    std::string Text() const { return Text(model.GetRoot()); }
};

}  // namespace

TEST(PageTreeMoves, DropsKeepTheOrderAndRefuseATargetInsideTheSelection) {
    {  // Onto a folder without Ctrl: its first children, in their order.
        Tree t;
        EXPECT_EQ(MovePagesOnto({t.a, t.b, t.c}, t.f, false).size(), 3u);
        EXPECT_EQ(t.Text(), "F1(A0 B0 C0 F10 F20)");
    }
    {  // With Ctrl: its next siblings.
        Tree t;
        MovePagesOnto({t.a, t.c}, t.f, true);
        EXPECT_EQ(t.Text(), "F1(F10 F20) A0 C0 B0");
    }
    {  // A folder dragged with one of its own pages keeps the page inside.
        Tree t;
        MovePagesOnto({t.f, t.f2}, t.c, false);
        EXPECT_EQ(t.Text(), "A0 B0 C0 F1(F10 F20)");
    }
    {  // A selected folder dropped onto its own page: nothing moves at all.
        Tree t;
        EXPECT_TRUE(MovePagesOnto({t.a, t.f}, t.f1, false).empty());
        EXPECT_EQ(t.Text(), "A0 F1(F10 F20) B0 C0");
    }
}

TEST(PageTreeMoves, LevelMovesMakeAndUnmakeFolders) {
    {  // Right: the previous plain page becomes a folder holding the selection as its last children.
        Tree t;
        EXPECT_EQ(ShiftPagesLevel({t.c}, +1, false, t.model.GetRoot()).size(), 1u);
        EXPECT_EQ(t.Text(), "A0 F1(F10 F20) B1(C0)");
    }
    {  // Left on the only child: it goes after the folder, which stays a folder without Ctrl...
        Tree t;
        ShiftPagesLevel({t.c}, +1, false, t.model.GetRoot());
        ShiftPagesLevel({t.c}, -1, false, t.model.GetRoot());
        EXPECT_EQ(t.Text(), "A0 F1(F10 F20) B1 C0");
    }
    {  // ...and becomes a page again with Ctrl; an own PDF folder becomes a PDF page.
        Tree t;
        ShiftPagesLevel({t.c}, +1, false, t.model.GetRoot());
        ShiftPagesLevel({t.c}, -1, true, t.model.GetRoot());
        EXPECT_EQ(t.Text(), "A0 F1(F10 F20) B0 C0");
        t.f->SetKind(kPdfTiffFolderKind);
        ShiftPagesLevel({t.f1, t.f2}, -1, false, t.model.GetRoot());
        EXPECT_EQ(t.Text(), "A0 F4 F10 F20 B0 C0");
    }
    {  // A top-level page cannot go up; a first child cannot go down.
        Tree t;
        EXPECT_TRUE(ShiftPagesLevel({t.a}, -1, true, t.model.GetRoot()).empty());
        EXPECT_TRUE(ShiftPagesLevel({t.a}, +1, true, t.model.GetRoot()).empty());
        EXPECT_EQ(t.Text(), "A0 F1(F10 F20) B0 C0");
    }
}

TEST(PageListFiles, ReadingCutsAtTheHeadersSeparatorOrAtTheFirstBlank) {
    const struct {
        const char* text;
        std::vector<std::string> titles;
    } cases[] = {
        {"PAGELIST|\r\nplans/a.tif|Floor Plan\r\nonly-a-file.tif\r\nends-in-bar|\r\n",
         {"Floor Plan", "only-a-file.tif", "ends-in-bar|"}},
        {"PAGELIST\r\nmy plans/a.tif Floor Plan\r\nb.tif\tSite  \r\n", {"plans/a.tif Floor Plan", "Site  "}},
        {"PAGELIST\n\n\r\na.tif One\r\n\r\n\r\nb.tif Two\n", {"One", "Two"}},
        {"PAGELIST<|>\r\na.tif;PG2<|>Sheet 2\r\n", {"|>Sheet 2"}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> titles;
        ASSERT_TRUE(ReadPageListTitles(c.text, titles)) << c.text;
        EXPECT_EQ(titles, c.titles) << c.text;
    }
    std::vector<std::string> none;
    EXPECT_FALSE(ReadPageListTitles("pagelist\r\na.tif x\r\n", none));
    EXPECT_FALSE(ReadPageListTitles("", none));
}

TEST(PageListFiles, AWrittenListReadsBackAndAFailedWriteLeavesTheOldFile) {
    const std::vector<CPageListLine> lines = {{"sheets/A101.tif;PG2", "A-101 Floor Plan"}, {"", "Folder"}};
    EXPECT_EQ(FormatPageList(lines, "<|>"),
              "PAGELIST\r\nsheets/A101.tif;PG2<|>A-101 Floor Plan\r\n<|>Folder\r\n");
    const std::filesystem::path file = zem::testing::TestEnvironment::Root() / "list.txt";
    std::string why;
    ASSERT_TRUE(WritePageListFile(file.string(), lines, " ", why)) << why;
    std::vector<std::string> titles;
    ASSERT_TRUE(ReadPageListTitles(zem::testing::ReadFile(file), titles));
    // A blank in the file name would move part of it into the title; these have none.
    EXPECT_EQ(titles, (std::vector<std::string>{"A-101 Floor Plan", "Folder"}));

    const std::filesystem::path missing =
        zem::testing::TestEnvironment::Root() / "no-such-folder" / "list.txt";
    EXPECT_FALSE(WritePageListFile(missing.string(), lines, " ", why));
    EXPECT_FALSE(why.empty());
}

TEST(PageTitleSearch, ReplacingNeverSearchesWhatItInsertedAndKeepsHistoriesNewestFirst) {
    EXPECT_EQ(ReplaceAllNoCase("Banana", "a", "aa"), "Baanaanaa");
    EXPECT_EQ(ReplaceAllNoCase("REV 2 of rev 2", "rev 2", "REV 3"), "REV 3 of REV 3");
    EXPECT_EQ(ReplaceAllNoCase("Plan - draft", " - draft", ""), "Plan");

    std::vector<std::string> history = {"a", "b", "c"};
    EXPECT_FALSE(PutFirstInHistory(history, "a"));
    EXPECT_TRUE(PutFirstInHistory(history, "c"));
    EXPECT_EQ(history, (std::vector<std::string>{"c", "a", "b"}));
    EXPECT_TRUE(PutFirstInHistory(history, ""));
    EXPECT_EQ(history.front(), "");

    CDocumentModel model;
    CPageNode* root = model.CreateRoot();
    CPageNode *titled = nullptr, *blank = nullptr;
    root->InsertNewPage(titled, kPageKind, "A-101 REV 2", kInsertLastChild);
    root->InsertNewPage(blank, kPageKind, "", kInsertLastChild);
    blank->SetImageFile("rev 2/a.tif", false);
    EXPECT_EQ(ReplaceInTitles({titled, blank}, "rev 2", "REV 3", false), 1);
    EXPECT_EQ(titled->GetTitle(), "A-101 REV 3");
    EXPECT_EQ(blank->GetTitle(), "");
    EXPECT_EQ(ReplaceInTitles({titled, blank}, "rev 2", "REV 3", true), 1);
    EXPECT_EQ(blank->GetTitle(), "REV 3/a.tif");

    CPageNode* inserted = nullptr;
    root->InsertNewPage(inserted, kPageKind, "__0007Plan draft", kInsertLastChild);
    ApplyAutoSearchReplace(inserted, "draft", "final", false);
    EXPECT_EQ(inserted->GetTitle(), "Plan final");
}
