// Whatever window and bar state the settings keep, the Document Explorer comes up laid out: its find box,
// the page rows, the two check boxes and the Pages, Layers and History tabs.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDockWidget>
#include <QLineEdit>
#include <QTabBar>
#include <QTabWidget>

#include "app/tests/SampleProgram.h"
#include "platform/base/Profile.h"
#include "platform/base/Registry.h"
#include "resources/BarIds.h"

namespace {

const char* const kKey = "Software\\Zembrix\\Zembrix 6\\";

void StoreText(const char* section, const char* name, const char* text) {
    CRegistry::SetString(HKEY_CURRENT_USER, (std::string(kKey) + section).c_str(), name, text);
}
void StoreNumber(const char* section, const char* name, long long number) {
    CRegistry::SetDword(HKEY_CURRENT_USER, (std::string(kKey) + section).c_str(), name, static_cast<DWORD>(number));
}

// True when the frame's own picture shows dark text inside the rectangle (frame coordinates).
bool ShowsText(const QImage& shot, const QRect& rect) {
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x)
            if (shot.rect().contains(x, y) && qGray(shot.pixel(x, y)) < 90) return true;
    return false;
}

// The program started on the sample while another window has the keyboard, as when the user works in
// another program during the start.
struct ElsewhereProgram : Answered, Program {
    CFrameDocumentHost host{*frame};
    QWidget elsewhere;
    CTW2Doc1* doc = nullptr;
    CTreeViewPages* tree = nullptr;

    ElsewhereProgram() : Program(AddDrawingTemplate) {
        RegisterPageDataFactories();
        SetDocumentHost(&host);
        frame->resize(1100, 800);
        frame->show();
        elsewhere.resize(200, 100);
        elsewhere.show();
        elsewhere.activateWindow();
        QApplication::setActiveWindow(&elsewhere);
        Settle();
        const std::filesystem::path path = zem::testing::TestEnvironment::Root() / "sample" / "Sample.zemFR";
        std::string error;
        EXPECT_TRUE(MakeSampleDocument(path.string(), {20}, error)) << error;
        doc = dynamic_cast<CTW2Doc1*>(app.OpenDocumentFile(path.string().c_str()));
        Settle();
        if (doc) tree = dynamic_cast<CTreeViewPages*>(doc->GetPageTreeView());
    }
    ~ElsewhereProgram() {
        if (doc) doc->MarkModified(false);
        Close();
        SetDocumentHost(nullptr);
    }
    static void Settle() {
        for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    }
    QModelIndex RowOf(const std::string& text) const {
        QTreeView* control = tree->GetTreeControl();
        for (QModelIndex i = control->model()->index(0, 0, {}); i.isValid(); i = control->indexBelow(i))
            if (i.data().toString().toStdString().find(text) != std::string::npos) return i;
        return {};
    }
};

