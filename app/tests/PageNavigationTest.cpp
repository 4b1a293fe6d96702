// The page view's navigation as the user reaches it in the frame: Page Down and Page Up through a zoomed
// sheet into the next and the previous one, the View menu's Next Page, Zoom In 20% and Rotate Right, the
// rotations of every page, and Go Back and Go Forward.
#include <gtest/gtest.h>

#include <QMenu>
#include <QStatusBar>
#include <fstream>
#include <iterator>

#include "app/frame/StringStack.h"
#include "app/tests/SampleProgram.h"
#include "model/document/Zoom.h"
#include "model/library/DocumentModel.h"
#include "model/library/Entity.h"
#include "model/library/Layer.h"
#include "model/library/PointListBlock.h"
#include "platform/base/Profile.h"
#include "platform/ui/ResourceTable.h"

namespace {

// A saved document of named pages without images.
std::string SavePages(const std::filesystem::path& path, const std::string& title, int pages) {
    CDocumentModel model;
    model.SetTitle(title);
    CPageNode* root = model.CreateRoot();
    for (int i = 1; i <= pages; ++i) {
        CPageNode* position = nullptr;
        root->InsertNewPage(position, kPageKind, title + " sheet " + std::to_string(i), kInsertLastChild);
    }
    EXPECT_EQ(model.Save(path.string().c_str(), 2, 2011, nullptr, true, false), ZV_OK) << path;
    return path.string();
}

int ZoomIndex(CTW2Doc1* doc) {
    return AppData(doc->GetCurrentPage())->viewInfo[0];
}

}  // namespace

TEST(PageNavigation, PageDownAtTheBottomShowsTheNextSheetAtItsTopAndPageUpReturnsWhereThePreviousWasLeft) {
    SampleProgram p(60);  // sheets of 2640 by 2040 pixels: the close-up is a few windows tall
    ASSERT_NE(p.view, nullptr);
    p.DoubleClick("Elevations");
    // Elevations is left scrolled down: Page Down must still bring it in at its top.
    QTest::keyClick(p.view, Qt::Key_F5);  // close-up
    p.Settle();
    QTest::keyClick(p.view, Qt::Key_PageDown);
    p.Settle();
    ASSERT_GT(p.view->GetScrollPosition().y, 0);
    p.DoubleClick("Floor Plan");
    ASSERT_EQ(p.Current(), "A-101 Floor Plan");
    QTest::keyClick(p.view, Qt::Key_F5);
    p.Settle();
    ASSERT_EQ(ZoomIndex(p.doc), AppData(p.doc->GetCurrentPage())->smallestZoomIndex);
    const int total = p.view->GetTotalSize().cy, h = p.view->GetCanvasHeight();  // beside the bars
    ASSERT_GT(total, 2 * h) << "the close-up is taller than the window";

    // Each Page Down goes 95% of the window further, until the bottom; then the next sheet.
    int presses = 0, lastY = -1;
    while (p.Current() == "A-101 Floor Plan" && presses < 200) {
        lastY = p.view->GetScrollPosition().y;
        QTest::keyClick(p.view, Qt::Key_PageDown);
        p.Settle();
        ++presses;
        if (p.Current() == "A-101 Floor Plan" && lastY + h < total) {
            EXPECT_EQ(p.view->GetScrollPosition().y, std::min(lastY + int(h * 0.95), total - h));
        }
    }
    EXPECT_EQ(p.Current(), "A-201 Elevations");
    EXPECT_EQ(lastY, total - h) << "the sheet was left at its bottom";
    EXPECT_GE(presses, 2) << "at least one window down, then the next sheet";
    EXPECT_EQ(p.view->GetScrollPosition().y, 0);
    EXPECT_EQ(AppData(p.doc->GetCurrentPage())->viewInfo[3], 0);

    // At the top, Page Up goes back to the floor plan where it was left: at its bottom.
    QTest::keyClick(p.view, Qt::Key_PageUp);
    p.Settle();
    EXPECT_EQ(p.Current(), "A-101 Floor Plan");
    EXPECT_EQ(p.view->GetScrollPosition().y, total - h);
    // Ctrl+Page Down goes to the next page whatever the scroll position.
    QTest::keyClick(p.view, Qt::Key_PageDown, Qt::ControlModifier);
    p.Settle();
    EXPECT_EQ(p.Current(), "A-201 Elevations");
    QTest::keyClick(p.view, Qt::Key_PageUp, Qt::ControlModifier);
    p.Settle();
    EXPECT_EQ(p.Current(), "A-101 Floor Plan");
}

