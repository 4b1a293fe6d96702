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

namespace {

bool Red(QRgb c) {
    return qRed(c) > 200 && qGreen(c) < 90 && qBlue(c) < 90;
}

int RedIn(CTW2View1* view, QRect area) {
    QCoreApplication::processEvents();
    const QImage shot = view->grab().toImage().convertToFormat(QImage::Format_RGB32);
    int n = 0;
    for (int y = std::max(0, area.top()); y <= std::min(shot.height() - 1, area.bottom()); ++y)
        for (int x = std::max(0, area.left()); x <= std::min(shot.width() - 1, area.right()); ++x)
            n += Red(shot.pixel(x, y));
    return n;
}

CVector3 PageAt(CTW2View1* view, QPoint client) {
    const MapState st = view->GetMapState();
    return view->WindowToPage(client.x() + std::max(0, st.x_off), client.y() + std::max(0, st.y_off));
}

// A thick red line of the page's target layer between two client points, as drawn markup.
CEntity* RedLine(CTW2View1* view, QPoint a, QPoint b) {
    CTW2Doc1* doc = view->GetDocument();
    CEntity* e = doc->NewEntity(kLine, view->GetTargetLayer(doc->GetCurrentPage()));
    auto* list = static_cast<CPointListBlock*>(e->NewBlock(kPointListBlock));
    list->AddPoint(PageAt(view, a));
    list->AddPoint(PageAt(view, b));
    list->SetStrokeColor(0x0000FF);
    list->SetStrokeWidth(-6);
    view->update();
    return e;
}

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
