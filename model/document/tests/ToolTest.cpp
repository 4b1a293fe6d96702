/*
 * Checks how a document changes its current tool and what has to follow: toolbars, selection,
 * entities in progress, cursor and status text. ShowToolbarsForTool makes a tool current for good,
 * SetCurrentTool can put the old one aside as suspended, and SwitchToolForHover changes tools
 * while the pointer is over an entity and keeps the old one in a slot of its own. A fake host and
 * a fake view record the effects. Within a test the calls build on each other, so their order
 * matters.
 */
#include <string>

#include "DocumentTestSupport.h"
#include "platform/base/Profile.h"

TEST_F(DocumentTest, MakingTheCurrentToolCurrentAgainOnlyAdjustsToolbars) {
    auto doc = MakeDocument(1);
    CPageNode* page = Page(*doc, 1);
    doc->SetCurrentPage(page);
    // The result is 0 when the tool changes and 1 when it was current already.
    EXPECT_EQ(doc->ShowToolbarsForTool(23), 0);
    CEntity* e = UserLayer(page)->NewEntity(kLine);
    AppData(page)->AddToSelection(e);
    // With an entity selected and another in progress, the next call would bring both counts to 0
    // if it took tool 23 for a new tool.
    doc->GetInProgressEntities().CreateForTool(22, 1.0);
    EXPECT_EQ(doc->ShowToolbarsForTool(23), 1);
    EXPECT_EQ(AppData(page)->GetSelectionCount(), 1);
    EXPECT_EQ(doc->GetInProgressEntities().GetCount(), 1);
    EXPECT_TRUE(host.IsBarVisible(DocBar::LineBar));

    // A new drawing tool drops the selection and the entities in progress.
    FakeView view;
    // Attached only now, so the view's counters show this one change of tool.
    doc->SetView(&view);
    EXPECT_EQ(doc->ShowToolbarsForTool(24), 0);
    EXPECT_EQ(AppData(page)->GetSelectionCount(), 0);
    EXPECT_EQ(doc->GetInProgressEntities().GetCount(), 0);
    EXPECT_EQ(view.readoutClears, 1);
    EXPECT_EQ(view.infoUpdates, 1);
    EXPECT_FALSE(host.IsBarVisible(DocBar::LineBar));
    EXPECT_EQ(host.statusResource, 24);
    // The view was declared after the document and is destroyed before it, so the document has to
    // let go of it first.
    doc->SetView(nullptr);
}

TEST_F(DocumentTest, SuspendAndResume) {
    auto doc = MakeDocument(1);
    doc->ShowToolbarsForTool(22);
    // Tool 36 is a passing tool: it sets 22 aside instead of replacing it.
    doc->SetCurrentTool(36);
    EXPECT_EQ(doc->GetCurrentTool(), 36);
    EXPECT_EQ(doc->GetSuspendedTool(), 22);
    doc->SetCurrentTool(36);  // the same tool again: back to the suspended one
    EXPECT_EQ(doc->GetCurrentTool(), 22);
    EXPECT_EQ(doc->GetSuspendedTool(), -1);

    doc->SetCurrentTool(36);
    // Going from 36 to 13 keeps 22 as the suspended tool; 36 does not take its place.
    doc->SetCurrentTool(13);
    EXPECT_EQ(doc->GetCurrentTool(), 13);
    EXPECT_EQ(doc->GetSuspendedTool(), 22);
    // Choosing a tool this way is final and empties the suspended slot.
    doc->ShowToolbarsForTool(16);
    EXPECT_EQ(doc->GetCurrentTool(), 16);
    EXPECT_EQ(doc->GetSuspendedTool(), -1);

    // The navigation tools are never suspended.
    doc->ShowToolbarsForTool(0);
    doc->SetCurrentTool(36);
    EXPECT_EQ(doc->GetSuspendedTool(), -1);
}

TEST_F(DocumentTest, ResumingTheSuspendedToolKeepsItsEntitiesInProgress) {
    auto doc = MakeDocument(1);
    doc->ShowToolbarsForTool(22);
    doc->GetInProgressEntities().CreateForTool(22, 1.0);
    doc->SetCurrentTool(36);
    // Tool 22 is the suspended one, so this counts as a return and its entity survives.
    doc->ShowToolbarsForTool(22);
    EXPECT_EQ(doc->GetInProgressEntities().GetCount(), 1);
    doc->SetCurrentTool(36);
    // Tool 18 is not the suspended one, so the entity in progress is dropped.
    doc->ShowToolbarsForTool(18);
    EXPECT_EQ(doc->GetInProgressEntities().GetCount(), 0);
}

TEST_F(DocumentTest, HoverSwitchesToMovingAndBack) {
    auto doc = MakeDocument(1);
    CLayer* layer = UserLayer(Page(*doc, 1));
    CEntity* line = layer->NewEntity(kLine);
    CEntity* note = layer->NewEntity(kNote);
    FakeView view;
    doc->SetView(&view);

    // The result is the tool switched to, or -1 when nothing changes. Tool 0 goes into the hover
    // slot.
    EXPECT_EQ(doc->SwitchToolForHover(1, line, &view, 5, 5), 20);
    EXPECT_EQ(doc->GetHoverSavedTool(), 0);
    EXPECT_EQ(doc->SwitchToolForHover(0, nullptr, &view, 9, 9), 0);
    EXPECT_EQ(doc->GetCurrentTool(), 0);
    EXPECT_EQ(doc->GetHoverSavedTool(), -1);
    // The slot was emptied by the call before, so there is no tool left to go back to.
    EXPECT_EQ(doc->SwitchToolForHover(0, nullptr, &view, 9, 9), -1);

    doc->ShowToolbarsForTool(10);
    EXPECT_EQ(doc->SwitchToolForHover(3, line, &view, 1, 1), -1);  // a line needs Ctrl under tool 10
    host.ctrl = true;
    EXPECT_EQ(doc->SwitchToolForHover(3, line, &view, 1, 1), 20);
    host.ctrl = false;
    EXPECT_EQ(doc->SwitchToolForHover(0, nullptr, &view, 1, 1), 10);
    EXPECT_EQ(doc->SwitchToolForHover(2, note, &view, 1, 1), 29);  // a note is edited in place
    EXPECT_TRUE(view.editing);
    EXPECT_EQ(doc->SwitchToolForHover(0, nullptr, &view, 1, 1), 10);
    // Only leaving tool 29 ends an edit, and the view is told which tool comes next.
    EXPECT_EQ(view.endedTowards, (std::vector<int>{10}));
    doc->SetView(nullptr);
}

