/*
 * Exercises the data that the view side attaches to each page and page image: copying, selection,
 * hiding, turning, deleting, measuring, hit tests and joining. A test builds a bare page or a
 * whole document, puts entities on its layers and acts through the page's data. It then checks the
 * effect where it lands: in the data's own lists, on the layer, in the document's undo and redo
 * lists, or in what the host and the fake view recorded. Bare pages are enough for selection
 * lists, while turning and undo are tested on a page of a document.
 */
#include <cmath>

#include "DocumentTestSupport.h"
#include "model/library/PointListBlock.h"

namespace {

// Makes a horizontal line one unit long that starts at the given point. The layer holds the
// entity; the returned pointer is only for reaching it.
CEntity* AddLine(CLayer* layer, double x, double y) {
    CEntity* e = layer->NewEntity(kLine);
    auto* points = static_cast<CPointListBlock*>(e->NewBlock(kPointListBlock));
    points->AddPoint({x, y, 0});
    points->AddPoint({x + 1, y, 0});
    return e;
}

// Fits only entities that hold a point list block, such as those from AddLine, since the block is
// used without a check.
CVector3 FirstPoint(const CEntity* e) {
    return static_cast<CPointListBlock*>(e->GetBlock(kPointListBlock))->GetPoint(0);
}

}  // namespace

TEST_F(DocumentTest, PageMadeWithoutFactoryHasNoData) {
    // Both factories are cleared before the page is built. Asking for the data of such a page, of
    // its image or of a null page must then give null.
    SetPageDataFactory(nullptr);
    SetPageImageDataFactory(nullptr);
    CPageNode page(kPageKind, "bare");
    EXPECT_EQ(AppData(&page), nullptr);
    EXPECT_EQ(GetPageImageAppData(page.GetPageImage()), nullptr);
    EXPECT_EQ(AppData(static_cast<CPageNode*>(nullptr)), nullptr);
}

TEST_F(DocumentTest, CloneCopiesEveryFieldButBelongsToTheNewPage) {
    CPageNode page(kPageKind, "A");
    CPageViewData* data = AppData(&page);
    ASSERT_NE(data, nullptr);
    // A new page starts with these markers, which differ from zero. The fields changed below cover
    // a string, an array element and two lists, so a copy that merely started afresh would be
    // noticed.
    EXPECT_EQ(data->storedRotation, -1);
    EXPECT_EQ(data->viewInfo[0], 0xFFFF);
    EXPECT_EQ(data->printOrientation, -1);
    EXPECT_EQ(data->scaleRecord[3], 1);
    data->pageLabel = "A-1";
    data->viewInfo[4] = 3;
    data->dynamicHotspots.push_back({7, 1, 2, 3});
    data->history.push_back(42);

    CPageNode copy(page);
    CPageViewData* copied = AppData(&copy);
    ASSERT_NE(copied, nullptr);
    // The data must point back to the page it now belongs to, or work on the copy would reach the
    // original.
    EXPECT_EQ(copied->page, &copy);
    EXPECT_EQ(copied->pageLabel, "A-1");
    EXPECT_EQ(copied->viewInfo[4], 3);
    ASSERT_EQ(copied->dynamicHotspots.size(), 1u);
    EXPECT_EQ(copied->dynamicHotspots[0].key, 7);
    EXPECT_EQ(copied->history.front(), 42);
    // The serial tells one page's data from another's, so it is the one value here that must not
    // be copied.
    EXPECT_NE(copied->serial, data->serial);
}

TEST_F(DocumentTest, CommonSelectionType) {
    CPageNode page(kPageKind, "A");
    CLayer* layer = page.AddLayer("Markup", true, 0);
    // An empty selection gives 0 and one with nothing in common gives -1. Related types share a
    // group number, as line with polyline gives 1 and polyline, sketch and point give 2. Two texts
    // give their own type.
    struct Case {
        std::vector<int> types;
        int expected;
    } cases[] = {{{}, 0},
                 {{kLine, kPolyline}, 1},
                 {{kPolyline, kSketch, kPoint}, 2},
                 {{kLine, kText}, -1},
                 {{kText, kText}, kText},
                 {{kNote, kLine}, -1}};
    for (const Case& c : cases) {
        CPageViewData* data = AppData(&page);
        // All cases share one page, so the selection left by the last one has to go first.
        data->ClearSelection();
        for (int t : c.types) data->AddToSelection(layer->NewEntity(t));
        EXPECT_EQ(data->GetCommonSelectionType(), c.expected) << c.types.size();
    }
}

