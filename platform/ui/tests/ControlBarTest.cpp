/*
 * Checks tool bars, the status bar and the docking of bars in a main frame. Buttons for one
 * command share the frame's single action across bars, while hiding a button or replacing it by a
 * control affects one bar only. Docking calls are read back with GetDockRows, which gives the bars
 * of one side row by row, and Ids turns a row into bar ids for comparison. The last test saves a
 * layout to the application's profile and loads it into a second frame whose bars have the same
 * ids.
 */
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QToolButton>

#include "platform/ui/ControlBar.h"
#include "platform/ui/FrameWnd.h"
#include "platform/ui/WinApp.h"

namespace {
std::vector<UINT> Ids(const std::vector<CToolBar*>& row) {
    std::vector<UINT> out;
    for (CToolBar* b : row) out.push_back(b->GetDlgCtrlID());
    return out;
}
}  // namespace

TEST(ToolBar, ButtonsShareTheCommandActionAndHideAlone) {
    CMDIFrameWnd frame;
    CToolBar a, b;
    ASSERT_TRUE(a.Create(&frame, 660));
    ASSERT_TRUE(b.Create(&frame, 554));
    // An id of 0 makes a separator, which counts as an item: 57601 is therefore at index 2, not 1.
    const UINT ids[] = {57600, 0, 57601};
    ASSERT_TRUE(a.SetButtons(ids, 3));
    ASSERT_TRUE(b.SetButtons(std::vector<UINT>{57601}));
    EXPECT_EQ(a.GetCount(), 3);
    EXPECT_EQ(a.GetItemID(1), ID_SEPARATOR);
    EXPECT_EQ(a.CommandToIndex(57601), 2);
    EXPECT_EQ(a.CommandToIndex(1), -1);

    // A button is found by its object name, "btn" followed by the command id.
    auto* inA = a.GetToolBar()->findChild<QToolButton*>("btn57601");
    auto* inB = b.GetToolBar()->findChild<QToolButton*>("btn57601");
    ASSERT_TRUE(inA && inB);
    EXPECT_EQ(inA->defaultAction(), inB->defaultAction());
    EXPECT_EQ(inA->defaultAction(), frame.GetCommandAction(57601));

    // Hiding must act on this bar's button and not on the shared action, or the button on b would
    // vanish too.
    a.HideButton(57601);
    EXPECT_TRUE(a.IsButtonHidden(57601));
    EXPECT_FALSE(b.IsButtonHidden(57601));
    a.HideButton(57601, false);
    EXPECT_FALSE(a.IsButtonHidden(57601));
}

TEST(ToolBar, ControlTakesTheButtonsPlaceAndKeepsItsId) {
    CMDIFrameWnd frame;
    CToolBar bar;
    bar.Create(&frame, 790);
    bar.SetButtons(std::vector<UINT>{34000, 0, 57608});
    // Created without a parent; SetButtonControl puts it under the tool bar, which as its Qt
    // parent then deletes it.
    auto* combo = new QComboBox;
    EXPECT_EQ(bar.SetButtonControl(0, combo), combo);
    EXPECT_EQ(bar.GetItemID(0), 34000u);
    EXPECT_EQ(bar.GetButtonControl(0), combo);
    EXPECT_EQ(combo->parentWidget(), bar.GetToolBar());
    EXPECT_EQ(bar.GetToolBar()->findChild<QToolButton*>("btn34000"), nullptr);
}

TEST(StatusBar, PanesTextsAndStyles) {
    CMDIFrameWnd frame;
    CStatusBar bar;
    ASSERT_TRUE(bar.Create(&frame, AFX_IDW_STATUS_BAR));
    const UINT ids[] = {0, 59138, 59136};
    ASSERT_TRUE(bar.SetIndicators(ids, 3));
    // An empty list is refused and leaves the three panes in place, as the count below shows.
    EXPECT_FALSE(bar.SetIndicators(ids, 0));
    ASSERT_EQ(bar.GetCount(), 3);
    EXPECT_EQ(bar.CommandToIndex(59136), 2);
    bar.SetPaneInfo(1, 59138, SBPS_NORMAL, 97);
    UINT id = 0, style = 1;
    int width = 0;
    bar.GetPaneInfo(1, id, style, width);
    EXPECT_EQ(width, 97);
    // The label may be wider than asked, so the width is only checked from below.
    EXPECT_GE(bar.GetPaneLabel(1)->minimumWidth(), 97);
    EXPECT_TRUE(bar.SetPaneText(2, "12.5'", SBPS_NORMAL));
    EXPECT_EQ(bar.GetPaneText(2), "12.5'");
    EXPECT_TRUE(bar.SetPaneText(0, "Ready", SBPS_NOBORDERS));
    EXPECT_EQ(bar.GetPaneLabel(0)->frameShape(), QFrame::NoFrame);
    EXPECT_FALSE(bar.SetPaneText(7, "x"));
}

