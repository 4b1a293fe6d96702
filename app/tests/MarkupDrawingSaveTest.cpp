// Drawing markup as a reviewer does, by drags and by clicks, then Ctrl+S: the saved file, read back, holds
// exactly the object each tool names, even when the drawing was still in progress at the save.
#include <gtest/gtest.h>

#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QTest>
#include <map>
#include <string>
#include <vector>

#include "app/tests/SampleProgram.h"
#include "markup/EnterTextDlg.h"
#include "markup/HotspotActionDlg.h"
#include "model/library/ArcBlock.h"
#include "model/library/Layer.h"
#include "model/library/TextBlock.h"
#include "platform/base/Profile.h"

namespace {

enum class Act { Click, Drag, DoubleClick, Move };

// One step of a drawing in the view's pixel coordinates. The second point matters only for Drag,
// where it is the release point; the other acts leave it at its default.
struct Gesture {
    Act act;
    QPoint a;
    QPoint b{};
};

// The event is sent by hand so that the held buttons can be given: the left button makes it a step
// of a drag, no button a hover. It is delivered before the call returns.
void Move(QWidget* view, QPoint to, Qt::MouseButtons held) {
    QMouseEvent move(QEvent::MouseMove, QPointF(to), QPointF(view->mapToGlobal(to)), Qt::NoButton, held,
                     Qt::NoModifier);
    QCoreApplication::sendEvent(view, &move);
}

void Perform(QWidget* view, const Gesture& g) {
    switch (g.act) {
        case Act::Click:
            QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, g.a);
            break;
        case Act::DoubleClick:
            QTest::mouseDClick(view, Qt::LeftButton, Qt::NoModifier, g.a);
            break;
        case Act::Move:
            Move(view, g.a, Qt::NoButton);
            break;
        case Act::Drag: {
            // The pointer moves an eighth of the way at a time. From (300, 250) to (520, 420) the
            // first step is at (328, 271), and the eighth is exactly the release point because the
            // product is formed before the division.
            QTest::mousePress(view, Qt::LeftButton, Qt::NoModifier, g.a);
            // Several steps, as a hand moves: the sketches take their points from them.
            for (int k = 1; k <= 8; ++k) Move(view, g.a + (g.b - g.a) * k / 8, Qt::LeftButton);
            QTest::mouseRelease(view, Qt::LeftButton, Qt::NoModifier, g.b);
            break;
        }
    }
    // Lets events queued by this gesture run before the next one begins.
    QCoreApplication::processEvents();
}

// Counts entities by type over all layers of a page; other page items are skipped. Comparing whole
// maps shows a missing object, an extra one and one of the wrong type alike.
std::map<int, int> TypesOn(const CPageNode* page) {
    std::map<int, int> types;
    for (const auto& item : page->GetItems())
        if (auto* layer = dynamic_cast<CLayer*>(item.get()))
            for (const auto& e : layer->GetEntities()) ++types[e->GetType()];
    return types;
}

// Finds the page again in a model read from disk, where the open document's page pointers mean
// nothing. The first page with the title wins, and null means there is none.
const CPageNode* PageTitled(const CDocumentModel& model, const std::string& title) {
    std::vector<CPageNode*> pages;
    model.CollectPages(&pages, nullptr);
    for (CPageNode* p : pages)
        if (p->GetTitle() == title) return p;
    return nullptr;
}

// One row of the table below: the tool's command, the gestures made with it and the type of the
// one entity they must add.
struct DrawCase {
    const char* name;
    UINT command;
    std::vector<Gesture> gestures;
    int type;
};

}  // namespace

