/*
 * Exercises the document object directly: its settings, engine parts and panes, the page tree and
 * current page, undo groups, secured images, units, markup defaults and page hashes. A test
 * typically builds a small document with MakeDocument, calls it and then reads either its state or
 * what the fake host, tree and view recorded. Settings travel through the profile functions, so a
 * value has to be written before the constructor or loader that reads it runs. Pages, layers and
 * entities are reached through plain pointers that the document's own structure owns, so they are
 * used only while the document lives.
 */
#include "DocumentTestSupport.h"
#include "foundation/security/DigestRecord.h"
#include "imaging/input/ImageIO.h"
#include "model/document/DocEngine.h"
#include "platform/base/Profile.h"

TEST_F(DocumentTest, ConstructionReadsItsSettings) {
    {
        // Built before the test writes any setting, so these values are the defaults. The second
        // document, made after the writes, shows that the constructor reads the profile.
        CTW2Doc1 doc;
        EXPECT_EQ(doc.m_crDefaultBackground, 0xFFFFFFu);
        EXPECT_EQ(doc.m_crDefaultForeground, 0u);
        EXPECT_EQ(doc.m_nImageConversion, -1);
        EXPECT_FALSE(doc.m_bDupPageRefs);
        EXPECT_EQ(doc.m_searchStrings.GetSize(), 0);
        EXPECT_EQ(doc.GetCurrentTool(), 0);
        EXPECT_EQ(doc.GetSuspendedTool(), -1);
        EXPECT_EQ(doc.GetHoverSavedTool(), -1);
        EXPECT_EQ(doc.m_nOpenPage, -1);
        EXPECT_EQ(doc.GetDocumentModel()->GetOwner(), &doc);
        EXPECT_EQ(doc.GetUndoList().GetRole(), 1);
        EXPECT_EQ(doc.GetRedoList().GetRole(), 2);
        EXPECT_NE(doc.m_pLastHotspotAction, nullptr);
    }
    WriteProfileInt("General Options", "Background Color", 0x102030);
    WriteProfileInt("General", "Dup Page Refs", 1);
    WriteProfileInt("Image Options", "Conversion", 1);
    WriteProfileString("Banner", "Default", "CONFIDENTIAL");
    // The text is split at semicolons and the empty piece between the two in a row is dropped,
    // which leaves three strings with "B-2" at index 1.
    WriteProfileString("AutoSearch", "Search and Replace String", "A-1;;B-2;C");
    CTW2Doc1 doc;
    EXPECT_EQ(doc.m_crDefaultBackground, 0x102030u);
    EXPECT_TRUE(doc.m_bDupPageRefs);
    EXPECT_EQ(doc.m_nImageConversion, 1);
    EXPECT_EQ(doc.GetDocumentModel()->GetBanner(), "CONFIDENTIAL");
    ASSERT_EQ(doc.m_searchStrings.GetSize(), 3);
    EXPECT_EQ(doc.m_searchStrings[1], "B-2");
}

TEST_F(DocumentTest, EnginePartsKeepTheirDocument) {
    // The factory hands back the base type, so the cast is what proves that the object is a
    // CTW2Doc1.
    std::unique_ptr<CDocument> made = CTW2Doc1::CreateObject();
    EXPECT_NE(dynamic_cast<CTW2Doc1*>(made.get()), nullptr);
    CTW2Doc1 doc;
    CDocEngine* engine = doc.GetEngine();
    ASSERT_NE(engine, nullptr);
    EXPECT_EQ(engine->GetTwd()->GetDocument(), &doc);
    EXPECT_EQ(engine->GetTwdConfig()->GetDocument(), &doc);
    // The configuration part has no calibration lines, and leaves the caller's line alone.
    char line[8] = "keep";
    EXPECT_EQ(engine->GetTwdConfig()->ReadCalibrationLine(nullptr), -1);
    EXPECT_EQ(engine->GetTwdConfig()->ReadCalibrationLine(line), -1);
    EXPECT_STREQ(line, "keep");
    EXPECT_EQ(engine->GetPlix()->GetDocument(), &doc);
    EXPECT_EQ(engine->GetZoom()->GetDocument(), &doc);
    EXPECT_NE(engine->GetImageIO(), nullptr);
    EXPECT_NE(engine->GetFeb(), nullptr);
    EXPECT_NE(engine->GetTiff(), nullptr);
    EXPECT_NE(engine->GetFax(), nullptr);
    EXPECT_NE(engine->GetCrunch(), nullptr);
    doc.ClearEngineState();
}