TEST(PageNavigation, TheViewMenusNextPageZoomInAndRotateRightChangeWhatTheViewShows) {
    SampleProgram p;
    ASSERT_NE(p.view, nullptr);
    QAction* next = MenuItem(*p.frame, "&View", 32793);
    QAction* zoomIn = MenuItem(*p.frame, "&View", 32857);
    QAction* rotate = MenuItem(*p.frame, "&View", 32797);
    ASSERT_TRUE(next && zoomIn && rotate);
    EXPECT_TRUE(zoomIn->isEnabled());
    EXPECT_TRUE(rotate->isEnabled());
    EXPECT_EQ(MenuItem(*p.frame, "&View", 32800)->text().toStdString(), "Go Back");

    const QImage cover = p.view->grab().toImage();
    CPageNode* coverPage = p.doc->GetCurrentPage();
    ASSERT_GT(coverPage->GetHotspotsLayer()->GetEntityCount(), 0);
    CEntity* hotspot = coverPage->GetHotspotsLayer()->GetEntities().front().get();
    ASSERT_NE(hotspot, nullptr);
    auto* outline = dynamic_cast<CPointListBlock*>(hotspot->GetBlock(1, 1));
    ASSERT_NE(outline, nullptr);
    const CVector3 corner = outline->GetPoint(1);

    // Zoom In 20%: 22 steps closer, the page drawn at the ladder's scale of the new index.
    const int before = ZoomIndex(p.doc);
    zoomIn->trigger();
    p.Settle();
    const int after = ZoomIndex(p.doc);
    EXPECT_EQ(after, before - 22);
    const CPageViewData* data = AppData(coverPage);
    const IMAGE_POINTER* ip = data->GetImagePointer();
    ASSERT_NE(ip, nullptr);
    EXPECT_EQ(data->scaleRecord[3], CZoom::ScaleByIndex(ip->width, after));
    EXPECT_EQ(data->scaleRecord[4], CZoom::ScaleByIndex(ip->line_count, after));
    EXPECT_NE(p.view->grab().toImage(), cover);

    // Rotate Right: a quarter turn of the page and its markup; four bring both back.
    zoomIn = MenuItem(*p.frame, "&View", 32858);
    zoomIn->trigger();  // back to the first zoom
    p.Settle();
    ASSERT_EQ(p.view->grab().toImage(), cover);
    rotate->trigger();
    p.Settle();
    EXPECT_EQ(data->viewInfo[4], 1);
    EXPECT_NEAR(outline->GetPoint(1).x, corner.y, 1e-9);  // x' = s y with s = 1
    EXPECT_NEAR(outline->GetPoint(1).y, -corner.x, 1e-9);
    EXPECT_TRUE(p.doc->IsModified());
    for (int i = 0; i < 3; ++i) {
        MenuItem(*p.frame, "&View", 32797)->trigger();
        p.Settle();
    }
    EXPECT_EQ(data->viewInfo[4], 0);
    EXPECT_NEAR(outline->GetPoint(1).x, corner.x, 1e-9);
    EXPECT_NEAR(outline->GetPoint(1).y, corner.y, 1e-9);
    EXPECT_EQ(p.view->grab().toImage(), cover);

    // Next Page from the menu shows the folder after the cover.
    next->trigger();
    p.Settle();
    EXPECT_EQ(p.Current(), "Architectural");
    EXPECT_NE(p.view->grab().toImage(), cover);
}