TEST(MarkupDrawingSave, EachToolByDragOrClicksGivesItsObjectInTheSavedFile) {
    const QPoint a(300, 250), b(520, 420), c(600, 260);
    const DrawCase table[] = {
        {"rectangle by drag", 32822, {{Act::Drag, a, b}}, kRectangle},
        {"rectangle by two clicks", 32822, {{Act::Click, a}, {Act::Move, b}, {Act::Click, b}}, kRectangle},
        {"straight highlight by drag", 34179, {{Act::Drag, a, b}}, kHighlight},
        {"straight highlight by two clicks",
         34179,
         {{Act::Click, a}, {Act::Move, b}, {Act::Click, b}},
         kHighlight},
        {"highlight sketch by drag", 34177, {{Act::Drag, a, b}}, kHighlight},
        {"line sketch by drag", 34176, {{Act::Drag, a, b}}, kSketch},
        {"cloud by clicks and a double click",
         34263,
         {{Act::Click, a}, {Act::Click, b}, {Act::DoubleClick, c}},
         kPolyline},
        {"cloud still in progress at the save",
         34263,
         {{Act::Click, a}, {Act::Click, b}, {Act::Click, c}},
         kPolyline},
        {"ellipse by two clicks", 32826, {{Act::Click, a}, {Act::Move, b}, {Act::Click, b}}, kArc},
        {"circle by two clicks", 33945, {{Act::Click, a}, {Act::Move, b}, {Act::Click, b}}, kArc},
        {"arc from its centre", 33947, {{Act::Click, a}, {Act::Click, b}, {Act::Click, c}}, kArc},
        {"arc through three points", 33946, {{Act::Click, a}, {Act::Click, b}, {Act::Click, c}}, kArc},
        {"triangle by two clicks", 32823, {{Act::Click, a}, {Act::Move, b}, {Act::Click, b}}, kPolyline},
        {"arrow by two clicks", 34188, {{Act::Click, a}, {Act::Move, b}, {Act::Click, b}}, kArrow},
    };
    // Each row starts a new program, so no drawing or tool carries over. A failed ASSERT leaves
    // the whole test, and the rows after it are then not run.
    for (const DrawCase& row : table) {
        SCOPED_TRACE(row.name);
        SampleProgram p(40);
        ASSERT_NE(p.view, nullptr);
        const std::string title = p.doc->GetCurrentPage()->GetTitle();
        // Counted before drawing, so markup already on the sample's page is allowed for and
        // exactly one more object of the row's type is expected.
        std::map<int, int> expected = TypesOn(p.doc->GetCurrentPage());
        ++expected[row.type];
        ASSERT_TRUE(p.frame->ExecuteCommand(row.command));
        p.view->setFocus();
        for (const Gesture& g : row.gestures) Perform(p.view, g);
        p.Settle();
        // In the row "cloud still in progress at the save" no double click has ended the drawing,
        // so the save itself has to complete it for the object to reach the file.
        QTest::keyClick(p.view, Qt::Key_S, Qt::ControlModifier);
        p.Settle();
        // A cleared flag shows that the key press really led to a save before the file is read.
        EXPECT_FALSE(p.doc->IsModified());
        CDocumentModel saved;
        ASSERT_EQ(saved.Load(p.doc->GetPathName().c_str(), "", 0), ZV_OK);
        const CPageNode* page = PageTitled(saved, title);
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(TypesOn(page), expected);
    }
}

// Closing the window with a drawing still in progress asks about the changes, and Yes keeps the drawing.
TEST(MarkupDrawingSave, ClosingWithACloudInProgressAsksAndKeepsIt) {
    SampleProgram p(40);
    ASSERT_NE(p.view, nullptr);
    const std::string title = p.doc->GetCurrentPage()->GetTitle();
    const std::string path = p.doc->GetPathName().str();
    std::map<int, int> expected = TypesOn(p.doc->GetCurrentPage());
    ++expected[kPolyline];
    ASSERT_TRUE(p.frame->ExecuteCommand(34263));
    p.view->setFocus();
    // Three single clicks and no double click leave the cloud unfinished.
    for (QPoint v : {QPoint(300, 250), QPoint(520, 420), QPoint(600, 260)}) Perform(p.view, {Act::Click, v});
    // If the cloud were already complete, the rest would only test an ordinary save.
    ASSERT_FALSE(p.doc->GetInProgressEntities().IsEmpty());
    // The answer has to be waiting before SaveModified() asks, because that call returns only once
    // the message has been answered.
    p.answerer.QueueMessageAnswer(IDYES);
    EXPECT_TRUE(p.doc->SaveModified());
    ASSERT_FALSE(p.answerer.messages.empty());
    // Find gives -1 when the text does not occur, so any other value means the question was asked.
    EXPECT_NE(p.answerer.messages.back().text.Find("Do you want to save the changes"), -1);
    CDocumentModel saved;
    ASSERT_EQ(saved.Load(path.c_str(), "", 0), ZV_OK);
    const CPageNode* page = PageTitled(saved, title);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(TypesOn(page), expected);
}

