// A Tarnwell document opened, its pages shown the way the view shows them, and saved again: the hotspot
// lines come back as they were, however often that is repeated, and a shown hotspot lies on its sheet.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "formats/DocFormat.h"
#include "imaging/input/ImageIO.h"
#include "model/document/tests/ShowPageTestSupport.h"
#include "model/library/EntityBlocks.h"
#include "model/library/Layer.h"
#include "platform/testing/TestEnvironment.h"

namespace showpage {
namespace {

using zem::testing::ReadFile;
using zem::testing::WriteFile;

// The hotspot list of page n as written.
std::string HotspotList(const std::string& text, int n) {
    const std::size_t block = text.find(";HOTSPOTBLOCK\n");
    if (block == std::string::npos) return "";
    const std::string entry = "ENTRY " + std::to_string(n) + "\n";
    const std::size_t at = text.find(entry, block);
    if (at == std::string::npos) return "";
    const std::size_t from = at + entry.size();
    return text.substr(from, text.find("ENDOFLIST", from) - from);
}

// The corners of every shown hotspot shape, in page units.
std::vector<CVector3> ShapePoints(CPageNode* page) {
    std::vector<CVector3> points;
    CLayer* hotspots = page->GetHotspotsLayer();
    for (const auto& e : hotspots->GetEntities()) {
        CEntityBlock* shape = e->GetBlockAt(0);
        if (auto* list = dynamic_cast<CPointListBlock*>(shape))
            for (const CVector3& p : list->GetPoints()) points.push_back(p);
        if (auto* arc = dynamic_cast<CArcBlock*>(shape)) points.push_back(arc->GetThirdPoint());
    }
    return points;
}

class LineDocShowSaveTest : public ShowPageFixture {};

TEST_F(LineDocShowSaveTest, HotspotsOfTurnedPagesStayOnTheSheetAndComeBackAsWrittenAfterEverySave) {
    // 1000 x 800 pixel sheets at 200 dpi: 5 x 4 inches upright.
    ASSERT_TRUE(WriteG4Page(jobs / "sheets" / "s.tif", 1000, 800, 200));
    const std::string hotspots =
        "200;200;300;100;RGBH;0;0;255 ;JUMP 2\n"
        "500;400;-1;60;BUTT ;JUMP 1\n"
        "100;600;-2;40;TRAN \"Go\" ;JUMP 3\n";
    std::string text = "TWDOC;VERZX2000.1.0;JUMP1 Turned\n";
    for (int r = 0; r < 4; ++r)
        text += "sheets/s.tif" + (r ? ";ROTATE" + std::to_string(r) : std::string()) + " R" +
                std::to_string(r) + "\n";
    text += ";ENDOFBLOCK\n;HOTSPOTBLOCK\n";
    for (int n = 1; n <= 4; ++n) text += "ENTRY " + std::to_string(n) + "\n" + hotspots + "ENDOFLIST\n";
    text += ";ENDOFBLOCK\n;CONFIGURATION\nPROPRIETARYBANNER \n;ENDOFBLOCK\n";
    const fs::path path = jobs / "turned.twd";
    WriteFile(path, text);

    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        CTW2Doc1 opened;
        ASSERT_TRUE(opened.OnOpenDocument(path.c_str()));
        opened.SetView(&view);
        opened.GetEngine()->GetZoom()->SetCanvasSize(CRect(0, 0, 900, 700));
        for (int n = 1; n <= 4; ++n) {
            SCOPED_TRACE("page " + std::to_string(n));
            CPageNode* page = Page(opened, n);
            ASSERT_EQ(opened.ShowPage(page), IMAGE_TYPE_TIFF_G4);
            // Shown pages hold inches turned with the page; turned back they lie on the 5 x 4 sheet.
            const int r = page->GetRotation() & 3;
            for (const CVector3& p : ShapePoints(page)) {
                const double x = r == 0 ? p.x : r == 1 ? -p.y : r == 2 ? -p.x : p.y;
                const double y = r == 0 ? p.y : r == 1 ? p.x : r == 2 ? -p.y : -p.x;
                EXPECT_GE(x, 0.0) << p.x << "," << p.y;
                EXPECT_LE(x, 5.0) << p.x << "," << p.y;
                EXPECT_LE(y, 0.0) << p.x << "," << p.y;
                EXPECT_GE(y, -4.0) << p.x << "," << p.y;
            }
            // Shown twice, nothing moves again.
            const std::vector<CVector3> before = ShapePoints(page);
            ASSERT_EQ(opened.ShowPage(Page(opened, n % 4 + 1)), IMAGE_TYPE_TIFF_G4);
            ASSERT_EQ(opened.ShowPage(page), IMAGE_TYPE_TIFF_G4);
            EXPECT_EQ(ShapePoints(page), before);
        }
        ASSERT_TRUE(opened.SaveToFile(path.c_str(), DOC_TYPE_TWDOC, 0, FALSE, FALSE, FALSE, FALSE));
        const std::string written = ReadFile(path);
        for (int n = 1; n <= 4; ++n) EXPECT_EQ(HotspotList(written, n), hotspots) << "page " << n;
    }
}

}  // namespace
}  // namespace showpage
