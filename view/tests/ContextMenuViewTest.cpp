// The page view's right-click menus on the real view: what each menu offers in a state, read as the palette
// receives it, and real right clicks that open a menu, or none after a drag.

#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <memory>

#include "ViewTestSupport.h"
#include "model/document/PageViewData.h"
#include "model/document/PendingEntities.h"
#include "model/document/Zoom.h"
#include "model/document/tests/DocumentTestSupport.h"
#include "model/library/Layer.h"
#include "model/library/PageNode.h"
#include "model/library/PointListBlock.h"
#include "platform/base/Profile.h"
#include "platform/testing/PdfFixture.h"
#include "platform/testing/TestEnvironment.h"
#include "view/TW2View1.h"
#include "view/TW2ViewClipboard.h"

using namespace zem::view_test;
using zem::testing::TestEnvironment;
namespace fs = std::filesystem;

namespace {

// The page is 20 by 15 inches, that is 1000 by 750 pixels, a little larger than the 900 by 700
// view the fixture opens.
constexpr int kDpi = 50, kW = 20 * kDpi, kH = 15 * kDpi;
// The style expected on entries that cannot be chosen, such as "Nothing to Undo", whose command is
// 0.
constexpr DWORD kOff = 0x8000000;
// Compared letter for letter with the text in the menu, so the spelling has to stay as it is.
const char* const kSep = "CTX_SEPERATOR";

// The host records each palette shown and serves the frame's recent jumps, newest first.
class PaletteHost : public RecordingHost {
public:
    bool ShowContextPalette(CView*, int tool, const std::vector<CPaletteEntry>& entries) override {
        // Entries and tool are pushed together, so the back of both lists belongs to the same
        // palette, even after a test has cleared only one of them.
        palettes.push_back(entries);
        tools.push_back(tool);
        return true;
    }
    int CopyRecentJumps(std::vector<CString>& out, int n) override {
        // Copies no more than there are, and the return value tells the caller how many it got.
        out.assign(jumps.begin(), jumps.begin() + std::min<size_t>(jumps.size(), size_t(n)));
        return int(out.size());
    }
    std::vector<std::vector<CPaletteEntry>> palettes;
    std::vector<int> tools;
    std::vector<CString> jumps;
};

// Writes a menu as one line per entry, text then command/style/check, for example "Delete Objects
// 33980/0/0". Comparing two such strings checks the order as well, and a failure prints both menus
// in readable form.
std::string Show(const std::vector<CPaletteEntry>& menu) {
    std::string s;
    for (const CPaletteEntry& e : menu)
        s += e.text.str() + " " + std::to_string(e.command) + "/" + std::to_string(e.style) + "/" +
             std::to_string(e.check) + "\n";
    return s;
}

// Opens a one-page document in a real view for each test. The host is declared before the document
// and the view, so it outlives both, and the view is released before the document it is attached
// to.
class ContextMenuViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        const fs::path folder = TestEnvironment::TempFolder() / "context";
        fs::create_directories(folder);
        TestPage blank = TestPage::Blank(kW, kH);
        blank.Box(0, kH - 3, kW, kH);
        WriteG4Tiff((folder / "p1.tif").string(), blank, kDpi);
        const std::string path = (folder / "sheet.zemFR").string();
        WriteDocumentOfImage(path, (folder / "p1.tif").string());
        WriteProfileInt("Magnifier Options", "Enable Magnifier", 0);
        // No host is set while the document opens; the recording host comes in only after the view
        // has been zoomed and updated, so it starts without records from the set-up.
        SetDocumentHost(nullptr);
        ASSERT_NO_FATAL_FAILURE(OpenInView(path, 900, 700, kDpi, doc, view, page));
        // Zoom 0 shows one image pixel per window pixel, and (450, 350) is half the view's size.
        DocumentZoom(doc.get())->SetZoom(0, -1, 450, 350);
        view->OnUpdate(nullptr, 0);
        view->UpdateVisibleArea();
        SetDocumentHost(&host);
        layer = view->GetTargetLayer(page);
        ASSERT_NE(layer, nullptr);
        // The annotation clipboard is shared by the whole process, so it is emptied before and
        // after each test; a leftover entity would add "Paste Annotations" to a menu.
        GetAnnotationClipboard().Clear();
    }
    void TearDown() override {
        GetAnnotationClipboard().Clear();
        view.reset();
        doc.reset();
        // The host is a member of the fixture, so the global pointer to it must be gone before the
        // fixture is.
        SetDocumentHost(nullptr);
    }
    // A line of the target layer, thick and red, recorded for undo as the user's drawing would be.
    CEntity* Line(CVector3 a, CVector3 b, int type = kLine) {
        CEntity* e = doc->NewEntity(type, layer);
        auto* list = static_cast<CPointListBlock*>(e->NewBlock(kPointListBlock));
        list->AddPoint(a);
        list->AddPoint(b);
        // Red is the lowest byte of the colour value.
        list->SetStrokeColor(0x0000FF);
        list->SetStrokeWidth(-5);
        return e;
    }
    // Converts a page point to the widget coordinates that QTest expects. PageToWindow includes
    // the scroll offset, so that is taken off again: with x_off 40, window x 250 is client x 210.
    // A negative offset counts as 0, because then the view is not scrolled.
    QPoint ClientOf(const CVector3& p) {
        const CPoint w = view->PageToWindow(p);
        const MapState st = view->GetMapState();
        return QPoint(w.x - std::max(0, st.x_off), w.y - std::max(0, st.y_off));
    }
    // Takes the release point separately so that a test can make a drag; no move event is sent in
    // between.
    void RightClick(QPoint at, QPoint release) {
        QTest::mousePress(view.get(), Qt::RightButton, Qt::NoModifier, at);
        QTest::mouseRelease(view.get(), Qt::RightButton, Qt::NoModifier, release);
    }

    PaletteHost host;
    std::unique_ptr<CTW2Doc1> doc;
    std::unique_ptr<CTW2View1> view;
    CPageNode* page = nullptr;
    CLayer* layer = nullptr;
};

}  // namespace