template <typename P>
void ExpectExplorerLaidOut(P& p) {
    ASSERT_NE(p.doc, nullptr);
    ASSERT_NE(p.tree, nullptr);
    CMainFrame& f = *p.frame;
    QDockWidget* dock = f.PageBar().GetDockWidget();
    ASSERT_TRUE(dock->isVisible());
    const QImage shot = f.grab().toImage();
    const QRect dockRect(dock->mapTo(&f, QPoint(0, 0)), dock->size());

    // The explorer sits in its tab, below the bar's title, with the rows of the sample in view.
    ASSERT_TRUE(p.tree->isVisible());
    auto* find = p.tree->template findChild<QLineEdit*>();
    ASSERT_NE(find, nullptr);
    ASSERT_TRUE(find->isVisible());
    const QRect findRect(find->mapTo(&f, QPoint(0, 0)), find->size());
    EXPECT_TRUE(dockRect.contains(findRect)) << "find box outside the bar";
    QTreeView* control = p.tree->GetTreeControl();
    ASSERT_TRUE(control->isVisible());
    EXPECT_GT(control->mapTo(&f, QPoint(0, 0)).y(), findRect.bottom()) << "tree not below the find box";
    for (const char* page : {"G-001", "A-101", "S-101"}) {
        const QModelIndex row = p.RowOf(page);
        ASSERT_TRUE(row.isValid()) << page;
        // The part of the row the tree's window shows (long titles run on past its right edge).
        const QRect r = control->visualRect(row) & control->viewport()->rect();
        ASSERT_FALSE(r.isEmpty()) << page << " row out of sight";
        const QRect inFrame(control->viewport()->mapTo(&f, r.topLeft()), r.size());
        EXPECT_TRUE(dockRect.contains(inFrame)) << page << " row outside the bar";
        EXPECT_TRUE(ShowsText(shot, inFrame)) << page << " row not drawn";
    }
    for (const char* box : {"Show Filenames", "Folder Numbering"}) {
        QCheckBox* found = nullptr;
        for (QCheckBox* c : p.tree->template findChildren<QCheckBox*>())
            if (c->text() == box) found = c;
        ASSERT_NE(found, nullptr) << box;
        EXPECT_TRUE(found->isVisible()) << box;
        const QRect r(found->mapTo(&f, QPoint(0, 0)), found->size());
        EXPECT_TRUE(dockRect.contains(r)) << box;
        EXPECT_TRUE(ShowsText(shot, r)) << box;
    }

    QTabWidget* tabs = f.PageBar().GetTabControl();
    ASSERT_NE(tabs, nullptr);
    ASSERT_TRUE(tabs->tabBar()->isVisible());
    ASSERT_EQ(tabs->count(), 3);
    const char* names[] = {"Pages", "Layers", "History"};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(tabs->tabText(i).toStdString(), names[i]);
        // A bar kept at its narrowest scrolls its later tabs into view; the ones that fit are drawn.
        const QRect r = tabs->tabBar()->tabRect(i);
        if (i == 0 || tabs->tabBar()->rect().contains(r)) {
            EXPECT_TRUE(ShowsText(shot, QRect(tabs->tabBar()->mapTo(&f, r.topLeft()), r.size()))) << names[i];
        }
    }
}

}  // namespace

TEST(StoredLayoutExplorer, ADocumentWindowLeftNormalWithABarLayoutOfAnEarlierRunStillShowsTheExplorer) {
    {
        // An earlier run leaves its bar layout and the document window's normal place behind.
        SampleProgram first;
        ASSERT_NE(first.doc, nullptr);
        if (CChildFrame* w = DrawingProgram::WindowOf(first.doc)) w->showNormal();
        first.Settle();
    }
    ASSERT_GE(GetProfileInt("Zembrix-Summary", "Bars", -1), 1);
    StoreText("View", "Placement", "NORMAL");
    StoreNumber("View", "Normal Left", 0);
    StoreNumber("View", "Normal Top", 0);
    StoreNumber("View", "Normal Width", 1013);
    StoreNumber("View", "Normal Height", 565);

    ElsewhereProgram p;
    ASSERT_NE(p.doc, nullptr);
    CChildFrame* window = DrawingProgram::WindowOf(p.doc);
    ASSERT_NE(window, nullptr);
    EXPECT_FALSE(window->isMaximized());
    ExpectExplorerLaidOut(p);
}

TEST(StoredLayoutExplorer, NonsenseWindowAndBarStateStillShowsTheExplorer) {
    StoreText("View", "Placement", "SIDEWAYS");
    StoreNumber("View", "Normal Left", -4000);
    StoreNumber("View", "Normal Top", 90000);
    StoreNumber("View", "Normal Width", -7);
    StoreNumber("View", "Normal Height", 3);
    StoreText("Toolbar Visibility", "PageBar", "YES");
    StoreNumber("Zembrix-Summary", "Bars", 4);
    const char garbage[] = "\x00\x00\x00\xff\x00\x00\x00\x01\xfd\x13\x37 not a layout";
    CRegistry::SetBinary(HKEY_CURRENT_USER, (std::string(kKey) + "Zembrix-Summary").c_str(), "Layout", garbage,
                         sizeof garbage);
    // The page bar said to be floating on no side, a bar that does not exist and an entry without an id.
    StoreNumber("Zembrix-Bar0", "BarID", IDW_PAGE_BAR);
    StoreNumber("Zembrix-Bar0", "Visible", 1);
    StoreNumber("Zembrix-Bar0", "Floating", 1);
    StoreNumber("Zembrix-Bar0", "Side", 0xdead);
    StoreNumber("Zembrix-Bar1", "BarID", 0xffff);
    StoreNumber("Zembrix-Bar1", "Visible", 1);
    StoreNumber("Zembrix-Bar2", "Side", 7);
    StoreNumber("Dialogbars", "Left", -50);

    SampleProgram p;
    ExpectExplorerLaidOut(p);
}
