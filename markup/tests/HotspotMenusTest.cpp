// The hotspot menu grid: where each generated hotspot stands, worked out here from the menu's formulas,
// which hotspots are made and which ones an overflow takes back.
#include <gtest/gtest.h>

#include <algorithm>

#include "markup/HotspotMenus.h"
#include "model/library/ActionBlock.h"
#include "model/library/DocumentModel.h"
#include "model/library/Entity.h"
#include "model/library/Layer.h"
#include "model/library/PageNode.h"
#include "model/library/TextBlock.h"

namespace {

// Letter pages at 100 dpi; a text is 0.6 of its height wide per letter (or its set width).
class FakeHost : public IHotspotMenuHost {
public:
    // Records what an overflow takes back. The tests use just the number of entries, as the
    // entities have been deleted by then.
    std::vector<CEntity*> removed;
    bool IsPageShown(CPageNode*) override { return true; }
    // With this fixed size the expected places can be worked out by hand: 8.5 wide and 11 high,
    // with y running from 0 at the top edge to -11 at the bottom.
    bool GetPageSize(CPageNode*, double& w, double& h, double& res) override {
        w = 8.5, h = 11.0, res = 100;
        return true;
    }
    int GetRotation(CPageNode*) override { return 0; }
    // The new hotspot goes at the end of the page's hotspot layer, which lets the tests match
    // hotspots to children by position.
    CEntity* NewHotspot(CPageNode* page, const CEntity& sample) override {
        CEntity* e = page->GetHotspotsLayer()->NewEntity(kLabeledHotspot);
        CopySampleStyle(*e, sample);
        return e;
    }
    void LayOut(CEntity* e) override {
        auto* t = static_cast<CTextBlock*>(e->GetBlock(kTextBlock));
        // A character width of 0 means "not set", and the width is then derived from the height:
        // at 0.22 a letter takes 0.132, so "Plans" is 0.66 wide.
        const double per = t->GetCharWidth() > 0 ? t->GetCharWidth() : 0.6 * t->GetCharHeight();
        const double w = per * double(t->GetText().size()), h = t->GetCharHeight();
        const CVector3 a = t->GetAnchor();
        // The anchor is the middle of the text for justification 3, its right end for 2 and its
        // left end otherwise.
        const double x0 = t->GetJustification() == 3   ? a.x - w / 2
                          : t->GetJustification() == 2 ? a.x - w
                                                       : a.x;
        // The frame runs from top left over top right and bottom right to bottom left, and the
        // fifth point closes it. The overflow test reads point 1 as the right edge.
        CVector3* f = t->GetFrame();
        f[0] = CVector3(x0, a.y, 0), f[1] = CVector3(x0 + w, a.y, 0), f[2] = CVector3(x0 + w, a.y - h, 0);
        f[3] = CVector3(x0, a.y - h, 0), f[4] = f[0];
    }
    void RemoveHotspot(CEntity* e) override {
        // Noted before the deletion, while the pointer still refers to a live entity.
        removed.push_back(e);
        e->Delete();
    }
    void Status(const CString&) override {}
};

// A small document with a folder "Plans" under the root, and a sample hotspot whose text and
// action blocks serve as the pattern for generated ones.
struct Menu {
    CDocumentModel model;
    CPageNode* root = nullptr;
    CPageNode* top = nullptr;
    CEntity sample{kLabeledHotspot};
    Menu() {
        root = model.CreateRoot();
        CPageNode* at = nullptr;
        top = root->InsertNewPage(at, kFolderKind, "Plans", kInsertLastChild);
        auto* text = static_cast<CTextBlock*>(sample.NewBlock(kTextBlock));
        text->SetJustification(1);
        sample.NewBlock(kActionBlock);
    }
    CPageNode* Add(CPageNode* parent, int kind, const std::string& title) {
        CPageNode* at = nullptr;
        return parent->InsertNewPage(at, kind, title, kInsertLastChild);
    }
};

// Returns a snapshot in layer order, so it has to be taken again after a menu has been built or
// hotspots removed.
std::vector<CEntity*> HotspotsOf(CPageNode* page) {
    std::vector<CEntity*> out;
    for (const auto& e : page->GetHotspotsLayer()->GetEntities()) out.push_back(e.get());
    return out;
}

const CTextBlock& Text(CEntity* e) {
    return *static_cast<CTextBlock*>(e->GetBlock(kTextBlock));
}

}  // namespace

