// Carrying the look of one entity: to its layer and tool (the eyedropper), and to the other entities
// of its type on the current, the selected or every page.
#include <filesystem>

#include "DocumentTestSupport.h"
#include "model/library/ArcBlock.h"
#include "model/library/TextBlock.h"
#include "platform/testing/TestEnvironment.h"

namespace {
namespace fs = std::filesystem;
using zem::testing::TestEnvironment;
using zem::testing::WriteFile;

// A page tree whose selection the document can read.
class SelectingTree : public FakePageTree, public IPageTreeSelection {
public:
    using FakePageTree::FakePageTree;
    // Replaces the caller's vector with the pages a test has put into chosen.
    void GetSelectedPages(std::vector<CPageNode*>& pages) const override { pages = chosen; }
    std::vector<CPageNode*> chosen;
};

// Supplies the selecting page tree and a known symbol number; other panes come from RecordingHost.
class SelectingHost : public RecordingHost {
public:
    std::unique_ptr<IDocumentPane> CreatePane(DocPane pane, CTW2Doc1* doc) override {
        if (pane == DocPane::PageTree) return std::make_unique<SelectingTree>(&log);
        return RecordingHost::CreatePane(pane, doc);
    }
    // The transfer test expects this 4 to arrive as symbol attribute 3, one lower.
    int FindCountingSymbol(const CString& text) override { return text.str() == "Outlet" ? 4 : 0; }
};

class AttributeTransferTest : public DocumentTest {
protected:
    void SetUp() override {
        DocumentTest::SetUp();
        // The host is installed after the base setup and before the document is made, so that the
        // document meets this one from the start.
        SetDocumentHost(&selecting);
        doc = MakeDocument(3);
        doc->SetView(&view);
        doc->SetCurrentPage(Page(*doc, 1));
        // A layer apart from the user layer lets a test see whether the transfer moved the active
        // layer.
        second = Page(*doc, 1)->AddLayer("Electrical", true, 0);
    }
    void TearDown() override {
        // The document goes first, while the host and view it was given still exist.
        doc.reset();
        DocumentTest::TearDown();
    }
    // Builds an entity with a single block of the given kind, on the user layer of page 1 unless a
    // layer is passed.
    CEntity* Make(int type, int kind, CLayer* layer = nullptr) {
        CEntity* e = (layer ? layer : UserLayer(Page(*doc, 1)))->NewEntity(type);
        e->NewBlock(kind);
        return e;
    }
    template <class Block>
    static Block* First(CEntity* e) {
        // Gives null when block 0 is of another class, so the type asked for must match the kind
        // passed to Make.
        return dynamic_cast<Block*>(e->GetBlockAt(0));
    }

    SelectingHost selecting;
    FakeView view;
    std::unique_ptr<CTW2Doc1> doc;
    CLayer* second = nullptr;
};

}  // namespace