TEST_F(DocumentTest, HiddenEntitiesAreNotSelectedUntilRevealed) {
    CPageNode page(kPageKind, "A");
    CLayer* user = page.AddLayer("Markup", true, 0);
    CEntity* a = user->NewEntity(kLine);
    CEntity* b = user->NewEntity(kText);
    // Layer 0 is the page's Hotspots layer, not a user layer.
    CEntity* onHotspots = page.GetLayerAt(0)->NewEntity(kRectangularHotspot);
    CPageViewData* data = AppData(&page);
    data->AddToSelection(a);
    data->AddToSelection(b);
    data->AddToSelection(onHotspots);
    // The entities arrive in the hidden list in reverse: a was selected before b, and the list
    // reads b, a.
    data->HideSelection();
    // Only entities of user layers hide; the hotspot stays selected.
    EXPECT_EQ(data->hiddenEntities, (std::vector<CEntity*>{b, a}));
    EXPECT_EQ(data->selection, (std::vector<CEntity*>{onHotspots}));
    // Selecting a hidden entity is ignored without an error.
    data->AddToSelection(a);
    EXPECT_FALSE(data->IsSelected(a));

    // Moves the hidden entities back into the selection, which leaves the hidden list empty.
    data->SelectSecondList();
    EXPECT_TRUE(data->hiddenEntities.empty());
    EXPECT_TRUE(data->IsSelected(a));
    EXPECT_TRUE(data->IsSelected(b));
    EXPECT_FALSE(data->FindInSecondList(a, false));
}

TEST_F(DocumentTest, RotatePageTurnsEntitiesAndOnOddTurnsThePaper) {
    auto doc = MakeDocument(1);
    CPageNode* page = Page(*doc, 1);
    CEntity* line = AddLine(UserLayer(page), 2, 0);
    CPageViewData* data = AppData(page);

    // Only 0 to 3 are rotations. Other values come back as they were passed and change neither the
    // page nor the paper.
    EXPECT_EQ(data->RotatePage(4), 4);
    EXPECT_EQ(data->RotatePage(-1), -1);
    EXPECT_EQ(data->GetRotation(), 0);
    EXPECT_EQ(host.orientationToggles, 0);

    // The turns are the library's rotations by the table's cosine and sine.
    CEntity quarter(*line);
    // Cosine 0 and sine 1 make a quarter turn. The copy was taken before the page turned, so it
    // supplies the expected position independently of RotatePage.
    quarter.RotateBy(0, 1);
    data->RotatePage(1);
    EXPECT_EQ(data->GetRotation(), 1);
    EXPECT_NEAR(FirstPoint(line).x, FirstPoint(&quarter).x, 1e-9);
    EXPECT_NEAR(FirstPoint(line).y, FirstPoint(&quarter).y, 1e-9);
    // The line starts at (2, 0), so a quarter turn in either direction puts its first point 2
    // units off the x axis.
    EXPECT_NEAR(std::fabs(FirstPoint(line).y), 2, 1e-9);
    EXPECT_EQ(host.orientationToggles, 1);
    EXPECT_EQ(data->printOrientation, 2);

    // The argument is the rotation to reach, not a step: going from 1 to 3 is two quarter turns,
    // which flips the sign of y.
    data->RotatePage(3);  // half a turn: no change of paper
    EXPECT_EQ(host.orientationToggles, 1);
    EXPECT_NEAR(FirstPoint(line).y, -FirstPoint(&quarter).y, 1e-9);
    // Going from 3 to 0 must bring the point back to (2, 0), with the tolerance taking up
    // rounding.
    data->RotatePage(0);
    EXPECT_NEAR(FirstPoint(line).x, 2, 1e-9);
    EXPECT_NEAR(FirstPoint(line).y, 0, 1e-9);
}

TEST_F(DocumentTest, DeleteSelectionIsOneUndoStep) {
    auto doc = MakeDocument(1);
    CPageNode* page = Page(*doc, 1);
    CLayer* layer = UserLayer(page);
    CPageViewData* data = AppData(page);

    data->DeleteSelection();  // nothing selected: nothing changes
    EXPECT_FALSE(doc->IsModified());
    EXPECT_EQ(doc->GetUndoList().GetCount(), 0);

    CEntity* a = layer->NewEntity(kLine);
    CEntity* b = layer->NewEntity(kLine);
    data->AddToSelection(a);
    data->AddToSelection(b);
    data->DeleteSelection();
    EXPECT_TRUE(doc->IsModified());
    EXPECT_EQ(layer->GetEntityCount(), 0);
    EXPECT_EQ(data->GetSelectionCount(), 0);
    // Two entities were deleted, yet the list holds one transaction, so a single undo restores
    // both.
    ASSERT_EQ(doc->GetUndoList().GetCount(), 1);
    EXPECT_EQ(doc->GetUndoList().GetTransactionName(0), "Delete Annotations");

    doc->GetUndoList().ExecuteLast();
    EXPECT_EQ(layer->GetEntityCount(), 2);
    // Undo puts back the same object, not a copy, so pointers to a are valid again on the layer.
    // The step then waits in the redo list under the same name.
    EXPECT_TRUE(layer->HoldsEntity(a));
    EXPECT_EQ(doc->GetRedoList().GetTransactionName(0), "Delete Annotations");
}