TEST(PageNavigation, RotateAllTurnsEveryPageThatCanTurnAndSaysHowManyCannot) {
    SampleProgram p;
    ASSERT_NE(p.view, nullptr);
    CPageNode* elevations = p.doc->GetDocumentModel()->GetPageByIndex(4);
    ASSERT_EQ(elevations->GetTitle(), "A-201 Elevations");
    elevations->SetImageFile("elevations.jpg", false);  // a JPEG page never turns
    // Nor does a JPEG whatever its name says: its first bytes tell.
    CPageNode* foundation = p.doc->GetDocumentModel()->GetPageByIndex(6);
    ASSERT_EQ(foundation->GetTitle(), "S-101 Foundation Plan");
    const std::string disguised = (zem::testing::TestEnvironment::Root() / "foundation.tif").string();
    QImage photo(40, 30, QImage::Format_RGB32);
    photo.fill(Qt::darkGreen);
    ASSERT_TRUE(photo.save(QString::fromStdString(disguised), "JPG"));
    foundation->SetImageFile(disguised, false);
    MenuItem(*p.frame, "&View", 34007)->trigger();
    p.Settle();
    for (int i = 1; i <= 7; ++i) {
        CPageNode* page = p.doc->GetDocumentModel()->GetPageByIndex(i);
        if (!page) break;
        EXPECT_EQ(page->GetRotation(), page == elevations || page == foundation ? 0 : 1) << page->GetTitle();
    }
    EXPECT_EQ(p.frame->GetStatusBarActive().GetPaneText(0).str(),
              "Pages not turned (JPEG and bitmap images cannot turn): 2");
    EXPECT_TRUE(p.doc->IsModified());
}

// The recent jumps of the page view, as its context menu sends them: 33101 goes back to the newest entry,
// 33102 to the one before it, and the sheet the entry names is shown.
TEST(PageNavigation, ARecentJumpCommandReturnsToItsEntrysDocumentAndPage) {
    WriteProfileInt("General", "Suppress Validation", 1);  // the sheets have no images
    SampleProgram p;
    ASSERT_NE(p.view, nullptr);
    const auto dir = zem::testing::TestEnvironment::Root();
    const std::string older = SavePages(dir / "Older.zemFR", "Older", 4);
    const std::string newer = SavePages(dir / "Newer.zemFR", "Newer", 4);
    CStringStack& jumps = p.frame->GetJumpHistory();
    jumps.Push("3|*" + CString(older));
    jumps.Push("2|*" + CString(newer));

    p.doc->MarkModified(false);
    ASSERT_TRUE(p.frame->ExecuteCommand(33102));
    p.doc = nullptr;  // the jump leaves the sample document and closes it
    p.Settle();
    std::vector<std::string> open;
    CTW2Doc1* shown = nullptr;
    for (CTW2Doc1* d : p.host.GetOpenDocuments()) {
        open.push_back(d->GetDocumentModel()->GetTitle());
        if (open.back() == "Older") shown = d;
    }
    EXPECT_EQ(open, std::vector<std::string>{"Older"});
    ASSERT_NE(shown, nullptr);
    ASSERT_NE(shown->GetCurrentPage(), nullptr);
    EXPECT_EQ(shown->GetCurrentPage()->GetTitle(), "Older sheet 3");
    EXPECT_EQ(jumps.GetCount(), 0) << "both entries were taken";
}

// Ctrl+Right and Ctrl+Left darken and lighten the grey of a sheet shown scaled to grey, within 0 to 5.
TEST(PageNavigation, CtrlLeftAndRightChangeTheGreyOfAPageScaledToGrey) {
    SampleProgram p(60);  // the whole sheet is shown reduced, where grey scaling applies
    ASSERT_NE(p.view, nullptr);
    p.view->SetScaleToGray(true);
    p.view->setFocus();
    p.Settle();
    auto ink = [&] {
        const QImage shot = p.view->grab().toImage().convertToFormat(QImage::Format_RGB32);
        long long sum = 0;
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x) sum += 255 - qGray(shot.pixel(x, y));
        return sum;
    };
    const QImage before = p.view->grab().toImage();
    const long long first = ink();
    const double skew = p.view->Settings().grayRampFactor;
    for (int i = 0; i < 5; ++i) QTest::keyClick(p.view, Qt::Key_Right, Qt::ControlModifier);
    p.Settle();
    EXPECT_NEAR(p.view->Settings().grayRampFactor, skew + 0.5, 1e-9);
    EXPECT_GT(ink(), first) << "a darker grey";
    for (int i = 0; i < 5; ++i) QTest::keyClick(p.view, Qt::Key_Left, Qt::ControlModifier);
    p.Settle();
    EXPECT_EQ(p.view->grab().toImage(), before);
    for (int i = 0; i < 40; ++i) QTest::keyClick(p.view, Qt::Key_Left, Qt::ControlModifier);
    EXPECT_EQ(p.view->Settings().grayRampFactor, 0.0);
    for (int i = 0; i < 60; ++i) QTest::keyClick(p.view, Qt::Key_Right, Qt::ControlModifier);
    EXPECT_NEAR(p.view->Settings().grayRampFactor, 5.0, 1e-9);
    EXPECT_EQ(p.view->GetScrollPosition(), CPoint(0, 0)) << "Ctrl and an arrow do not scroll";
}