// Checks which tool each entity type selects and that its layer becomes active. For arcs,
// highlights and arrows the type alone is not enough: the shape function supplies the geometry or
// flags that tell their tools apart.
TEST_F(AttributeTransferTest, AttributeTransferTakesTheToolOfEachKind) {
    struct Case {
        int type;
        int kind;
        std::function<void(CEntity*)> shape;
        int tool;
    };
    // Highlights differ by point count: two points are expected to give tool 40, three give 39.
    auto points = [](int n) {
        return [n](CEntity* e) {
            for (int i = 0; i < n; ++i) First<CPointListBlock>(e)->AddPoint({double(i), 0, 0});
        };
    };
    // The arc begins at (1, 0, 0) and ends at b. An end only 1e-7 away has to count as the same
    // spot and give tool 27, while the full-circle flag with distinct ends gives 17.
    auto arc = [](bool ellipse, CVector3 b) {
        return [=](CEntity* e) {
            auto* a = First<CArcBlock>(e);
            a->SetFirstPoint({1, 0, 0});
            a->SetSecondPoint(b);
            a->SetFullCircle(ellipse);
        };
    };
    auto arrow = [](unsigned type) {
        // The values have bit 31 set or exceed no int range by themselves, so they are held
        // unsigned and converted in one place.
        return [type](CEntity* e) { First<CArrowBlock>(e)->SetArrowType(int(type)); };
    };
    auto none = [](CEntity*) {};
    const Case cases[] = {
        {kLine, kPointListBlock, none, 18},
        {kPolyline, kPointListBlock, none, 22},
        {kPoint, kPointListBlock, none, 22},
        {kRectangle, kPointListBlock, none, 23},
        {kSketch, kPointListBlock, none, 38},
        {kArc, kArcBlock, arc(false, {0, 1, 0}), 15},
        {kArc, kArcBlock, arc(false, {1 + 1e-7, 0, 0}), 27},  // a circle: both ends on one spot
        {kArc, kArcBlock, arc(true, {0, 1, 0}), 17},
        {kText, kTextBlock, none, 24},
        {kSymbol, kTextBlock, none, 25},
        {kNote, kPointListBlock, none, 28},
        {kRectangularHotspot, kPointListBlock, none, 10},
        {kRoundHotspot, kArcBlock, none, 11},
        {kLabeledHotspot, kTextBlock, none, 6},
        {kPolylineHotspot, kPointListBlock, none, 30},
        {kHighlight, kPointListBlock, points(2), 40},
        {kHighlight, kPointListBlock, points(3), 39},
        {kArrow, kArrowBlock, arrow(0x80000087u), 43},
        {kArrow, kArrowBlock, arrow(0x40000087u), 42},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.type << " tool " << c.tool);
        // Tool and active layer are reset for each case; otherwise the result of the case before
        // could satisfy the checks.
        doc->ShowToolbarsForTool(0);
        CEntity* e = Make(c.type, c.kind, second);
        // The shape has to be applied before the transfer, which reads the blocks.
        c.shape(e);
        Page(*doc, 1)->SetActiveLayer(UserLayer(Page(*doc, 1)));
        doc->TakeAttributesFromEntity(e);
        EXPECT_EQ(doc->GetCurrentTool(), c.tool);
        EXPECT_EQ(Page(*doc, 1)->GetActiveLayer(), second);
    }

    // A reply changes nothing; overlays and attachments hand over to their own commands.
    for (int type : {kNoteReply, kImageOverlay, kAttachment}) {
        // The same reset as above, but here both values must still stand after the transfer.
        doc->ShowToolbarsForTool(0);
        Page(*doc, 1)->SetActiveLayer(UserLayer(Page(*doc, 1)));
        doc->TakeAttributesFromEntity(Make(type, kActionBlock, second));
        EXPECT_EQ(doc->GetCurrentTool(), 0);
        EXPECT_EQ(Page(*doc, 1)->GetActiveLayer(), UserLayer(Page(*doc, 1)));
    }
}