TEST_F(DocumentTest, HoverOnHotspotsNeedsTheirTool) {
    auto doc = MakeDocument(1);
    CLayer* hotspots = Page(*doc, 1)->GetLayerAt(0);
    CEntity* round = hotspots->NewEntity(kRoundHotspot);
    CEntity* rect = hotspots->NewEntity(kRectangularHotspot);
    FakeView view;
    doc->SetView(&view);
    doc->ShowToolbarsForTool(11);
    EXPECT_EQ(doc->SwitchToolForHover(1, rect, &view, 0, 0), -1);   // not its tool
    EXPECT_EQ(doc->SwitchToolForHover(1, round, &view, 0, 0), 29);  // round hotspots are edited
    EXPECT_EQ(view.edited, round);
    EXPECT_EQ(doc->SwitchToolForHover(3, round, &view, 0, 0), 20);  // 29 while 11 was saved
    // The second switch went from 29 to 20, yet the slot still holds 11, the tool from before the
    // hovering began.
    EXPECT_EQ(doc->GetHoverSavedTool(), 11);
    doc->SetView(nullptr);
}

TEST_F(DocumentTest, ToolbarsFollowTheToolUnlessSwitchedOff) {
    auto doc = MakeDocument(1);
    doc->ShowToolbarsForTool(25);
    EXPECT_TRUE(host.IsBarVisible(DocBar::CountingSymbolBar));
    doc->ShowToolbarsForTool(39);
    EXPECT_FALSE(host.IsBarVisible(DocBar::CountingSymbolBar));
    EXPECT_TRUE(host.IsBarVisible(DocBar::HighlightBar));
    doc->SetCurrentTool(46);  // the arrow bar follows only tools 42 and 43 here
    EXPECT_FALSE(host.IsBarVisible(DocBar::ArrowColorBar));
    doc->ShowToolbarsForTool(46);
    EXPECT_TRUE(host.IsBarVisible(DocBar::ArrowColorBar));

    WriteProfileInt("Symbols", "Auto Toolbar", 0);
    // Changes are counted because the visible state could not tell: tool 25 would show the bar and
    // tool 0 hide it again.
    const int before = host.barChanges[DocBar::CountingSymbolBar];
    doc->ShowToolbarsForTool(25);
    doc->ShowToolbarsForTool(0);
    EXPECT_EQ(host.barChanges[DocBar::CountingSymbolBar], before);
}

TEST_F(DocumentTest, ToolCursors) {
    auto doc = MakeDocument(1);
    EXPECT_EQ(doc->GetToolCursor(), 587u);  // tool 0 applied at construction
    // Each row sets all the keys, the mouse button and the view's flag, so nothing carries over
    // from the row before. Tool 16, for example, has cursor 715, and 719 with Shift.
    struct Case {
        int tool;
        bool shift, alt, right, larger;
        UINT cursor;
    } cases[] = {{0, false, false, true, true, 204},      {0, false, false, true, false, 5020},
                 {4, true, false, true, false, 588},      {4, false, false, false, true, 200},
                 {10, true, false, false, false, 597},    {13, false, true, false, false, 588},
                 {16, false, false, false, false, 715},   {16, true, false, false, false, 719},
                 {21, false, false, false, false, 32515}, {32, false, false, false, false, 755},
                 {45, false, false, false, false, 1875}};
    FakeView view;
    doc->SetView(&view);
    for (const Case& c : cases) {
        host.shift = c.shift;
        host.alt = c.alt;
        host.right = c.right;
        view.larger = c.larger;
        doc->ApplyToolCursor(c.tool);
        EXPECT_EQ(doc->GetToolCursor(), c.cursor) << c.tool;
        EXPECT_EQ(view.cursor, c.cursor) << c.tool;
    }
    doc->ApplyToolCursor(31);  // no cursor of its own: the last one stays
    // 1875 is left from tool 45, the last row of the table.
    EXPECT_EQ(doc->GetToolCursor(), 1875u);
    // A value that no tool sets, so that any write to it would show.
    host.statusResource = -1;
    doc->ApplyToolCursor(200);
    EXPECT_EQ(host.statusResource, -1);  // a cursor request, not a tool: no status text
    doc->SetView(nullptr);
}

TEST_F(DocumentTest, StatusMessageIsCutAt299Characters) {
    auto doc = MakeDocument(0);
    const std::string longText(400, 'x');
    // The result is the full length of 400; only the text shown is cut, and the 299 do not include
    // the "TW: " in front.
    EXPECT_EQ(doc->ShowStatusMessage("%s", longText.c_str()), 400);
    EXPECT_EQ(host.status[0], "TW: " + std::string(299, 'x'));
    doc->ShowStatusMessage("page %d", 3);
    EXPECT_EQ(host.status[0], "TW: page 3");
}
