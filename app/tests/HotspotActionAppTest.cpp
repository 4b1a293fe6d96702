// Defining a hotspot's action in the program's frame: the action dialog after the hotspot is drawn, the
// jump and zoom window while the user pages and zooms, and the colour dialog, checked by clicking the
// hotspot, in the grabbed view and in the saved document.
#include <gtest/gtest.h>

#include <QPushButton>
#include <QTest>

#include "app/tests/SampleProgram.h"
#include "markup/HotspotActionDlg.h"
#include "markup/HotspotColorDlg.h"
#include "model/document/PageViewData.h"
#include "model/document/UndoManager.h"
#include "model/library/ActionBlock.h"
#include "model/library/Entity.h"
#include "model/library/Layer.h"
#include "model/library/PointListBlock.h"
#include "platform/base/Profile.h"
#include "view/DefineHotspotJumpZoomDlg.h"

namespace {

// The order is by layer and then by place within the layer, which DrawHotspot relies on to pick
// the newest. The pointers are borrowed; the layers keep the entities.
std::vector<CEntity*> Hotspots(CPageNode* page) {
    std::vector<CEntity*> found;
    for (const auto& item : page->GetItems())
        if (auto* layer = dynamic_cast<CLayer*>(item.get()))
            for (const auto& e : layer->GetEntities())
                if (e->GetType() == kRectangularHotspot) found.push_back(e.get());
    return found;
}

// Null for a null entity as well as for one without an action block, so callers need only one
// check.
CActionBlock* ActionOf(CEntity* e) {
    return e ? dynamic_cast<CActionBlock*>(e->GetBlock(kActionBlock)) : nullptr;
}

// Draws a 3 x 2 inch rectangular hotspot with the tool, its corner at the client point.
CEntity* DrawHotspot(SampleProgram& p, QPoint at) {
    // With both sides fixed the size does not come from the mouse, which is why the two clicks
    // below can fall on the same point.
    WriteProfileString("Hotspot Options", "Rect X Fixed", "YES");
    WriteProfileString("Hotspot Options", "Rect X Value", "3.0");
    WriteProfileString("Hotspot Options", "Rect Y Fixed", "YES");
    WriteProfileString("Hotspot Options", "Rect Y Value", "2.0");
    const size_t before = Hotspots(p.doc->GetCurrentPage()).size();
    // EXPECT and not ASSERT, because a failing ASSERT returns without a value and does not compile
    // in a function that returns one.
    EXPECT_TRUE(p.frame->ExecuteCommand(32807));
    QTest::mouseClick(p.view, Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseClick(p.view, Qt::LeftButton, Qt::NoModifier, at);
    p.Settle();
    const std::vector<CEntity*> now = Hotspots(p.doc->GetCurrentPage());
    // Compared with the count before, since the page may already hold hotspots. Null means that
    // the count did not grow by exactly one, which is also how a definition cancelled in the
    // action dialog shows.
    return now.size() == before + 1 ? now.back() : nullptr;
}

QPoint CentreOf(CTW2View1* view, CEntity* hotspot) {
    auto* list = static_cast<CPointListBlock*>(hotspot->GetBlock(kPointListBlock));
    // Points 0 and 2 are opposite corners: (1, -1) and (4, -3) give the centre (2.5, -2).
    const CVector3 a = list->GetPoint(0), c = list->GetPoint(2);
    const CPoint w = view->PageToWindow(CVector3((a.x + c.x) / 2, (a.y + c.y) / 2, 0));
    const MapState st = view->GetMapState();
    // Only a positive offset is taken off: with x_off 40 a window x of 300 becomes 260, with -40
    // it stays 300. The result holds only for the page and zoom shown at the time of the call.
    return QPoint(w.x - std::max(0, st.x_off), w.y - std::max(0, st.y_off));
}

}  // namespace

TEST(HotspotActionApp, AJumpDefinedByPagingAndZoomingTakesTheClickThereAndSurvivesSaving) {
    SampleProgram p(40);
    ASSERT_NE(p.view, nullptr);
    CPageNode* cover = p.doc->GetCurrentPage();
    ASSERT_NE(cover, nullptr);
    // The answer has to be in place before the drawing, because the action dialog opens while
    // DrawHotspot runs.
    p.answerer.AnswerDialog(CDefineHotspotActionDlg::IDD, [](CDialog& dlg) {
        dlg.CheckDlgButton(CDefineHotspotActionDlg::kJumpWithin, 1);
        return int(CDefineHotspotActionDlg::kApply);
    });
    CEntity* hotspot = DrawHotspot(p, QPoint(300, 300));
    ASSERT_NE(hotspot, nullptr);
    ASSERT_EQ(p.answerer.dialogs, std::vector<UINT>{CDefineHotspotActionDlg::IDD});
    // This window is fetched from the view and not answered like a dialog, as it stays open while
    // the test pages and zooms.
    CDefineHotspotJumpZoomDlg* jump = p.view->GetJumpZoomDialog();
    ASSERT_NE(jump, nullptr);
    EXPECT_TRUE(jump->isVisible());
    EXPECT_EQ(p.doc->GetCurrentTool(), 0);

    // Page away in the tree and zoom in twice, then save that page and zoom.
    p.DoubleClick("Elevations");
    CPageNode* target = p.doc->GetCurrentPage();
    ASSERT_NE(target, cover);
    ASSERT_TRUE(p.frame->ExecuteCommand(32857));
    ASSERT_TRUE(p.frame->ExecuteCommand(32857));
    p.Settle();
    // Taken before OK is pressed, because OK brings back the cover and the view no longer shows
    // this area.
    const CRect shown = p.view->GetVisibleImageRect();
    QTest::mouseClick(qobject_cast<QPushButton*>(jump->GetDlgItem(IDOK)), Qt::LeftButton);
    p.Settle();
    EXPECT_EQ(p.view->GetJumpZoomDialog(), nullptr);
    EXPECT_EQ(p.doc->GetCurrentPage(), cover) << "back where the definition started";
    CActionBlock* action = ActionOf(hotspot);
    ASSERT_NE(action, nullptr);
    EXPECT_EQ(action->GetActionType(), 2);
    EXPECT_EQ(action->GetTargetPage(), target);
    EXPECT_TRUE(action->GetZoomFlag());
    EXPECT_EQ(action->GetZoomCorner2().z, -11.0);

    // The click with the navigating tool shows that page at that zoom.
    ASSERT_TRUE(p.frame->ExecuteCommand(32811));
    // Worked out only now that the cover is back, since the mapping to the window depends on what
    // the view shows.
    const QPoint at = CentreOf(p.view, hotspot);
    QTest::mouseMove(p.view, at);
    QTest::mouseClick(p.view, Qt::LeftButton, Qt::NoModifier, at);
    p.Settle();
    p.Settle();
    ASSERT_EQ(p.doc->GetCurrentPage(), target);
    const CRect now = p.view->GetVisibleImageRect();
    // The match is approximate: for a shown width of 2000 the centre may be 200 off across, and
    // the new width may lie between 1500 and 2500.
    EXPECT_NEAR(now.CenterPoint().x, shown.CenterPoint().x, shown.Width() / 10);
    EXPECT_NEAR(now.CenterPoint().y, shown.CenterPoint().y, shown.Height() / 10);
    EXPECT_NEAR(double(now.Width()) / shown.Width(), 1.0, 0.25);

    // Every field reads back the same after save and reopen.
    const CActionBlock stored(*action);
    const std::string path = p.doc->m_strPath.str();
    ASSERT_TRUE(p.doc->OnFileSave());
    // A second model reads the file, so the values compared come from the disk and not from
    // objects still open in the program.
    CDocumentModel model;
    ASSERT_EQ(model.Load(path.c_str(), "", 0), ZV_OK);
    CActionBlock* back = nullptr;
    std::vector<CPageNode*> pages;
    model.CollectPages(&pages, nullptr);
    // Picks the first action with a zoom, as the document may hold other hotspots. It finds the
    // right one only while no earlier page has a zoomed jump of its own.
    for (CPageNode* page : pages)
        for (CEntity* e : Hotspots(page))
            if (!back && ActionOf(e) && ActionOf(e)->GetZoomFlag()) back = ActionOf(e);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->GetActionType(), 2);
    // The value stands in for the target page here: the loaded model has page objects of its own,
    // so their pointers could not match.
    EXPECT_EQ(back->GetActionValue(), stored.GetActionValue());
    EXPECT_EQ(back->GetZoomCorner1(), stored.GetZoomCorner1());
    EXPECT_EQ(back->GetZoomCorner2(), stored.GetZoomCorner2());
}

