// The page tree's rules without a window: walking, the caret-and-mark selection, the selected page
// indexes, item texts and icons, number labels and the history list.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "foundation/security/DigitalSignature.h"
#include "model/document/PageViewData.h"
#include "model/document/TW2Doc1.h"
#include "model/library/DocumentModel.h"
#include "model/library/Entity.h"
#include "model/library/Layer.h"
#include "model/library/PageNode.h"
#include "pages/PageHistory.h"
#include "pages/PageTreeDisplay.h"
#include "pages/PageTreeItems.h"

namespace {

// Cover, a folder "Plans" holding "Floor" and "Roof" (and "Roof" holding "Detail"), then "Site":
// document indexes 1 to 6.
struct Fixture {
    // The maps hold plain pointers into the document and the item container, so they are good only
    // while this fixture lives.
    std::unique_ptr<CTW2Doc1> doc;
    std::map<std::string, CPageNode*> page;
    CPageTreeItems items;
    std::map<std::string, CPageTreeItem*> item;

    Fixture() {
        // Runs before any page is made, because the loop below dereferences AppData(p) without a
        // null check.
        RegisterPageDataFactories();
        doc = std::make_unique<CTW2Doc1>();
        CDocumentModel* model = doc->GetDocumentModel();
        CPageNode* root = model->CreateRoot();
        // The new page comes back through the first argument of InsertNewPage, which starts as
        // null so that a failed insert shows. The title becomes the key in the page map, so two
        // pages with the same title would overwrite one another there.
        auto add = [&](CPageNode* anchor, int kind, const std::string& title, int mode) {
            CPageNode* at = nullptr;
            anchor->InsertNewPage(at, kind, title, mode);
            EXPECT_NE(at, nullptr) << title;
            page[title] = at;
            return at;
        };
        add(root, 0, "Cover", kInsertLastChild);
        CPageNode* plans = add(root, 1, "Plans", kInsertLastChild);
        add(plans, 0, "Floor", kInsertLastChild);
        CPageNode* roof = add(plans, 0, "Roof", kInsertLastChild);
        add(roof, 0, "Detail", kInsertLastChild);
        add(root, 0, "Site", kInsertLastChild);
        // As the document fills its tree: depth first, each under its parent's item.
        item["root"] = items.Insert(root, nullptr);
        // Parents stand before their children in this list. The map's [] makes a null entry for a
        // missing key, so listing Detail before Roof would insert Detail with a null parent
        // instead of failing.
        for (const char* t : {"Cover", "Plans", "Floor", "Roof", "Detail", "Site"}) {
            CPageNode* p = page[t];
            // The root's item is filed under "root", not under a title, so pages directly below it
            // need their own branch. Detail takes the other one: its parent's title is "Roof",
            // which finds item["Roof"].
            CPageTreeItem* parent = p->GetParent() == root ? item["root"] : item[p->GetParent()->GetTitle()];
            item[t] = items.Insert(p, parent);
            AppData(p)->treeItem = item[t];
        }
        // The tree starts fully open, so a test that needs hidden pages collapses an item itself.
        for (auto& [name, i] : item) i->expanded = true;
    }
    // Lists the marked items, read from the flags on the items themselves. The fixed name order
    // makes the result independent of the order of the clicks: Roof and then Cover still gives
    // "Cover,Roof". With nothing marked it is empty.
    std::string Marked(const CPageTreeSelection& s) const {
        std::string out;
        for (const char* t : {"root", "Cover", "Plans", "Floor", "Roof", "Detail", "Site"})
            if (item.at(t)->marked) out += std::string(out.empty() ? "" : ",") + t;
        (void)s;
        return out;
    }
};

// Finds the fixture's name for an item by comparing pointers. A null item gives "-", the way the
// tables below write "no caret", and an item the fixture does not know gives "?".
std::string NameOf(const Fixture& f, const CPageTreeItem* i) {
    for (auto& [name, at] : f.item)
        if (at == i) return name;
    return i ? "?" : "-";
}

}  // namespace