// With undo off nothing takes the deleted entities: they must be freed, not leaked (the leak checker
// of the test build would fail the run).
TEST_F(DocumentTest, DeleteSelectionWithUndoDisabledFreesTheEntities) {
    // Written before the document is made, so that undo is off for its whole life.
    WriteProfileInt("Undo", "Enable", 0);
    auto doc = MakeDocument(1);
    CPageNode* page = Page(*doc, 1);
    CPageViewData* data = AppData(page);
    // No pointers are kept here, because the entities are gone after the deletion.
    for (int i = 0; i < 3; ++i) data->AddToSelection(UserLayer(page)->NewEntity(kText));
    data->DeleteSelection();
    EXPECT_EQ(UserLayer(page)->GetEntityCount(), 0);
    EXPECT_EQ(doc->GetUndoList().GetCount(), 0);
    // With nothing recorded, undoing is harmless and reports 0.
    EXPECT_EQ(doc->GetUndoList().ExecuteLast(), 0);
}

TEST_F(DocumentTest, MeasuredEntitiesComeFromVisibleUserLayers) {
    auto doc = MakeDocument(1);
    CPageNode* page = Page(*doc, 1);
    CLayer* shown = UserLayer(page);
    CLayer* hiddenLayer = page->AddLayer("Off", false, 0);
    // Each of the other entities fails for one reason: the text by its type, the arc by being
    // hidden, the rectangle by its invisible layer and the last line by lying on the Hotspots
    // layer.
    CEntity* line = shown->NewEntity(kLine);
    shown->NewEntity(kText);
    CEntity* hiddenLine = shown->NewEntity(kArc);
    CEntity* offLayer = hiddenLayer->NewEntity(kRectangle);
    page->GetLayerAt(0)->NewEntity(kLine);
    CPageViewData* data = AppData(page);
    data->hiddenEntities.push_back(hiddenLine);
    data->CollectMeasuredEntities();
    EXPECT_EQ(data->measuredEntities, (std::vector<CEntity*>{line}));
    doc->m_bShowAllLayers = TRUE;
    // Collecting starts the list anew, so the line is not listed twice. Showing all layers adds
    // the rectangle on the invisible layer, but neither the hidden arc nor the line on layer 0.
    data->CollectMeasuredEntities();
    EXPECT_EQ(data->measuredEntities, (std::vector<CEntity*>{line, offLayer}));
}

// The page image's document is found when it is needed, so an image made in one document never takes
// another document's secured-image flags.
TEST_F(DocumentTest, PageImageDataFindsItsDocumentAtUse) {
    auto first = MakeDocument(1);
    auto second = MakeDocument(1);
    CPageImage* image = Page(*second, 1)->GetPageImage();
    CPageImageViewData* data = GetPageImageAppData(image);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->GetDocument(), second.get());

    // The two values differ, so the flags on the image tell which document they came from.
    first->m_nPendingSecurityFlags = 0x7;
    second->m_nPendingSecurityFlags = 0x3;
    IMAGE_POINTER* record = reinterpret_cast<IMAGE_POINTER*>(&second->m_printArea);  // never read
    data->AttachImage(record, true);
    EXPECT_EQ(data->securityFlags, 0x3);
    // Attaching uses the pending flags up, so they cannot carry over to the next image.
    EXPECT_EQ(second->m_nPendingSecurityFlags, 0);
    EXPECT_EQ(first->m_nPendingSecurityFlags, 0x7);
    data->AttachImage(nullptr, true);
    EXPECT_EQ(data->imagePointer, nullptr);
}