TEST_F(DocumentTest, PanesAreMadeThroughTheHostAndDestroyedInOrder) {
    {
        auto doc = MakeDocument(0);  // never given panes: destroyed without touching any
        EXPECT_FALSE(doc->HasPanes());
    }
    EXPECT_TRUE(host.log.empty());
    {
        auto doc = MakeDocument(2);
        doc->CreatePanes();
        ASSERT_NE(doc->GetPageTreeView(), nullptr);
        // The cast holds because RecordingHost creates a FakePageTree for the page tree pane;
        // another host would need another cast.
        EXPECT_TRUE(static_cast<FakePageTree*>(doc->GetPageTreeView())->editable);
    }
    // The log is read after the scope closes, because the panes write their entries from their
    // destructors. The tree has to go last.
    EXPECT_EQ(host.log, (std::vector<std::string>{"destroy layers", "destroy history", "destroy info",
                                                  "destroy magnifier", "destroy tree"}));
}

TEST_F(DocumentTest, RebuildFillsTheTreeAndSortsOnlyOnceAfterTheFlag) {
    auto doc = MakeDocument(3);
    doc->CreatePanes();
    auto* tree = static_cast<FakePageTree*>(doc->GetPageTreeView());
    // The host hands this flag over once and resets it, so the first rebuild finds it set and the
    // second does not.
    host.sortAfterRebuild = true;
    doc->RebuildPageTree();
    EXPECT_EQ(tree->items.size(), 4u);  // the root and three pages
    EXPECT_EQ(tree->sorts, (std::vector<int>{0, 2}));
    // FakePageTree returns the running item count as the handle, so an inserted page has a handle
    // other than null.
    EXPECT_NE(AppData(Page(*doc, 3))->treeItem, nullptr);
    doc->RebuildPageTree();
    // Still two calls in total, so the second rebuild sorted nothing.
    EXPECT_EQ(tree->sorts.size(), 2u);
    // The fake starts with drawing on; this fails if a rebuild turns drawing off and does not
    // restore it.
    EXPECT_TRUE(tree->redraw);
}

TEST_F(DocumentTest, DocumentExplorerToggleWritesItsVisibility) {
    auto doc = MakeDocument(1);
    // The bar starts visible, so the first command hides it and the second shows it again.
    host.visible[DocBar::PageBar] = true;
    ASSERT_TRUE(doc->OnCmdMsg(ID_VIEW_DOCUMENT_EXPLORER, nullptr));
    EXPECT_FALSE(host.IsBarVisible(DocBar::PageBar));
    EXPECT_EQ(GetProfileString("Toolbar Visibility", "PageBar", ""), "NO");
    doc->OnCmdMsg(ID_VIEW_DOCUMENT_EXPLORER, nullptr);
    EXPECT_TRUE(host.IsBarVisible(DocBar::PageBar));
    EXPECT_EQ(GetProfileString("Toolbar Visibility", "PageBar", ""), "YES");
    CCmdUI ui(ID_VIEW_DOCUMENT_EXPLORER);
    // With a CCmdUI the call asks for the state of the command instead of running it. The check is
    // 1 because the second toggle left the bar visible.
    doc->OnCmdMsg(ID_VIEW_DOCUMENT_EXPLORER, &ui);
    EXPECT_EQ(ui.m_nCheck, 1);

    doc->OnCmdMsg(ID_CANCEL_INTERNET_TRANSFER, nullptr);
    EXPECT_EQ(doc->m_bCancelTransfer, 1);
}

TEST_F(DocumentTest, ThousandsSeparators) {
    // Groups are counted from the right. The six digits of "123456" show that a full leading group
    // gets no comma in front, and an empty text stays empty.
    const std::pair<const char*, const char*> cases[] = {
        {"1234567", "1,234,567"}, {"123", "123"}, {"1234", "1,234"}, {"", ""}, {"123456", "123,456"}};
    for (auto [in, out] : cases) EXPECT_EQ(CTW2Doc1::FormatWithThousandsSeparators(in), out) << in;
}