// Each tool's prompt is the text the status bar shows once the tool is chosen from its menu.
TEST(MarkupToolPrompts, ChoosingAToolFromTheMenuShowsItsPrompt) {
    // One program serves all rows, so each tool is chosen while the one before it is still active,
    // and its prompt has to replace the old one.
    SampleProgram p(40);
    ASSERT_NE(p.view, nullptr);
    const std::filesystem::path folder = std::filesystem::path(p.doc->GetPathName().str()).parent_path();
    const std::string image = (folder / "overlay.jpg").string();
    // A real picture is written because two of the tools below are handed this file when they ask
    // for one.
    QImage picture(60, 30, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    ASSERT_TRUE(picture.save(QString::fromStdString(image), "JPEG"));
    const struct {
        UINT command;
        const char* prompt;
    } table[] = {
        {32811, "Click hotspot for action"},
        {32804, "Draw Line"},
        {32798, "Draw Polyline"},
        {33938, "Select Objects, Press Ctrl to Unselect Objects"},
        {32912, "Select object to move, drag, release button to stop"},
        {32913, "Select object to edit."},
        {32807, "Draw rectangular hotspot"},
        {32806, "Draw round hotspot"},
        {32810, "Click to locate - then type text"},
        {32826, "Draw Ellipse, Shift for Circle"},
        {33945, "Digitize the center, then a point on the circumference to create a circle."},
        {33947, "Digitize the center, then the beginning, then the end to create an arc."},
        {33946, "Digitize 3 points on the circumference to create an arc."},
        {32822, "Draw Rectangle, Shift for Square, Ctrl to repeat last shape."},
        {32823, "Click to locate polygon center"},
        {34176, "Drag to sketch a line"},
        {34263, "Click the corners of the cloud, double click to finish"},
        {34177, "Drag to highlight freehand"},
        {34179, "Drag, or click both ends, to highlight a straight line"},
        {34188, "Click the tail, then the head of the arrow"},
        {34264, "Click the points of the leader, double click to finish and type the callout"},
        {32825, "Click to locate text, then type text"},
        {33948, "Click to place a note"},
        {34187, "Click to place the attachment"},
        {33994, "Click to place the image, or drag its rectangle"},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.prompt);
        // These two commands ask for a file as soon as they are chosen, so the answer is queued
        // just before the trigger.
        if (row.command == 34187 || row.command == 33994) p.answerer.QueueFileAnswer(image.c_str());
        QAction* item = MenuItem(*p.frame, "&Tools", row.command);
        ASSERT_NE(item, nullptr);
        item->trigger();
        p.Settle();
        EXPECT_EQ(p.frame->GetStatusBarActive().GetPaneText(0).str(), row.prompt);
    }
}

