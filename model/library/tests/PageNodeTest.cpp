/*
 * Exercises page nodes both alone on the stack and inside a document: their standard items, their
 * place in the page tree, and their passwords, image digest, scale, layers and copies. Ownership
 * runs through most of the tree tests: a page travels in a unique_ptr, the tree takes it on
 * success, and a refused call leaves it with the caller. Raw pointers kept by the tests stay valid
 * across moves because the node itself is moved, not copied. The tests that count or index items
 * build on the three standard items, which put the first user layer at index 3.
 */
#include <gtest/gtest.h>

#include <set>

#include <cmath>
#include <limits>

#include "foundation/ErrorCodes.h"
#include "foundation/security/Sha1.h"
#include "model/library/tests/ModelTestSupport.h"
#include "platform/testing/TestEnvironment.h"

using zem::testing::EmptyDocument;
using zem::testing::Page;
using zem::testing::Titles;

TEST(CPageNode, ANewPageHoldsItsThreeStandardItems) {
    CPageNode page(kPageKind, "");
    ASSERT_EQ(page.GetItemCount(), 3);
    // Listed in item order, since the loop compares by index: hotspots 0, foreground 1, printer
    // extents 2. Code that looks for the first user layer at index 3 depends on this.
    const struct {
        const char* name;
        int kind, flags;
        bool visible;
    } expected[] = {{"Hotspots", kLayerItem, kHotspotsItem, true},
                    {"Foreground", kPageImageItem, kForegroundItem, true},
                    {"Printer Extents", kLayerItem, kPrinterExtentsItem, false}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(page.GetItem(i)->GetName(), expected[i].name);
        EXPECT_EQ(page.GetItem(i)->GetKind(), expected[i].kind);
        EXPECT_EQ(page.GetItem(i)->GetFlags(), expected[i].flags);
        EXPECT_EQ(page.GetItem(i)->IsVisible(), expected[i].visible);
        // Every item has to point back to the page that holds it.
        EXPECT_EQ(page.GetItem(i)->GetPage(), &page);
    }
    EXPECT_FALSE(page.GetHotspotsLayer()->GetFlagAttribute(kAttrSaveAttributes));
    EXPECT_FALSE(page.GetPrinterExtentsLayer()->GetFlagAttribute(kAttrSaveAttributes));
    EXPECT_EQ(page.GetLayerCount(), 2);
    EXPECT_EQ(page.GetImageCount(), 1);
    // Both standard layers exist here, yet neither may serve as the active or the default layer;
    // only layers added later qualify.
    EXPECT_EQ(page.GetActiveLayer(), nullptr);
    EXPECT_EQ(page.FindDefaultLayer(false), nullptr);
    // PeekId shows the stored id without giving one, so a page that was never numbered reports
    // kNoPageId.
    EXPECT_EQ(page.PeekId(), kNoPageId);
    EXPECT_EQ(page.GetIndent(), 1);
    EXPECT_EQ(page.GetScale(), 1.0);
    EXPECT_EQ(page.GetImageResolution(), -1.0);
    EXPECT_EQ(page.GetLinearUnitName(), "Inches");
    EXPECT_EQ(page.GetAreaUnitName(), "Sq. Inches");
    EXPECT_EQ(page.GetBackgroundColor(), 0xFFFFFF);
    EXPECT_FALSE(page.GetExternalCoordinates().IsSet());
    // Pages without coordinates read the same unset ones; setting a page's own leaves the others unset,
    // and a copy of the page carries them.
    {
        CPageNode set(kPageKind, "set"), other(kPageKind, "other");
        set.GetExternalCoordinates().pagePointA = CVector3(3, 4, 0);
        set.GetExternalCoordinates().pagePointB = CVector3(30, 40, 0);
        set.SetCoordinateRotation(0.5);
        EXPECT_TRUE(set.GetExternalCoordinates().IsSet());
        // Reading through a const reference makes sure the const accessor is the one used, so the
        // check itself cannot give the page coordinates of its own.
        const CPageNode& reader = other;
        EXPECT_FALSE(reader.GetExternalCoordinates().IsSet());
        EXPECT_EQ(reader.GetCoordinateRotation(), 0.0);
        CPageNode copy(set);
        EXPECT_EQ(copy.GetPagePointB(), CVector3(30, 40, 0));
        EXPECT_EQ(copy.GetCoordinateRotation(), 0.5);
        // Changing the copy must not reach back into its source, which would happen if the two
        // shared one set of coordinates.
        copy.SetCoordinateRotation(1.0);
        EXPECT_EQ(set.GetCoordinateRotation(), 0.5);
    }
    EXPECT_EQ(page.GetViewData(), nullptr);
    // Index 3 is one past the last item. GetItem answers null there, and SwapItems answers -1 when
    // either index is out of range.
    EXPECT_EQ(page.GetItem(3), nullptr);
    EXPECT_EQ(page.SwapItems(0, page.GetItemCount()), -1);
    EXPECT_EQ(page.SwapItems(-1, 0), -1);
}

