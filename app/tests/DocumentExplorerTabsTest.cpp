// The Document Explorer's tabs as the user chooses them: every tab shows its pane, whatever the order of
// choosing, across two open documents and after a document is closed and opened again.

#include <QTabWidget>
#include <algorithm>
#include <array>
#include <filesystem>

#include "app/tests/SampleProgram.h"

namespace {

namespace fs = std::filesystem;

struct Explorer : SampleProgram {
    QTabWidget* Tabs() const { return frame->PageBar().GetTabControl(); }
    // Chooses the tab by a click on it, as the user does, and tells whether its pane is on screen.
    bool ChooseAndSee(int index) {
        QTabBar* bar = Tabs()->tabBar();
        QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->tabRect(index).center());
        Settle();
        if (Tabs()->currentIndex() != index) return false;
        QWidget* pane = frame->PageBar().GetTab(index)->window;
        return pane && pane->isVisible() && pane->width() > 0 && pane->height() > 0;
    }
    // Every order of choosing the three tabs shows each chosen pane.
    void EveryOrderShows(const char* when) {
        std::array<int, 3> order{0, 1, 2};
        do {
            for (int index : order)
                EXPECT_TRUE(ChooseAndSee(index))
                    << when << ": tab " << index << " in the order " << order[0] << order[1] << order[2];
        } while (std::next_permutation(order.begin(), order.end()));
    }
    void Activate(CTW2Doc1* d) {
        frame->MDIClient()->setActiveSubWindow(d->GetFirstView()->GetParentFrame());
        Settle();
    }
};

TEST(DocumentExplorerTabs, EveryTabShowsItsPaneInEveryOrderAcrossDocuments) {
    Explorer p;
    ASSERT_NE(p.doc, nullptr);
    ASSERT_EQ(p.Tabs()->count(), 3);
    p.EveryOrderShows("one document");

    const fs::path otherPath = zem::testing::TestEnvironment::Root() / "other" / "Other.zemFR";
    std::string error;
    ASSERT_TRUE(MakeSampleDocument(otherPath.string(), {20}, error)) << error;
    auto* second = dynamic_cast<CTW2Doc1*>(p.app.OpenDocumentFile(otherPath.string().c_str()));
    ASSERT_NE(second, nullptr);
    p.Settle();
    p.EveryOrderShows("the second document");
    p.Activate(p.doc);
    p.EveryOrderShows("back to the first");
    p.Activate(second);
    p.EveryOrderShows("the second again");

    // Closed and opened again: the new panes show too.
    second->OnCloseDocument();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);  // as the event loop does
    p.Settle();
    p.EveryOrderShows("the second closed");
    second = dynamic_cast<CTW2Doc1*>(p.app.OpenDocumentFile(otherPath.string().c_str()));
    ASSERT_NE(second, nullptr);
    p.Settle();
    p.EveryOrderShows("the second reopened");
}

}  // namespace

namespace {

// Each document keeps what it last showed: the point under the mouse in its own page, read out in the
// status bar, comes back with the document after every switch, not the last one shown.
TEST(DocumentStatus, TheStatusBarShowsTheActiveDocumentsTextsAfterASwitch) {
    Explorer p;
    ASSERT_NE(p.doc, nullptr);
    CTW2Doc1* first = p.doc;
    CStatusBarActive& status = p.frame->GetStatusBarActive();
    QTest::mouseMove(p.view, QPoint(40, 50));
    p.Settle();
    const CString here = status.GetPaneText(2);
    ASSERT_FALSE(here.IsEmpty());

    const fs::path otherPath = zem::testing::TestEnvironment::Root() / "other" / "Other.zemFR";
    std::string error;
    ASSERT_TRUE(MakeSampleDocument(otherPath.string(), {20}, error)) << error;
    auto* second = dynamic_cast<CTW2Doc1*>(p.app.OpenDocumentFile(otherPath.string().c_str()));
    ASSERT_NE(second, nullptr);
    p.Settle();
    auto* otherView = dynamic_cast<CTW2View1*>(second->GetFirstView());
    ASSERT_NE(otherView, nullptr);
    QTest::mouseMove(otherView, QPoint(90, 120));
    p.Settle();
    const CString there = status.GetPaneText(2);
    ASSERT_NE(there, here);

    for (int round = 0; round < 2; ++round) {
        p.Activate(first);
        EXPECT_EQ(status.GetPaneText(2), here) << round;
        p.Activate(second);
        EXPECT_EQ(status.GetPaneText(2), there) << round;
    }
}

}  // namespace