TEST(HotspotActionApp, CancellingANewHotspotsJumpTakesOnlyItsCreationOffTheUndoList) {
    SampleProgram p(40);
    ASSERT_NE(p.view, nullptr);
    CPageNode* cover = p.doc->GetCurrentPage();
    p.answerer.AnswerDialog(CDefineHotspotActionDlg::IDD, [](CDialog& dlg) {
        dlg.CheckDlgButton(CDefineHotspotActionDlg::kJumpWithin, 1);
        return int(CDefineHotspotActionDlg::kApply);
    });
    const int undoBefore = p.doc->GetUndoList().GetCount();
    const size_t sampleHotspots = Hotspots(cover).size();
    CEntity* hotspot = DrawHotspot(p, QPoint(300, 300));
    ASSERT_NE(hotspot, nullptr);
    CDefineHotspotJumpZoomDlg* jump = p.view->GetJumpZoomDialog();
    ASSERT_NE(jump, nullptr);
    p.DoubleClick("Elevations");
    // The 1 is the hotspot's creation. If the list had 4 entries before and 6 now, one is a page
    // jump, and 5 must remain after the cancel.
    const int jumps = p.doc->GetUndoList().GetCount() - undoBefore - 1;
    QTest::mouseClick(qobject_cast<QPushButton*>(jump->GetDlgItem(IDCANCEL)), Qt::LeftButton);
    p.Settle();
    EXPECT_EQ(p.doc->GetCurrentPage(), cover);
    EXPECT_EQ(Hotspots(cover).size(), sampleHotspots);
    EXPECT_EQ(p.doc->GetUndoList().GetCount(), undoBefore + jumps) << "the page jumps stay";
    // Looks through the whole list, so it also relies on the sample opening without an added
    // entity to undo.
    for (int i = 0; i < p.doc->GetUndoList().GetCount(); ++i)
        EXPECT_NE(p.doc->GetUndoList().GetAt(i)->GetKind(), CUndoAction::kAddEntities);

    // Cancel in the action dialog itself takes the new hotspot back too.
    p.answerer.AnswerDialog(CDefineHotspotActionDlg::IDD, [](CDialog&) { return IDCANCEL; });
    const int count = p.doc->GetUndoList().GetCount();
    // Here the dialog is refused during the drawing itself, so the hotspot is already gone when
    // DrawHotspot counts again.
    EXPECT_EQ(DrawHotspot(p, QPoint(400, 300)), nullptr);
    EXPECT_EQ(p.doc->GetUndoList().GetCount(), count);
}