TEST(CPageNode, ChildrenTurnTheirParentIntoTheFolderOfItsFamily) {
    // Each row gives the parent's kind before it gets a child and the kind expected afterwards.
    // Two of the rows start as folders and must keep their kind.
    const struct {
        int kind, folder;
    } cases[] = {{kExternalDocumentKind, kExternalDocumentFolderKind},
                 {kExternalDocumentFolderKind, kExternalDocumentFolderKind},
                 {kPdfTiffPageKind, kPdfTiffFolderKind},
                 {kPageKind, kFolderKind},
                 {kZemFolderKind, kZemFolderKind}};  // a folder already
    for (const auto& c : cases) {
        auto model = EmptyDocument();
        CPageNode* parent = model->AddPageAtIndent(Page(c.kind, "p"));
        auto child = Page(kPageKind, "c");
        // The child is passed as a named unique_ptr and not as a temporary, because InsertPage
        // empties it on success only.
        ASSERT_NE(parent->InsertPage(child, kInsertFirstChild), nullptr);
        EXPECT_EQ(parent->GetKind(), c.folder) << "kind " << c.kind;
    }
}

TEST(CPageNode, InsertPageModesAndRefusals) {
    auto model = EmptyDocument();
    CPageNode* root = model->GetRoot();
    CPageNode* b = model->AddPageAtIndent(Page(kPageKind, "B"));
    model->SetInitialPage(-1);
    auto a = Page(kPageKind, "A");
    auto c = Page(kPageKind, "C");
    auto b1 = Page(kPageKind, "B1");
    auto b0 = Page(kPageKind, "B0");
    ASSERT_NE(b->InsertPage(a, kInsertBefore), nullptr);
    EXPECT_EQ(model->GetInitialPage(), 1);
    ASSERT_NE(b->InsertPage(c, kInsertAfter), nullptr);
    ASSERT_NE(b->InsertPage(b1, kInsertLastChild), nullptr);
    // This form also reports where the new page ended up, through its first argument.
    CPageNode* pos = nullptr;
    // B1 is already a child of B, so first child must put B0 in front of it. The title check below
    // shows the order B0, B1.
    ASSERT_NE(b->InsertPage(pos, b0, kInsertFirstChild), nullptr);
    EXPECT_EQ(pos->GetTitle(), "B0");
    // One more than the parent: B sits at indent 1.
    EXPECT_EQ(pos->GetIndent(), 2);
    EXPECT_EQ(Titles(*model), (std::vector<std::string>{"A", "B", "B0", "B1", "C"}));

    // The root has no siblings, so before and after are refused there. The same page is then
    // offered again with an unknown mode, which works only because a refusal leaves it in the
    // caller's hands.
    auto refusedAtRoot = Page(kPageKind, "X");
    EXPECT_EQ(root->InsertPage(refusedAtRoot, kInsertBefore), nullptr);
    EXPECT_EQ(root->InsertPage(refusedAtRoot, kInsertAfter), nullptr);
    EXPECT_NE(refusedAtRoot, nullptr);  // still the caller's
    EXPECT_EQ(b->InsertPage(refusedAtRoot, 7), nullptr);

    auto other = EmptyDocument();
    CPageNode* foreign = other->AddPageAtIndent(Page(kPageKind, "F"));
    std::unique_ptr<CPageNode> taken = foreign->DetachFromParent();
    // Detaching clears the document of a page, so it is set again here. The page then has no
    // parent but still names another document, and InsertPage must refuse it for that reason.
    taken->SetDocumentRecursive(other.get());
    EXPECT_EQ(b->InsertPage(taken, kInsertAfter), nullptr);
    // A, B, B0, B1 and C. The root is not counted, and the refused pages left no trace.
    EXPECT_EQ(model->GetPageCount(), 5);
}