TEST_F(DocumentTest, CurrentAndPreviousPage) {
    auto doc = MakeDocument(2);
    EXPECT_EQ(doc->GetCurrentPage(), nullptr);
    EXPECT_FALSE(doc->IsCurrentPageShown());
    // With no current page, each tool number from 0 to 46 must be refused.
    for (int tool = 0; tool <= 46; ++tool) EXPECT_FALSE(doc->IsToolEnabled(tool)) << tool;

    doc->SetCurrentPage(Page(*doc, 1));
    doc->SetCurrentPage(Page(*doc, 2));
    EXPECT_EQ(doc->GetCurrentPage(), Page(*doc, 2));
    EXPECT_EQ(doc->GetPreviousPage(), Page(*doc, 1));
    // Clearing the current page still moves the old one into the previous slot, so page 2 takes
    // the place of page 1 there.
    doc->SetCurrentPage(nullptr);
    EXPECT_EQ(doc->GetCurrentPage(), nullptr);
    EXPECT_EQ(doc->GetPreviousPage(), Page(*doc, 2));

    FakeView view;
    doc->SetView(&view);
    doc->SetCurrentPage(Page(*doc, 1));
    EXPECT_FALSE(doc->IsCurrentPageShown());  // not shown yet in normal mode
    // The value 1 covers display mode 1 but not mode 2, as the two checks below show, so the
    // answer depends on the view's mode as well as on the page.
    AppData(Page(*doc, 1))->shownModes = 1;
    EXPECT_TRUE(doc->IsCurrentPageShown());
    view.mode = 2;
    EXPECT_FALSE(doc->IsCurrentPageShown());
    view.mode = 1;
    EXPECT_TRUE(doc->IsToolEnabled(16));
    EXPECT_TRUE(doc->IsToolEnabled(46));
    EXPECT_FALSE(doc->IsToolEnabled(0));
    EXPECT_FALSE(doc->IsToolEnabled(36));
    EXPECT_FALSE(doc->IsToolEnabled(31));
    // The view was declared after the document and is destroyed before it, so the document must
    // let go of the pointer here.
    doc->SetView(nullptr);
}

TEST_F(DocumentTest, PageColoursAndTheSelectionCount) {
    auto doc = MakeDocument(1);
    CPageNode* page = Page(*doc, 1);
    doc->SetCurrentPage(page);
    page->SetBackgroundColor(0x123456);
    // A page's background colour counts only when the page uses its own colours; until then the
    // document's default of white is returned.
    EXPECT_EQ(doc->GetPageBackgroundColor(), 0xFFFFFFu);
    page->SetUseOwnColors(true);
    // Zero is a real colour, black, and must not be taken for "no colour set".
    page->SetBackgroundColor(0);
    EXPECT_EQ(doc->GetPageBackgroundColor(), 0u);

    doc->ShowSelectionCount();
    // With nothing selected the pane gets ten spaces. The text "1 of 2" further down is padded to
    // the same ten characters.
    EXPECT_EQ(host.status[1], "          ");
    CEntity* a = UserLayer(page)->NewEntity(kLine);
    UserLayer(page)->NewEntity(kLine);
    AppData(page)->AddToSelection(a);
    doc->ShowSelectionCount();
    EXPECT_EQ(host.status[1], "1 of 2    ");
}

TEST_F(DocumentTest, NewEntityOnAHiddenLayerShowsTheLayer) {
    auto doc = MakeDocument(1);
    CLayer* layer = UserLayer(Page(*doc, 1));
    layer->SetVisible(false);
    CEntity* e = doc->NewEntity(kText, layer);
    ASSERT_NE(e, nullptr);
    EXPECT_TRUE(layer->IsVisible());
    // MakeDocument clears the modified flag, so it must have been set by what the test did since.
    EXPECT_TRUE(doc->IsModified());
    EXPECT_EQ(doc->GetUndoList().GetTransactionName(0), "Add Text");
}

TEST_F(DocumentTest, UndoGroupCollectsItsEntities) {
    auto doc = MakeDocument(1);
    CLayer* layer = UserLayer(Page(*doc, 1));
    EXPECT_FALSE(doc->RemovePendingEntity(nullptr));
    doc->BeginUndoGroup();
    CEntity* a = doc->NewEntity(kLine, layer);
    CEntity* b = doc->NewEntity(kLine, layer);
    CEntity* c = doc->NewEntity(kLine, layer);
    // Never passed through the document's NewEntity, so it is not among the group's pending
    // entities.
    CEntity stranger(kLine);
    EXPECT_FALSE(doc->RemovePendingEntity(&stranger));
    EXPECT_TRUE(doc->RemovePendingEntity(b));  // the tool keeps b out of the group
    // Entities gathered in an open group reach the undo list only when the group ends, and then as
    // one transaction.
    EXPECT_EQ(doc->GetUndoList().GetCount(), 0);
    doc->EndUndoGroup();
    ASSERT_EQ(doc->GetUndoList().GetCount(), 1);
    EXPECT_EQ(doc->GetUndoList().GetTransactionName(0), "Add Annotations");

    doc->GetUndoList().ExecuteLast();
    EXPECT_FALSE(layer->HoldsEntity(a));
    EXPECT_FALSE(layer->HoldsEntity(c));
    // Undoing takes out a and c but leaves b, because the entity removed from the pending group
    // stays in its layer and only its undo record is gone.
    EXPECT_TRUE(layer->HoldsEntity(b));
    doc->BeginUndoGroup();
    doc->EndUndoGroup();  // an empty group records nothing
    EXPECT_EQ(doc->GetUndoList().GetCount(), 0);
}

