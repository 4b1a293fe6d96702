// The page view's right-click palette and copying and pasting markup with the Edit menu's
// keys, in the program's frame on the sample document: checked in the grabbed view, the status bar and the
// document's markup.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QTest>

#include "app/frame/StringStack.h"
#include "app/tests/SampleProgram.h"
#include "app/windows/ZipMenuDlg.h"
#include "platform/base/Profile.h"
#include "model/library/DocumentModel.h"
#include "model/library/Entity.h"
#include "model/library/Layer.h"
#include "model/library/PointListBlock.h"
#include "platform/base/Profile.h"
#include "model/document/Zoom.h"
#include "view/NavigationZoom.h"
#include "view/TW2ViewClipboard.h"

namespace {

using red_ink::Red;
using red_ink::RedIn;

using red_ink::PageAt;
using red_ink::RedLine;

std::vector<CEntity*> Lines(CPageNode* page) {
    std::vector<CEntity*> found;
    for (const auto& item : page->GetItems())
        if (auto* layer = dynamic_cast<CLayer*>(item.get()))
            for (const auto& e : layer->GetEntities())
                if (e->GetType() == kLine) found.push_back(e.get());
    return found;
}

std::vector<CVector3> PointsOf(CEntity* e) {
    return static_cast<CPointListBlock*>(e->GetBlock(kPointListBlock))->GetPoints();
}

void ExpectNear(const std::vector<CVector3>& got, const std::vector<CVector3>& want) {
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_NEAR(got[i].x, want[i].x, 1e-9) << i;
        EXPECT_NEAR(got[i].y, want[i].y, 1e-9) << i;
    }
}

// The palette's answer: the item button with this text, when it is there and available.
CTestAnswerer::DialogScript Choose(const std::string& text, std::vector<std::string>* shown = nullptr) {
    return [text, shown](CDialog& d) -> int {
        auto* palette = dynamic_cast<CZipMenuDlg*>(&d);
        if (!palette) return IDCANCEL;
        int chosen = IDCANCEL;
        for (int i = 0; i < palette->GetItemCount(); ++i)
            if (QAbstractButton* b = palette->GetItemButton(i)) {
                if (shown) shown->push_back(b->text().toStdString());
                if (b->text().toStdString() == text && b->isEnabled() && chosen == IDCANCEL)
                    chosen = int(palette->GetItemCommand(i));
            }
        return chosen;
    };
}

// The sheet zoomed in with the wheel until it is larger than the window, as a user draws on it.
void CloseUp(SampleProgram& p) {
    p.view->setFocus();
    const QPoint at(p.view->width() / 2, p.view->height() / 2);
    for (int i = 0; i < 4; ++i) {
        QWheelEvent wheel(QPointF(at), QPointF(p.view->mapToGlobal(at)), QPoint(), QPoint(0, 120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(p.view, &wheel);
    }
    p.Settle();
    const MapState st = p.view->GetMapState();
    ASSERT_GT(st.x_off, 0);
    ASSERT_GT(st.y_off, 0);
}

// The lines of a page that are not in the list.
std::vector<CEntity*> NewLines(CPageNode* page, const std::vector<CEntity*>& before) {
    std::vector<CEntity*> found;
    for (CEntity* e : Lines(page))
        if (std::find(before.begin(), before.end(), e) == before.end()) found.push_back(e);
    return found;
}

void RightClick(QWidget* w, QPoint at) {
    QTest::mousePress(w, Qt::RightButton, Qt::NoModifier, at);
    QTest::mouseRelease(w, Qt::RightButton, Qt::NoModifier, at);
}

// A key of the Edit menu as the user presses it; the menu is looked at first, so its entries are up to date.
void EditKey(SampleProgram& p, QWidget* target, UINT id, Qt::Key key, Qt::KeyboardModifiers keys) {
    QAction* item = MenuItem(*p.frame, "&Edit", id);
    ASSERT_NE(item, nullptr) << id;
    ASSERT_TRUE(item->isEnabled()) << id;
    QTest::keyClick(target, key, keys);
    p.Settle();
}

}  // namespace

TEST(PageViewMenus, ARightClickWhosePaletteEndsWithDeleteObjectsRemovesTheLineUnderIt) {
    SampleProgram p(40);
    ASSERT_NE(p.view, nullptr);
    CloseUp(p);
    const std::vector<CEntity*> sample = Lines(p.doc->GetCurrentPage());
    const QPoint a(150, 200), b(450, 200);
    CEntity* line = RedLine(p.view, a, b);
    const QRect along(a.x() + 20, a.y() - 4, b.x() - a.x() - 40, 8);
    ASSERT_GT(RedIn(p.view, along), 200);
    ASSERT_TRUE(p.frame->ExecuteCommand(33938));  // Select Objects
    ASSERT_EQ(p.doc->GetCurrentTool(), 16);
    std::vector<std::string> shown;
    p.answerer.AnswerDialog(CZipMenuDlg::IDD, Choose("Delete Objects", &shown));
    RightClick(p.view, QPoint(300, 200));
    p.Settle();
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.front(), "Undo Add Line");
    EXPECT_EQ(Lines(p.doc->GetCurrentPage()), sample);
    EXPECT_EQ(RedIn(p.view, along), 0);
    (void)line;
}