TEST(CPageNode, InsertNewPageGivesAnId) {
    auto model = EmptyDocument();
    CPageNode* pos = nullptr;
    CPageNode* added = model->GetRoot()->InsertNewPage(pos, kPageKind, "N", kInsertLastChild);
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(added->PeekId(), 1u);
    // The root can have no sibling, so this fails. The position must come back null, so that a
    // caller does not mistake an older value for the new page.
    EXPECT_EQ(model->GetRoot()->InsertNewPage(pos, kPageKind, "M", kInsertAfter), nullptr);
    EXPECT_EQ(pos, nullptr);
}

TEST(CPageNode, MoveToRefusesTargetsInsideItsOwnSubtree) {
    auto model = EmptyDocument();
    CPageNode* a = model->AddPageAtIndent(Page(kFolderKind, "A", 1));
    CPageNode* a1 = model->AddPageAtIndent(Page(kFolderKind, "A1", 2));
    model->AddPageAtIndent(Page(kPageKind, "A1x", 3));
    CPageNode* b = model->AddPageAtIndent(Page(kPageKind, "B", 1));
    // Tries the page itself and its direct child as targets, in all four modes. Even before and
    // after are refused, since a position next to A1 still lies inside A.
    for (CPageNode* target : {a, a1})
        for (int mode : {kInsertBefore, kInsertFirstChild, kInsertLastChild, kInsertAfter})
            EXPECT_EQ(a->MoveTo(target, mode), nullptr);
    // The target is fine here but 0 is not a valid mode. The next line has a valid mode but a
    // target without siblings.
    EXPECT_EQ(a->MoveTo(b, 0), nullptr);
    EXPECT_EQ(a->MoveTo(model->GetRoot(), kInsertAfter), nullptr);
    EXPECT_EQ(Titles(*model), (std::vector<std::string>{"A", "A1", "A1x", "B"}));  // nothing moved

    // A successful move returns the moved page itself. A takes its children along, so A1 and A1x
    // follow it under B.
    EXPECT_EQ(a->MoveTo(b, kInsertLastChild), a);
    EXPECT_EQ(Titles(*model), (std::vector<std::string>{"B", "A", "A1", "A1x"}));
    EXPECT_EQ(a->GetIndent(), 2);
    // B was created as a plain page; a child that arrives by a move turns it into a folder just as
    // an inserted one does.
    EXPECT_EQ(b->GetKind(), kFolderKind);
    EXPECT_EQ(a->MoveTo(nullptr, kInsertFirstChild), a);  // null: the root
    EXPECT_EQ(Titles(*model), (std::vector<std::string>{"A", "A1", "A1x", "B"}));
    // Both pages have the same parent, so taking B out shifts its siblings. The target position
    // has to be right after the removal: A, B becomes B, A.
    EXPECT_EQ(b->MoveTo(a, kInsertBefore), b);  // before its old neighbour
    EXPECT_EQ(Titles(*model), (std::vector<std::string>{"B", "A", "A1", "A1x"}));
}

