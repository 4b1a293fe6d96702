// View > Slide Show on a ten-page document: the show's timer is ticked by the test (a test clock), the
// page the view shows is read after each tick, and the pause box keeps its limits.
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "app/tests/SampleProgram.h"
#include "model/library/PageIterator.h"
#include "pages/SlideShowDlg.h"
#include "platform/base/Profile.h"

namespace {

struct Show : SampleProgram {
    std::vector<std::string> titles;  // the pages in document order
    Show() {
        if (!doc) return;
        // Ten pages: the sample's six and four more sheets at the end.
        CPageNode* root = doc->GetDocumentModel()->GetRoot();
        for (int i = 7; i <= 10; ++i) {
            CPageNode* added = nullptr;
            root->InsertNewPage(added, kPageKind, "X-" + std::to_string(i), kInsertLastChild);
        }
        doc->RebuildPageTree();
        Settle();
        for (CPageIterator it(doc->GetDocumentModel()); CPageNode* p = it.Current(); it.Next())
            titles.push_back(p->GetTitle());
    }
    std::string Shown() const {
        CPageNode* page = doc->GetCurrentPage();
        return page ? page->GetTitle() : "-";
    }
    // Runs the show's dialog from the View menu with `script` driving it, then Done.
    void Run(const std::function<void(CSlideShowDlg&)>& script) {
        answerer.AnswerDialog(CSlideShowDlg::IDD, [&](CDialog& d) {
            script(static_cast<CSlideShowDlg&>(d));
            return IDCANCEL;
        });
        QAction* item = ViewMenuItem(34077);
        ASSERT_NE(item, nullptr);
        item->trigger();
        Settle();
    }
    // One tick of the show's clock; the title shown after it.
    std::string Tick(CSlideShowDlg& d) {
        EXPECT_TRUE(d.GetTimer()->isActive());
        d.OnTimer();  // the test is the clock
        Settle();
        return Shown();
    }
};

void Click(CSlideShowDlg& d, int id) {
    QTest::mouseClick(d.GetDlgItem(id), Qt::LeftButton);
}

}  // namespace

TEST(SlideShow, OneCycleFromPageThreeRunsToTheEndAndTheNextRunStartsAtTheTop) {
    Show p;
    ASSERT_NE(p.doc, nullptr);
    ASSERT_EQ(p.titles.size(), 10u);
    p.tree->SelectPageItem(p.doc->GetDocumentModel()->GetPageByIndex(3), 1);
    p.Settle();
    ASSERT_EQ(p.Shown(), p.titles[2]);

    p.Run([&](CSlideShowDlg& d) {
        Click(d, CSlideShowDlg::kOneCycle);
        Click(d, CSlideShowDlg::kRun);
        EXPECT_FALSE(d.IsDlgItemEnabled(CSlideShowDlg::kRun));
        EXPECT_EQ(d.GetTimer()->interval(), 1000);
        std::vector<std::string> seen;
        while (d.IsRunning() && seen.size() < 20) seen.push_back(p.Tick(d));
        // Pages 4 to 10, then the tick that ends the cycle, which leaves page 10 in view.
        std::vector<std::string> expected(p.titles.begin() + 3, p.titles.end());
        expected.push_back(p.titles[9]);
        EXPECT_EQ(seen, expected);
        EXPECT_TRUE(d.IsDlgItemEnabled(CSlideShowDlg::kRun));

        // The iterator stands on page 1 again: the next run shows 2 to 10.
        Click(d, CSlideShowDlg::kRun);
        seen.clear();
        while (d.IsRunning() && seen.size() < 20) seen.push_back(p.Tick(d));
        expected.assign(p.titles.begin() + 1, p.titles.end());
        expected.push_back(p.titles[9]);
        EXPECT_EQ(seen, expected);

        // Next >> steps on and wraps from the last page to the first.
        Click(d, CSlideShowDlg::kNext);
        p.Settle();
        EXPECT_EQ(p.Shown(), p.titles[1]);
    });
    EXPECT_EQ(GetProfileInt("Slide Show", "Cycle Through", -1), 0);
}

TEST(SlideShow, EndlessShowsWrapAndThePauseIsKeptWithinItsLimits) {
    Show p;
    ASSERT_NE(p.doc, nullptr);
    p.tree->SelectPageItem(p.doc->GetDocumentModel()->GetPageByIndex(9), 1);
    p.Settle();
    p.Run([&](CSlideShowDlg& d) {
        auto* pause = d.GetDlgItemAs<QLineEdit>(CSlideShowDlg::kPause);
        const struct {
            const char* typed;
            const char* kept;
        } cases[] = {{"0.05", "0.1"}, {"75", "60.0"}, {"2.5", "2.5"}, {"0", "0"}, {"abc", "abc"}};
        for (const auto& c : cases) {
            pause->selectAll();
            QTest::keyClick(pause, Qt::Key_Delete);
            QTest::keyClicks(pause, c.typed);
            EXPECT_EQ(pause->text().toStdString(), c.kept) << c.typed;
        }
        pause->selectAll();
        QTest::keyClick(pause, Qt::Key_Delete);
        QTest::keyClicks(pause, "0.3");
        Click(d, CSlideShowDlg::kRun);
        EXPECT_EQ(d.GetTimer()->interval(), 300);
        // From page 9: 10, then round to 1 and on, until Stop.
        EXPECT_EQ(p.Tick(d), p.titles[9]);
        EXPECT_EQ(p.Tick(d), p.titles[0]);
        EXPECT_EQ(p.Tick(d), p.titles[1]);
        EXPECT_TRUE(d.IsRunning());
        Click(d, CSlideShowDlg::kStop);
        EXPECT_FALSE(d.IsRunning());
        Click(d, CSlideShowDlg::kSelectedPages);
    });
    EXPECT_EQ(GetProfileString("Slide Show", "Delay", ""), "0.3");
    EXPECT_EQ(GetProfileInt("Slide Show", "Cycle Through", -1), 1);

    // Selected pages: the ones picked in the Document Explorer, round and round.
    p.Click(p.titles[1]);
    p.Click(p.titles[4], Qt::ControlModifier);
    p.Run([&](CSlideShowDlg& d) {
        EXPECT_TRUE(d.IsDlgButtonChecked(CSlideShowDlg::kSelectedPages));
        Click(d, CSlideShowDlg::kRun);
        EXPECT_EQ(p.Tick(d), p.titles[1]);
        EXPECT_EQ(p.Tick(d), p.titles[4]);
        EXPECT_EQ(p.Tick(d), p.titles[1]);
    });
}
