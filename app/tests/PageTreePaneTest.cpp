// The Document Explorer and History panes of the sample document in the program's own frame: the pages
// listed in order with their labels, the shown page in bold, a double click showing a sheet, Ctrl- and
// Shift-clicks marking pages, and the history of pages left.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QImage>
#include <QTabWidget>
#include <QTest>
#include <filesystem>
#include <string>
#include <vector>

#include "app/frame/ChildFrame.h"
#include "app/frame/FrameDocumentHost.h"
#include "app/tests/SampleProgram.h"
#include "foundation/security/DigitalSignature.h"
#include "model/document/PageViewData.h"
#include "model/document/TW2Doc1.h"
#include "model/library/DocumentModel.h"
#include "model/library/PageIterator.h"
#include "model/library/PageNode.h"
#include "pages/TreeViewHistory.h"
#include "pages/TreeViewPages.h"
#include "platform/base/Profile.h"
#include "platform/testing/TestEnvironment.h"
#include "platform/ui/TestAnswerer.h"
#include "resources/CommandIds.h"
#include "tools/SampleDocument.h"
#include "view/TW2View1.h"

namespace fs = std::filesystem;
using zem::testing::TestEnvironment;

TEST(PageTreePane, TheExplorerListsTheSamplesFoldersAndPagesInOrderWithTheShownPageBold) {
    SampleProgram p;
    ASSERT_NE(p.doc, nullptr);
    ASSERT_NE(p.tree, nullptr);
    // The pane sits on the first tab of the frame's page bar.
    ASSERT_NE(p.frame->PageBar().GetTabControl(), nullptr);
    EXPECT_EQ(p.tree->window(), p.frame.get());

    std::vector<std::string> texts;
    for (const QModelIndex& i : p.Rows()) texts.push_back(i.data().toString().toStdString());
    const std::vector<std::string> expected = {"ZEMBRIX SAMPLE PROJECT",    "1. G-001 Cover Sheet",
                                               "2. Architectural",          "2.1. A-101 Floor Plan",
                                               "2.2. A-201 Elevations",     "3. Structural",
                                               "3.1. S-101 Foundation Plan"};
    EXPECT_EQ(texts, expected);
    EXPECT_EQ(p.Current(), "G-001 Cover Sheet");
    EXPECT_TRUE(p.RowOf("Cover Sheet").data(Qt::FontRole).value<QFont>().bold());
    EXPECT_FALSE(p.RowOf("Floor Plan").data(Qt::FontRole).value<QFont>().bold());

    // The bold row is painted with more ink than the same row once another page is shown.
    const int boldInk = p.InkOf("Cover Sheet");
    const QImage coverShot = p.view->grab().toImage();
    p.Click("Floor Plan");
    EXPECT_EQ(p.Current(), "G-001 Cover Sheet") << "a single click only selects";
    p.DoubleClick("Floor Plan");
    EXPECT_EQ(p.Current(), "A-101 Floor Plan");
    EXPECT_LT(p.InkOf("Cover Sheet"), boldInk);
    EXPECT_GT(p.InkOf("Floor Plan"), 0);
    EXPECT_TRUE(p.RowOf("Floor Plan").data(Qt::FontRole).value<QFont>().bold());
    ASSERT_TRUE(p.doc->IsCurrentPageShown());
    const QImage floorShot = p.view->grab().toImage();
    EXPECT_NE(floorShot, coverShot) << "the view shows the other sheet";
    EXPECT_EQ(AppData(p.doc->GetCurrentPage())->treeItem, p.tree->GetCurrentItem());
}

TEST(PageTreePane, CtrlAndShiftClicksMarkPagesThatTheDocumentReadsAsTheSelection) {
    SampleProgram p;
    ASSERT_NE(p.tree, nullptr);
    auto selected = [&] {
        std::vector<CPageNode*> pages;
        p.tree->GetSelectedPages(pages);
        std::string out;
        for (CPageNode* page : pages) out += page->GetTitle() + "|";
        return out;
    };
    p.Click("Cover Sheet");
    p.Click("Elevations", Qt::ControlModifier);
    EXPECT_EQ(selected(), "G-001 Cover Sheet|A-201 Elevations|");
    // The marked rows are painted highlighted.
    const QImage shot = p.tree->GetTreeControl()->viewport()->grab().toImage();
    const QColor highlight = p.tree->palette().color(QPalette::Highlight);
    auto highlighted = [&](const std::string& text) {
        const QRect r = p.tree->GetTreeControl()->visualRect(p.RowOf(text));
        const QColor seen(shot.pixel(r.left() + 1, r.top() + 1));
        return seen == highlight;
    };
    EXPECT_TRUE(highlighted("Elevations"));
    EXPECT_FALSE(highlighted("Floor Plan"));

    p.Click("Floor Plan");
    p.Click("Foundation Plan", Qt::ShiftModifier);
    EXPECT_EQ(selected(), "A-101 Floor Plan|A-201 Elevations|Structural|S-101 Foundation Plan|");
    EXPECT_TRUE(p.tree->HasNonRootSelection());
    // The frame's page properties command follows the tree's selection.
    auto pagePropertiesEnabled = [&] {
        CCmdUI ui(ID_OPTIONS_PAGE_PROPERTIES);
        p.frame->OnCmdMsg(ID_OPTIONS_PAGE_PROPERTIES, &ui);
        return ui.m_bEnabled;
    };
    EXPECT_TRUE(pagePropertiesEnabled());
    p.Click("ZEMBRIX SAMPLE PROJECT");
    EXPECT_FALSE(p.tree->HasNonRootSelection());
    EXPECT_FALSE(pagePropertiesEnabled());
    EXPECT_EQ(p.Current(), "G-001 Cover Sheet") << "marking shows no page";
}