TEST(CPageNode, MovingIntoAnotherDocumentTakesTheWholeSubtreeAlong) {
    auto from = EmptyDocument();
    CPageNode* folder = from->AddPageAtIndent(Page(kFolderKind, "F", 1));
    // Indent 2 directly after F at indent 1 makes this page a child of F. The test never moves it
    // by name, only through its parent.
    CPageNode* inner = from->AddPageAtIndent(Page(kPageKind, "G", 2));
    auto to = EmptyDocument();
    CPageNode* target = to->AddPageAtIndent(Page(kPageKind, "T", 1));
    ASSERT_EQ(folder->MoveTo(target, kInsertAfter), folder);
    EXPECT_EQ(folder->GetDocument(), to.get());
    EXPECT_EQ(inner->GetDocument(), to.get());
    // Both pages have left the source, and the target document below counts T, F and G.
    EXPECT_EQ(from->GetPageCount(), 0);
    EXPECT_EQ(to->GetPageCount(), 3);
    // The source goes first on purpose: a document pointer not updated anywhere in the subtree
    // would now be dangling when the id is asked for.
    from.reset();
    EXPECT_EQ(inner->GetId(), 1u);  // asks the new document, not the gone one
}

TEST(CPageNode, DetachFromParentHandsOverOwnership) {
    auto model = EmptyDocument();
    CPageNode* a = model->AddPageAtIndent(Page(kPageKind, "A"));
    std::unique_ptr<CPageNode> owned = a->DetachFromParent();
    // The very same object is handed out, not a copy, so the raw pointer stays usable as long as
    // the unique_ptr lives.
    EXPECT_EQ(owned.get(), a);
    EXPECT_EQ(a->GetParent(), nullptr);
    EXPECT_EQ(a->GetDocument(), nullptr);
    // With no parent and no document left there is nothing to detach from, so the second call
    // gives null and no second owner arises.
    EXPECT_EQ(a->DetachFromParent(), nullptr);
    // The root has no parent either, but its document holds it. It can be detached, and the
    // document is then left without a root.
    std::unique_ptr<CPageNode> root = model->GetRoot()->DetachFromParent();
    EXPECT_NE(root, nullptr);
    EXPECT_EQ(model->GetRoot(), nullptr);
}

TEST(CPageNode, SiblingAndChildPositions) {
    auto model = EmptyDocument();
    CPageNode* f = model->AddPageAtIndent(Page(kFolderKind, "F", 1));
    CPageNode* x = model->AddPageAtIndent(Page(kPageKind, "X", 2));
    CPageNode* y = model->AddPageAtIndent(Page(kPageKind, "Y", 2));
    CPageNode* pos = nullptr;
    // The position is a cursor: GetFirstChild sets it to X, the next call moves on to Y, and the
    // one after that runs off the end and gives null.
    EXPECT_EQ(f->GetFirstChild(pos), x);
    EXPECT_EQ(f->GetNextChild(pos), y);
    EXPECT_EQ(f->GetNextChild(pos), nullptr);
    EXPECT_EQ(x->GetNextSibling(), y);
    EXPECT_EQ(y->GetPreviousSibling(), x);
    EXPECT_EQ(x->GetPreviousSibling(), nullptr);
    EXPECT_EQ(f->FindChildPosition(y), y);
    // Y is a grandchild of the root. Only direct children are searched, while the descendant count
    // below takes in every level: F, X and Y.
    EXPECT_EQ(model->GetRoot()->FindChildPosition(y), nullptr);
    EXPECT_EQ(model->GetRoot()->CountDescendants(), 3);
    EXPECT_EQ(model->GetRoot()->GetPositionInParent(), nullptr);
}

