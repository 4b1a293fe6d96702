/*
 * Checks that a document finds missing, zero or duplicate page identifiers, reports, replaces and
 * logs them, and that hotspots are pointed at the page whose title fits their label. The
 * identifier cases come from a table and go through a check, a repair and a second check on the
 * same document, so the last call proves the repair by finding nothing. Separate tests cover the
 * choice of the new identifier, the empty document and the relinking, and also look at the
 * modified flag.
 */
#include <cstdint>

#include "DocSaveTestSupport.h"
#include "foundation/LogFile.h"
#include "model/library/ActionBlock.h"
#include "model/library/TextBlock.h"

struct IdCase {
    const char* name;
    std::vector<std::uint32_t> ids;
    int firstBadPage;  // 0 when every identifier is good
    // Counted from 0: in {1, 2, 2} the last 2 repeats the identifier at place 1, in {7, 3, 7} the
    // last 7 repeats the one at place 0.
    int where;         // the logged place among the identifiers met
};

class PageIdTest : public DocFileTest, public ::testing::WithParamInterface<IdCase> {};

TEST_P(PageIdTest, CheckFindsRepairFixesAndLogsOnce) {
    const IdCase& c = GetParam();
    auto doc = MakeSheets(static_cast<int>(c.ids.size()));
    for (size_t i = 0; i < c.ids.size(); ++i) Page(*doc, static_cast<int>(i) + 1)->SetId(c.ids[i]);
    const fs::path log = dir / "ZembrixLog.txt";
    CLogFile::SetEnabled(true);
    CLogFile::Open(log.c_str());

    // The first argument asks for the repair, the second for the message box. This call must leave
    // the identifiers alone, or the repair below would find nothing and return FALSE.
    EXPECT_EQ(doc->RepairPageIds(FALSE, TRUE) != FALSE, c.firstBadPage != 0);
    ASSERT_EQ(answerer.messages.size(), 1u);
    EXPECT_EQ(answerer.messages[0].text, c.firstBadPage
                                             ? "This document contains one or more invalid page IDs!\r\n\r\n"
                                               "Please contact Zembrix Support!"
                                             : "No invalid page pointers found.");
    std::uint32_t largest = 0;
    // kNoPageId marks a page without an identifier and is left out; for {kNoPageId} the largest
    // stays 0, so the new identifier need only be above 0.
    for (std::uint32_t id : c.ids)
        if (id != kNoPageId) largest = std::max(largest, id);

    EXPECT_EQ(doc->RepairPageIds(TRUE, FALSE) != FALSE, c.firstBadPage != 0);
    EXPECT_FALSE(doc->RepairPageIds(FALSE, FALSE));
    // Closed before reading, so that everything logged is in the file.
    CLogFile::Close();
    const std::string logged = zem::testing::ReadFile(log);
    if (c.firstBadPage) {
        CPageNode* fixed = Page(*doc, c.firstBadPage);
        EXPECT_GT(fixed->PeekId(), largest);
        const std::uint32_t old = c.ids[static_cast<size_t>(c.firstBadPage) - 1];
        CString line;
        line.Format("Page %d ID changed from %d to %d ... %d", c.firstBadPage, static_cast<int>(old),
                    static_cast<int>(fixed->PeekId()), c.where);
        EXPECT_NE(logged.find(line.str()), std::string::npos) << logged;
    } else {
        EXPECT_EQ(logged.find("ID changed"), std::string::npos);
    }
    for (size_t i = 0; i < c.ids.size(); ++i) {
        if (static_cast<int>(i) + 1 != c.firstBadPage) {
            EXPECT_EQ(Page(*doc, static_cast<int>(i) + 1)->PeekId(), c.ids[i]);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Documents, PageIdTest,
                         ::testing::Values(IdCase{"Duplicate", {1, 2, 2}, 3, 1},
                                           IdCase{"DuplicateOfTheFirst", {7, 3, 7}, 3, 0},
                                           IdCase{"Zero", {0}, 1, 0}, IdCase{"NoneYet", {kNoPageId}, 1, 0},
                                           IdCase{"AllGood", {4, 9, 2}, 0, 0}),
                         [](const ::testing::TestParamInfo<IdCase>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(DocFileTest, RepairNeverHandsOutAnIdentifierInUse) {
    auto doc = MakeSheets(3);
    Page(*doc, 1)->SetId(50);
    Page(*doc, 2)->SetId(50);
    Page(*doc, 3)->SetId(51);
    doc->GetDocumentModel()->SetNextPageId(2);
    // Page 2 repeats 50 and is the one replaced. The counter stands at 2, below the identifiers in
    // use, so the new one is taken past the largest: 51 + 1 = 52.
    EXPECT_TRUE(doc->RepairPageIds(TRUE, FALSE));
    EXPECT_EQ(Page(*doc, 2)->PeekId(), 52u);
    EXPECT_EQ(doc->GetLargestPageId(), 52);
    EXPECT_TRUE(doc->IsModified());
}

TEST_F(DocFileTest, EmptyDocumentPassesTheCheck) {
    auto doc = MakeDocument(0);
    EXPECT_FALSE(doc->RepairPageIds(TRUE, FALSE));
    EXPECT_FALSE(doc->IsModified());
}

namespace {

// The label goes into a text block and the target into an action block of the same hotspot, so a
// test can make the two disagree.
CEntity* AddLabeledHotspot(CPageNode* page, const std::string& label, CPageNode* target) {
    CEntity* hotspot = page->GetHotspotsLayer()->NewEntity(12);
    auto text = std::make_unique<CTextBlock>();
    text->SetText(label);
    hotspot->AddBlock(std::move(text));
    auto* action = static_cast<CActionBlock*>(hotspot->AddBlock(std::make_unique<CActionBlock>()));
    action->SetActionType(2);
    action->SetTargetPage(target);
    return hotspot;
}

CPageNode* TargetOf(CEntity* hotspot) {
    return static_cast<CActionBlock*>(hotspot->GetBlock(kActionBlock))->ResolveTargetPage();
}

}  // namespace

TEST_F(DocFileTest, LabeledHotspotsFollowTheirLabel) {
    auto doc = MakeSheets(4);
    Page(*doc, 2)->SetTitle("Floor Plan B");
    Page(*doc, 3)->SetTitle("Elevations");
    Page(*doc, 4)->SetTitle("Details");
    CEntity* wrong = AddLabeledHotspot(Page(*doc, 1), "floor plan", Page(*doc, 3));
    CEntity* right = AddLabeledHotspot(Page(*doc, 1), "details", Page(*doc, 4));
    CEntity* nowhere = AddLabeledHotspot(Page(*doc, 3), "Roof", Page(*doc, 4));
    doc->MarkModified(false);

    // Only the first hotspot changes: "floor plan" fits "Floor Plan B" despite the case and the
    // missing B. "details" already leads to page 4, and "Roof" fits no title, so that hotspot
    // keeps its target.
    EXPECT_EQ(doc->RelinkHotspotTargets(), 1);
    EXPECT_EQ(TargetOf(wrong), Page(*doc, 2));
    EXPECT_EQ(static_cast<CActionBlock*>(wrong->GetBlock(kActionBlock))->GetActionValue(),
              static_cast<int>(Page(*doc, 2)->PeekId()));
    EXPECT_EQ(TargetOf(right), Page(*doc, 4));
    EXPECT_EQ(TargetOf(nowhere), Page(*doc, 4));
    EXPECT_TRUE(doc->IsModified());
    EXPECT_EQ(files.status[0], "Page 4, Details");
}