// Holding Ctrl lends the navigation tool; letting go gives the tool back.
TEST(PageNavigation, HoldingCtrlGivesTheNavigationToolAndLettingGoBringsTheToolBack) {
    SampleProgram p;
    ASSERT_NE(p.view, nullptr);
    p.doc->ShowToolbarsForTool(22);  // measuring an area, a polyline tool
    ASSERT_EQ(p.doc->GetCurrentTool(), 22);
    QTest::keyPress(p.view, Qt::Key_Control);
    EXPECT_EQ(p.doc->GetCurrentTool(), 0);
    QTest::keyRelease(p.view, Qt::Key_Control);
    EXPECT_EQ(p.doc->GetCurrentTool(), 22);
    // With the navigation tool itself Ctrl changes nothing.
    p.doc->ShowToolbarsForTool(0);
    QTest::keyPress(p.view, Qt::Key_Control);
    QTest::keyRelease(p.view, Qt::Key_Control);
    EXPECT_EQ(p.doc->GetCurrentTool(), 0);
}

// A tool chosen by its key while Ctrl is held (the Ctrl+Shift keys hold Ctrl by their nature) stays current
// when the keys are let go, its command checked; so does a message shown while Ctrl was down.
TEST(PageNavigation, AToolChosenWhileCtrlIsHeldStaysWhenCtrlIsReleased) {
    SampleProgram p;
    ASSERT_NE(p.view, nullptr);
    p.frame->activateWindow();
    QApplication::setActiveWindow(p.frame.get());
    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers keys;
        UINT command;
    } table[] = {
        {Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier, 32804},  // Measure Distance
        {Qt::Key_M, Qt::ControlModifier | Qt::ShiftModifier, 32798},  // Measure Polyline
        {Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier, 32805},  // Count Items
        {Qt::Key_O, Qt::ControlModifier | Qt::ShiftModifier, 32806},  // Round Hotspot
        {Qt::Key_R, Qt::ControlModifier | Qt::ShiftModifier, 32807},  // Rectangular Hotspot
        {Qt::Key_L, Qt::ControlModifier | Qt::ShiftModifier, 32810},  // Labeled Hotspot
        {Qt::Key_M, Qt::ControlModifier, 32912},                      // Move
    };
    for (const auto& row : table) {
        p.frame->ExecuteCommand(34188);  // the Arrow markup tool
        p.Settle();
        const int arrow = p.doc->GetCurrentTool();
        QTest::keyPress(p.view, Qt::Key_Control, Qt::ControlModifier);
        if (row.keys & Qt::ShiftModifier) QTest::keyPress(p.view, Qt::Key_Shift, row.keys);
        QTest::keyClick(p.view, row.key, row.keys);
        p.Settle();
        if (row.keys & Qt::ShiftModifier) QTest::keyRelease(p.view, Qt::Key_Shift, Qt::ControlModifier);
        QTest::keyRelease(p.view, Qt::Key_Control, Qt::NoModifier);
        p.Settle();
        EXPECT_NE(p.doc->GetCurrentTool(), arrow) << row.command;
        EXPECT_EQ(p.doc->GetViewSavedTool(), -1) << row.command;
        p.frame->UpdateCommand(row.command);
        QAction* item = MenuItem(*p.frame, "&Tools", row.command);
        ASSERT_NE(item, nullptr) << row.command;
        EXPECT_TRUE(item->isChecked()) << row.command << " leaves tool " << p.doc->GetCurrentTool();
    }

    // A refusal shown while Ctrl is down is still there once Ctrl is up; the tool comes back under it.
    p.frame->ExecuteCommand(34188);
    p.Settle();
    const int arrow = p.doc->GetCurrentTool();
    QTest::keyPress(p.view, Qt::Key_Control, Qt::ControlModifier);
    QTest::keyClick(p.view, Qt::Key_H, Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier);  // Align
    p.Settle();
    QTest::keyRelease(p.view, Qt::Key_Control, Qt::NoModifier);
    p.Settle();
    EXPECT_EQ(p.doc->GetCurrentTool(), arrow);
    EXPECT_EQ(p.frame->GetStatusBarActive().GetPaneText(0), "Select at least TWO annotations!");
    // Without a message the tool's own prompt comes back with it.
    QTest::keyPress(p.view, Qt::Key_Control, Qt::ControlModifier);
    QTest::keyRelease(p.view, Qt::Key_Control, Qt::NoModifier);
    EXPECT_EQ(p.frame->GetStatusBarActive().GetPaneText(0), LoadStringResource(UINT(arrow)));
}

