// Hotspot menus in the program's frame: the page tree's command on a folder of seven sheets lays the
// hotspots on the grid's cells, a click on one shows its sheet, one Undo takes them all, and the batch
// command makes the same menu.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QTest>
#include <filesystem>

#include "app/startup/BatchCommands.h"
#include "app/tests/SampleProgram.h"
#include "markup/CreateHotspotMenusDlg.h"
#include "markup/EnterTextDlg.h"
#include "model/library/ActionBlock.h"
#include "model/library/Entity.h"
#include "model/library/Layer.h"
#include "model/library/TextBlock.h"
#include "platform/base/Profile.h"

namespace fs = std::filesystem;

namespace {

std::vector<CEntity*> MenuHotspots(CPageNode* page) {
    std::vector<CEntity*> out;
    for (const auto& e : page->GetHotspotsLayer()->GetEntities())
        if (e->GetType() == kLabeledHotspot) out.push_back(e.get());
    return out;
}

// A folder "Menu" on the cover sheet's image with seven sheets below it, beside the sample.
std::string WriteMenuDocument(const fs::path& folder) {
    CDocumentModel model;
    CPageNode* root = model.CreateRoot();
    model.SetTitle("Menus");
    CPageNode* at = nullptr;
    CPageNode* menu = root->InsertNewPage(at, kFolderKind, "Menu", kInsertLastChild);
    menu->SetImageFile("Sample_G-001.tif", false);
    for (int i = 1; i <= 7; ++i) {
        CPageNode* pos = nullptr;
        menu->InsertNewPage(pos, kPageKind, "Sheet " + std::to_string(i), kInsertLastChild)
            ->SetImageFile("Sample_A-101.tif", false);
    }
    const std::string path = (folder / "Menus.zemFR").string();
    EXPECT_EQ(model.Save(path.c_str(), 2, 2011, nullptr, true, false), ZV_OK);
    return path;
}

void ExpectGrid(CPageNode* menu, const std::vector<CEntity*>& made) {
    ASSERT_EQ(made.size(), 7u);
    // E-size sheets, 44 x 34 inches; the sample is 2 % of the shorter side high, so h is that.
    const double W = 44.0, H = 34.0, h = 0.02 * H, cw = (W - 0.75 - 0.75) / 3;
    for (size_t i = 0; i < 7; ++i) {
        const auto* text = static_cast<CTextBlock*>(made[i]->GetBlock(kTextBlock));
        const int c = int(i) % 3, r = int(i) / 3;
        EXPECT_NEAR(text->GetAnchor().x, 0.75 + c * cw, 1e-6) << i;
        EXPECT_NEAR(text->GetAnchor().y, -3.0 - h - 3 * h * r, 1e-6) << i;
        EXPECT_EQ(text->GetText(), "Sheet " + std::to_string(i + 1));
        auto* action = static_cast<CActionBlock*>(made[i]->GetBlock(kActionBlock));
        EXPECT_EQ(action->GetTargetPage(), std::next(menu->GetChildPages().begin(), long(i))->get());
    }
}

}  // namespace

