#include "formats/FormatKeeps.h"

#include <gtest/gtest.h>

#include <string>

#include "formats/DocFormat.h"
#include "formats/LineDocFormat.h"
#include "formats/ZemmlFormat.h"
#include "model/library/DocumentModel.h"
#include "model/library/EntityBlocks.h"
#include "model/library/Layer.h"
#include "model/library/PageNode.h"

namespace {

// A reviewed sheet: three notes, a highlight, two attachments and a line on its markup layer, a colour
// layer, a rectangular and a polyline hotspot, a page password; a folder with an image.
void Reviewed(CDocumentModel& model) {
    ASSERT_EQ(model.NewDocument(), ZV_OK);
    auto made = std::make_unique<CPageNode>(kFolderKind, "Menu");
    CPageNode* folder = model.GetRoot()->InsertPage(made, kInsertLastChild);
    folder->SetImageFile("menu.tif", false);
    auto sheet = std::make_unique<CPageNode>(kPageKind, "A-101");
    CPageNode* page = folder->InsertPage(sheet, kInsertLastChild);
    page->SetImageFile("a101.tif", false);
    CLayer* review = page->AddLayer("Review", true, 0);
    for (int type : {kNote, kHighlight, kNote, kAttachment, kLine, kAttachment, kNote})
        review->NewEntity(type)->NewBlock(kPointListBlock);
    page->AddImageItem("red.tif", 0x0000FF, true, 0);
    for (int type : {kRectangularHotspot, kPolylineHotspot}) {
        CEntity* h = page->GetHotspotsLayer()->NewEntity(type);
        static_cast<CPointListBlock*>(h->NewBlock(kPointListBlock))->GetPoints() = {{0, 0, 0}, {1, -1, 0}};
        h->NewBlock(kActionBlock);
    }
    page->AddPassword("secret");
}

TEST(FormatKeeps, EachFormatNamesWhatItLeavesBehind) {
    // Hotspots come first: their layer is the page's first item.
    static const char* const kLineLosses =
        "1 folder image, 1 polyline hotspot, 3 notes, 1 highlight, 2 attachments, 1 line, 1 colour layer and "
        "1 "
        "page password";
    CDocumentModel model;
    Reviewed(model);
    struct Case {
        int type;
        const char* says;
    } cases[] = {
        {DOC_TYPE_ZX2000, ""},
        {DOC_TYPE_ZEMML, "3 notes, 1 highlight and 2 attachments"},
        {DOC_TYPE_TWDOC, kLineLosses},
        {DOC_TYPE_TWENC, kLineLosses},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        EXPECT_EQ(DescribeLosses(ContentTheFormatDrops(model, c.type)), c.says);
    }
}

// What the rule says is kept comes back from the writer; what it says is dropped does not.
TEST(FormatKeeps, TheRuleAgreesWithWhatTheWritersKeep) {
    CDocumentModel model;
    Reviewed(model);
    auto countOf = [](const CDocumentModel& m, int type) {
        std::vector<CPageNode*> pages;
        m.CollectPages(&pages, nullptr);
        int n = 0;
        for (CPageNode* p : pages)
            for (const auto& item : p->GetItems())
                if (auto* layer = dynamic_cast<CLayer*>(item.get()))
                    for (const auto& e : layer->GetEntities()) n += e->GetType() == type;
        return n;
    };
    {
        CZemmlFormat zemml;
        const std::string text = zemml.Format(&model);
        CDocumentModel back;
        ASSERT_EQ(back.NewDocument(), ZV_OK);
        CZemmlFormat reader;
        reader.ReadContent(text, &back);
        EXPECT_EQ(countOf(back, kNote), 0);
        EXPECT_EQ(countOf(back, kAttachment), 0);
        EXPECT_EQ(countOf(back, kLine), 1);  // not named as lost
        EXPECT_EQ(countOf(back, kPolylineHotspot), 1);
    }
    {
        CLineDocFormat line(0);
        const std::string text = line.Format(&model);
        CDocumentModel back;
        ASSERT_EQ(back.NewDocument(), ZV_OK);
        CLineDocFormat reader(0);
        reader.AttachBuffer(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
        reader.ReadLoaded(&back);
        EXPECT_EQ(countOf(back, kLine), 0);
        EXPECT_EQ(countOf(back, kPolylineHotspot), 0);
        EXPECT_EQ(countOf(back, kRectangularHotspot), 1);  // not named as lost
    }
}

}  // namespace