TEST(PageViewMenus, ARecentJumpEntryOfThePaletteOpensTheDocumentItsTextNames) {
    WriteProfileInt("General", "Suppress Validation", 1);
    SampleProgram p;
    ASSERT_NE(p.view, nullptr);
    const auto dir = zem::testing::TestEnvironment::Root();
    auto save = [&](const char* name, const char* title) {
        CDocumentModel model;
        model.SetTitle(title);
        CPageNode* root = model.CreateRoot();
        for (int i = 1; i <= 3; ++i) {
            CPageNode* position = nullptr;
            root->InsertNewPage(position, kPageKind, std::string(title) + " sheet " + std::to_string(i),
                                kInsertLastChild);
        }
        const std::string path = (dir / name).string();
        EXPECT_EQ(model.Save(path.c_str(), 2, 2011, nullptr, true, false), ZV_OK);
        return path;
    };
    const std::string older = save("Older.zemFR", "Older"), newer = save("Newer.zemFR", "Newer");
    p.frame->GetJumpHistory().Push("2|*" + CString(older));
    p.frame->GetJumpHistory().Push("3|*" + CString(newer));
    p.doc->MarkModified(false);
    // The entry the user picks is the older document, listed first.
    std::vector<std::string> shown;
    p.answerer.AnswerDialog(CZipMenuDlg::IDD, Choose(older, &shown));
    RightClick(p.view, QPoint(300, 300));
    p.doc = nullptr;  // the jump leaves the sample document
    p.Settle();
    p.Settle();
    const auto at = std::find(shown.begin(), shown.end(), older);
    ASSERT_NE(at, shown.end());
    EXPECT_EQ(*(at + 1), newer);
    std::vector<std::string> open;
    for (CTW2Doc1* d : p.host.GetOpenDocuments()) {
        open.push_back(d->GetDocumentModel()->GetTitle());
        if (open.back() == "Older") {
            ASSERT_NE(d->GetCurrentPage(), nullptr);
            EXPECT_EQ(d->GetCurrentPage()->GetTitle(), "Older sheet 2");
        }
    }
    EXPECT_EQ(open, std::vector<std::string>{"Older"});
}