// A cloud drawn with the Cloud tool is saved with its scalloped border, in the medium size by default.
TEST(MarkupDrawingSave, TheCloudToolDrawsScallops) {
    SampleProgram p(40);
    ASSERT_NE(p.view, nullptr);
    const std::string title = p.doc->GetCurrentPage()->GetTitle();
    ASSERT_TRUE(p.frame->ExecuteCommand(34263));
    p.view->setFocus();
    // Two clicks and a double click place three corners with a right angle at (520, 250).
    for (const Gesture& g : std::vector<Gesture>{
             {Act::Click, {300, 250}}, {Act::Click, {520, 250}}, {Act::DoubleClick, {520, 420}}})
        Perform(p.view, g);
    p.Settle();
    QTest::keyClick(p.view, Qt::Key_S, Qt::ControlModifier);
    p.Settle();
    CDocumentModel saved;
    ASSERT_EQ(saved.Load(p.doc->GetPathName().c_str(), "", 0), ZV_OK);
    const CPageNode* page = PageTitled(saved, title);
    ASSERT_NE(page, nullptr);
    const CEntity* cloud = nullptr;
    // What marks the cloud is a second point list block on a polyline. The search does not stop at
    // a match, so the last such entity on the page is taken.
    for (const auto& item : page->GetItems())
        if (auto* layer = dynamic_cast<CLayer*>(item.get()))
            for (const auto& e : layer->GetEntities())
                if (e->GetType() == kPolyline && e->GetBlock(kPointListBlock, 2)) cloud = e.get();
    ASSERT_NE(cloud, nullptr);
    // Block 1 is the outline through the clicked corners and block 2 the border built around it.
    auto* outline = dynamic_cast<CPointListBlock*>(cloud->GetBlock(kPointListBlock, 1));
    auto* border = dynamic_cast<CPointListBlock*>(cloud->GetBlock(kPointListBlock, 2));
    ASSERT_NE(outline, nullptr);
    ASSERT_NE(border, nullptr);
    EXPECT_EQ(outline->GetStyleWord(), -2);  // the shape itself is drawn plain under its border
    // The same number that stands for a medium cloud in a callout's shape code.
    EXPECT_EQ(border->GetStyleWord(), 6);
    // Scallops: arcs of many points, at least two on each of the three sides.
    EXPECT_GT(border->GetPointCount(), 6 * outline->GetPointCount());
}

namespace {

// Returns the last match in the order of the page's items and entities, or null. That is the
// newest entity as long as new ones are added at the end.
const CEntity* NewestOfType(const CPageNode* page, int type) {
    const CEntity* found = nullptr;
    for (const auto& item : page->GetItems())
        if (auto* layer = dynamic_cast<CLayer*>(item.get()))
            for (const auto& e : layer->GetEntities())
                if (e->GetType() == type) found = e.get();
    return found;
}

// Looks for a point list first and for an arc second, so one helper serves hotspots built from
// either. An entity with neither gives -1.
int FillWord(const CEntity* e) {
    if (auto* list = dynamic_cast<CPointListBlock*>(e->GetBlock(kPointListBlock)))
        return list->GetFillColor();
    if (auto* arc = dynamic_cast<CArcBlock*>(e->GetBlock(kArcBlock))) return arc->GetFillColor();
    return -1;
}

// Asks the blocks in the same order as FillWord, so that both describe the same shape.
bool Filled(const CEntity* e) {
    if (auto* list = dynamic_cast<CPointListBlock*>(e->GetBlock(kPointListBlock))) return list->GetFill();
    if (auto* arc = dynamic_cast<CArcBlock*>(e->GetBlock(kArcBlock))) return arc->GetFill();
    return false;
}

}  // namespace

// New hotspots of every kind take the colour chosen for hotspots, by one rule: the transparent grey, the grey
// button, a user colour, or the default colour marked so that it follows a later change of "Color 7".
TEST(MarkupHotspotColours, EveryNewHotspotTakesTheChosenHotspotColour) {
    // From the user colours on, the choice is one more than the colour's number: 3 means "Color 2"
    // and 8 means "Color 7". For 8 the word is the profile's 0xFFFF00 with the mark 0x20000000
    // added, giving 0x20FFFF00.
    const struct {
        int choice;
        int word;  // the colour word of the rectangular and round hotspots
        bool filled;
    } choices[] = {
        {0, 0x40DFDFDF, false},
        {1, int(0x80BFBFBFu), true},
        {3, 0x00FF00, true},  // "Color 2"
        {8, 0x20FFFF00, true},
    };
    const struct {
        const char* name;
        UINT command;
        int type;
        std::vector<Gesture> gestures;
    } tools[] = {
        {"rectangular", 32807, kRectangularHotspot, {{Act::Drag, {300, 250}, {450, 380}}}},
        {"round", 32806, kRoundHotspot, {{Act::Click, {380, 300}}, {Act::Click, {440, 300}}}},
        {"polyline",
         33968,
         kPolylineHotspot,
         {{Act::Click, {300, 250}}, {Act::Click, {450, 250}}, {Act::DoubleClick, {450, 380}}}},
    };
    // All twelve combinations are drawn in one program at the same places. The four words differ,
    // so if a later drawing failed, the older hotspot found in its place would have the wrong
    // colour.
    SampleProgram p(40);
    ASSERT_NE(p.view, nullptr);
    // No answer for an action dialog is registered, so drawing a hotspot must not go on to define
    // its action.
    WriteProfileString("Hotspot", "Auto Define Action", "NO");
    WriteProfileInt("Hotspot Options", "Color 2", 0x00FF00);
    WriteProfileInt("Hotspot Options", "Color 7", 0xFFFF00);
    for (const auto& c : choices)
        for (const auto& t : tools) {
            SCOPED_TRACE(std::string(t.name) + " choice " + std::to_string(c.choice));
            // Written before the tool is started, so the choice is in place for the whole drawing.
            WriteProfileInt("Hotspot Options", "Hotspot Color", c.choice);
            ASSERT_TRUE(p.frame->ExecuteCommand(t.command));
            for (const Gesture& g : t.gestures) Perform(p.view, g);
            p.Settle();
            const CEntity* made = NewestOfType(p.doc->GetCurrentPage(), t.type);
            ASSERT_NE(made, nullptr);
            // The polyline hotspot has no button look.
            const int word = t.type == kPolylineHotspot ? c.word & 0x7FFFFFFF : c.word;
            // The mask above clears bit 31. For choice 1 the polyline is therefore expected to
            // have 0x00BFBFBF, still filled; the other three words do not use that bit.
            EXPECT_EQ(FillWord(made), word);
            EXPECT_EQ(Filled(made), c.filled);
        }
}