// The arrows scroll a sheet larger than the window by 50 pixels, never before its edge, and do nothing when
// the whole sheet is in the window.
TEST(PageNavigation, ArrowsScrollFiftyPixelsOnlyWhenTheSheetIsLargerThanTheWindow) {
    SampleProgram p(60);
    ASSERT_NE(p.view, nullptr);
    CPageViewData* data = AppData(p.doc->GetCurrentPage());
    const CPoint whole = p.view->GetScrollPosition();
    const int offsets[2] = {data->viewInfo[2], data->viewInfo[3]};
    const QImage shown = p.view->grab().toImage();
    QTest::keyClick(p.view, Qt::Key_Down);
    QTest::keyClick(p.view, Qt::Key_Right);
    p.Settle();
    EXPECT_EQ(p.view->GetScrollPosition(), whole);
    EXPECT_EQ(data->viewInfo[2], offsets[0]);
    EXPECT_EQ(data->viewInfo[3], offsets[1]);
    EXPECT_EQ(p.view->grab().toImage(), shown);

    QTest::keyClick(p.view, Qt::Key_F5);  // close-up: far larger than the window
    p.Settle();
    const CPoint base = p.view->GetScrollPosition();
    ASSERT_GT(base.x, 100);
    ASSERT_GT(base.y, 100);
    QTest::keyClick(p.view, Qt::Key_Down);
    QTest::keyClick(p.view, Qt::Key_Down);
    QTest::keyClick(p.view, Qt::Key_Right);
    p.Settle();
    EXPECT_EQ(p.view->GetScrollPosition(), CPoint(base.x + 50, base.y + 100));
    EXPECT_EQ(data->viewInfo[2], base.x + 50);
    EXPECT_EQ(data->viewInfo[3], base.y + 100);
    // At the top left edge the arrows stop there.
    p.view->ScrollToPositionAndRepaint(CPoint(20, 0));
    QTest::keyClick(p.view, Qt::Key_Up);
    QTest::keyClick(p.view, Qt::Key_Left);
    p.Settle();
    EXPECT_EQ(p.view->GetScrollPosition(), CPoint(0, 0));
    EXPECT_EQ(data->viewInfo[2], 0);
    EXPECT_EQ(data->viewInfo[3], 0);
}

// The help page says what the keys do: Ctrl+PgUp and Ctrl+PgDn page like PgUp and PgDn (the keys above), and
// the visited pages are walked with the View menu's Go Back and Go Forward, which are there under those
// names.
TEST(PageNavigation, TheHelpPageNamesWhatThePagingKeysAndTheHistoryCommandsDo) {
    SampleProgram p;
    ASSERT_NE(p.view, nullptr);
    std::ifstream in(std::string(ZEM_SOURCE_DIR) + "/resources/help/navigation.html");
    ASSERT_TRUE(in.good());
    std::string help((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (char& c : help)
        if (c == '\n') c = ' ';
    EXPECT_NE(help.find("<b>Ctrl+PgDn</b> and <b>Ctrl+PgUp</b>"), std::string::npos);
    EXPECT_EQ(help.find("<b>Ctrl+PgUp</b> and <b>Ctrl+PgDn</b> go back"), std::string::npos);
    for (const auto& [id, name] : {std::pair<UINT, const char*>{32800, "Go Back"}, {33964, "Go Forward"}}) {
        QAction* item = MenuItem(*p.frame, "&View", id);
        ASSERT_NE(item, nullptr) << name;
        EXPECT_EQ(item->text().toStdString(), name);
        EXPECT_NE(help.find(std::string("View &gt; ") + name), std::string::npos) << name;
    }
}
