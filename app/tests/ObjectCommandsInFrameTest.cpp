// Hiding, revealing and deleting selected markup in the program's frame on the sample document: with the
// Edit menu's Del key and the view's right-click palette, checked in the grabbed view and undone.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QTest>
#include <QWheelEvent>

#include "app/tests/SampleProgram.h"
#include "app/windows/ZipMenuDlg.h"
#include "model/library/Entity.h"
#include "model/library/Layer.h"
#include "model/library/PointListBlock.h"
#include "model/library/TextBlock.h"

namespace {

using red_ink::Red;
using red_ink::RedIn;

using red_ink::PageAt;
using red_ink::RedLine;

bool OnPage(CPageNode* page, const CEntity* wanted) {
    for (const auto& item : page->GetItems())
        if (auto* layer = dynamic_cast<CLayer*>(item.get()))
            for (const auto& e : layer->GetEntities())
                if (e.get() == wanted) return true;
    return false;
}

// The palette's answer: the item button with this text when it is there and available.
CTestAnswerer::DialogScript Choose(const std::string& text, bool* found) {
    return [text, found](CDialog& d) -> int {
        auto* palette = dynamic_cast<CZipMenuDlg*>(&d);
        if (!palette) return IDCANCEL;
        for (int i = 0; i < palette->GetItemCount(); ++i)
            if (QAbstractButton* b = palette->GetItemButton(i);
                b && b->text().toStdString() == text && b->isEnabled()) {
                *found = true;
                return int(palette->GetItemCommand(i));
            }
        return IDCANCEL;
    };
}

struct Fixture {
    SampleProgram p{40};
    CEntity* line = nullptr;
    const QPoint a{150, 200}, b{450, 200};
    QRect along{170, 196, 260, 8};

