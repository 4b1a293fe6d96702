// The Document Explorer's tabs as the user chooses them: every tab shows its pane, whatever the order of
// choosing, across two open documents and after a document is closed and opened again.

#include <QMenu>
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
    // A second sample document opened beside the first, as File > Open does; it becomes the active one.
    fs::path OtherPath() const { return zem::testing::TestEnvironment::Root() / "other" / "Other.zemFR"; }
    CTW2Doc1* OpenOther() {
        std::string error;
        if (!MakeSampleDocument(OtherPath().string(), {20}, error)) ADD_FAILURE() << error;
        auto* other = dynamic_cast<CTW2Doc1*>(app.OpenDocumentFile(OtherPath().string().c_str()));
        Settle();
        return other;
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

    CTW2Doc1* second = p.OpenOther();
    ASSERT_NE(second, nullptr);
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
    second = dynamic_cast<CTW2Doc1*>(p.app.OpenDocumentFile(p.OtherPath().string().c_str()));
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

    CTW2Doc1* second = p.OpenOther();
    ASSERT_NE(second, nullptr);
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

namespace {

// The Window menu lists the open document windows, the active one checked; choosing one makes it active.
TEST(WindowMenu, ListsTheOpenDocumentsAndChoosingOneActivatesIt) {
    Explorer p;
    ASSERT_NE(p.doc, nullptr);
    CTW2Doc1* second = p.OpenOther();
    ASSERT_NE(second, nullptr);
    QMenu* menu = p.frame->FindPopup("&Window");
    ASSERT_NE(menu, nullptr);
    auto listed = [&] {
        emit menu->aboutToShow();
        std::vector<QAction*> entries;
        for (QAction* a : menu->actions())
            if (a->isCheckable() && a->text().startsWith("&")) entries.push_back(a);
        return entries;
    };
    for (int round = 0; round < 2; ++round) {  // listed afresh each time, never twice
        std::vector<QAction*> entries = listed();
        ASSERT_EQ(entries.size(), 2u);
        EXPECT_EQ(entries[0]->text(), "&1 Sample");
        EXPECT_EQ(entries[1]->text(), "&2 Other");
        EXPECT_FALSE(entries[0]->isChecked());
        EXPECT_TRUE(entries[1]->isChecked());
    }
    listed()[0]->trigger();
    p.Settle();
    EXPECT_EQ(p.frame->GetCurrentDocument(), p.doc);
    EXPECT_TRUE(listed()[0]->isChecked());
}

}  // namespace