TEST_F(AttributeTransferTest, AttributeTransferSetsTheLayersAttributes) {
    CEntity* line = Make(kLine, kPointListBlock, second);
    auto* look = First<CPointListBlock>(line);
    look->SetStrokeColor(0x0800FF00);  // bit 27: drawn under the image
    look->SetStyleWord(2);
    // Sign and fraction are both lost on the way to the integer attribute: -2.6 is expected as 3.
    look->SetStrokeWidth(-2.6);
    doc->TakeAttributesFromEntity(line);
    EXPECT_EQ(second->GetColorAttribute(kAttrLineColor), 0x0800FF00);
    EXPECT_EQ(second->GetStyleAttribute(kAttrLineStyle), 2);
    EXPECT_EQ(second->GetStyleAttribute(kAttrLineWidth), 3);

    CEntity* rectangle = Make(kRectangle, kPointListBlock, second);
    look = First<CPointListBlock>(rectangle);
    look->SetFilled(true);
    look->SetStroked(false);
    // For a rectangle bit 27 is expected as the separate under-foreground flag, whereas the line
    // above kept it inside its colour.
    look->SetStrokeColor(0x08000011);
    look->SetFillColor(0x22);
    look->SetStyleWord(1);
    // A cloud outline: its style becomes a cloud style.
    rectangle->NewBlock(kPointListBlock);
    // Number 2 is the block just added, so blocks of a kind are counted from 1. Its style -2 must
    // yield attribute 6, overriding the style 1 of the first block.
    static_cast<CPointListBlock*>(rectangle->GetBlock(kPointListBlock, 2))->SetStyleWord(-2);
    doc->TakeAttributesFromEntity(rectangle);
    EXPECT_TRUE(second->GetFlagAttribute(kAttrFill));
    EXPECT_FALSE(second->GetFlagAttribute(kAttrDrawLines));
    EXPECT_TRUE(second->GetFlagAttribute(kAttrUnderForeground));
    EXPECT_EQ(second->GetColorAttribute(kAttrFillColor), 0x22);
    EXPECT_EQ(second->GetStyleAttribute(kAttrLineStyle), 6);

    CEntity* text = Make(kText, kTextBlock, second);
    auto* words = First<CTextBlock>(text);
    // Each value differs from the others, so a size or style copied into the wrong attribute would
    // show.
    words->SetCharHeight(0.75);
    words->SetCharWidth(0.5);
    words->SetLineSpacing(2);
    words->SetForegroundColor(0x123456);
    words->SetJustification(3);
    words->SetFontName("Courier");
    doc->TakeAttributesFromEntity(text);
    EXPECT_EQ(second->GetSizeAttribute(kAttrTextHeight), 0.75);
    EXPECT_EQ(second->GetSizeAttribute(kAttrTextWidth), 0.5);
    EXPECT_EQ(second->GetSizeAttribute(kAttrLineSpacing), 2);
    EXPECT_EQ(second->GetColorAttribute(kAttrTextColor), 0x123456);
    EXPECT_EQ(second->GetStyleAttribute(kAttrJustification), 3);
    EXPECT_EQ(second->GetTextAttribute(kAttrFontName), "Courier");

    CEntity* symbol = Make(kSymbol, kTextBlock, second);
    // The symbol is identified by its text, which the host looks up.
    First<CTextBlock>(symbol)->SetText("Outlet");
    doc->TakeAttributesFromEntity(symbol);
    EXPECT_EQ(second->GetStyleAttribute(kAttrSymbol), 3);

    CEntity* arrow = Make(kArrow, kArrowBlock, second);
    auto* head = First<CArrowBlock>(arrow);
    head->SetArrowType(int(0x80000012u));
    // The size is expected in thousandths, as 0.45 becomes 450, and it sits among the integer
    // colour attributes.
    head->SetArrowSize(0.45);
    head->SetStrokeColor(0xFF);
    doc->TakeAttributesFromEntity(arrow);
    // Compared unsigned because bit 31 makes the stored int negative.
    EXPECT_EQ(unsigned(second->GetColorAttribute(kAttrArrowType)), 0x80000012u);
    EXPECT_EQ(second->GetColorAttribute(kAttrArrowSize), 450);
    EXPECT_EQ(second->GetColorAttribute(kAttrArrowColor), 0xFF);
}