TEST_F(DocumentTest, SelectingThroughTheView) {
    auto doc = MakeDocument(1);
    CPageNode* page = Page(*doc, 1);
    doc->SetCurrentPage(page);
    CLayer* layer = UserLayer(page);
    CEntity* line = layer->NewEntity(kLine);
    CEntity* text = layer->NewEntity(kText);
    CEntity* hotspot = page->GetLayerAt(0)->NewEntity(kRectangularHotspot);
    CLayer* locked = page->AddLayer("Locked", true, 0);
    // The password keeps this layer's line out of every selection below.
    locked->SetTextAttribute(kAttrPassword, "secret");
    locked->NewEntity(kLine);
    page->GetLayerAt(0)->SetVisible(false);
    CPageViewData* data = AppData(page);
    FakeView view;

    // Hotspots only while the Hotspots layer shows; never on a layer with a password.
    EXPECT_EQ(data->SelectAll(&view), 2);
    EXPECT_EQ(data->selection, (std::vector<CEntity*>{line, text}));
    // The total of four includes the hotspot and the line on the locked layer, although neither
    // could be selected at this point.
    EXPECT_EQ(host.status[1], "2 of 4    ");
    page->GetLayerAt(0)->SetVisible(true);
    // Returns what this call added: the line and the text were selected already, so only the
    // hotspot counts.
    EXPECT_EQ(data->SelectAll(&view), 1);
    EXPECT_TRUE(data->IsSelected(hotspot));

    data->ClearSelection();
    // The fake view reports these entities as hit, so the coordinates passed below have no bearing
    // on the result.
    view.hits = {text};
    EXPECT_EQ(data->HitTestEntities({5, 5}, &view, false, true, true, false, false), text);
    EXPECT_TRUE(data->IsSelected(text));
    // With the third argument set, a hit on a selected entity takes it out of the selection, and
    // the entity is still returned.
    EXPECT_EQ(data->HitTestEntities({5, 5}, &view, true, false, false, false, false), text);  // toggled off
    EXPECT_FALSE(data->IsSelected(text));
    // A click with the navigate tool does not select a hotspot.
    view.hits = {hotspot};
    EXPECT_EQ(data->HitTestEntities({5, 5}, &view, false, true, false, true, false), hotspot);
    EXPECT_FALSE(data->IsSelected(hotspot));

    view.hits = {line, text};
    data->AddToSelection(line);
    // With the last argument true the rectangle removes entities from the selection. Both hits are
    // counted, though only the line had been selected, and nothing stays selected.
    EXPECT_EQ(data->SelectEntitiesInRect(CRect(0, 0, 50, 50), &view, true), 2);
    EXPECT_EQ(data->GetSelectionCount(), 0);
    EXPECT_EQ(view.invalidated, CRect(0, 0, 30, 30));

    CEntity* hitEntity = nullptr;
    int part = 0;
    EXPECT_EQ(data->HitTestEditableEntities(&view, {1, 1}, hitEntity, part), 2);
    EXPECT_EQ(hitEntity, line);
    // A hidden entity cannot be edited, so the search passes over the line and gives the next hit.
    data->hiddenEntities.push_back(line);
    data->HitTestEditableEntities(&view, {1, 1}, hitEntity, part);
    EXPECT_EQ(hitEntity, text);

    // The page's circle 4 is the document's fifth loaded hotspot.
    doc->m_dynamicHotspots.resize(5);
    data->dynamicHotspots.push_back({4, 100, 100, 5});
    view.hits.clear();
    // The circle has its centre at (100, 100) and radius 5. The point (103, 104) is exactly 5 away
    // and still counts, while (104, 104) is about 5.66 away and misses.
    EXPECT_TRUE(data->HitTestHotspots({103, 104}, &view, false));
    EXPECT_FALSE(data->HitTestHotspots({104, 104}, &view, false));
}

TEST_F(DocumentTest, JoiningSelectedLines) {
    auto doc = MakeDocument(1);
    CPageNode* page = Page(*doc, 1);
    CLayer* layer = UserLayer(page);
    page->SetActiveLayer(layer);
    CPageViewData* data = AppData(page);
    FakeView view;

    CEntity* text = layer->NewEntity(kText);
    data->AddToSelection(text);
    EXPECT_EQ(data->JoinSelectedEntities(&view, nullptr), 0);
    EXPECT_EQ(layer->GetEntityCount(), 1);  // no empty polyline left behind
    EXPECT_EQ(doc->GetUndoList().GetCount(), 0);
    // The page must not go on naming a polyline that was given up, so the text is again the last
    // entity added.
    EXPECT_EQ(page->GetLastAddedEntity(), text);

    data->ClearSelection();
    data->AddToSelection(AddLine(layer, 0, 0));
    data->AddToSelection(layer->NewEntity(kArc));
    EXPECT_EQ(data->JoinSelectedEntities(&view, nullptr), 2);
    // The joined polyline is appended to the layer, so it is the last entity there.
    CEntity* joined = layer->GetEntity(layer->GetEntityCount() - 1);
    ASSERT_EQ(joined->GetType(), kPolyline);
    auto* points = static_cast<CPointListBlock*>(joined->GetBlock(kPointListBlock));
    EXPECT_EQ(points->GetPointCount(), 4);
    // The block must name the new polyline as its owner, not one of the entities it was built
    // from.
    EXPECT_EQ(points->GetEntity(), joined);
    EXPECT_EQ(doc->GetUndoList().GetTransactionName(0), "Add Polyline");
}