TEST(PageTreeItems, WalkInDocumentOrderBothWaysAndFindTheLastItem) {
    Fixture f;
    std::string forward;
    // The walk starts at the root but asks for the next item first, so the root itself is not in
    // the text.
    for (CPageTreeItem* at = CPageTreeItems::GetNextItemInOrder(f.item["root"]); at;
         at = CPageTreeItems::GetNextItemInOrder(at))
        forward += NameOf(f, at) + " ";
    EXPECT_EQ(forward, "Cover Plans Floor Roof Detail Site ");
    std::string backward;
    // With false as the second argument the walk back ends with null after Cover; with true, as
    // checked below, the step back from Cover gives the root.
    for (CPageTreeItem* at = f.items.GetLastItem(); at; at = CPageTreeItems::GetPrevItemInOrder(at, false))
        backward += NameOf(f, at) + " ";
    EXPECT_EQ(backward, "Site Detail Roof Floor Plans Cover ");
    EXPECT_EQ(CPageTreeItems::GetPrevItemInOrder(f.item["Cover"], true), f.item["root"]);
    // Collapsed items hide their pages from the visible walk only.
    f.item["Plans"]->expanded = false;
    // Floor, Roof and Detail all lie below the collapsed Plans, so the next visible item is Site,
    // while the plain walk still goes down into Floor.
    EXPECT_EQ(CPageTreeItems::GetNextVisible(f.item["Plans"]), f.item["Site"]);
    EXPECT_EQ(CPageTreeItems::GetNextItemInOrder(f.item["Plans"]), f.item["Floor"]);
    EXPECT_EQ(f.items.ItemOf(f.page["Roof"]), f.item["Roof"]);
}