TEST_F(AttributeTransferTest, AttributeTransferSkipsLockedLayersAndWaitsForAHover) {
    // Nothing is taken from a password-protected layer.
    CLayer* locked = Page(*doc, 1)->AddLayer("Locked", true, 0);
    locked->SetTextAttribute(kAttrPassword, "secret");
    // Without a password in effect the checks below would prove nothing about protection.
    ASSERT_TRUE(locked->HasPassword());
    CEntity* line = Make(kLine, kPointListBlock, locked);
    First<CPointListBlock>(line)->SetStrokeColor(0x99);
    doc->TakeAttributesFromEntity(line);
    // The colour 0x99 was set on the block alone, so finding it on the layer would mean that the
    // transfer went through.
    EXPECT_NE(locked->GetColorAttribute(kAttrLineColor), 0x99);
    EXPECT_EQ(doc->GetCurrentTool(), 0);
    // Nor from an entity without blocks.
    doc->TakeAttributesFromEntity(second->NewEntity(kLine));
    EXPECT_EQ(doc->GetCurrentTool(), 0);

    // During a hover switch the tool waits until the switch ends.
    CEntity* hotspot = Make(kRectangularHotspot, kPointListBlock, second);
    ASSERT_EQ(doc->SwitchToolForHover(3, hotspot, &view, 0, 0), -1);  // tool 0 moves no hotspot
    // With Ctrl held the same hover succeeds and changes the tool to 20.
    selecting.ctrl = true;
    ASSERT_EQ(doc->SwitchToolForHover(3, hotspot, &view, 0, 0), 20);
    // Ctrl is released before the transfer; the switch stays in effect until it is ended
    // explicitly.
    selecting.ctrl = false;
    CEntity* arrow = Make(kArrow, kArrowBlock, second);
    First<CArrowBlock>(arrow)->SetArrowType(int(0x80000000u));
    doc->TakeAttributesFromEntity(arrow);
    EXPECT_EQ(doc->GetCurrentTool(), 20);
    // The arrow's tool replaces the one saved for the end of the hover, leaving tool 20 in use.
    EXPECT_EQ(doc->GetHoverSavedTool(), 43);
    // Ending the hover returns the saved tool and makes it current.
    EXPECT_EQ(doc->SwitchToolForHover(0, nullptr, &view, 0, 0), 43);
    EXPECT_EQ(doc->GetCurrentTool(), 43);
}

// Text is scaled by the target page's height in inches times its scale, against a model page 1
// inch high. A target of 200 pixels at scale 3 is 2 inches times 3, so a height of 0.2 becomes
// 1.2.
TEST_F(AttributeTransferTest, AttributeTransferScalesTextByImageHeightAndScale) {
    struct Case {
        int targetHeight;  // pixels at 100 dots per inch; the model's page is 1 inch high
        double targetScale;
        double factor;
    };
    const Case cases[] = {{200, 1, 2}, {100, 2, 2}, {200, 3, 6}, {50, 1, 0.5}};
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.factor);
        CPageNode* source = Page(*doc, 1);
        CPageNode* target = Page(*doc, 2);
        source->SetImageFile(WriteTiff("source" + std::to_string(n) + ".tif", 300, 100, 100), false);
        // The counter rises here, after the source name has used it, so both files of a round
        // share a number and no round reuses a name.
        target->SetImageFile(WriteTiff("target" + std::to_string(n++) + ".tif", 300, c.targetHeight, 100),
                             false);
        target->SetScale(c.targetScale);
        CEntity* model = Make(kText, kTextBlock);
        auto* look = First<CTextBlock>(model);
        look->SetCharHeight(0.2);
        look->SetCharWidth(0.1);
        look->SetFontName("Courier");
        look->SetText("model");
        CEntity* other = Make(kText, kTextBlock, UserLayer(target));
        First<CTextBlock>(other)->SetText("kept");
        // An entity of another type on the target page, to show that the transfer passes it by.
        CEntity* line = Make(kLine, kPointListBlock, UserLayer(target));

        // Scope 3 covers every page, including the one that holds the model.
        doc->ApplyEntityAttributesToPages(model, nullptr, 3);
        auto* changed = First<CTextBlock>(other);
        // The expected value is a floating-point product, so a tiny tolerance is allowed.
        EXPECT_NEAR(changed->GetCharHeight(), 0.2 * c.factor, 1e-12);
        EXPECT_NEAR(changed->GetCharWidth(), 0.1 * c.factor, 1e-12);
        EXPECT_EQ(changed->GetFontName(), "Courier");
        EXPECT_EQ(changed->GetText(), "kept");  // only symbols take the text
        // The model itself must not be rescaled, even though its page is in scope.
        EXPECT_EQ(look->GetCharHeight(), 0.2);
        EXPECT_EQ(First<CPointListBlock>(line)->GetStrokeColor(), 0);
        // Removing the entities keeps the next round from restyling leftovers of this one.
        model->Delete();
        other->Delete();
        line->Delete();
    }
}