TEST(Docking, RowsFollowRightOfAndBelow) {
    CMDIFrameWnd frame;
    CToolBar file, view, nav, hot, mark, print;
    for (auto [bar, id] :
         {std::pair{&file, 660u}, {&view, 554u}, {&nav, 559u}, {&hot, 579u}, {&mark, 945u}, {&print, 790u}}) {
        bar->Create(&frame, id);
        bar->SetButtons(std::vector<UINT>{57600});
        bar->EnableDocking(CBRS_ALIGN_ANY);
    }
    frame.DockControlBarAt(&file, CBRS_ALIGN_TOP, CRect(-2, -2, 10, 10));
    frame.DockRightOf(&view, &file);
    // A bar docked right of File goes directly after it and pushes View along, giving 660, 559,
    // 554.
    frame.DockRightOf(&nav, &file);  // between File and View
    // Docked without a neighbour, the bar starts a row of its own.
    frame.DockControlBar(&print, CBRS_ALIGN_TOP);
    frame.DockControlBarAt(&hot, CBRS_ALIGN_RIGHT, CRect(-2, -2, 10, 10));
    // On a vertical side a row runs downwards, so the bar below joins the same row, and it takes
    // over the side of its neighbour.
    frame.DockBelow(&mark, &hot);

    auto top = frame.GetDockRows(CBRS_ALIGN_TOP);
    ASSERT_EQ(top.size(), 2u);
    EXPECT_EQ(Ids(top[0]), (std::vector<UINT>{660, 559, 554}));
    EXPECT_EQ(Ids(top[1]), (std::vector<UINT>{790}));
    auto right = frame.GetDockRows(CBRS_ALIGN_RIGHT);
    ASSERT_EQ(right.size(), 1u);
    EXPECT_EQ(Ids(right[0]), (std::vector<UINT>{579, 945}));
    EXPECT_EQ(mark.GetBarStyle(), static_cast<DWORD>(CBRS_ALIGN_RIGHT));
    EXPECT_EQ(frame.toolBarArea(nav.GetToolBar()), Qt::TopToolBarArea);

    // Moving a bar to another side takes it out of its old row.
    frame.DockControlBar(&view, CBRS_ALIGN_BOTTOM);
    EXPECT_EQ(Ids(frame.GetDockRows(CBRS_ALIGN_TOP)[0]), (std::vector<UINT>{660, 559}));
    EXPECT_EQ(view.GetBarStyle(), static_cast<DWORD>(CBRS_ALIGN_BOTTOM));
}

TEST(Docking, BarStateRoundTripsThroughTheProfile) {
    // Saving and loading go through this application's profile, so it is created first and
    // outlives both frames.
    CWinApp app("Bar Test");
    app.SetRegistryKey("Zembrix Tests");
    CString profile = "Layout";
    {
        // This frame and its bars are gone at the end of the block; only the profile carries the
        // layout over.
        CMDIFrameWnd frame;
        CToolBar a, b;
        CDockingBar dock;
        a.Create(&frame, 660);
        b.Create(&frame, 554);
        dock.Create(&frame, "Pages", 32782, CSize(220, 200), CBRS_ALIGN_LEFT);
        for (CToolBar* t : {&a, &b}) t->SetButtons(std::vector<UINT>{57600});
        frame.DockControlBar(&a, CBRS_ALIGN_TOP);
        frame.DockControlBar(&b, CBRS_ALIGN_BOTTOM);
        frame.DockControlBar(&dock, CBRS_ALIGN_LEFT);
        frame.ShowControlBar(&a, true);
        frame.ShowControlBar(&b, false);
        frame.ShowControlBar(&dock, true);
        frame.SaveBarState(profile);
    }
    EXPECT_EQ(app.GetProfileInt("Layout-Summary", "Bars", -1), 3);
    // Bars are numbered from 0, so Bar1 is the second of the three, b with id 554.
    EXPECT_EQ(app.GetProfileInt("Layout-Bar1", "BarID", 0), 554);

    CMDIFrameWnd frame;
    CToolBar a, b;
    CDockingBar dock;
    a.Create(&frame, 660);
    b.Create(&frame, 554);
    dock.Create(&frame, "Pages", 32782, CSize(220, 200), CBRS_ALIGN_LEFT);
    // Docked the other way round from the saved layout, so the sides checked below can only come
    // from the loaded state.
    frame.DockControlBar(&a, CBRS_ALIGN_BOTTOM);
    frame.DockControlBar(&b, CBRS_ALIGN_TOP);
    ASSERT_TRUE(frame.LoadBarState(profile));
    EXPECT_TRUE(a.IsVisible());
    EXPECT_FALSE(b.IsVisible());
    EXPECT_TRUE(dock.IsVisible());
    EXPECT_EQ(a.GetBarStyle(), static_cast<DWORD>(CBRS_ALIGN_TOP));
    EXPECT_EQ(b.GetBarStyle(), static_cast<DWORD>(CBRS_ALIGN_BOTTOM));
    // A name with nothing stored under it is reported as false.
    EXPECT_FALSE(frame.LoadBarState("Nothing"));
}