TEST_F(DocumentTest, SecuredImageFlagsNeedTheSecuredBit) {
    auto doc = MakeDocument(1);
    CPageNode* page = Page(*doc, 1);
    doc->SetCurrentPage(page);
    CPageImageViewData* data = GetPageImageAppData(page->GetPageImage());
    // Bit 0x1 gates the others: 0x2 asks for the banner and 0x4 prohibits printing only together
    // with it. The first case sets both without 0x1 and gets FALSE three times, while 0x1 | 0x2
    // gives the banner alone.
    struct Case {
        unsigned flags;
        BOOL banner, prohibited, altered;
    } cases[] = {{0x2u | 0x4u | 0xC0000000u, FALSE, FALSE, FALSE},
                 {0x1u | 0x2u, TRUE, FALSE, TRUE},  // no image file to check: altered
                 {0x1u | 0x4u, FALSE, TRUE, TRUE},
                 {0x1u | 0x80000000u, FALSE, FALSE, TRUE}};
    for (const Case& c : cases) {
        // The table is unsigned because 0x80000000 does not fit a signed int; the cast carries the
        // bits into the signed field.
        data->securityFlags = static_cast<int>(c.flags);
        // Called with null, the check still follows this page's flags; the page was made current
        // above.
        EXPECT_EQ(doc->MustPrintBanner(nullptr), c.banner) << c.flags;
        EXPECT_EQ(doc->IsPrintingProhibited(page), c.prohibited) << c.flags;
        EXPECT_EQ(doc->IsSecuredImageAltered(nullptr), c.altered) << c.flags;
    }
}

TEST_F(DocumentTest, FindPageByImageFileSubstring) {
    auto doc = MakeDocument(2);
    Page(*doc, 2)->SetImageFile("sheets\\A101.tif", false);
    EXPECT_EQ(doc->FindPageByImageFileSubstring("A101"), Page(*doc, 2));
    // The search respects case: "a101" does not match "A101".
    EXPECT_EQ(doc->FindPageByImageFileSubstring("a101"), nullptr);
}

// --- units of measure and markup defaults

TEST_F(DocumentTest, LinearUnitLookup) {
    CString name;
    double factor = 0;
    EXPECT_EQ(CTW2Doc1::LoadUnitsOfMeasure("feet", name, factor), 0);  // no table: inches
    EXPECT_EQ(name, "inches");
    EXPECT_DOUBLE_EQ(factor, 0.0254);

    const char* section = "Units of Measure Options";
    // The count promises four units but only three rows are written. The keys count from 1 while
    // the returned indices count from 0, so LinearUnits2 is index 1.
    WriteProfileInt(section, "Number of Linear Units", 4);
    WriteProfileString(section, "LinearUnits1", "Feet,0.3048");
    WriteProfileString(section, "LinearUnits2", "Inches,0.0254");
    // A row without a factor is read with the factor 1.0.
    WriteProfileString(section, "LinearUnits3", "Yards");
    // Case is ignored, and "Yard" finds the longer "Yards". An unknown name such as "miles" falls
    // back to the first row, while an empty name gives the built-in inches even though a table
    // exists.
    struct Case {
        const char* wanted;
        int index;
        const char* name;
        double factor;
    } cases[] = {{"inches", 1, "Inches", 0.0254},
                 {"Yard", 2, "Yards", 1.0},
                 {"Square Feet", 0, "Feet", 0.3048},
                 {"miles", 0, "Feet", 0.3048},
                 {"", 0, "inches", 0.0254}};
    for (const Case& c : cases) {
        EXPECT_EQ(CTW2Doc1::LoadUnitsOfMeasure(c.wanted, name, factor), c.index) << c.wanted;
        EXPECT_EQ(name, c.name) << c.wanted;
        EXPECT_DOUBLE_EQ(factor, c.factor) << c.wanted;
    }
    // Index 4 is one past the four counted units, so a placeholder name and a neutral factor come
    // back.
    CTW2Doc1::GetLinearUnit(4, name, factor);
    EXPECT_EQ(name, "<undefined>");
    EXPECT_DOUBLE_EQ(factor, 1.0);

    auto doc = MakeDocument(1);
    Page(*doc, 1)->SetLinearUnitName("Inches");
    // Setting the name on the page also brings the index in its view data up to date; "Inches" is
    // the second row.
    EXPECT_EQ(AppData(Page(*doc, 1))->GetLinearUnitIndex(), 1);
}