TEST(PageTreePane, NextAndPreviousPageWrapRoundAndTheHistoryListsThePagesLeft) {
    SampleProgram p;
    ASSERT_NE(p.tree, nullptr);
    ASSERT_NE(p.history, nullptr);
    // Folders are visited like pages.
    std::vector<std::string> walked;
    for (int i = 0; i < 7; ++i) {
        p.doc->GoToNextPage();
        walked.push_back(p.Current());
    }
    const std::vector<std::string> expected = {"Architectural", "A-101 Floor Plan",      "A-201 Elevations",
                                               "Structural",    "S-101 Foundation Plan", "G-001 Cover Sheet",
                                               "Architectural"};
    EXPECT_EQ(walked, expected);
    p.doc->GoToPreviousPage();
    p.doc->GoToPreviousPage();
    EXPECT_EQ(p.Current(), "S-101 Foundation Plan") << "from the first page back to the last";

    // Six pages were left; the list keeps each once, newest first, at most "Max Pages" (6).
    ASSERT_EQ(p.history->count(), 6);
    const std::vector<std::string> left = {"S-101 Foundation Plan", "Structural",    "A-201 Elevations",
                                           "A-101 Floor Plan",      "Architectural", "G-001 Cover Sheet"};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(p.history->item(i)->text().toStdString(), left[size_t(i)]);

    // Go Back walks to older pages (the newest is the page shown), Go Forward returns: from the View menu.
    auto run = [&](UINT id) {
        QAction* item = p.ViewMenuItem(id);
        ASSERT_NE(item, nullptr) << id;
        EXPECT_TRUE(item->isEnabled());
        item->trigger();
        p.Settle();
    };
    run(32800);
    EXPECT_EQ(p.Current(), "S-101 Foundation Plan");
    run(32800);
    EXPECT_EQ(p.Current(), "Structural");
    run(32800);
    EXPECT_EQ(p.Current(), "A-201 Elevations");
    run(33964);
    EXPECT_EQ(p.Current(), "Structural");
    EXPECT_EQ(p.history->count(), 6);
    // A click on an entry shows its page.
    const QRect row = p.history->visualItemRect(p.history->item(3));
    QTest::mouseClick(p.history->viewport(), Qt::LeftButton, Qt::NoModifier, row.center());
    p.Settle();
    EXPECT_EQ(p.Current(), p.history->item(3)->text().toStdString());
}

// The authentication view: each row shows the icon of its validity state, as the pane paints it; turning
// the view off brings the normal icons back.
TEST(PageTreePane, TheAuthenticationViewShowsEachPagesValidityIcon) {
    SampleProgram p;
    ASSERT_NE(p.tree, nullptr);
    CDocumentModel* model = p.doc->GetDocumentModel();
    CDigitalSignature* seal = model->CreateSignature(CSignatureFields{});
    ASSERT_NE(seal, nullptr);
    seal->GetDigestRecord().SetState(1);
    auto page = [&](const std::string& title) {
        for (CPageIterator it(model); CPageNode* n = it.Current(); it.Next())
            if (n->GetTitle() == title) return n;
        return static_cast<CPageNode*>(nullptr);
    };
    page("S-101 Foundation Plan")->CreateHashRecordIH()->SetState(1);
    page("S-101 Foundation Plan")->CreateHashRecordDH()->SetState(1);
    page("A-101 Floor Plan")->CreateHashRecordIH()->SetState(-1);
    page("A-201 Elevations")->CreateHashRecordDH()->SetState(-1);  // its layers are not signed
    const std::vector<std::pair<std::string, int>> expected = {
        {"ZEMBRIX SAMPLE PROJECT", 39}, {"Floor Plan", 47}, {"Elevations", 43}, {"Foundation Plan", 45}};

    auto iconShown = [&](const std::string& text, int icon) { return p.ShowsIcon(text, icon); };
    ASSERT_FALSE(p.tree->GetShowAuthentication());
    EXPECT_TRUE(iconShown("Floor Plan", 0)) << "the normal view: a page whose image file is present";

    p.tree->SetShowAuthentication(true);
    p.Settle();
    for (const auto& [text, icon] : expected) {
        EXPECT_TRUE(iconShown(text, icon)) << text << " shows icon " << icon;
    }
    // The texts stay as they were.
    EXPECT_EQ(p.RowOf("Floor Plan").data().toString().toStdString(), "2.1. A-101 Floor Plan");

    p.tree->SetShowAuthentication(false);
    p.Settle();
    EXPECT_FALSE(iconShown("Floor Plan", 47));
    EXPECT_TRUE(iconShown("Floor Plan", 0));
}