TEST(CPageNode, PasswordsAreExactAndOneBased) {
    CPageNode page(kPageKind, "");
    EXPECT_EQ(page.AddPassword("Secret"), 1);
    // Adding a password that is there already returns its existing position and stores nothing, so
    // the next new one gets 2.
    EXPECT_EQ(page.AddPassword("Secret"), 1);
    EXPECT_EQ(page.AddPassword("other"), 2);
    // 0 means not found, which is why positions start at 1. Case matters in the comparison.
    EXPECT_EQ(page.FindPassword("secret"), 0);
    EXPECT_EQ(page.FindPassword("other"), 2);
    // Two passwords are stored, so an empty answer for 2 shows that GetPassword counts from 0,
    // unlike AddPassword and FindPassword. Out of range indexes give an empty string.
    EXPECT_EQ(page.GetPassword(2), "");
    EXPECT_EQ(page.GetPassword(-1), "");
    EXPECT_EQ(page.RemovePassword("Secret"), 1);
    EXPECT_EQ(page.ClearPasswords(), 0);
}

TEST(CPageNode, ImageFileAndDisplayTitle) {
    CPageNode page(kPageKind, "");
    page.SetImageFile("C:\\plans\\A-101.tif;PG2", false);
    EXPECT_EQ(page.GetImageFile(false), "C:\\plans\\A-101.tif;PG2");
    // With true, the part from the semicolon on is cut off and leaves a plain file path.
    EXPECT_EQ(page.GetImageFile(true), "C:\\plans\\A-101.tif");
    // The page has no title, so true falls back to the file name in angle brackets, without
    // folder, extension and suffix. With false the empty title is returned as it is; a real title,
    // set below, wins over the file name.
    EXPECT_EQ(page.GetDisplayTitle(true), "<A-101>");
    EXPECT_EQ(page.GetDisplayTitle(false), "");
    page.SetTitle("Sheet 1");
    EXPECT_EQ(page.GetDisplayTitle(true), "Sheet 1");
    EXPECT_EQ(page.GetItemImagePath(0, true, 0), "C:\\plans\\A-101.tif");
    EXPECT_EQ(page.GetItemImagePath(3, true, 0), "");
    EXPECT_STREQ(CPageNode::KindLabel(&page), "Page");
    EXPECT_STREQ(CPageNode::KindLabel(nullptr), "none");
    CPageNode pdf(kExternalDocumentKind, "");
    pdf.SetImageFile("spec.PDF", false);
    EXPECT_STREQ(CPageNode::KindLabel(&pdf), "Adobe PDF");
}

TEST(CPageNode, ImageDigestOfAMissingFileIsNoDigest) {
    auto model = EmptyDocument();
    const auto folder = zem::testing::TestEnvironment::TempFolder();
    // The page below names its image by a relative path, which is looked up from the folder of the
    // document's path. The file is therefore written under that same folder.
    model->SetPath((folder / "doc.zemFR").string());
    zem::testing::WriteFile(folder / "img" / "a.tif", "image bytes");
    CPageNode* page = model->AddPageAtIndent(Page(kPageKind, "P"));
    page->SetImageFile("img/a.tif;PG3", true);
    unsigned char expected[20];
    // The digest covers the 11 bytes of the file's content alone. The ;PG3 suffix on the page's
    // image file plays no part in finding or hashing the file.
    CSha1::Compute("image bytes", 11, expected);
    // The string holds the 20 raw bytes, not hex text. The length is given because a zero byte
    // inside the digest would otherwise cut the expected string short.
    EXPECT_EQ(CPageNode::DigestToString(page->GetImageDigest()),
              std::string(reinterpret_cast<char*>(expected), 20));
    EXPECT_EQ(page->CompareImageDigest(), 1);
    zem::testing::WriteFile(folder / "img" / "a.tif", "changed");
    // The stored digest still belongs to the old content, so the comparison has to read the file
    // again. The results are 1 for equal, -1 for different and 0 when there is no digest to
    // compare.
    EXPECT_EQ(page->CompareImageDigest(), -1);

    page->SetImageFile("img/missing.tif", false);
    // A file that cannot be read must also clear the digest; otherwise the one from a.tif would
    // stay and be taken for the new file's.
    EXPECT_FALSE(page->UpdateImageDigest());
    EXPECT_TRUE(page->IsImageDigestEmpty());
    EXPECT_EQ(page->CompareImageDigest(), 0);
    CPageNode detached(kPageKind, "");
    EXPECT_FALSE(detached.UpdateImageDigest());
}