// Entry i stands in column i % 3 and row i / 3. For i = 4 that is column 1, row 1: x = 0.75 +
// 2.333 = 3.083 and y = -3 - 0.22 - 0.66 = -3.88.
TEST(HotspotMenus, SevenChildrenInThreeColumnsFillRowsFirst) {
    Menu m;
    std::vector<CPageNode*> children;
    for (int i = 1; i <= 7; ++i) children.push_back(m.Add(m.top, kFolderKind, "F" + std::to_string(i)));
    CHotspotMenuOptions o;
    o.columns = 3;
    // Return links would take the first row on a folder below the top; they are off here so that
    // just the grid is tested.
    o.returnLinks = false;
    FakeHost host;
    BuildHotspotMenu(m.top, m.top, o, m.sample, host);
    const std::vector<CEntity*> made = HotspotsOf(m.top);
    ASSERT_EQ(made.size(), 7u);
    // The text height is 2 percent of the page height, 0.22. The width left between the two
    // margins of 0.75 is shared by three columns.
    const double h = 11.0 * 0.02, cw = (8.5 - 0.75 - 0.75) / 3;
    for (int i = 0; i < 7; ++i) {
        const int c = i % 3, r = i / 3;
        EXPECT_NEAR(Text(made[i]).GetAnchor().x, 0.75 + c * cw, 1e-9) << i;
        EXPECT_NEAR(Text(made[i]).GetAnchor().y, -3.0 - h - 3 * h * r, 1e-9) << i;
        EXPECT_NEAR(Text(made[i]).GetCharHeight(), h, 1e-12);
        EXPECT_EQ(Text(made[i]).GetCharWidth(), 0.0) << "a title that fits keeps its width";
        auto* action = static_cast<CActionBlock*>(made[i]->GetBlock(kActionBlock));
        // A jump within the document is stored as action type 2 with the target page itself, here
        // the child in the same place of the order.
        EXPECT_EQ(action->GetActionType(), 2);
        EXPECT_EQ(action->GetTargetPage(), children[size_t(i)]);
        EXPECT_EQ(Text(made[i]).GetText(), children[size_t(i)]->GetTitle());
    }
}

// One build from the top folder also fills the folder and the page below it, so the test looks at
// three levels after a single call.
TEST(HotspotMenus, ReturnLinksGapsCompressionAndExternalDocuments) {
    Menu m;
    CPageNode* sub = m.Add(m.top, kFolderKind, "Level two");
    CPageNode* page = m.Add(sub, kPageKind, "A sheet");
    m.Add(sub, kFolderKind, "A title far too long for one column of the menu page");
    CPageNode* external = m.Add(sub, 2, "Specs");
    external->SetImageFile("specs\\book.pdf", false);
    CHotspotMenuOptions o;
    o.columns = 3;
    // Leaves the sheet and the external document without links, so of the three children only the
    // folder gets one.
    o.linksToFoldersOnly = true;
    FakeHost host;
    BuildHotspotMenu(m.top, m.top, o, m.sample, host);
    const double h = 11.0 * 0.02, cw = (8.5 - 1.5) / 3;

    // The second-level folder: its return link in the first row, the entries from the next row; the page
    // child takes its cell without a hotspot.
    const std::vector<CEntity*> onSub = HotspotsOf(sub);
    // One return link to "Plans" and one entry for the folder with the long title.
    ASSERT_EQ(onSub.size(), 2u);
    EXPECT_EQ(Text(onSub[0]).GetText(), "Plans");
    EXPECT_NEAR(Text(onSub[0]).GetAnchor().x, 0.75, 1e-9);
    EXPECT_NEAR(Text(onSub[0]).GetAnchor().y, -3.0 - h, 1e-9);
    const CTextBlock& longOne = Text(onSub[1]);
    EXPECT_NEAR(longOne.GetAnchor().x, 0.75 + cw, 1e-9) << "column 1: the page child kept column 0";
    // The return link fills row 0, which pushes the entries down by one row spacing of 3 h.
    EXPECT_NEAR(longOne.GetAnchor().y, -3.0 - h - 3 * h, 1e-9);
    const double wt = 0.6 * h * double(longOne.GetText().size());
    // The title has 52 letters and would be 6.864 wide in a column of 2.333. With 2 h = 0.44 taken
    // off both, the ratio is 1.893 / 6.424 = 0.295, and h x 0.295 x 0.98 gives a character width
    // of about 0.0635.
    EXPECT_NEAR(longOne.GetCharWidth(), h * (cw - 2 * h) / (wt - 2 * h) * 0.98, 1e-12);

    // The page two levels below the top: links along its top edge, to the top page first.
    const std::vector<CEntity*> onPage = HotspotsOf(page);
    ASSERT_EQ(onPage.size(), 2u);
    EXPECT_EQ(Text(onPage[0]).GetText(), "Plans");
    EXPECT_EQ(Text(onPage[1]).GetText(), "Level two");
    EXPECT_NEAR(Text(onPage[0]).GetAnchor().x, 2 * h, 1e-9);
    EXPECT_NEAR(Text(onPage[0]).GetAnchor().y, -2.5 * h, 1e-9);
    // The second link starts one text height after the end of the first: 0.44 + 0.66 for the five
    // letters of "Plans" + 0.22 = 1.32.
    EXPECT_NEAR(Text(onPage[1]).GetAnchor().x, 2 * h + 0.6 * h * 5 + h, 1e-9);
    // The one hotspot found there is the entry for "Level two".
    EXPECT_TRUE(HotspotsOf(m.top).size() == 1u) << "the top page has no return links";

    // Links to every child: the external document's jump names its file.
    Menu all;
    CPageNode* ext = all.Add(all.top, 2, "Specs");
    ext->SetImageFile("specs\\book.pdf", false);
    o.linksToFoldersOnly = false;
    // The options are used again with the folder restriction lifted, which is what gives the
    // external document its hotspot.
    BuildHotspotMenu(all.top, all.top, o, all.sample, host);
    ASSERT_EQ(HotspotsOf(all.top).size(), 1u);
    auto* action = static_cast<CActionBlock*>(HotspotsOf(all.top)[0]->GetBlock(kActionBlock));
    EXPECT_TRUE(action->GetDocumentFlag());
    EXPECT_EQ(action->GetDocumentPath(), "specs\\book.pdf");
}

