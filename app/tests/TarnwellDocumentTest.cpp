// A Tarnwell ".twd" document with its ".twa" markup, as the user meets it: opened through File > Open,
// its first page shown, a hotspot that jumps to page 3, saved again as "Formatted for Tarnwell (*.twd)"
// and reopened.
#include <gtest/gtest.h>

#include <QAction>
#include <QImage>
#include <QMenu>
#include <QMenuBar>
#include <cstring>
#include <filesystem>
#include <vector>

#include "app/tests/DrawingProgram.h"
#include "formats/DocFormat.h"
#include "model/library/DocumentModel.h"
#include "model/library/EntityBlocks.h"
#include "model/library/Layer.h"
#include "model/library/PageNode.h"
#include "platform/base/Profile.h"
#include "platform/kits/ImageKit.h"
#include "platform/kits/TiffWriter.h"
#include "platform/testing/TestEnvironment.h"
#include "platform/ui/TestAnswerer.h"

namespace fs = std::filesystem;
using zem::testing::ReadFile;
using zem::testing::TestEnvironment;
using zem::testing::WriteFile;

namespace {

constexpr int kW = 1700, kH = 1100;

// A sheet whose left half (or right half) is black.
void WriteHalfSheet(const fs::path& path, bool leftBlack) {
    CKitTiffWriter writer;
    ASSERT_EQ(writer.Open(path.string(), CKitTiffWriter::Bilevel, kW, kH, 200, 200), KIT_SUCCESS);
    std::vector<std::uint8_t> row(size_t((kW + 7) / 8));
    for (int y = 0; y < kH; ++y) {
        std::fill(row.begin(), row.end(), 0);
        for (int x = 0; x < kW; ++x)
            if ((x < kW / 2) == leftBlack) row[size_t(x >> 3)] |= std::uint8_t(0x80 >> (x & 7));
        ASSERT_EQ(writer.WriteRow(row.data()), KIT_SUCCESS);
    }
    ASSERT_EQ(writer.Commit(), KIT_SUCCESS);
}

// The annotation block file: one layer on page 1 with a header and a rectangle.
std::string AnnotationFile() {
    std::string records;
    auto u16 = [&](unsigned v) {
        records += char(v & 0xFF);
        records += char(v >> 8);
    };
    auto u32 = [&](std::uint32_t v) {
        for (int i = 0; i < 4; ++i) records += char((v >> (8 * i)) & 0xFF);
    };
    u16(0x4550);
    records += std::string(16, '\0');
    for (int i = 0; i < 4; ++i) u32(0);
    u32(100);  // units per inch
    u32(0);
    u16(40);
    u32(0x0000FF);
    u16(11);
    u16(0);
    for (std::uint32_t v : {100u, 100u, 300u, 200u}) u32(v);
    return "TWANN\nENTRY 1\nw w w 0 " + std::to_string(records.size()) + " Red pen\nENDOFLIST\n;ENDOFBLOCK" +
           std::string(1, ' ') + records;
}

}  // namespace