TEST(CPageNode, ChangeScaleRescalesEntitiesAndRefusesUnusableScales) {
    CPageNode page(kPageKind, "");
    CEntity* line = page.AddLayer("L", true, 0)->NewEntity(kLine);
    auto* points = static_cast<CPointListBlock*>(line->NewBlock(kPointListBlock));
    points->AddPoint({1, 2, 0});
    // The scale is 1.0 already, so this succeeds and leaves the point at (1, 2). The next call
    // multiplies by 2.0 / 1.0 and gives (2, 4).
    EXPECT_TRUE(page.ChangeScale(1.0));
    EXPECT_TRUE(page.ChangeScale(2.0));
    EXPECT_EQ(points->GetPoint(0), CVector3(2, 4, 0));
    EXPECT_EQ(page.GetScale(), 2.0);
    // NaN compares false with everything and infinity is greater than zero, so a plain test for
    // zero or less would not stop either of them.
    for (double bad : {0.0, -1.0, std::nan(""), std::numeric_limits<double>::infinity()}) {
        EXPECT_FALSE(page.ChangeScale(bad)) << bad;
        // A refusal must come before any entity is touched, since points scaled by NaN or zero
        // could not be brought back.
        EXPECT_EQ(points->GetPoint(0), CVector3(2, 4, 0));
    }
    // SetScale stores the number without checking it and without moving any points. ChangeScale
    // must then refuse even a good new scale, because the factor 3.0 / 0.0 is unusable.
    page.SetScale(0.0);  // as read from a broken file
    EXPECT_FALSE(page.ChangeScale(3.0));
    EXPECT_EQ(points->GetPoint(0), CVector3(2, 4, 0));
}

TEST(CPageNode, NextEntityIdAndActiveLayer) {
    CPageNode page(kPageKind, "");
    // With false the next id is only looked at; with true it is used up. Hence 1, 1, 1 and then 2.
    EXPECT_EQ(page.NextEntityId(false), 1);
    EXPECT_EQ(page.NextEntityId(false), 1);
    EXPECT_EQ(page.NextEntityId(true), 1);
    EXPECT_EQ(page.NextEntityId(true), 2);

    CLayer* locked = page.AddLayer("locked", true, 0);
    locked->SetTextAttribute(kAttrPassword, "pw");
    CLayer* open = page.AddLayer("open", true, 0);
    page.SetActiveLayer(locked);
    // The layer stored as active has a password, so GetActiveLayer passes over it and answers with
    // the one that is open.
    EXPECT_EQ(page.GetActiveLayer(), open);
    EXPECT_EQ(page.FindDefaultLayer(true), open);
    page.SetActiveLayer(open);
    // The password is set after the layer was made active, so the lock has to be checked on each
    // read, not only in SetActiveLayer. With both layers locked there is no candidate left.
    open->SetTextAttribute(kAttrPassword, "x");
    EXPECT_EQ(page.GetActiveLayer(), nullptr);
    EXPECT_EQ(page.FindDefaultLayer(false), nullptr);
}