// A hotspot in the default colour is drawn in whatever "Color 7" is when it is painted.
TEST(MarkupHotspotColours, ADefaultColouredHotspotFollowsALaterChangeOfTheDefaultColour) {
    SampleProgram p(40);
    ASSERT_NE(p.view, nullptr);
    WriteProfileString("Hotspot", "Auto Define Action", "NO");
    // Choice 8 stores the default colour with its mark, which is what lets the painted colour
    // change later without the hotspot being edited.
    WriteProfileInt("Hotspot Options", "Hotspot Color", 8);
    // Colours are held with blue in the high byte, so 0xFF0000 is blue here and 0x0000FF further
    // down is red.
    CTW2View1::SetDefaultHotspotColor(0xFF0000);  // blue
    ASSERT_TRUE(p.frame->ExecuteCommand(32807));
    Perform(p.view, {Act::Drag, {300, 250}, {450, 380}});
    p.Settle();
    // Pending events are handled first, so a repaint already asked for is done before the picture
    // is taken.
    auto colourAt = [&](QPoint at) {
        QCoreApplication::processEvents();
        return p.view->grab().toImage().pixel(at);
    };
    // The point (375, 315) is the middle of the dragged rectangle, well away from its border. The
    // bounds are loose, so only the dominant colour is tested and not an exact value.
    const QRgb before = colourAt({375, 315});
    EXPECT_GT(qBlue(before), 150);
    EXPECT_LT(qRed(before), 100);
    CTW2View1::SetDefaultHotspotColor(0x0000FF);  // red
    EXPECT_EQ(CTW2View1::GetDefaultHotspotColor(), 0x0000FF);
    p.view->update();
    const QRgb after = colourAt({375, 315});
    EXPECT_GT(qRed(after), 150);
    EXPECT_LT(qBlue(after), 100);
}