TEST(HotspotActionApp, TheColourChosenInTheColourDialogIsTheColourDrawn) {
    SampleProgram p(40);
    ASSERT_NE(p.view, nullptr);
    // No answer is set for the action dialog in this test, so drawing must not bring it up.
    WriteProfileString("Hotspot", "Auto Define Action", "NO");
    CEntity* hotspot = DrawHotspot(p, QPoint(300, 300));
    ASSERT_NE(hotspot, nullptr);
    // Selected with the edit tool, then "Change Hotspot Color" with Color 1 (red).
    ASSERT_TRUE(p.frame->ExecuteCommand(32811));
    CPageViewData* data = AppData(p.doc->GetCurrentPage());
    // The colour command works on the selection, so the new hotspot has to be the only thing in
    // it.
    data->ClearSelection();
    data->AddToSelection(hotspot);
    p.doc->SetCurrentTool(29);
    p.answerer.AnswerDialog(CHotspotColorDlg::IDD, [](CDialog& dlg) {
        dlg.CheckDlgButton(CHotspotColorDlg::kColor1, 1);
        return IDOK;
    });
    ASSERT_TRUE(p.view->OnCmdMsg(33952, nullptr));
    p.Settle();
    auto* list = static_cast<CPointListBlock*>(hotspot->GetBlock(kPointListBlock));
    // The mask drops the top byte, which is not part of the colour. Red is the lowest byte, so
    // pure red is 255.
    EXPECT_EQ(list->GetStrokeColor() & 0xFFFFFF, 255);
    // Selection and edit tool are put away before the view is grabbed, so that the red found is
    // the hotspot's own and not a selection mark.
    data->ClearSelection();
    p.doc->SetCurrentTool(0);
    p.view->update();
    const QPoint c = CentreOf(p.view, hotspot);
    // For a centre at (300, 200) the area looked at starts at (280, 190), well away from the
    // hotspot's edges.
    EXPECT_GT(red_ink::RedIn(p.view, QRect(c.x() - 20, c.y() - 10, 40, 20)), 200);
}

TEST(HotspotActionApp, ThePageTreeOffersTheJumpToAPageWhileTheJumpIsBeingDefined) {
    SampleProgram p(40);
    ASSERT_NE(p.view, nullptr);
    CPageNode* cover = p.doc->GetCurrentPage();
    p.answerer.AnswerDialog(CDefineHotspotActionDlg::IDD, [](CDialog& dlg) {
        dlg.CheckDlgButton(CDefineHotspotActionDlg::kJumpWithin, 1);
        return int(CDefineHotspotActionDlg::kApply);
    });
    CEntity* hotspot = DrawHotspot(p, QPoint(300, 300));
    ASSERT_NE(hotspot, nullptr);
    ASSERT_NE(p.view->GetJumpZoomDialog(), nullptr);
    // The tree entry is found by part of its text; the page's full title is "S-101 Foundation
    // Plan".
    p.Click("Foundation Plan");
    ASSERT_TRUE(p.ChooseFromContextMenu("Foundation Plan", 34071));
    // Choosing the page in the tree ends the definition as OK does: the window closes and the view
    // goes back to the cover.
    EXPECT_EQ(p.view->GetJumpZoomDialog(), nullptr);
    EXPECT_EQ(p.doc->GetCurrentPage(), cover);
    CActionBlock* action = ActionOf(hotspot);
    ASSERT_NE(action, nullptr);
    EXPECT_EQ(action->GetActionType(), 2);
    ASSERT_NE(action->GetTargetPage(), nullptr);
    EXPECT_EQ(action->GetTargetPage()->GetTitle(), "S-101 Foundation Plan");
    EXPECT_FALSE(action->GetZoomFlag()) << "the page only";
    // Without a definition the tree's menu has no such entry.
    EXPECT_FALSE(p.ChooseFromContextMenu("Foundation Plan", 34071));
}
