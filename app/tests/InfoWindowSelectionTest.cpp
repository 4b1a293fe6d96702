// A double-click on a row of the information window selects the entity the row names, on the page the
// user is looking at; a second double-click lets it go.
#include <gtest/gtest.h>

#include <QTableWidget>
#include <QTest>
#include <filesystem>

#include "app/tests/DrawingProgram.h"
#include "app/windows/InfoView.h"
#include "model/document/PageViewData.h"
#include "model/library/DocumentModel.h"
#include "model/library/Entity.h"
#include "model/library/Layer.h"
#include "model/library/PageNode.h"
#include "model/library/PointListBlock.h"
#include "platform/base/Profile.h"
#include "platform/testing/TestEnvironment.h"
#include "platform/ui/TestAnswerer.h"

namespace fs = std::filesystem;

namespace {

void DoubleClickCell(QTableWidget* grid, int row, int column) {

    QTableWidgetItem* item = grid->item(row, column);
    ASSERT_NE(item, nullptr);
    grid->scrollToItem(item);
    QCoreApplication::processEvents();  // the grid lays its rows out before the click finds one
    // As the mouse sends it: a click, then the second press that makes it a double-click.
    const QPoint at = grid->visualItemRect(item).center();
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, at);
}

}  // namespace

TEST(InfoWindowSelection, ADoubleClickOnARowTogglesTheEntityItNames) {
    CTestAnswerer answerer;
    CScopedAnswerer scope(answerer);
    WriteProfileInt("General", "Suppress Validation", 1);
    const fs::path path = zem::testing::TestEnvironment::Root() / "takeoff.zemFR";
    int free = 0, locked = 0;
    {
        CDocumentModel model;
        CPageNode* root = model.CreateRoot();
        CPageNode* position = nullptr;
        CPageNode* page = root->InsertNewPage(position, kPageKind, "Ground floor", kInsertLastChild);
        const auto line = [](CLayer* layer) {
            CEntity* e = layer->NewEntity(kLine);
            auto* points = static_cast<CPointListBlock*>(e->NewBlock(kPointListBlock));
            points->AddPoint({0, 0, 0});
            points->AddPoint({12.5, 0, 0});
            return e->GetId();
        };
        free = line(page->AddLayer("Takeoff", true, 0));
        CLayer* closed = page->AddLayer("Reviewed", true, 0);
        closed->SetTextAttribute(kAttrPassword, "checker");
        locked = line(closed);
        ASSERT_EQ(model.Save(path.string().c_str(), 2, 2011, nullptr, true, false), ZV_OK);
    }
    ASSERT_NE(free, locked);

    DrawingProgram p;
    CTW2Doc1* doc = p.OpenDrawing(path.string().c_str());
    ASSERT_NE(doc, nullptr);
    CPageViewData* data = AppData(doc->GetCurrentPage());
    ASSERT_NE(data, nullptr);
    CEntity* entity = data->FindEntityById(free);
    ASSERT_NE(entity, nullptr);
    auto* info = dynamic_cast<CInfoView*>(doc->GetInfoView());
    ASSERT_NE(info, nullptr);
    p.frame->ShowControlBar(&p.frame->InfoBar(), true);
    p.frame->InfoBar().GetTabControl()->setCurrentIndex(0);
    QCoreApplication::processEvents();
    ASSERT_TRUE(info->GetGrid()->isVisible());

    // The window lists the page's lines: the heading, one row per line, the totals.
    static_cast<CTW2View1*>(doc->GetFirstView())->UpdateInfoWindow();
    ASSERT_EQ(info->GetGrid()->item(2, 0)->text().toStdString(), std::to_string(free) + "-Takeoff");
    ASSERT_EQ(info->GetGrid()->item(3, 0)->text().toStdString(), std::to_string(locked) + "-Reviewed");

    // Column 0 of the row names the entity: selected, then let go.
    DoubleClickCell(info->GetGrid(), 2, 0);
    EXPECT_TRUE(data->IsSelected(entity));
    EXPECT_EQ(data->GetSelectionCount(), 1);
    // The selection is shown in the rebuilt window: the row's label is underlined.
    EXPECT_TRUE(info->GetGrid()->item(2, 0)->font().underline());
    DoubleClickCell(info->GetGrid(), 2, 0);
    EXPECT_FALSE(data->IsSelected(entity));

    // Another column, a row without a number and an entity on a layer with a password select nothing.
    DoubleClickCell(info->GetGrid(), 2, 1);
    DoubleClickCell(info->GetGrid(), 4, 0);
    DoubleClickCell(info->GetGrid(), 3, 0);
    EXPECT_EQ(data->GetSelectionCount(), 0);
    EXPECT_TRUE(answerer.messages.empty());
}