// The grips a hover shows on a hotspot of one page are not drawn over the next page.
TEST(MarkupPageChange, GripsOfAHotspotGoWithThePage) {
    SampleProgram p(40);
    ASSERT_NE(p.view, nullptr);
    CPageNode* first = p.doc->GetCurrentPage();
    // Relies on the sample's first page already having a rectangular hotspot.
    const CEntity* hotspot = NewestOfType(first, kRectangularHotspot);
    ASSERT_NE(hotspot, nullptr);
    ASSERT_TRUE(p.view->OnCmdMsg(32793, nullptr));  // Next Page, seen once without grips
    p.Settle();
    // The next page as it looks with no hover before it, to be compared with its look after the
    // grips were shown.
    const QImage clean = p.view->grab().toImage();
    ASSERT_TRUE(p.view->OnCmdMsg(32794, nullptr));
    p.Settle();
    ASSERT_EQ(p.doc->GetCurrentPage(), first);
    ASSERT_TRUE(p.frame->ExecuteCommand(32811));  // Navigate: the hover shows the grips
    const CRect box = p.view->GetEntityWindowBounds(const_cast<CEntity*>(hotspot));
    // The entity's bounds include the scroll offset, while mouse positions do not. A positive
    // offset is taken off and a negative one counts as 0: with box.left at 500, x_off 120 gives
    // 380 and x_off -30 leaves 500.
    const CPoint off(std::max(0, p.view->GetMapState().x_off), std::max(0, p.view->GetMapState().y_off));
    // The middle of the hotspot's left edge.
    const QPoint edge(box.left - off.x, (box.top + box.bottom) / 2 - off.y);
    const QImage plain = p.view->grab().toImage();
    Move(p.view, edge, Qt::NoButton);
    p.Settle();
    ASSERT_NE(p.view->grab().toImage(), plain) << "the hover shows grips";
    // Page Down with the pointer still on the hotspot.
    ASSERT_TRUE(p.view->OnCmdMsg(32793, nullptr));
    p.Settle();
    // The whole pictures are compared, so a single grip left over from the first page is enough to
    // fail.
    EXPECT_EQ(p.view->grab().toImage(), clean);
}

// The Attachment tool: a click with a chosen file shows the attachment's icon there, and the Edit menu
// names what Undo takes back.
TEST(MarkupAttachment, AClickShowsTheIconAndUndoNamesTheAttachment) {
    SampleProgram p(40);
    ASSERT_NE(p.view, nullptr);
    const std::filesystem::path folder = std::filesystem::path(p.doc->GetPathName().str()).parent_path();
    const std::string file = (folder / "door-schedule.txt").string();
    zem::testing::WriteFile(file, "the door schedule sheet");
    // Choosing the tool asks for the file at once, so the answer is queued before the command; the
    // click later only places the icon.
    p.answerer.QueueFileAnswer(file.c_str());
    ASSERT_TRUE(p.frame->ExecuteCommand(34187));
    ASSERT_EQ(p.doc->GetCurrentTool(), 41);
    const QPoint at(420, 330);
    // A square of 32 by 32 pixels around the click, x 404 to 435 and y 314 to 345. QRect's right()
    // and bottom() are the last pixels inside, hence the <= in the loops below.
    const QRect around(at.x() - 16, at.y() - 16, 32, 32);
    auto dark = [&] {
        QCoreApplication::processEvents();
        const QImage shot = p.view->grab().toImage();
        int n = 0;
        for (int y = around.top(); y <= around.bottom(); ++y)
            for (int x = around.left(); x <= around.right(); ++x) n += qGray(shot.pixel(x, y)) < 80;
        return n;
    };
    // Dark pixels of the drawing already lie in the square, so only the increase counts for the
    // icon.
    const int before = dark();
    Perform(p.view, {Act::Click, at});
    p.Settle();
    ASSERT_NE(NewestOfType(p.doc->GetCurrentPage(), kAttachment), nullptr);
    EXPECT_GT(dark(), before + 40) << "the icon's outline and lines";
    QAction* undo = MenuItem(*p.frame, "&Edit", 34141);
    ASSERT_NE(undo, nullptr);
    // Only the start of the text is compared, which leaves open whatever the menu adds after it.
    EXPECT_TRUE(undo->text().startsWith("Undo Add Attachment")) << undo->text().toStdString();
}

