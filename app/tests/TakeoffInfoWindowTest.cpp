// The takeoff quantities of the page the user looks at, in the real information window of the program:
// shown with the page, switched to the spreadsheet format by its command, and exported.
#include <gtest/gtest.h>

#include <QTableWidget>
#include <cmath>
#include <filesystem>

#include "app/tests/DrawingProgram.h"
#include "app/windows/InfoView.h"
#include "measure/UnitsOfMeasure.h"
#include "model/document/PageViewData.h"
#include "model/library/ArcBlock.h"
#include "model/library/DocumentModel.h"
#include "model/library/Entity.h"
#include "model/library/Layer.h"
#include "model/library/PageNode.h"
#include "model/library/PointListBlock.h"
#include "platform/base/Profile.h"
#include "platform/testing/TestEnvironment.h"
#include "platform/ui/TestAnswerer.h"

namespace fs = std::filesystem;
using measure::FormatC;

namespace {

std::string Cell(CInfoView* info, int row, int column) {
    QTableWidgetItem* item = info->GetGrid()->item(row, column);
    return item ? item->text().toStdString() : std::string();
}

struct TakeoffDocument {
    fs::path path = zem::testing::TestEnvironment::Root() / "takeoff.zemFR";
    int square = 0, line = 0, arc = 0;
    TakeoffDocument() {
        CDocumentModel model;
        CPageNode* root = model.CreateRoot();
        CPageNode* position = nullptr;
        CPageNode* page = root->InsertNewPage(position, kPageKind, "Ground floor", kInsertLastChild);
        page->SetLinearUnitName("Feet");
        page->SetAreaUnitName("Sq. Feet");
        CLayer* layer = page->AddLayer("Walls", true, 0);
        CEntity* s = layer->NewEntity(kPolyline);
        auto* sp = static_cast<CPointListBlock*>(s->NewBlock(kPointListBlock));
        for (CVector3 v : {CVector3{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}, {0, 0, 0}})
            sp->AddPoint(v);
        square = s->GetId();
        CEntity* l = layer->NewEntity(kLine);
        auto* lp = static_cast<CPointListBlock*>(l->NewBlock(kPointListBlock));
        lp->AddPoint({-6, -8, 0});
        lp->AddPoint({-3, -4, 0});
        line = l->GetId();
        CEntity* a = layer->NewEntity(kArc);
        auto* ab = static_cast<CArcBlock*>(a->NewBlock(kArcBlock));
        ab->SetFirstPoint({1, 0, 0});
        ab->SetSecondPoint({0, 1, 0});
        ab->SetThirdPoint({0, 0, 0});
        arc = a->GetId();
        EXPECT_EQ(model.Save(path.string().c_str(), 2, 2011, nullptr, true, false), ZV_OK);
    }
};

TEST(TakeoffInfoWindow, ThePageShowsItsQuantitiesAndTheSpreadsheetFormatSumsThem) {
    CTestAnswerer answerer;
    CScopedAnswerer scope(answerer);
    WriteProfileInt("General", "Suppress Validation", 1);
    WriteProfileInt("Info Window", "Show Arc Area", 0);
    TakeoffDocument fixture;

    DrawingProgram p;
    CTW2Doc1* doc = p.OpenDrawing(fixture.path.string().c_str());
    ASSERT_NE(doc, nullptr);
    auto* info = dynamic_cast<CInfoView*>(doc->GetInfoView());
    ASSERT_NE(info, nullptr);
    p.frame->ShowControlBar(&p.frame->InfoBar(), true);
    p.frame->InfoBar().GetTabControl()->setCurrentIndex(0);
    QCoreApplication::processEvents();
    ASSERT_TRUE(GetDocumentHost()->IsBarVisible(DocBar::InfoBar));
    auto* view = dynamic_cast<CTW2View1*>(doc->GetFirstView());
    ASSERT_NE(view, nullptr);
    view->UpdateInfoWindow();

    EXPECT_EQ(Cell(info, 1, 0), "Polyline");
    EXPECT_EQ(Cell(info, 1, 2), "Feet");
    EXPECT_EQ(Cell(info, 2, 0), FormatC("%d-Walls", fixture.square));
    EXPECT_EQ(Cell(info, 2, 1), "4");
    EXPECT_EQ(Cell(info, 2, 2), FormatC("%0.5lf", 40.0));
    EXPECT_EQ(Cell(info, 2, 3), FormatC("%0.5lf", 100.0));
    EXPECT_EQ(Cell(info, 4, 0), "Total Polylines");
    EXPECT_EQ(Cell(info, 7, 0), FormatC("%d-Walls", fixture.line));
    EXPECT_EQ(Cell(info, 7, 1), FormatC("%0.5lf", 5.0));
    EXPECT_EQ(Cell(info, 7, 2), FormatC("%0.5lf", 4.0));
    EXPECT_EQ(Cell(info, 7, 3), FormatC("%0.5lf", 3.0));
    EXPECT_EQ(Cell(info, 11, 1), "Circ. Feet");
    EXPECT_EQ(Cell(info, 12, 1), FormatC("%0.5lf", M_PI / 2));
    EXPECT_EQ(Cell(info, 12, 2), FormatC("%0.5lf", 1.0));

    // SpreadSheet Format, as its command switches it.
    ASSERT_TRUE(view->OnCmdMsg(33970, nullptr));
    EXPECT_EQ(Cell(info, 3, 0), "Totals");
    EXPECT_EQ(Cell(info, 3, 2), "=sum(R[-1]C:R[-1]C)");
    EXPECT_EQ(Cell(info, 8, 1), "=sum(R[-1]C:R[-1]C)");
    ASSERT_TRUE(view->OnCmdMsg(33970, nullptr));
    EXPECT_EQ(Cell(info, 3, 2), FormatC("%0.5lf", 40.0));

    // A hidden information window is left as it is.
    p.frame->ShowControlBar(&p.frame->InfoBar(), false);
    QCoreApplication::processEvents();
    info->ClearGrid();
    view->UpdateInfoWindow();
    EXPECT_EQ(Cell(info, 1, 0), "");
}

}  // namespace