// Fills two columns downwards with more entries than they hold, then checks where the next column
// begins and which hotspots are removed once entries pass the right edge.
TEST(HotspotMenus, ColumnsFirstMoveOnAtTheBottomMarginAndAnOverflowTakesBackOnlyThisRun) {
    Menu m;
    // The user's own hotspot outside the image stays whatever happens.
    CEntity* own = m.top->GetHotspotsLayer()->NewEntity(kRectangularHotspot);
    for (int i = 0; i < 40; ++i) m.Add(m.top, kFolderKind, "S" + std::to_string(i));
    CHotspotMenuOptions o;
    o.columns = 2;
    o.rowOrColumnFirst = 1;
    o.heightFraction = 0.02;
    FakeHost host;
    BuildHotspotMenu(m.top, m.top, o, m.sample, host);
    // 2 percent of 11 is 0.22, and two columns share 8.5 - 1.5 = 7, so each is 3.5 wide.
    const double h = 0.22, cw = 3.5;
    std::vector<CEntity*> made;
    // Sets the user's hotspot aside, so that the indices below count generated entries alone.
    for (CEntity* e : HotspotsOf(m.top))
        if (e != own) made.push_back(e);
    // Rows 3 h apart from the top margin; the first anchor below the bottom line starts column 1.
    int perColumn = 0;
    while (-3.0 - h - 3 * h * perColumn >= 0.5 - 11.0) ++perColumn;
    // The rows run from -3.22 in steps of 0.66. Row 11 at -10.48 is still above the bottom line at
    // -10.5 and row 12 at -11.14 is not, so a column holds 12.
    ASSERT_GT(int(made.size()), perColumn);
    EXPECT_NEAR(Text(made[size_t(perColumn)]).GetAnchor().x, 0.75 + cw, 1e-9);
    EXPECT_NEAR(Text(made[size_t(perColumn)]).GetAnchor().y, -3.0 - h, 1e-9);
    // Beyond the second column the entries leave the image; the overflow takes exactly those back.
    EXPECT_FALSE(host.removed.empty());
    // Made and removed together give the 40 children, so no entry was skipped without being
    // counted.
    EXPECT_EQ(made.size() + host.removed.size(), 40u);
    // Columns start at 0.75, 4.25 and 7.75, and a fourth would start at 11.25, beyond the page
    // width of 8.5. So 36 entries stay and 4 are taken back, even though two columns were asked
    // for.
    EXPECT_EQ(made.size(), size_t(3 * perColumn)) << "three columns fit on the page";
    // In the third column a three-letter title such as "S24" ends at 7.75 + 0.396 = 8.146, still
    // on the page.
    for (CEntity* e : made) EXPECT_LE(Text(e).GetFrame()[1].x, 8.5);
    EXPECT_NE(std::find(HotspotsOf(m.top).begin(), HotspotsOf(m.top).end(), own), HotspotsOf(m.top).end());
}