TEST(HotspotMenusApp, AFolderOfSevenSheetsGetsItsMenuOnTheGridAndOneUndoTakesItAway) {
    SampleProgram p(40);
    ASSERT_NE(p.view, nullptr);
    const std::string path = WriteMenuDocument(fs::path(p.doc->m_strPath.str()).parent_path());
    auto* doc = dynamic_cast<CTW2Doc1*>(p.app.OpenDocumentFile(path.c_str()));
    ASSERT_NE(doc, nullptr);
    p.Settle();
    auto* tree = dynamic_cast<CTreeViewPages*>(doc->GetPageTreeView());
    auto* view = dynamic_cast<CTW2View1*>(doc->GetFirstView());
    ASSERT_TRUE(tree && view);
    CPageNode* menu = doc->GetDocumentModel()->FindPageByTitle("Menu");
    ASSERT_NE(menu, nullptr);
    QTreeView* control = tree->GetTreeControl();
    QModelIndex menuRow;
    for (QModelIndex i = control->model()->index(0, 0, {}); i.isValid(); i = control->indexBelow(i))
        if (i.data().toString().contains("Menu")) menuRow = i;
    ASSERT_TRUE(menuRow.isValid());
    QTest::mouseDClick(control->viewport(), Qt::LeftButton, Qt::NoModifier,
                       control->visualRect(menuRow).center());
    p.Settle();
    ASSERT_EQ(doc->GetCurrentPage(), menu);
    ASSERT_TRUE(doc->IsCurrentPageShown());

    WriteProfileInt("Create Hotspot Menus", "Link To Folders Only", 0);
    WriteProfileInt("Create Hotspot Menus", "Number of Columns", 3);
    // "Change Color && Style" gives the sample a button look in the text editor; every entry takes it.
    p.answerer.AnswerDialog(CEnterTextDlg::IDD, [](CDialog& dlg) {
        EXPECT_EQ(dlg.windowTitle().toStdString(), "Edit Labeled Hotspot");
        auto* border = dlg.GetDlgItemAs<QComboBox>(CEnterTextDlg::kBorder);
        QTest::keyClick(border, Qt::Key_Down);
        QTest::keyClick(border, Qt::Key_Down);
        EXPECT_EQ(border->currentText().toStdString(), "Button");
        return IDOK;
    });
    p.answerer.AnswerDialog(CCreateHotspotMenusDlg::IDD, [](CDialog& dlg) {
        EXPECT_EQ(dlg.GetDlgItemText(CCreateHotspotMenusDlg::kTop).str(), "3.000000");
        dlg.ClickButton(CCreateHotspotMenusDlg::kChangeStyle);
        return IDOK;
    });
    const int undo = doc->GetUndoList().GetCount();
    tree->OnCommand(34107);
    p.Settle();
    ExpectGrid(menu, MenuHotspots(menu));
    EXPECT_EQ(doc->GetUndoList().GetCount(), undo + 1) << "one undo step for the run";
    EXPECT_EQ(MenuHotspots(menu).size(), 7u) << "the sample went";
    for (CEntity* e : MenuHotspots(menu))
        EXPECT_EQ(static_cast<CTextBlock*>(e->GetBlock(kTextBlock))->GetBackgroundColor() & int(0x80000000u),
                  int(0x80000000u));

    // A click on the fifth entry shows Sheet 5.
    view->update();
    p.Settle();
    CEntity* fifth = MenuHotspots(menu)[4];
    auto* text = static_cast<CTextBlock*>(fifth->GetBlock(kTextBlock));
    const CVector3* f = text->GetFrame();
    const CPoint w = view->PageToWindow(CVector3((f[0].x + f[2].x) / 2, (f[0].y + f[2].y) / 2, 0));
    const MapState st = view->GetMapState();
    const QPoint at(w.x - std::max(0, st.x_off), w.y - std::max(0, st.y_off));
    ASSERT_TRUE(view->rect().contains(at));
    doc->SetCurrentTool(0);
    QTest::mouseMove(view, at);
    QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, at);
    p.Settle();
    p.Settle();
    ASSERT_NE(doc->GetCurrentPage(), nullptr);
    EXPECT_EQ(doc->GetCurrentPage()->GetTitle(), "Sheet 5");

    // One Undo (the jump first) takes the whole menu away.
    while (doc->GetUndoList().GetCount() > undo + 1) doc->GetUndoList().ExecuteLast();
    doc->GetUndoList().ExecuteLast();
    EXPECT_TRUE(MenuHotspots(menu).empty());

    // The batch command makes the same menu on the top-level folder.
    doc->UpdatePageInTree(menu, TRUE);
    p.Settle();
    CStringArray saved;
    CAppBatchCommands(p.app, saved).CreateHotspotMenus(doc);
    p.Settle();
    ExpectGrid(menu, MenuHotspots(menu));
    doc->MarkModified(false);
}