TEST(PageViewMenus, CopyAndPasteWithTheEditKeysOnThePageBetweenTurnsIntoAnotherDocumentAndAfterItClosed) {
    SampleProgram p(40);
    ASSERT_NE(p.view, nullptr);
    CloseUp(p);
    CPageNode* first = p.doc->GetCurrentPage();
    const std::vector<CEntity*> sample = Lines(first);
    CEntity* line = RedLine(p.view, QPoint(150, 200), QPoint(450, 260));
    const std::vector<CVector3> original = PointsOf(line);

    // On the same page: the line picked with the select tool; the copy lands 2 % of the 44 x 34 inch sheet
    // right and down, selected.
    ASSERT_TRUE(p.frame->ExecuteCommand(33938));
    QTest::mouseClick(p.view, Qt::LeftButton, Qt::NoModifier, QPoint(300, 230));
    p.Settle();
    ASSERT_EQ(AppData(first)->GetSelectionCount(), 1);
    ASSERT_TRUE(AppData(first)->IsSelected(line));
    EditKey(p, p.view, 34243, Qt::Key_C, Qt::ControlModifier);
    const int undoBefore = p.doc->GetUndoList().GetCount();
    EditKey(p, p.view, 34245, Qt::Key_V, Qt::ControlModifier);
    std::vector<CEntity*> lines = NewLines(first, sample);
    ASSERT_EQ(lines.size(), 2u);
    ExpectNear(PointsOf(lines[1]), {original[0].Add(0.88, -0.68, 0), original[1].Add(0.88, -0.68, 0)});
    EXPECT_TRUE(AppData(first)->IsSelected(lines[1]));
    EXPECT_EQ(p.doc->GetUndoList().GetCount(), undoBefore + 1);
    // Pasting twice gives two sets; one Undo takes the last whole paste away.
    EditKey(p, p.view, 34245, Qt::Key_V, Qt::ControlModifier);
    ASSERT_EQ(NewLines(first, sample).size(), 3u);
    QTest::keyClick(p.view, Qt::Key_Z, Qt::ControlModifier);
    p.Settle();
    EXPECT_EQ(NewLines(first, sample).size(), 2u);
    QTest::keyClick(p.view, Qt::Key_Z, Qt::ControlModifier);
    p.Settle();
    EXPECT_EQ(NewLines(first, sample), std::vector<CEntity*>{line});

    // Copied on the page turned a quarter, pasted on an unturned page: the clipboard keeps the page's own
    // frame, so the stored (x, y) of the turned page arrive turned back a quarter, as (-y, x).
    ASSERT_TRUE(p.view->OnCmdMsg(32797, nullptr));  // Rotate Right
    ASSERT_EQ(AppData(first)->GetRotation(), 1);
    const std::vector<CVector3> turned = PointsOf(line);
    AppData(first)->ClearSelection();
    AppData(first)->AddToSelection(line);
    EditKey(p, p.view, 34243, Qt::Key_C, Qt::ControlModifier);
    ASSERT_TRUE(p.view->OnCmdMsg(32793, nullptr));  // Next Page
    p.Settle();
    CPageNode* second = p.doc->GetCurrentPage();
    ASSERT_NE(second, first);
    ASSERT_EQ(AppData(second)->GetRotation(), 0);
    const std::vector<CEntity*> secondSample = Lines(second);
    EditKey(p, p.view, 34245, Qt::Key_V, Qt::ControlModifier);
    ASSERT_EQ(NewLines(second, secondSample).size(), 1u);
    ExpectNear(PointsOf(NewLines(second, secondSample)[0]), {{-turned[0].y, turned[0].x, 0}, {-turned[1].y, turned[1].x, 0}});

    // Into another open document whose sheets are less than half as wide: No pastes nothing.
    const auto small = zem::testing::TestEnvironment::Root() / "small" / "Small.zemFR";
    std::string error;
    ASSERT_TRUE(MakeSampleDocument(small.string(), {10}, error)) << error;
    auto* other = dynamic_cast<CTW2Doc1*>(p.app.OpenDocumentFile(small.string().c_str()));
    ASSERT_NE(other, nullptr);
    p.Settle();
    auto* otherView = dynamic_cast<CTW2View1*>(other->GetFirstView());
    ASSERT_NE(otherView, nullptr);
    otherView->setFocus();
    CPageNode* target = other->GetCurrentPage();
    const std::vector<CEntity*> targetSample = Lines(target);
    const int otherUndo = other->GetUndoList().GetCount();
    p.answerer.QueueMessageAnswer(IDNO);
    const size_t asked = p.answerer.messages.size();
    EditKey(p, otherView, 34245, Qt::Key_V, Qt::ControlModifier);
    ASSERT_EQ(p.answerer.messages.size(), asked + 1);
    EXPECT_NE(p.answerer.messages.back().text.str().find("substantially\r\nsmaller"), std::string::npos);
    EXPECT_TRUE(NewLines(target, targetSample).empty());
    EXPECT_EQ(other->GetUndoList().GetCount(), otherUndo);

    // The source document closes; the clipboard still pastes, by value, after a Yes.
    p.doc->MarkModified(false);
    CChildFrame* window = DrawingProgram::WindowOf(p.doc);
    ASSERT_NE(window, nullptr);
    window->close();
    p.doc = nullptr;
    DrawingProgram::DeleteClosed();
    ASSERT_EQ(p.host.GetOpenDocuments().size(), 1u);
    otherView->setFocus();
    p.answerer.QueueMessageAnswer(IDYES);
    EditKey(p, otherView, 34245, Qt::Key_V, Qt::ControlModifier);
    ASSERT_EQ(NewLines(target, targetSample).size(), 1u);
    ExpectNear(PointsOf(NewLines(target, targetSample)[0]), {{-turned[0].y, turned[0].x, 0}, {-turned[1].y, turned[1].x, 0}});
    EXPECT_EQ(other->GetUndoList().GetCount(), otherUndo + 1);
    other->MarkModified(false);
}