// A new labeled hotspot starts as a grey button; its Action button keeps the text and look and goes on to the
// hotspot's action (not to the one-line text box).
TEST(MarkupLabeledHotspot, TheActionButtonKeepsTheTextAndLookAndDefinesTheAction) {
    SampleProgram p(40);
    ASSERT_NE(p.view, nullptr);
    // The answer sets the text and then closes the dialog with the button's own id instead of
    // IDOK, the path that has to keep the text and go on to the action.
    p.answerer.AnswerDialog(CEnterTextDlg::IDD, [](CDialog& d) {
        d.GetDlgItemAs<QPlainTextEdit>(CEnterTextDlg::kText)->setPlainText("A-501");
        return int(CEnterTextDlg::kLess);  // the button reads "Action" for a labeled hotspot
    });
    p.answerer.AnswerDialog(CDefineHotspotActionDlg::IDD, [](CDialog& dlg) {
        dlg.CheckDlgButton(CDefineHotspotActionDlg::kJumpWithin, 1);
        return int(CDefineHotspotActionDlg::kApply);
    });
    ASSERT_TRUE(p.frame->ExecuteCommand(32810));
    Perform(p.view, {Act::Click, {400, 300}});
    p.Settle();
    // The full list is compared, so both the order and the absence of further dialogs are checked.
    EXPECT_EQ(p.answerer.dialogs, (std::vector<UINT>{CEnterTextDlg::IDD, CDefineHotspotActionDlg::IDD}));
    const CEntity* hotspot = NewestOfType(p.doc->GetCurrentPage(), kLabeledHotspot);
    ASSERT_NE(hotspot, nullptr);
    auto* text = dynamic_cast<CTextBlock*>(hotspot->GetBlock(kTextBlock));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->GetText(), "A-501");
    // The same word as the grey button colour, choice 1, in the hotspot colour test.
    EXPECT_EQ(unsigned(text->GetBackgroundColor()), 0x80BFBFBFu);
}

namespace {

// Builds the polyline directly on the layer, without a tool or mouse events. The points are given
// in view pixels and converted to page coordinates. The layer keeps the entity, so callers must
// not delete it.
CEntity* RedPolyline(CTW2View1* view, const std::vector<QPoint>& at) {
    CTW2Doc1* doc = view->GetDocument();
    CEntity* e = doc->NewEntity(kPolyline, view->GetTargetLayer(doc->GetCurrentPage()));
    auto* list = static_cast<CPointListBlock*>(e->NewBlock(kPointListBlock));
    for (QPoint p : at) list->AddPoint(red_ink::PageAt(view, p));
    list->SetStrokeColor(0x0000FF);
    list->SetStrokeWidth(-4);
    view->update();
    return e;
}

// The way back from RedPolyline: page points become view pixels, with a positive scroll offset
// taken off as in the grips test. Rounding in both directions can move a point slightly.
std::vector<QPoint> WindowPoints(CTW2View1* view, const CEntity* e) {
    std::vector<QPoint> out;
    const MapState st = view->GetMapState();
    for (const CVector3& v : static_cast<CPointListBlock*>(e->GetBlock(kPointListBlock))->GetPoints()) {
        const CPoint w = view->PageToWindow(v);
        out.emplace_back(w.x - std::max(0, st.x_off), w.y - std::max(0, st.y_off));
    }
    return out;
}

}  // namespace

