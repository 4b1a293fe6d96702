// Writing a text in the program's frame: the text tool, the one-line box typed into and closed with Enter,
// the text on screen, and the text read back from the saved document.
#include <gtest/gtest.h>

#include <QPlainTextEdit>
#include <QTest>

#include "app/tests/SampleProgram.h"
#include "markup/EnterTextDlg.h"
#include "model/library/DocumentModel.h"
#include "model/library/Entity.h"
#include "model/library/Layer.h"
#include "model/library/TextBlock.h"
#include "platform/base/Profile.h"

namespace {

// Walks only the layers that are direct items of the page, in item order and then entity order.
// The type check comes before the cast, and the pointers returned still belong to their entities.
std::vector<CTextBlock*> Texts(CPageNode* page) {
    std::vector<CTextBlock*> found;
    for (const auto& item : page->GetItems())
        if (auto* layer = dynamic_cast<CLayer*>(item.get()))
            for (const auto& e : layer->GetEntities())
                if (e->GetType() == kText) found.push_back(static_cast<CTextBlock*>(e->GetBlock(kTextBlock)));
    return found;
}

QImage Shot(QWidget* w) {
    return w->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// Pixels that went dark between two shots.
int NewInk(const QImage& before, const QImage& after, QRect area) {
    int n = 0;
    // The area is clipped to the later shot, so a top of -5 starts at row 0. The earlier shot is
    // read at the same coordinates and must be at least as large.
    for (int y = std::max(0, area.top()); y <= std::min(after.height() - 1, area.bottom()); ++y)
        for (int x = std::max(0, area.left()); x <= std::min(after.width() - 1, area.right()); ++x)
            if (qGray(after.pixel(x, y)) < 160 && qGray(before.pixel(x, y)) >= 160) ++n;
    return n;
}

}  // namespace

TEST(TextEntryApp, TheTextToolsOneLineBoxTypedAndEnteredPutsTheTextOnThePageAndInTheFile) {
    SampleProgram p(40);
    ASSERT_NE(p.view, nullptr);
    WriteProfileString("MarkUp Tools", "Text Full Open", "NO");
    WriteProfileString("MarkUp Tools", "Text Height", "1.5");
    CPageNode* page = p.doc->GetCurrentPage();
    ASSERT_NE(page, nullptr);
    // The page may already hold texts, so the test compares against this count.
    const size_t count = Texts(page).size();
    const QPoint at(300, 300);
    const QImage before = Shot(p.view);
    bool endedByEnter = false;
    // Registered before the click, because the dialog is answered while the click is being
    // handled.
    p.answerer.AnswerDialog(CEnterTextLineDlg::IDD, [&](CDialog& dlg) {
        auto* edit = dlg.GetDlgItemAs<QPlainTextEdit>(CEnterTextLineDlg::kText);
        QTest::keyClicks(edit, "SEE DETAIL 4");
        QTest::keyClick(edit, Qt::Key_Return);
        // Recorded before the IDOK below is returned, so it shows that the Return key itself ended
        // the dialog.
        endedByEnter = dlg.HasEnded() && dlg.GetResult() == IDOK;
        return IDOK;
    });
    ASSERT_TRUE(p.frame->ExecuteCommand(32825));
    QTest::mouseClick(p.view, Qt::LeftButton, Qt::NoModifier, at);
    p.Settle();
    EXPECT_EQ(p.answerer.dialogs, std::vector<UINT>{CEnterTextLineDlg::IDD});
    EXPECT_TRUE(endedByEnter);
    const std::vector<CTextBlock*> texts = Texts(page);
    ASSERT_EQ(texts.size(), count + 1);
    EXPECT_EQ(texts.back()->GetText(), "SEE DETAIL 4");
    p.view->update();
    p.Settle();
    const CRect r = p.view->GetEntityWindowBounds(texts.back()->GetEntity());
    // CRect holds edges while QRect takes a width and height: left 300 and right 420 become width
    // 120, columns 300 to 419.
    EXPECT_GT(NewInk(before, Shot(p.view), QRect(r.left, r.top, r.right - r.left, r.bottom - r.top)), 50);

    const std::string path = p.doc->m_strPath.str();
    ASSERT_TRUE(p.doc->OnFileSave());
    // A second model loaded from the path shows that the text reached the file, not just the open
    // document's memory.
    CDocumentModel model;
    ASSERT_EQ(model.Load(path.c_str(), "", 0), ZV_OK);
    std::vector<CPageNode*> pages;
    model.CollectPages(&pages, nullptr);
    std::vector<std::string> stored;
    for (CPageNode* pg : pages)
        for (CTextBlock* t : Texts(pg)) stored.push_back(t->GetText());
    EXPECT_NE(std::find(stored.begin(), stored.end(), "SEE DETAIL 4"), stored.end());
}