    Fixture() {
        p.view->setFocus();
        const QPoint at(p.view->width() / 2, p.view->height() / 2);
        for (int i = 0; i < 4; ++i) {
            QWheelEvent wheel(QPointF(at), QPointF(p.view->mapToGlobal(at)), QPoint(), QPoint(0, 120),
                              Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(p.view, &wheel);
        }
        p.Settle();
        line = RedLine(p.view, a, b);
        p.Settle();
    }
    // The line picked with the select tool, as the user clicks it.
    void Select() {
        ASSERT_TRUE(p.frame->ExecuteCommand(33938));
        QTest::mouseClick(p.view, Qt::LeftButton, Qt::NoModifier, QPoint(300, 200));
        p.Settle();
        ASSERT_EQ(AppData(p.doc->GetCurrentPage())->GetSelectionCount(), 1);
    }
    void PaletteChoice(const std::string& text) {
        bool found = false;
        p.answerer.AnswerDialog(CZipMenuDlg::IDD, Choose(text, &found));
        QTest::mousePress(p.view, Qt::RightButton, Qt::NoModifier, QPoint(300, 200));
        QTest::mouseRelease(p.view, Qt::RightButton, Qt::NoModifier, QPoint(300, 200));
        p.Settle();
        ASSERT_TRUE(found) << text;
    }
};

}  // namespace

TEST(ObjectCommandsInFrame, TheDelKeyDeletesTheSelectedLineAndUndoBringsItBack) {
    Fixture f;
    ASSERT_GT(RedIn(f.p.view, f.along), 200);
    f.Select();
    QAction* item = MenuItem(*f.p.frame, "&Edit", 33990);
    ASSERT_NE(item, nullptr);
    ASSERT_TRUE(item->isEnabled());
    const int undo = f.p.doc->GetUndoList().GetCount();
    QTest::keyClick(f.p.view, Qt::Key_Delete);
    f.p.Settle();
    EXPECT_FALSE(OnPage(f.p.doc->GetCurrentPage(), f.line));
    EXPECT_EQ(RedIn(f.p.view, f.along), 0);
    EXPECT_EQ(f.p.doc->GetUndoList().GetCount(), undo + 1);
    // Nothing selected: Del deletes nothing more and leaves no step.
    QTest::keyClick(f.p.view, Qt::Key_Delete);
    f.p.Settle();
    EXPECT_EQ(f.p.doc->GetUndoList().GetCount(), undo + 1);
    QTest::keyClick(f.p.view, Qt::Key_Z, Qt::ControlModifier);
    f.p.Settle();
    EXPECT_TRUE(OnPage(f.p.doc->GetCurrentPage(), f.line));
    EXPECT_GT(RedIn(f.p.view, f.along), 200);
}

TEST(ObjectCommandsInFrame, HideObjectsAndRevealAllObjectsFromThePaletteAndUndoTheHiding) {
    Fixture f;
    f.Select();
    f.PaletteChoice("Hide Objects");
    EXPECT_EQ(RedIn(f.p.view, f.along), 0);
    EXPECT_TRUE(OnPage(f.p.doc->GetCurrentPage(), f.line));
    f.PaletteChoice("Reveal All Objects");
    EXPECT_GT(RedIn(f.p.view, f.along), 200);
    // Undo takes the revealing back, and then the hiding.
    QTest::keyClick(f.p.view, Qt::Key_Z, Qt::ControlModifier);
    f.p.Settle();
    EXPECT_EQ(RedIn(f.p.view, f.along), 0);
    QTest::keyClick(f.p.view, Qt::Key_Z, Qt::ControlModifier);
    f.p.Settle();
    EXPECT_GT(RedIn(f.p.view, f.along), 200);
}

namespace {

// Red text of the page's target layer whose anchor is under a client point.
CEntity* RedText(CTW2View1* view, QPoint at) {
    CTW2Doc1* doc = view->GetDocument();
    CEntity* e = doc->NewEntity(kText, view->GetTargetLayer(doc->GetCurrentPage()));
    auto* text = static_cast<CTextBlock*>(e->NewBlock(kTextBlock));
    text->SetText("WALL");
    text->SetAnchor(PageAt(view, at));
    text->SetCharHeight(0.5);
    text->SetForegroundColor(0x0000FF);
    view->update();
    return e;
}

// The bounds of the ink (the text and its selection box) in a band of rows of the cover sheet's empty
// block left of the middle; empty without ink. Its left() is the ink's left end, or -1.
struct Ink {
    QRect r;
    int left() const { return r.isNull() ? -1 : r.left(); }
};
Ink InkIn(CTW2View1* view, int top, int bottom) {
    QCoreApplication::processEvents();
    const QImage shot = view->grab().toImage().convertToFormat(QImage::Format_RGB32);
    QRect r;
    for (int y = std::max(0, top); y <= std::min(shot.height() - 1, bottom); ++y)
        for (int x = 40; x < 290; ++x)
            if (qGray(shot.pixel(x, y)) < 200) r = r.united(QRect(x, y, 1, 1));
    return Ink{r};
}

}  // namespace

TEST(ObjectCommandsInFrame, AlignAndSpaceTheSelectedTextsWithTheirKeys) {
    SampleProgram p(40);
    ASSERT_NE(p.view, nullptr);
    p.view->setFocus();
    // Three texts in an empty block of the whole cover sheet, picked in order with the select tool.
    const QPoint at[] = {{60, 325}, {180, 350}, {220, 385}};
    auto band = [&](int y) { return InkIn(p.view, y - 18, y + 4); };
    std::vector<CEntity*> texts;
    for (QPoint q : at) texts.push_back(RedText(p.view, q));
    p.Settle();
    const auto first = band(at[0].y());
    const auto second = band(at[1].y());
    ASSERT_GE(first.left(), 0);
    ASSERT_GT(second.left(), first.left() + 50);
    ASSERT_NEAR(band(at[2].y()).left(), first.left() + 160, 2);
    ASSERT_TRUE(p.frame->ExecuteCommand(33938));
    CPageViewData* data = AppData(p.doc->GetCurrentPage());
    for (size_t i = 0; i < 3; ++i) {
        const auto ink = band(at[i].y());
        const QPoint on = ink.r.center();
        QTest::mouseClick(p.view, Qt::LeftButton, i ? Qt::ShiftModifier : Qt::NoModifier, on);
        p.Settle();
        ASSERT_EQ(data->GetSelectionCount(), int(i + 1));
    }
    ASSERT_EQ(data->GetSelectedEntity(0), texts[0]);
    // Where the selected texts stand, their selection boxes included.
    const Ink boxed[] = {band(at[0].y()), band(at[1].y()), band(at[2].y())};

    // Spacing puts the middle text half-way along, measured on the screen too.
    QTest::keyClick(p.view, Qt::Key_E, Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier);
    p.Settle();
    const Ink spaced = band((at[0].y() + at[2].y()) / 2);
    EXPECT_NEAR(spaced.left(), (boxed[0].left() + boxed[2].left()) / 2, 2);
    QTest::keyClick(p.view, Qt::Key_Z, Qt::ControlModifier);
    p.Settle();
    EXPECT_NEAR(band(at[1].y()).left(), boxed[1].left(), 1);

    // Aligning on the first text's left: the others' ink starts in the same column.
    QTest::keyClick(p.view, Qt::Key_H, Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier);
    p.Settle();
    for (size_t i = 1; i < 3; ++i) EXPECT_NEAR(band(at[i].y()).left(), boxed[0].left(), 1) << i;

    // Align is undone one text at a time, and the Edit menu names each of those steps after it.
    auto editText = [&](UINT id) {
        QAction* item = MenuItem(*p.frame, "&Edit", id);
        return item ? item->text().section('\t', 0, 0).toStdString() : std::string("(missing)");
    };
    EXPECT_EQ(editText(ID_EDIT_UNDO_DOC), "Undo Align");
    QTest::keyClick(p.view, Qt::Key_Z, Qt::ControlModifier);
    p.Settle();
    EXPECT_NEAR(band(at[2].y()).left(), boxed[2].left(), 1);
    EXPECT_NEAR(band(at[1].y()).left(), boxed[0].left(), 1);
    EXPECT_EQ(editText(ID_EDIT_UNDO_DOC), "Undo Align");
    EXPECT_EQ(editText(ID_EDIT_REDO_DOC), "Redo Align");
    QTest::keyClick(p.view, Qt::Key_Z, Qt::ControlModifier);
    p.Settle();
    EXPECT_NEAR(band(at[1].y()).left(), boxed[1].left(), 1);
    EXPECT_NE(editText(ID_EDIT_UNDO_DOC), "Undo Align");
    EXPECT_EQ(editText(ID_EDIT_REDO_DOC), "Redo Align");
}