// Runs the scopes on the same entities without resetting them, so each expectation includes the
// pages changed earlier: 4 changes nothing, 1 the current page, 2 the selected pages and 3 all of
// them.
TEST_F(AttributeTransferTest, AttributeTransferScopes) {
    // The page tree exists only once the panes are created, and scope 2 reads its selection.
    doc->CreatePanes();
    auto* tree = dynamic_cast<SelectingTree*>(doc->GetPageTreeView());
    ASSERT_NE(tree, nullptr);
    CEntity* model = Make(kPolyline, kPointListBlock);
    First<CPointListBlock>(model)->SetStrokeColor(0xABCDEF);
    First<CPointListBlock>(model)->SetStrokeWidth(4);
    // Slot 0 stays empty so that the index equals the page number.
    CEntity* onPage[4] = {};
    for (int i = 1; i <= 3; ++i) onPage[i] = Make(kPolyline, kPointListBlock, UserLayer(Page(*doc, i)));
    // Entities of the print layout are never restyled.
    CEntity* layout = Page(*doc, 2)->GetPrinterExtentsLayer()->NewEntity(kPolyline);
    layout->NewBlock(kPointListBlock);
    // Lists the colours of pages 1 to 3, then that of the print layout entity, which has to remain
    // 0 throughout.
    auto colors = [&] {
        std::vector<int> all;
        for (int i = 1; i <= 3; ++i) all.push_back(First<CPointListBlock>(onPage[i])->GetStrokeColor());
        all.push_back(First<CPointListBlock>(layout)->GetStrokeColor());
        return all;
    };

    doc->ApplyEntityAttributesToPages(model, nullptr, 4);
    EXPECT_EQ(colors(), (std::vector<int>{0, 0, 0, 0}));
    doc->ApplyEntityAttributesToPages(model, nullptr, 1);
    EXPECT_EQ(colors(), (std::vector<int>{0xABCDEF, 0, 0, 0}));
    // Page 3 is selected and page 2 is not, so the gap at page 2 separates this scope from the
    // widest one.
    tree->chosen = {Page(*doc, 3)};
    doc->ApplyEntityAttributesToPages(model, nullptr, 2);
    EXPECT_EQ(colors(), (std::vector<int>{0xABCDEF, 0, 0xABCDEF, 0}));
    doc->ApplyEntityAttributesToPages(model, nullptr, 3);
    EXPECT_EQ(colors(), (std::vector<int>{0xABCDEF, 0xABCDEF, 0xABCDEF, 0}));
    // The stroke width travels together with the colour.
    EXPECT_EQ(First<CPointListBlock>(onPage[2])->GetStrokeWidth(), 4);

    // Notes and replies carry nothing.
    CEntity* note = Make(kNote, kPointListBlock);
    First<CPointListBlock>(note)->SetStrokeColor(0x11);
    CEntity* otherNote = Make(kNote, kPointListBlock, UserLayer(Page(*doc, 2)));
    // The widest scope is used, so the unchanged note on page 2 is due to its type and not to its
    // page.
    doc->ApplyEntityAttributesToPages(note, nullptr, 3);
    EXPECT_EQ(First<CPointListBlock>(otherNote)->GetStrokeColor(), 0);
}