TEST(CPageNode, CreateHotspotEntityOnlyForHotspotTypes) {
    CPageNode page(kPageKind, "");
    // The error is thrown as a bare ZV_ERR value, so it is caught by value and compared directly.
    // FAIL covers the case where nothing is thrown.
    try {
        page.CreateHotspotEntity(kRectangle);
        FAIL() << "no error";
    } catch (ZV_ERR code) {
        EXPECT_EQ(code, ZV_ERR_ARGUMENT);
    }
    // No user layer exists yet, so the call makes one under this name and leaves it active. The
    // second hotspot further down must land on the same layer and not make another.
    CEntity* e = page.CreateHotspotEntity(kRectangularHotspot);
    EXPECT_EQ(e->GetLayer()->GetName(), "HS~-Layer1");
    EXPECT_EQ(page.GetActiveLayer(), e->GetLayer());
    EXPECT_EQ(e->GetId(), 1);
    EXPECT_EQ(page.GetLastAddedEntity(), e);
    EXPECT_EQ(page.CreateHotspotEntity(kPolylineHotspot)->GetLayer(), e->GetLayer());
}

TEST(CPageNode, ItemCountersAndLookups) {
    CPageNode page(kPageKind, "");
    CLayer* markup = page.AddLayer("Markup", true, 0);
    // The markup layer sits at index 3 after the standard items, so the image inserted after it
    // gets index 4.
    CPageImage* colour = page.InsertImageItemAfter(markup, "red.tif", 0xFF, true);
    ASSERT_NE(colour, nullptr);
    EXPECT_EQ(page.FindItemIndex(colour), 4);
    EXPECT_EQ(colour->GetName(), "");
    CPageImage stray("x", 0, true, 0);
    // The stray image belongs to no page, so there is no position to insert after: the call gives
    // null and adds nothing.
    EXPECT_EQ(page.InsertImageItemAfter(&stray, "y.tif", 0, true), nullptr);
    EXPECT_EQ(page.AddImageItem("i.tif", 0, true, 0)->GetName(), "Image");
    // The foreground, red.tif and i.tif. The refused y.tif must not appear in either count.
    EXPECT_EQ(page.CountImageItems(), 3);
    EXPECT_EQ(page.GetImageCount(), 3);
    EXPECT_EQ(page.CountMarkupLayers(), 1);
    EXPECT_EQ(page.FindLayerByName("Markup"), markup);
    EXPECT_EQ(page.FindLayerByName("markup"), nullptr);
    EXPECT_EQ(page.FindLayerByName(""), nullptr);
    page.GetHotspotsLayer()->NewEntity(kRectangularHotspot);
    EXPECT_FALSE(page.HasMarkupEntities());  // the hotspots layer is no user layer
    // This count does include the hotspot that HasMarkupEntities leaves out, so the two cannot
    // stand in for each other.
    EXPECT_EQ(page.CountMarkupEntities(), 1);
    markup->NewEntity(kLine);
    EXPECT_TRUE(page.HasMarkupEntities());
    page.GetPrinterExtentsLayer()->NewEntity(kRectangle);
    EXPECT_EQ(page.GetPrintAreaEntity()->GetType(), kRectangle);
    page.SetActiveLayer(markup);
    page.RemoveItem(markup);
    // Removing the active layer has to clear the stored pointer as well, or the page would keep
    // the address of a deleted layer.
    EXPECT_EQ(page.GetStoredActiveLayer(), nullptr);
    EXPECT_EQ(page.GetLayerCount(), 2);
    page.DeleteItems();
    EXPECT_EQ(page.GetItemCount(), 0);
    // The layer and image counts must be brought down together with the items, as they are
    // reported separately from the item count.
    EXPECT_EQ(page.GetLayerCount() + page.GetImageCount(), 0);
}