TEST(PageViewMenus, TheEscKeyTakesBackTheLastVertexAndShiftEscAllOfThem) {
    SampleProgram p(40);
    ASSERT_NE(p.view, nullptr);
    CloseUp(p);
    ASSERT_TRUE(p.frame->ExecuteCommand(32798));  // Measure Area
    ASSERT_EQ(p.doc->GetCurrentTool(), 22);
    const QPoint a(200, 150), b(420, 150), c(420, 400), cursor(250, 400);
    for (QPoint v : {a, b, c}) QTest::mouseClick(p.view, Qt::LeftButton, Qt::NoModifier, v);
    QMouseEvent move(QEvent::MouseMove, QPointF(cursor), QPointF(p.view->mapToGlobal(cursor)), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(p.view, &move);
    p.Settle();
    auto status = [&] { return p.frame->GetStatusBarActive().GetPaneText(0).str(); };
    EXPECT_NE(status().find(", 4 Vertices"), std::string::npos) << status();
    // The measured lines lie under the clicks: along a-b and down b-c.
    const QRect ab(a.x() + 10, a.y() - 2, b.x() - a.x() - 20, 5), bc(b.x() - 2, b.y() + 10, 5, c.y() - b.y() - 20);
    EXPECT_GE(RedIn(p.view, ab), ab.width());
    EXPECT_GE(RedIn(p.view, bc), bc.height());
    auto* list = dynamic_cast<CPointListBlock*>(p.doc->GetInProgressEntities().GetLast());
    ASSERT_NE(list, nullptr);
    const CVector3 second = list->GetPoint(1);
    QTest::keyClick(p.view, Qt::Key_Escape);
    p.Settle();
    EXPECT_NE(status().find(", 3 Vertices"), std::string::npos) << status();
    ASSERT_EQ(list->GetPointCount(), 2);
    EXPECT_EQ(list->GetPoint(1), second);
    EXPECT_GE(RedIn(p.view, ab), ab.width());
    EXPECT_EQ(RedIn(p.view, bc), 0);
    QTest::keyClick(p.view, Qt::Key_Escape, Qt::ShiftModifier);
    p.Settle();
    EXPECT_EQ(list->GetPointCount(), 0);
    EXPECT_EQ(RedIn(p.view, ab), 0);
}

TEST(PageViewMenus, PasteToOriginalLayerGivesAPageWithoutTheSourceLayerAVisibleLayerOfItsName) {
    SampleProgram p(40);
    ASSERT_NE(p.view, nullptr);
    CPageNode* first = p.doc->GetCurrentPage();
    CLayer* survey = first->AddLayer("Survey Marks", true, 0);
    CEntity* mark = p.doc->NewEntity(kLine, survey);
    auto* points = static_cast<CPointListBlock*>(mark->NewBlock(kPointListBlock));
    points->AddPoint({2, -3, 0});
    points->AddPoint({7, -5, 0});
    AppData(first)->AddToSelection(mark);
    EditKey(p, p.view, 34243, Qt::Key_C, Qt::ControlModifier);
    ASSERT_TRUE(p.view->OnCmdMsg(32793, nullptr));  // Next Page
    p.Settle();
    CPageNode* second = p.doc->GetCurrentPage();
    ASSERT_NE(second, first);
    ASSERT_EQ(second->FindLayerByName("Survey Marks"), nullptr);
    EditKey(p, p.view, 34246, Qt::Key_V, Qt::ControlModifier | Qt::ShiftModifier);
    CLayer* made = second->FindLayerByName("Survey Marks");
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(made->IsVisible());
    ASSERT_EQ(made->GetEntities().size(), 1u);
    ExpectNear(PointsOf(made->GetEntities()[0].get()), {{2, -3, 0}, {7, -5, 0}});
    EXPECT_EQ(second->GetActiveLayer(), made);
}

TEST(PageViewMenus, TheEscKeyTakesBackAPolylinesVertexAndLeavesTheTextToolOnlyWhenSetTo) {
    SampleProgram p(40);
    ASSERT_NE(p.view, nullptr);
    CloseUp(p);
    // A markup polyline is not one of the measuring tools, yet its vertices are taken back the same way.
    ASSERT_TRUE(p.frame->ExecuteCommand(34263));
    ASSERT_EQ(p.doc->GetCurrentTool(), 45);
    for (QPoint v : {QPoint(200, 150), QPoint(420, 150), QPoint(420, 400)})
        QTest::mouseClick(p.view, Qt::LeftButton, Qt::NoModifier, v);
    p.Settle();
    auto* list = dynamic_cast<CPointListBlock*>(p.doc->GetInProgressEntities().GetLast());
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->GetPointCount(), 3);
    QTest::keyClick(p.view, Qt::Key_Escape);
    p.Settle();
    EXPECT_EQ(list->GetPointCount(), 2);
    EXPECT_EQ(p.doc->GetCurrentTool(), 45);
    // The text tool draws nothing to take back: Esc leaves it only when "Esc to Nav Tool" says so.
    for (int escToNav : {0, 1}) {
        SCOPED_TRACE(escToNav);
        WriteProfileInt("General Options", "Esc to Nav Tool", escToNav);
        ASSERT_TRUE(p.frame->ExecuteCommand(32825));
        ASSERT_EQ(p.doc->GetCurrentTool(), 24);
        QTest::keyClick(p.view, Qt::Key_Escape);
        p.Settle();
        EXPECT_EQ(p.doc->GetCurrentTool(), escToNav ? 0 : 24);
    }
    WriteProfileInt("General Options", "Esc to Nav Tool", 0);
}