TEST(PageTreeSelection, ClicksWithCtrlAndShiftFollowTheCaretAndMarkRules) {
    // One mouse click: the fixture name of the item, the modifier keys held, and whether the click
    // hit the label.
    struct Click {
        const char* item;
        int keys;
        bool hit;
    };
    // The expected state after all the clicks: the marked items in tree order, the caret's name,
    // and the multi-selection state. Caret and marks are checked apart because they can differ:
    // after Ctrl unmarks Roof, the caret stays on Roof.
    struct Case {
        const char* name;
        std::vector<Click> clicks;
        const char* marked;
        const char* caret;
        bool multi;
    };
    const int C = kKeyCtrl, S = kKeyShift;
    // The range's anchor is kept apart from the caret. In the second-shift case, Floor is clicked,
    // Shift on Site marks Floor to Site, and Shift on Cover then marks Cover to Floor, dropping
    // the pages after Floor. Measured from the caret, which stood on Site, the last range would
    // have covered all six pages. Multi mode also outlasts its marks: unmarking the last item
    // leaves it on, and a plain click ends it.
    const std::vector<Case> cases = {
        {"plain click selects one", {{"Floor", 0, true}}, "Floor", "Floor", false},
        {"plain click moves the selection", {{"Floor", 0, true}, {"Site", 0, true}}, "Site", "Site", false},
        {"ctrl adds", {{"Cover", 0, true}, {"Roof", C, true}}, "Cover,Roof", "Roof", true},
        {"ctrl on a marked item in multi mode unmarks it",
         {{"Cover", 0, true}, {"Roof", C, true}, {"Roof", C, true}},
         "Cover",
         "Roof",
         true},
        {"ctrl on the only marked item unmarks it",
         {{"Cover", 0, true}, {"Roof", C, true}, {"Cover", C, true}, {"Roof", C, true}},
         "",
         "Roof",
         true},
        {"shift marks the range from the caret",
         {{"Cover", 0, true}, {"Roof", S, true}},
         "Cover,Plans,Floor,Roof",
         "Roof",
         true},
        {"a second shift keeps the first anchor",
         {{"Floor", 0, true}, {"Site", S, true}, {"Cover", S, true}},
         "Cover,Plans,Floor",
         "Cover",
         true},
        {"shift range runs upwards too",
         {{"Site", 0, true}, {"Roof", S, true}},
         "Roof,Detail,Site",
         "Roof",
         true},
        {"plain click ends multi selection",
         {{"Cover", 0, true}, {"Roof", C, true}, {"Site", 0, true}},
         "Site",
         "Site",
         false},
        {"ctrl while the root is the caret is a plain click",
         {{"root", 0, true}, {"Floor", C, true}},
         "Floor",
         "Floor",
         false},
        {"ctrl on the root selects nothing",
         {{"Floor", 0, true}, {"root", C, true}},
         "Floor",
         "Floor",
         false},
        {"a click beside the label selects nothing",
         {{"Floor", 0, true}, {"Site", 0, false}},
         "Floor",
         "Floor",
         false},
        {"shift without a caret selects nothing", {{"Site", S, true}}, "", "-", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The marks live on the items, so each case needs a new tree; otherwise it would start
        // with the marks of the case before.
        Fixture f;
        CPageTreeSelection s(f.items, f.doc->GetDocumentModel());
        for (const Click& k : c.clicks) s.SelectItemMulti(f.item[k.item], k.keys, k.hit);
        EXPECT_EQ(f.Marked(s), c.marked);
        EXPECT_EQ(NameOf(f, s.GetCaret()), c.caret);
        EXPECT_EQ(s.IsMultiSelection(), c.multi);
    }
}

TEST(PageTreeSelection, SelectedPagesIterateInTreeOrderAndSelectAllNeverTakesTheRoot) {
    Fixture f;
    CPageTreeSelection s(f.items, f.doc->GetDocumentModel());
    // The clicks go Site, Cover, Roof, out of tree order on purpose, so that the walks below show
    // tree order and not click order.
    s.SelectItemMulti(f.item["Site"], 0, true);
    s.SelectItemMulti(f.item["Cover"], kKeyCtrl, true);
    s.SelectItemMulti(f.item["Roof"], kKeyCtrl, true);
    std::string order;
    // GetNextSelected takes no argument: the place in the walk is kept inside the selection
    // object. Two walks on the same object therefore have to run one after the other, as here.
    for (CPageNode* p = s.GetFirstSelected(); p; p = s.GetNextSelected()) order += p->GetTitle() + " ";
    EXPECT_EQ(order, "Cover Roof Site ");
    std::string reverse;
    for (CPageNode* p = s.GetLastSelected(); p; p = s.GetPrevSelected()) reverse += p->GetTitle() + " ";
    EXPECT_EQ(reverse, "Site Roof Cover ");

    s.SelectAll();
    EXPECT_FALSE(f.item["root"]->marked);
    // There are seven items in the tree; without the root six are left.
    EXPECT_EQ(s.GetSelectedCount(), 6);
    s.SelectNone();
    EXPECT_EQ(s.GetSelectedCount(), 1);  // the caret is still there, though not marked
    EXPECT_EQ(f.Marked(s), "");
}

TEST(PageTreeSelection, SelectedPageIndexesTakeAFoldersPagesOnceEach) {
    // The items to pick, in click order, and the document indexes expected from them in ascending
    // order.
    struct Case {
        std::vector<const char*> picked;
        std::vector<int> indexes;
    };
    // Plans is page 2 and brings in Floor (3), Roof (4) and Detail (5). Picking Roof as well must
    // not repeat 4 and 5.
    const std::vector<Case> cases = {
        {{"Cover"}, {1}},
        {{"Plans"}, {2, 3, 4, 5}},
        {{"Plans", "Roof"}, {2, 3, 4, 5}},  // Roof is already in through its folder
        {{"Cover", "Site"}, {1, 6}},
    };
    for (const Case& c : cases) {
        Fixture f;
        CPageTreeSelection s(f.items, f.doc->GetDocumentModel());
        f.page["Roof"]->SetKind(1);  // a folder below a folder: its page comes in once as well
        // The first pick is a plain click, which sets the caret; the others hold Ctrl to add to
        // it.
        for (size_t i = 0; i < c.picked.size(); ++i)
            s.SelectItemMulti(f.item[c.picked[i]], i ? kKeyCtrl : 0, true);
        std::vector<int> list;
        // The list is filled through the argument and its length is returned, so both are
        // compared.
        EXPECT_EQ(s.GetSelectedPageIndexes(list), int(c.indexes.size()));
        EXPECT_EQ(list, c.indexes) << c.picked.front();
    }
}

TEST(PageTreeDisplay, ItemTextsFollowNumberingFileNamesAndOrdering) {
    Fixture f;
    CPageNode* floor = f.page["Floor"];
    // Only the page's title is emptied. The fixture's map still files it under "Floor", which is
    // why the table below can go on using that name.
    floor->SetTitle("");
    floor->SetImageFile("sheets\\plan.tif", false);
    // The doubled backslash puts a backslash and the letter n into the title, not a line break.
    // The displayed text turns the pair into one blank.
    f.page["Roof"]->SetTitle("Roof\\nLevel 3");
    // With true the labels follow the levels of the tree: Floor, the first page in the second
    // top-level one, gets 2.1, and Detail below Roof gets 2.2.1.
    f.doc->NumberPages(true);
    CPageTreeDisplayState numbered;
    numbered.pageNumberMethod = 2;
    // The states are copied from this one, so that files and ordering differ from it only in the
    // settings changed after the copy.
    CPageTreeDisplayState files = numbered;
    files.showFileNames = true;
    CPageTreeDisplayState none;
    none.pageNumberMethod = 0;
    CPageTreeDisplayState ordering = numbered;
    ordering.ordering = true;
    ordering.orderingPrefix = "JOB-";
    struct Case {
        const char* page;
        const CPageTreeDisplayState* state;
        const char* text;
    };
    // An untitled page shows its file name in angle brackets, without folder and extension:
    // sheets\plan.tif gives <plan>. File names, when shown, go between number and title and keep
    // the folder. The ordering prefix stands directly before the number, so Site's 3 becomes
    // JOB-3.
    const Case cases[] = {
        {"Cover", &numbered, "1. Cover"},
        {"Floor", &numbered, "2.1. <plan>"},
        {"Floor", &files, "2.1. sheets\\plan.tif - <plan>"},
        {"Roof", &none, "Roof Level 3"},
        {"Detail", &numbered, "2.2.1. Detail"},
        {"Site", &ordering, "JOB-3. Site"},
    };
    for (const Case& c : cases) {
        CPageNode* p = f.page[c.page];
        EXPECT_EQ(GetItemDisplayText(*p, GetPageViewData(p), *c.state).str(), c.text) << c.page;
    }
    // With false the pages are counted through in document order whatever their level. The labels
    // are stored in the page's view data, so this run replaces the ones made above.
    f.doc->NumberPages(false);
    std::string labels;
    for (const char* t : {"Cover", "Plans", "Floor", "Roof", "Detail", "Site"})
        labels += AppData(f.page[t])->pageLabel.str() + " ";
    EXPECT_EQ(labels, "1 2 3 4 5 6 ");
    EXPECT_EQ(GetRootDisplayText("Job\\nSet").str(), "Job Set");
}

TEST(PageTreeDisplay, IconsByKindStateAndDisplayMode) {
    Fixture f;
    CPageNode* p = f.page["Cover"];
    CPageViewData* d = AppData(p);
    CPageTreeDisplayState local;
    CPageTreeDisplayState remote;
    remote.remote = true;
    CPageTreeDisplayState preview;
    preview.displayMode = 2;
    // What differs between cases: the page's kind and file, the flag bits in its view data, and
    // the item's state. The flag that counts as present depends on the case: 1 for a page in the
    // local state, 2 in preview mode, 4 for the external documents.
    struct Case {
        const char* name;
        int kind;
        const char* file;
        int flags;
        bool bookmarked, expanded, current;
        const CPageTreeDisplayState* state;
        int icon;
    };
    // Bookmarked adds 1 to the icon, current adds 2 and, for folders, expanded adds 4: the
    // collapsed folder is 20, and 20 + 4 + 2 + 1 gives 27. A locked page shows 70 even when it is
    // bookmarked and current. In preview mode a page with only flag 1 counts as missing.
    const Case cases[] = {
        {"page present", 0, "a.tif", 1, false, false, false, &local, 0},
        {"page present, bookmarked and current", 0, "a.tif", 1, true, false, true, &local, 3},
        {"page missing", 0, "a.tif", 0, false, false, false, &local, 16},
        {"locked page", 0, "a.tif", 1 | 8, true, false, true, &local, 70},
        {"preview present", 0, "a.tif", 2, false, false, false, &preview, 12},
        {"preview missing", 0, "a.tif", 1, false, false, false, &preview, 16},
        {"remote not cached", 0, "a.tif", 0, false, false, false, &remote, 8},
        {"remote cached", 0, "a.tif", 1, false, false, true, &remote, 2},
        {"own pdf page present", 4, "a.pdf;PG2", 1, false, false, false, &local, 73},
        {"own pdf page missing, bookmarked", 4, "a.pdf;PG2", 0, true, false, false, &local, 78},
        {"folder collapsed", 1, "", 0, false, false, false, &local, 20},
        {"folder expanded current bookmarked", 1, "", 0, true, true, true, &local, 27},
        {"pdf folder", 8, "a.pdf", 1, false, true, false, &local, 24},
        {"external spreadsheet", 2, "c.XLS", 4, false, false, false, &local, 28},
        {"external own document, bookmarked", 2, "c.zemFR", 4, true, false, false, &local, 31},
        {"external pdf", 5, "c.pdf", 4, false, false, false, &local, 32},
        {"external text missing", 2, "c.rtf", 0, false, false, false, &local, 58},
        {"external drawing missing", 2, "c.dwg", 0, false, false, false, &local, 60},
        {"external other", 2, "c.txt", 4, true, false, false, &local, 5},
        {"external other missing", 2, "c.txt", 0, false, false, false, &local, 50},
    };
    for (const Case& c : cases) {
        // One page serves all the cases, so kind, file, flags and bookmark are set anew each time;
        // one left out would carry over from the row before.
        p->SetKind(c.kind);
        p->SetImageFile(c.file, false);
        d->flags = c.flags;
        d->bookmarked = c.bookmarked;
        EXPECT_EQ(GetItemIcon(*p, d, false, c.expanded, c.current, *c.state), c.icon) << c.name;
    }
    CPageTreeDisplayState ticked;
    ticked.rootTicked = true;
    // With the third argument true, null is passed for the view data, and a page of any title can
    // stand in.
    EXPECT_EQ(GetItemIcon(*f.page["Site"], nullptr, true, false, false, local), 4);
    EXPECT_EQ(GetItemIcon(*f.page["Site"], nullptr, true, true, false, ticked), 7);
}

// The authentication view: a page's icon by its image and data digests and, when its data digest failed,
// by its layers' signatures; the root's by the document's first signature.
TEST(PageTreeDisplay, AuthenticationIconsByDigestAndSignatureStates) {
    Fixture f;
    constexpr int kNone = 2;  // no record
    // Layer signatures: 0 unsigned, 1 signed and unchanged, 2 signed then changed, 3 signed with an empty
    // digest (not known).
    struct Case {
        const char* name;
        // Digest states: 1 valid, 0 unknown, -1 invalid, or kNone, for which no record is created
        // at all.
        int image, data;
        const char* file;
        std::vector<int> layers;
        int icon;
    };
    // Layers decide the icon only in the rows with data at -1. Unsigned layers are passed over
    // when a signed one exists: {0, 1} gives 72 like a fully valid set. One changed layer
    // outweighs a valid one, so {1, 2} gives 46, and one not known does so too, so {1, 3} gives
    // 71.
    const Case cases[] = {
        {"no digest records", kNone, kNone, "a.tif", {}, 41},
        {"both unknown", 0, 0, "a.tif", {}, 41},
        {"image valid", 1, kNone, "a.tif", {}, 44},
        {"image and data valid", 1, 1, "a.tif", {}, 45},
        {"image invalid, data valid", -1, 1, "a.tif", {}, 48},
        {"image invalid, no data record", -1, kNone, "a.tif", {}, 47},
        {"data valid, no image record", kNone, 1, "a.tif", {}, 42},
        {"no image file", kNone, 0, "", {}, 44},
        {"data invalid, layers unsigned", 0, -1, "a.tif", {0}, 43},
        {"data invalid, layers' signatures valid", 1, -1, "a.tif", {0, 1}, 72},
        {"data invalid, a layer signature not known", -1, -1, "a.tif", {1, 3}, 71},
        {"data invalid, a layer changed after signing", 1, -1, "a.tif", {1, 2}, 46},
    };
    CPageNode* root = f.doc->GetDocumentModel()->GetRoot();
    for (const Case& c : cases) {
        // Each case gets a page of its own, because digest records and layers added for one case
        // would stay on the page for the next.
        CPageNode* page = nullptr;
        root->InsertNewPage(page, kPageKind, c.name, kInsertLastChild);
        ASSERT_NE(page, nullptr);
        page->SetImageFile(c.file, false);
        if (c.image != kNone) page->CreateHashRecordIH()->SetState(c.image);
        if (c.data != kNone) page->CreateHashRecordDH()->SetState(c.data);
        for (size_t i = 0; i < c.layers.size(); ++i) {
            CLayer* layer = page->AddLayer("Layer " + std::to_string(i), true, 0);
            ASSERT_NE(layer, nullptr);
            layer->NewEntity(kRectangularHotspot);
            if (c.layers[i] == 0) continue;
            layer->CreateSignature(CSignatureFields{});
            // The digest has to be taken here, after the first entity and before the changes
            // below. The entity added for state 2 then leaves the layer different from what was
            // signed.
            layer->UpdateSignatureDigest();
            if (c.layers[i] == 2) layer->NewEntity(kRectangularHotspot);
            if (c.layers[i] == 3) {
                const unsigned char zero[CDigestRecord::kSize] = {};
                layer->GetSignature()->GetDigestRecord().SetBytes(zero);
            }
        }
        EXPECT_EQ(GetAuthenticationIcon(*page), c.icon) << c.name;
    }

    EXPECT_EQ(GetRootAuthenticationIcon(nullptr), 38);
    CDigitalSignature signature{CSignatureFields{}};
    // Each row is lock, digest state and expected icon. With lock -1 the icon is 38, the same as
    // without a signature, whether the digest is valid or not.
    for (const auto& [lock, state, icon] : std::vector<std::tuple<int, int, int>>{
             {0, 0, 38}, {0, 1, 39}, {1, -1, 40}, {-1, 1, 38}, {-1, -1, 38}}) {
        signature.SetLock(lock);
        signature.GetDigestRecord().SetState(state);
        EXPECT_EQ(GetRootAuthenticationIcon(&signature), icon) << lock << " " << state;
    }
}

TEST(PageTreeDisplay, UnacceptedImageTypes) {
    // Upper and lower case count the same, and a name without an extension is accepted.
    for (const char* accepted : {"a.TIFF", "b.tif", "c.zsd", "plain", "d.gp4", "e.C4", "f.jpg", "g.BMP"})
        EXPECT_FALSE(IsUnacceptedImageType(accepted)) << accepted;
    for (const char* other : {"a.png", "b.gif", "c.pdf"}) EXPECT_TRUE(IsUnacceptedImageType(other)) << other;
}

TEST(PageHistory, KeepsTheNewestVisitsOnceEachUpToItsLength) {
    struct Case {
        int setting;
        int length;
    };
    // The setting is held between 0 and 12: -3 gives a length of 0 and 20 gives 12.
    for (const Case c : {Case{0, 0}, Case{-3, 0}, Case{1, 1}, Case{6, 6}, Case{12, 12}, Case{20, 12}}) {
        Fixture f;
        CPageHistory h(c.setting);
        EXPECT_EQ(h.GetLength(), c.length);
        for (const char* t : {"Cover", "Plans", "Floor", "Roof", "Detail", "Site"})
            h.AddEntry(f.page[t], false);
        // The second round visits the same six pages again. A history of 12 must still hold 6
        // entries, not 12, while a history of 1 keeps a single one.
        for (const char* t : {"Cover", "Plans", "Floor", "Roof", "Detail", "Site"})
            h.AddEntry(f.page[t], false);
        EXPECT_EQ(h.Count(), std::min(c.length, 6)) << c.setting;
    }
    Fixture f;
    CPageHistory h(6);
    CPageNode *a = f.page["Cover"], *b = f.page["Floor"];
    h.AddEntry(a, false);
    h.AddEntry(b, false);
    EXPECT_FALSE(h.AddEntry(a, false));  // already listed: it keeps its place
    // Index 0 is the newest entry, and higher indexes are older. Going back therefore raises the
    // index, going forward lowers it, and -1 means there is nowhere to go.
    EXPECT_EQ(h.At(0), b);
    EXPECT_EQ(h.At(1), a);
    EXPECT_EQ(h.Count(), 2);
    // Back without a selection takes the newest; forward at the newest has nothing.
    EXPECT_EQ(h.BackIndex(), 0);
    h.Select(0);
    EXPECT_EQ(h.ForwardIndex(), -1);
    EXPECT_EQ(h.BackIndex(), 1);
    h.Select(1);
    EXPECT_EQ(h.BackIndex(), -1);
    EXPECT_EQ(h.ForwardIndex(), 0);
    h.Clear();
    // Entry 1 was selected before the clearing, so the selection has to be dropped along with the
    // entries.
    EXPECT_EQ(h.GetSelected(), -1);
    EXPECT_EQ(h.Count(), 0);
}