TEST_F(DocumentTest, AreaUnitByContainment) {
    const char* section = "Units of Measure Options";
    WriteProfileInt(section, "Number of Area Units", 2);
    WriteProfileString(section, "AreaUnits1", "Sq. Feet,0.0929");
    WriteProfileString(section, "AreaUnits2", "Sq. Inches,0.00064516");
    CString name;
    double factor = 0;
    // "Sq." occurs in both names and the first row wins. "sq. inches" then reaches the second row,
    // so the match ignores case and does not simply stop at the first.
    EXPECT_EQ(CTW2Doc1::GetAreaUnit("Sq.", name, factor), 0);
    EXPECT_EQ(name, "Sq. Feet");
    EXPECT_EQ(CTW2Doc1::GetAreaUnit("sq. inches", name, factor), 1);
    EXPECT_DOUBLE_EQ(factor, 0.00064516);
}

TEST_F(DocumentTest, MarkupDefaultsOfANewLayer) {
    CLayer defaults("A", true, 0);
    // The profile holds no markup settings yet, so the layer receives the built-in defaults.
    EXPECT_EQ(CTW2Doc1::LoadMarkupSettings(&defaults), 1);
    EXPECT_EQ(defaults.GetColorAttribute(kAttrArrowColor), 255);
    EXPECT_EQ(defaults.GetColorAttribute(kAttrArrowType), 0x40000087);
    EXPECT_EQ(defaults.GetStyleAttribute(kAttrHighlightSize), 20);
    EXPECT_EQ(defaults.GetColorAttribute(kAttrFillColor), 0x00DFFFFF);
    EXPECT_FALSE(defaults.GetFlagAttribute(kAttrFill));
    EXPECT_DOUBLE_EQ(defaults.GetSizeAttribute(kAttrLineSpacing), 1.5);
    EXPECT_EQ(defaults.GetTextAttribute(kAttrFontName), "Arial");

    // Symbol 12 is out of range for the seven symbols set on the next line, so the layer gets
    // symbol 0.
    WriteProfileInt("Symbols", "Selected Symbol", 12);
    WriteProfileInt("Symbols", "Number of Symbols", 7);
    // Sign and fraction are both dropped: "-3.7" becomes a line width of 3.
    WriteProfileString("Annotation", "Line Thickness", "-3.7");
    WriteProfileString("Annotation", "Fill", "yes");
    // This bit in the line colour comes out as the kAttrUnderForeground flag checked below.
    WriteProfileInt("Annotation", "Line Color", 1 << 27);
    // With this setting at 0 the width is read from its own text and does not follow the height of
    // 0.5; "junk" therefore gives 0.0.
    WriteProfileInt("MarkUp Tools", "Width equals Height", 0);
    WriteProfileString("MarkUp Tools", "Text Height", "0.5");
    WriteProfileString("MarkUp Tools", "Text Width", "junk");
    CLayer layer("B", true, 0);
    CTW2Doc1::LoadMarkupSettings(&layer);
    EXPECT_EQ(layer.GetStyleAttribute(kAttrSymbol), 0);
    EXPECT_EQ(layer.GetStyleAttribute(kAttrLineWidth), 3);
    EXPECT_TRUE(layer.GetFlagAttribute(kAttrFill));
    EXPECT_TRUE(layer.GetFlagAttribute(kAttrUnderForeground));
    EXPECT_DOUBLE_EQ(layer.GetSizeAttribute(kAttrTextHeight), 0.5);
    EXPECT_DOUBLE_EQ(layer.GetSizeAttribute(kAttrTextWidth), 0.0);
}

TEST_F(DocumentTest, PageHashNeedsANonZeroImageDigest) {
    auto doc = MakeDocument(1);
    CPageNode* page = Page(*doc, 1);
    EXPECT_FALSE(doc->PageHasHash(page));
    CDigestRecord* record = page->CreateHashRecordIH();
    // A record alone is not enough: before bytes are set, the page still counts as having no hash.
    EXPECT_FALSE(doc->PageHasHash(page));
    unsigned char digest[20] = {};
    // Only the last of the 20 bytes is set, so a check that looked at just the leading bytes would
    // miss it.
    digest[19] = 1;
    record->SetBytes(digest);
    EXPECT_TRUE(doc->PageHasHash(page));
    EXPECT_FALSE(doc->PageHasHash(nullptr));
}