TEST(TarnwellDocument, OpensWithItsMarkupJumpsAndSavesAsTarnwell) {
    CTestAnswerer answerer;
    CScopedAnswerer scope(answerer);
    DrawingProgram p;
    WriteProfileString("Screen Options", "Scale to Gray", "NO");
    const fs::path folder = TestEnvironment::Root() / "tower v1.2";
    fs::create_directories(folder);
    WriteHalfSheet(folder / "ground.tif", true);
    WriteHalfSheet(folder / "roof.tif", false);
    WriteFile(folder / "tower.twd",
              "TWDOC;VERZX2000.1.0;JUMP1 Tower set\n"
              "ground.tif Ground floor\n"
              "FNI Upper floors\n"
              "roof.tif;INDENT2 Roof\n"
              ";ENDOFBLOCK\n"
              ";CALIBRATION\nENTRY 1 2.00000 \"Feet\" 0.00000\n;ENDOFBLOCK\n"
              ";HOTSPOTBLOCK\nENTRY 1\n100;100;400;300 ;JUMP 3\nENDOFLIST\n;ENDOFBLOCK\n"
              ";CONFIGURATION\nPROPRIETARYBANNER Internal\n;ENDOFBLOCK\n");
    WriteFile(folder / "tower.twa", AnnotationFile());

    QAction* open = MenuItem(*p.frame, "&File", ID_FILE_OPEN);
    ASSERT_NE(open, nullptr);
    answerer.QueueFileAnswer((folder / "tower.twd").c_str());
    open->trigger();
    QCoreApplication::processEvents();
    ASSERT_EQ(p.tmpl->GetDocumentCount(), 1);
    auto* doc = dynamic_cast<CTW2Doc1*>(p.app.GetFirstDocument());
    ASSERT_NE(doc, nullptr);
    EXPECT_TRUE(answerer.messages.empty())
        << (answerer.messages.empty() ? "" : answerer.messages[0].text.str());
    CChildFrame* window = DrawingProgram::WindowOf(doc);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->windowTitle().toStdString(), "tower");  // the file title, as for every document

    // Page 1 is shown: its black left half in the view's pixels.
    auto* view = dynamic_cast<CTW2View1*>(doc->GetFirstView());
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(doc->IsCurrentPageShown());
    CDocumentModel* model = doc->GetDocumentModel();
    CPageNode* first = model->GetPageByIndex(1);
    EXPECT_EQ(doc->GetCurrentPage(), first);
    EXPECT_EQ(BlackHalf(view), -1);
    // The markup of the ".twa" file is on a layer of its own.
    CLayer* pen = first->FindLayerByName("Red pen");
    ASSERT_NE(pen, nullptr);
    EXPECT_EQ(pen->GetEntityCount(), 1);
    EXPECT_EQ(Titles(*model), (std::vector<std::string>{"Ground floor", "Upper floors", "Roof"}));

    // The hotspot's jump shows page 3.
    CLayer* hotspots = first->GetHotspotsLayer();
    ASSERT_EQ(hotspots->GetEntityCount(), 1);
    ASSERT_TRUE(doc->ExecuteHotspotAction(hotspots->GetEntity(0)));
    QCoreApplication::processEvents();
    EXPECT_EQ(doc->GetCurrentPage(), model->GetPageByIndex(3));
    EXPECT_EQ(BlackHalf(view), 1);

    // Save As, "Formatted for Tarnwell (*.twd)" picked in the dialog (its sixth entry).
    QAction* saveAs = MenuItem(*p.frame, "&File", ID_FILE_SAVE_AS);
    ASSERT_NE(saveAs, nullptr);
    answerer.QueueFileChoice({(folder / "copy.zemFR").c_str(), {5}, true});
    saveAs->trigger();
    QCoreApplication::processEvents();
    const fs::path copy = folder / "copy.twd";
    ASSERT_TRUE(fs::exists(copy));
    EXPECT_EQ(ReadFile(copy).substr(0, 5), "TWENC");
    p.app.CloseAllDocuments(true);
    DrawingProgram::DeleteClosed();

    answerer.QueueFileAnswer(copy.c_str());
    MenuItem(*p.frame, "&File", ID_FILE_OPEN)->trigger();
    QCoreApplication::processEvents();
    auto* reopened = dynamic_cast<CTW2Doc1*>(p.app.GetFirstDocument());
    ASSERT_NE(reopened, nullptr);
    CDocumentModel* again = reopened->GetDocumentModel();
    EXPECT_EQ(again->GetTitle(), "Tower set");
    EXPECT_EQ(Titles(*again), (std::vector<std::string>{"Ground floor", "Upper floors", "Roof"}));
    CPageNode* firstAgain = again->GetPageByIndex(1);
    EXPECT_EQ(firstAgain->GetScale(), 2.0);
    EXPECT_EQ(firstAgain->GetLinearUnitName(), "Feet");
    ASSERT_EQ(firstAgain->GetHotspotsLayer()->GetEntityCount(), 1);
    auto* jump =
        static_cast<CActionBlock*>(firstAgain->GetHotspotsLayer()->GetEntity(0)->GetBlock(kActionBlock));
    EXPECT_EQ(jump->GetTargetPage(), again->GetPageByIndex(3));
    // The same hotspot, to the pixel: the page was shown, so its numbers went through the resolution.
    int type = 0, code = 0;
    again->GetFormat(type, code);
    EXPECT_EQ(type, DOC_TYPE_TWENC);
    auto* shape = static_cast<CPointListBlock*>(
        firstAgain->GetHotspotsLayer()->GetEntity(0)->GetBlock(kPointListBlock));
    ASSERT_NE(shape, nullptr);
    const CPageNode* shown = reopened->GetCurrentPage();
    const double divisor = shown == firstAgain && !firstAgain->GetEntitiesInPixels() ? 200.0 : 1.0;
    EXPECT_DOUBLE_EQ(shape->GetPoint(1).x * divisor, 100 * 2.0);
    EXPECT_DOUBLE_EQ(shape->GetPoint(2).x * divisor, 500 * 2.0);
    EXPECT_DOUBLE_EQ(shape->GetPoint(0).y * divisor, -400 * 2.0);
}