TEST(CPageNode, CopiesAreDeepAndKeepEntityIdsUnique) {
    auto model = EmptyDocument();
    CPageNode* folder = model->AddPageAtIndent(Page(kFolderKind, "F", 1));
    CPageNode* page = model->AddPageAtIndent(Page(kPageKind, "P", 2));
    page->SetScale(2.5);
    page->AddPassword("pw");
    page->CreateHashRecordIH();
    CLayer* layer = page->AddLayer("Markup", true, 0);
    page->SetActiveLayer(layer);
    for (int i = 0; i < 3; ++i) layer->NewEntity(kLine);

    // Only the folder is copied by name; the page with its layer and lines must come along as part
    // of the subtree.
    CPageNode copy(*folder);
    EXPECT_EQ(copy.GetTitle(), "F");
    ASSERT_EQ(copy.GetChildCount(), 1);
    CPageNode* copiedPage = copy.GetChildPages().front().get();
    EXPECT_EQ(copiedPage->GetScale(), 2.5);
    EXPECT_EQ(copiedPage->GetPasswordCount(), 0);  // passwords, id and hash records are not copied
    EXPECT_EQ(copiedPage->GetHashRecordIH(), nullptr);
    EXPECT_EQ(copiedPage->PeekId(), kNoPageId);
    EXPECT_EQ(copiedPage->GetDocument(), nullptr);
    CLayer* copiedLayer = copiedPage->GetLayerAt(3);
    ASSERT_NE(copiedLayer, nullptr);
    EXPECT_NE(copiedLayer, layer);
    EXPECT_EQ(copiedLayer->GetPage(), copiedPage);
    // The active layer has to be translated to the matching layer of the copy. Taking over the
    // pointer would tie the copy to a layer owned by the source.
    EXPECT_EQ(copiedPage->GetStoredActiveLayer(), copiedLayer);
    EXPECT_EQ(copiedLayer->GetEntityCount(), 3);
    EXPECT_EQ(copiedLayer->GetEntity(0)->GetLayer(), copiedLayer);
    EXPECT_EQ(page->GetLastAddedEntity(), layer->GetEntity(2));  // the source is untouched
    // A set drops duplicates, so three copied lines and one new line give 4 only if all ids
    // differ. A copy that started numbering afresh would hand out a used id and end up with 3.
    std::set<int> ids;
    for (const auto& e : copiedLayer->GetEntities()) ids.insert(e->GetId());
    ids.insert(copiedLayer->NewEntity(kLine)->GetId());
    EXPECT_EQ(ids.size(), 4u);
}

TEST(CPageNode, NoNodeEndsUpInsideItsOwnSubtree) {
    auto model = EmptyDocument();
    model->AddPageAtIndent(Page(kFolderKind, "A", 1));
    // Detached first, so that the test holds A itself and can offer it to its own child.
    std::unique_ptr<CPageNode> a = model->FindPageByTitle("A")->DetachFromParent();
    auto child = Page(kPageKind, "C");
    CPageNode* c = a->InsertPage(child, kInsertLastChild);
    ASSERT_NE(c, nullptr);
    // Accepting this would make A and C own each other, and neither would ever be freed. A must
    // therefore stay with the caller, as the next line checks.
    EXPECT_EQ(c->InsertPage(a, kInsertLastChild), nullptr);  // a page into its own child
    EXPECT_NE(a, nullptr);
    // A null target stands for the root, so this asks the root to become its own child.
    EXPECT_EQ(model->GetRoot()->MoveTo(nullptr, kInsertLastChild), nullptr);  // the root stays the root
    CPageNode free(kPageKind, "free");
    // The page lives on the stack, so deleting it would be fatal. Its title is read afterwards to
    // show that it is still there.
    free.RemoveAndDelete();  // held by no parent: left to its holder
    EXPECT_EQ(free.GetTitle(), "free");
    CEntity loose(kLine);
    // An entity without a layer is likewise left to its holder, and false reports that nothing was
    // deleted.
    EXPECT_FALSE(loose.Delete());
    CDocumentModel noRoot;
    // CreateRoot was never called, so there is no node to hang the page under, and the call
    // reports it by throwing.
    EXPECT_THROW(noRoot.AddPageAtIndent(Page(kPageKind, "x")), ZV_ERR);
}