// With the Edit tool, dragging a vertex, inserting one (Shift) and deleting one (Alt) are each one step that
// Undo takes back.
TEST(MarkupEditTool, EachVertexEditIsOneUndoStep) {
    SampleProgram p(40);
    ASSERT_NE(p.view, nullptr);
    const std::vector<QPoint> start{{300, 250}, {450, 250}, {450, 400}};
    CEntity* line = RedPolyline(p.view, start);
    // Empties the list so that a count of 1 after an edit means that edit alone.
    p.doc->GetUndoList().RemoveAll();
    ASSERT_TRUE(p.frame->ExecuteCommand(32913));
    // Halfway along the first segment, between x 300 and 450, so no vertex is hit by the click
    // that selects the line.
    Perform(p.view, {Act::Click, {375, 250}});  // on the first segment: its handles show
    p.Settle();
    ASSERT_EQ(p.doc->GetCurrentTool(), 29);
    // A lambda with an ASSERT has to return void, and a failure leaves only the lambda, not the
    // test.
    auto undo = [&] {
        ASSERT_TRUE(p.doc->OnCmdMsg(ID_EDIT_UNDO_DOC, nullptr));
        p.Settle();
    };
    // The number of points has to match, and each may be off by 2 pixels, x and y together, to
    // absorb the rounding between page and window.
    auto near = [](const std::vector<QPoint>& got, const std::vector<QPoint>& want) {
        if (got.size() != want.size()) return false;
        for (size_t i = 0; i < got.size(); ++i)
            if ((got[i] - want[i]).manhattanLength() > 2) return false;
        return true;
    };
    // Drag the corner vertex.
    Perform(p.view, {Act::Drag, {450, 250}, {500, 200}});
    p.Settle();
    EXPECT_TRUE(near(WindowPoints(p.view, line), {{300, 250}, {500, 200}, {450, 400}}));
    // The drag sends eight moves, yet they have to add up to a single step.
    ASSERT_EQ(p.doc->GetUndoList().GetCount(), 1);
    undo();
    EXPECT_TRUE(near(WindowPoints(p.view, line), start));
    // Shift inserts a vertex, Alt deletes one.
    const struct {
        Qt::KeyboardModifiers keys;
        QPoint at;
        // The line starts with three vertices, so the insertion gives 4 and the deletion 2.
        size_t count;
    } edits[] = {{Qt::ShiftModifier, {450, 250}, 4}, {Qt::AltModifier, {450, 250}, 2}};
    for (const auto& e : edits) {
        SCOPED_TRACE(e.count);
        p.doc->GetUndoList().RemoveAll();
        // The handles are needed for the modified click. If the undo has left the tool, it is
        // chosen again and the line is clicked again.
        if (p.doc->GetCurrentTool() != 29) {
            ASSERT_TRUE(p.frame->ExecuteCommand(32913));
            Perform(p.view, {Act::Click, {375, 250}});
        }
        // Both edits aim at the corner (450, 250) itself; only the modifier key decides between
        // inserting and deleting.
        QTest::mouseClick(p.view, Qt::LeftButton, e.keys, e.at);
        p.Settle();
        EXPECT_EQ(WindowPoints(p.view, line).size(), e.count);
        EXPECT_EQ(p.doc->GetUndoList().GetCount(), 1);
        undo();
        EXPECT_TRUE(near(WindowPoints(p.view, line), start));
    }
}

// The cloud borders of the document are built again with the cloud size of the settings; a polyline without
// a border gets none.
TEST(MarkupClouds, UpdateAllEntityBordersRebuildsEveryCloudWithTheNewSize) {
    SampleProgram p(40);
    ASSERT_NE(p.view, nullptr);
    // Set before the cloud is drawn, so the first count belongs to a known size.
    WriteProfileString("MarkUp Tools", "Cloud Fluff Radius", "0.25");
    ASSERT_TRUE(p.frame->ExecuteCommand(34263));
    for (const Gesture& g : std::vector<Gesture>{
             {Act::Click, {300, 250}}, {Act::Click, {520, 250}}, {Act::DoubleClick, {520, 420}}})
        Perform(p.view, g);
    p.Settle();
    // The counterpart without a border: the rebuild must pass over it and not add one.
    CEntity* plain = RedPolyline(p.view, {{200, 450}, {300, 450}, {300, 500}});
    const CEntity* cloud = nullptr;
    for (const auto& item : p.doc->GetCurrentPage()->GetItems())
        if (auto* layer = dynamic_cast<CLayer*>(item.get()))
            for (const auto& e : layer->GetEntities())
                if (e->GetType() == kPolyline && e->GetBlock(kPointListBlock, 2)) cloud = e.get();
    ASSERT_NE(cloud, nullptr);
    // Fetches the block again on each call, because a rebuild may put a new block in place of the
    // old one.
    auto borderPoints = [&] {
        return static_cast<CPointListBlock*>(cloud->GetBlock(kPointListBlock, 2))->GetPointCount();
    };
    const int small = borderPoints();
    WriteProfileString("MarkUp Tools", "Cloud Fluff Radius", "0.75");
    p.doc->UpdateAllEntityBorders();
    const int large = borderPoints();
    EXPECT_LT(large, small) << "larger scallops, fewer of them";
    EXPECT_EQ(static_cast<CPointListBlock*>(cloud->GetBlock(kPointListBlock, 2))->GetStyleWord(), 6);
    EXPECT_EQ(plain->GetBlock(kPointListBlock, 2), nullptr);
    WriteProfileString("MarkUp Tools", "Cloud Fluff Radius", "0.25");
    p.doc->UpdateAllEntityBorders();
    // Going back to 0.25 has to give the first count again, which shows that the result depends on
    // the outline and the setting, not on the border that was there before.
    EXPECT_EQ(borderPoints(), small);
}