// Runs a table of states: each case sets up its tool, selection and host, builds the menu without
// opening it, and compares the full list of entries. The cases share one document, so whatever a
// case changes has to be undone at the end of the loop.
TEST_F(ContextMenuViewTest, EachStateOffersTheEntriesOfItsToolInOrder) {
    CPageViewData* data = AppData(page);
    const CPaletteEntry undoLine{"Undo Add Line", 57643, 0, 0}, noUndo{"Nothing to Undo", 0, kOff, 0},
        noRedo{"Nothing to Redo", 0, kOff, 0}, sep{kSep, 0, 11, 0}, sep0{kSep, 0, 0, 0},
        props{"Page Properties", 34233, 0, 0};
    // The last number of an entry is its check mark, so infoOn is the same entry while the
    // information window shows.
    const CPaletteEntry info{"Information Window", 33916, 2, 0}, infoOn{"Information Window", 33916, 2, 1},
        tags{"Display Tags", 33979, 2, 0}, segments{"Show Segment Lengths", 34146, 2, 0};
    struct Case {
        const char* name;
        std::function<void()> setUp;
        bool toolMenu;
        std::vector<CPaletteEntry> expected;
    };
    // Declared outside the table so that the lambdas can assign them. The lines are deleted after
    // each case, so a case must create its own.
    CEntity* a = nullptr;
    CEntity* b = nullptr;
    const Case cases[] = {
        {"navigate, nothing done", [] {}, false, {noUndo, noRedo, sep, props}},
        {"select tool, two lines selected",
         [&] {
             // The two lines share the end point (3, -1).
             a = Line({1, -1}, {3, -1});
             b = Line({3, -1}, {3, -4});
             doc->ShowToolbarsForTool(16);
             data->AddToSelection(a);
             data->AddToSelection(b);
         },
         true,
         {undoLine, noRedo, sep, {"Cut Annotations", 34231, 0, 0}, {"Copy Annotations", 34230, 0, 0}, sep,
          {"Delete Objects", 33980, 0, 0}, {"Hide Objects", 34147, 0, 0}, sep, props,
          {"Join Entities", 33991, 0, 0}, sep0, info, tags, segments}},
        {"move tool, a hidden line, clipboard full, nothing selected",
         [&] {
             a = Line({1, -1}, {3, -1});
             data->AddToSelection(a);
             // Hiding works on the selection, so the line is selected first. Clearing the
             // selection afterwards is what leaves Cut, Copy and Delete out, while the hidden line
             // brings "Reveal All Objects".
             data->HideSelection();
             data->ClearSelection();
             GetAnnotationClipboard().Add(std::make_unique<CEntity>(kLine));
             doc->ShowToolbarsForTool(20);
         },
         true,
         {undoLine, noRedo, sep, {"Paste Annotations", 34232, 0, 0}, sep, {"Reveal All Objects", 34149, 0, 0},
          sep}},
        {"measure area with two vertices, information window shown",
         [&] {
             host.visible[DocBar::InfoBar] = true;
             doc->ShowToolbarsForTool(22);
             view->StartPendingEntity(22);
             // Vertices go straight into the entity in progress, with no mouse events. It is not
             // yet part of the layer, so the menu still expects "Nothing to Undo".
             auto* list = dynamic_cast<CPointListBlock*>(doc->GetInProgressEntities().GetLast());
             list->AddPoint({1, -1});
             list->AddPoint({4, -1});
         },
         true,
         {noUndo, noRedo, sep, {"Close Polygon", 33917, 0, 0}, {"Terminate Polygon", 33922, 0, 0},
          {"Set Active Attributes", 33936, 0, 0}, props, sep0, infoOn, tags, {"Coordinates", 33969, 2, 0},
          {"SpreadSheet Format", 33970, 2, 0}, {"Use Survey Notation", 33971, 2, 1}, segments}},
        {"polyline hotspot with two vertices: no Close Polygon",
         [&] {
             doc->ShowToolbarsForTool(30);
             view->StartPendingEntity(30);
             // The same two vertices as in the area case, so the difference in the menu comes from
             // the tool alone.
             auto* list = dynamic_cast<CPointListBlock*>(doc->GetInProgressEntities().GetLast());
             list->AddPoint({1, -1});
             list->AddPoint({4, -1});
         },
         true,
         {noUndo, noRedo, sep, {"Set Hotspot Attributes", 33950, 0, 0}, props}},
        {"count items: no survey notation",
         [&] {
             host.visible[DocBar::InfoBar] = true;
             doc->ShowToolbarsForTool(25);
         },
         true,
         {noUndo, noRedo, sep, {"Set Active Symbol", 33919, 0, 0}, props, sep0, infoOn, tags,
          {"Coordinates", 33969, 2, 0}, {"SpreadSheet Format", 33970, 2, 0}, segments}},
        {"recent jumps listed oldest first, each with its own place",
         [&] {
             // The command follows the place in the host's list, not in the menu: Newer is at
             // index 0 and gets 33101, Older is at index 1 and gets 33102, though Older is listed
             // first. The menu shows only what follows the "*".
             host.jumps = {"2|*/plans/Newer.zemFR", "7|4|*/plans/Older.zemFR"};
         },
         false,
         {noUndo, noRedo, sep, sep0, {"/plans/Older.zemFR", 33102, 0, 0}, {"/plans/Newer.zemFR", 33101, 0, 0},
          props}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Must run before the menu is built, since the entries depend on the state at that moment.
        c.setUp();
        const std::vector<CPaletteEntry> menu = c.toolMenu ? view->BuildToolContextMenu() : view->BuildGeneralContextMenu();
        EXPECT_EQ(Show(menu), Show(c.expected));
        // Back to an empty page for the next case.
        doc->ShowToolbarsForTool(0);
        doc->GetInProgressEntities().RemoveAll();
        // The selection and the hidden list hold plain pointers to entities, so both are emptied
        // before the layer deletes its entities.
        data->ClearSelection();
        data->hiddenEntities.clear();
        layer->DeleteAllEntities();
        // Without this the next case would begin with an "Undo" entry from the lines of this one.
        doc->GetUndoList().RemoveAll();
        GetAnnotationClipboard().Clear();
        host.visible[DocBar::InfoBar] = false;
        host.jumps.clear();
    }
}

// A movement of two pixels between press and release still counts as a click, while three pixels
// to the side count as a drag and open nothing. The tool number passed to the palette must be the
// current tool.
TEST_F(ContextMenuViewTest, ARightClickOpensAMenuAndADragOfThreePixelsOpensNone) {
    struct Case {
        int tool;
        QPoint release;
        size_t palettes;
    };
    const QPoint press(300, 300);
    for (Case c : {Case{0, press + QPoint(2, -2), 1}, Case{0, press + QPoint(3, 0), 0},
                   Case{4, press + QPoint(0, 2), 1}, Case{35, press, 1}}) {
        SCOPED_TRACE(c.tool);
        host.palettes.clear();
        doc->ShowToolbarsForTool(c.tool);
        RightClick(press, c.release);
        ASSERT_EQ(host.palettes.size(), c.palettes);
        // With no palette recorded, back() below would be called on an empty vector.
        if (c.palettes == 0) continue;
        EXPECT_EQ(host.tools.back(), c.tool);
        // Tool 35 has no drawing-tool menu: the palette comes with its tool buttons only.
        if (c.tool == 35)
            EXPECT_TRUE(host.palettes.back().empty());
        else
            EXPECT_EQ(host.palettes.back().back().text, "Page Properties");
    }
    // The clicked point the menu's commands use is the release point plus the scroll offsets.
    const MapState st = view->GetMapState();
    // Uses the press point because the last case releases exactly there; a new last case with
    // another release point would need another expectation here.
    EXPECT_EQ(view->GetContextPoint(), CPoint(press.x() + std::max(0, st.x_off), press.y() + std::max(0, st.y_off)));
}

TEST_F(ContextMenuViewTest, WithTheSelectToolARightClickSelectsTheLineUnderItAndOffersToDeleteIt) {
    CEntity* line = Line({2, -2}, {8, -2});
    view->Repaint();
    doc->ShowToolbarsForTool(16);
    // The middle of the line that runs from (2, -2) to (8, -2), well away from its ends.
    const QPoint on = ClientOf({5, -2});
    RightClick(on, on);
    ASSERT_EQ(host.palettes.size(), 1u);
    EXPECT_TRUE(AppData(page)->IsSelected(line));
    const std::string shown = Show(host.palettes.back());
    // Looks for the one entry only, so other changes to this menu do not fail the test.
    EXPECT_NE(shown.find("Delete Objects 33980/0/0"), std::string::npos) << shown;

}

TEST_F(ContextMenuViewTest, JoinEntitiesMakesOnePolylineOfTheSelectedLinesAsOneUndoStep) {
    CEntity* a = Line({1, -1}, {3, -1});
    // Drawn from (3, -4) to (3, -1), so the join has to walk it backwards to continue from the
    // first line's end.
    CEntity* b = Line({3, -4}, {3, -1});
    // A text in the selection must neither stop the join nor add points to the path.
    CEntity* text = doc->NewEntity(kText, layer);
    text->NewBlock(kTextBlock);
    for (CEntity* e : {a, b, text}) AppData(page)->AddToSelection(e);
    // Taken after the three entities were made, so the difference counts the join alone.
    const int undoBefore = doc->GetUndoList().GetCount();
    ASSERT_TRUE(view->OnCmdMsg(33991, nullptr));
    CEntity* joined = nullptr;
    // The layer held only lines and a text before, so a polyline found here is the one the join
    // made.
    for (const auto& e : layer->GetEntities())
        if (e->GetType() == kPolyline) joined = e.get();
    ASSERT_NE(joined, nullptr);
    auto* points = dynamic_cast<CPointListBlock*>(joined->GetBlock(kPointListBlock));
    ASSERT_NE(points, nullptr);
    // The second line joins at its nearer end, (3, -1): the path runs (1, -1), (3, -1), (3, -4).
    std::vector<CVector3> path = points->GetPoints();
    // Drops neighbouring duplicates, so the test accepts the shared point (3, -1) stored once or
    // twice.
    path.erase(std::unique(path.begin(), path.end()), path.end());
    EXPECT_EQ(path, (std::vector<CVector3>{{1, -1}, {3, -1}, {3, -4}}));
    EXPECT_EQ(doc->GetUndoList().GetCount(), undoBefore + 1);
    // A single undo must be enough to take the polyline away again.
    EXPECT_TRUE(doc->OnCmdMsg(ID_EDIT_UNDO_DOC, nullptr));
    for (const auto& e : layer->GetEntities()) EXPECT_NE(e->GetType(), kPolyline);
}

TEST_F(ContextMenuViewTest, EscTakesBackTheLastVertexAndTheRubberBandComesFromTheOneBefore) {
    ASSERT_TRUE(view->OnCmdMsg(32798, nullptr));  // Measure Area
    ASSERT_EQ(doc->GetCurrentTool(), 22);
    const QPoint a(200, 150), b(420, 150), c(420, 400), cursor(250, 400);
    for (QPoint v : {a, b, c}) QTest::mouseClick(view.get(), Qt::LeftButton, Qt::NoModifier, v);
    // A move with no button held, sent straight to the view, so the band follows the cursor from
    // the last clicked vertex.
    QMouseEvent move(QEvent::MouseMove, QPointF(cursor), QPointF(view->mapToGlobal(cursor)), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(view.get(), &move);
    // Counts the clearly red pixels in an area of a fresh grab of the view. QRect's bottom and
    // right are inside the rectangle, hence the <= in both loops.
    auto red = [&](QRect area) {
        const QImage shot = view->grab().toImage().convertToFormat(QImage::Format_RGB32);
        int n = 0;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x) {
                const QRgb p = shot.pixel(x, y);
                n += qRed(p) > 200 && qGreen(p) < 90 && qBlue(p) < 90;
            }
        return n;
    };
    // Vertex and cursor both have y 400, so the band is level; the area covers x 300 to 359 and y
    // 398 to 401.
    const QRect bandFromC(300, 398, 60, 4);  // on the band from the third vertex to the cursor
    // The middle of (420, 150) and (250, 400) is (335, 275), and the square spans 332 to 337 by
    // 272 to 277.
    const QRect bandFromB(332, 272, 6, 6);   // halfway from the second vertex to the cursor
    ASSERT_GT(red(bandFromC), 0);
    // Must be empty before Esc, or the later check would not prove that the band moved.
    ASSERT_EQ(red(bandFromB), 0);
    // The status text counts the cursor as a vertex: three clicks and the cursor make 4, and after
    // Esc two clicks and the cursor make 3.
    EXPECT_NE(host.status[0].find(", 4 Vertices"), std::string::npos) << host.status[0];
    ASSERT_TRUE(view->OnCmdMsg(33993, nullptr));  // Edit > Escape
    EXPECT_EQ(red(bandFromC), 0);
    EXPECT_GT(red(bandFromB), 0);
    EXPECT_NE(host.status[0].find(", 3 Vertices"), std::string::npos) << host.status[0];
    auto* list = dynamic_cast<CPointListBlock*>(doc->GetInProgressEntities().GetLast());
    ASSERT_NE(list, nullptr);
    // The stored list holds the clicked vertices without the cursor.
    EXPECT_EQ(list->GetPointCount(), 2);
    // Close Polygon with two vertices does nothing; Shift+Esc takes back every vertex.
    view->OnCmdMsg(33917, nullptr);
    EXPECT_EQ(list->GetPointCount(), 2);
    // An empty layer shows that the polygon was not finished behind the scenes.
    EXPECT_TRUE(layer->GetEntities().empty());
    // The view asks the host for the state of Shift, so no key event is needed. It is reset after
    // the command so that later steps run without it.
    host.shift = true;
    ASSERT_TRUE(view->OnCmdMsg(33993, nullptr));
    host.shift = false;
    EXPECT_EQ(list->GetPointCount(), 0);
    EXPECT_EQ(red(bandFromB), 0);
}

TEST_F(ContextMenuViewTest, EscWithASelectionOfThreeLetsGoOfTheLastAndShiftEscOfAll) {
    CEntity* lines[3] = {Line({1, -1}, {3, -1}), Line({1, -2}, {3, -2}), Line({1, -3}, {3, -3})};
    doc->ShowToolbarsForTool(16);
    for (CEntity* e : lines) AppData(page)->AddToSelection(e);
    ASSERT_TRUE(view->OnCmdMsg(33993, nullptr));
    // Compares the order too: lines[2] was added last and is the one let go.
    EXPECT_EQ(AppData(page)->selection, (std::vector<CEntity*>{lines[0], lines[1]}));
    host.shift = true;
    ASSERT_TRUE(view->OnCmdMsg(33993, nullptr));
    host.shift = false;
    EXPECT_EQ(AppData(page)->GetSelectionCount(), 0);
}

// Works without the fixture: it opens a PDF directly and follows the chosen command from the menu
// to the program that is started. The document is declared before the view, so the view is
// destroyed first.
TEST(ContextMenuPdfPage, APdfPageOffersItsViewerAndOpenInAcrobatHandsTheFileToTheDesktop) {
    const fs::path folder = TestEnvironment::Root() / "pdfmenu";
    const fs::path bin = folder / "bin";
    fs::create_directories(bin);
    const fs::path pdf = folder / "plans.pdf";
    zem::testing::WriteFile(pdf, zem::testing::MakePdf({{144, 72, "0 g 10 10 52 52 re f"}}));
    // A desktop "open" that records what it was given.
    const fs::path log = folder / "xdg-open.log";
    // The script appends each argument on a line of its own, so the first line of the log is the
    // first argument it was given.
    zem::testing::WriteFile(bin / "xdg-open", "#!/bin/sh\nprintf '%s\\n' \"$@\" >> '" + log.string() + "'\n");
    // Execute permission is needed for the script to be started as a program.
    fs::permissions(bin / "xdg-open", fs::perms::owner_all);
    // The script's folder comes first, so it is found ahead of a real xdg-open. The fallback
    // serves an environment without PATH, since a null pointer cannot be made into a string. The
    // change stays in force for the rest of the process.
    const std::string path = bin.string() + ":" + (std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin");
    setenv("PATH", path.c_str(), 1);
    // The viewer is the desktop's "open", started with the file as its own argument.
    WriteProfileString("PDF Options", "Viewer Command", "xdg-open %f");
    RegisterPageDataFactories();
    CTW2Doc1 doc;
    ASSERT_TRUE(doc.OnOpenDocument(pdf.string().c_str()));
    CTW2View1 view;
    view.AttachDocument(&doc);
    view.resize(500, 300);
    view.OnSize(500, 300);
    view.OnInitialUpdate();
    ASSERT_TRUE(doc.IsCurrentPageShown());
    const std::vector<CPaletteEntry> menu = view.BuildGeneralContextMenu();
    // Guards the iterators below, which reach up to begin() + 7.
    ASSERT_GE(menu.size(), 7u);
    // Skips the first three entries and compares the four from index 3 on.
    EXPECT_EQ(Show({menu.begin() + 3, menu.begin() + 7}),
              Show({{"Open in Acrobat", 34223, 0, 0}, {"PDF Options", 34212, 0, 0},
                    {"Regenerate this page", 34226, 0, 0}, {kSep, 0, 11, 0}}));
    // The frame routes the chosen entry past the view, which does not take it, to the document.
    EXPECT_FALSE(view.OnCmdMsg(menu[3].command, nullptr));
    ASSERT_TRUE(doc.OnCmdMsg(menu[3].command, nullptr));
    // The desktop's helper runs on its own; its record is waited for, a few seconds at most.
    for (int i = 0; i < 100 && !fs::exists(log); ++i) QTest::qWait(50);
    std::ifstream in(log);
    std::string first;
    std::getline(in, first);
    EXPECT_NE(first.find("plans.pdf"), std::string::npos) << first;
}

