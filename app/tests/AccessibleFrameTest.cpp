// What a screen reader hears of the program on the sample: every tool button, menu entry and status pane of
// the frame, the Document Explorer's tabs and rows, and the page view named by the page shown.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QLabel>
#include <QListWidget>
#include <QMenuBar>
#include <QTabBar>
#include <QToolButton>
#include <functional>

#include "app/frame/MainFrame.h"
#include "app/frame/StatusBarActive.h"
#include "app/tests/SampleProgram.h"
#include "platform/ui/Accessibility.h"

namespace {

QAccessibleInterface* A(QObject* o) {
    return QAccessible::queryAccessibleInterface(o);
}

// Every entry of a menu and its submenus, as a reader walks them: the names it hears, with the path.
void WalkMenu(QAccessibleInterface* menu, const QString& path,
              std::vector<std::pair<QString, QString>>& out) {
    for (int i = 0; i < menu->childCount(); ++i) {
        QAccessibleInterface* item = menu->child(i);
        if (!item || item->role() == QAccessible::Separator) continue;
        const QString name = item->text(QAccessible::Name);
        out.emplace_back(path + " > " + name, name);
        for (int j = 0; j < item->childCount(); ++j)
            if (QAccessibleInterface* sub = item->child(j); sub && sub->role() == QAccessible::PopupMenu)
                WalkMenu(sub, path + " > " + name, out);
    }
}

}  // namespace

TEST(AccessibleFrame, EveryToolButtonMenuEntryAndStatusPaneHasTheNameAUserSees) {
    SampleProgram p;
    ASSERT_NE(p.view, nullptr);
    int buttons = 0;
    for (QToolBar* bar : p.frame->findChildren<QToolBar*>()) {
        for (QToolButton* b : bar->findChildren<QToolButton*>()) {
            const QString name = A(b)->text(QAccessible::Name);
            EXPECT_FALSE(name.isEmpty())
                << bar->windowTitle().toStdString() << " " << b->objectName().toStdString();
            if (QAction* a = b->defaultAction()) {
                ++buttons;
                EXPECT_EQ(name, AccessibleFirstLine(a->toolTip())) << b->objectName().toStdString();
            }
        }
    }
    EXPECT_GT(buttons, 20);

    std::vector<std::pair<QString, QString>> entries;
    WalkMenu(A(p.frame->menuBar()), "", entries);
    ASSERT_FALSE(entries.empty());
    for (const auto& [path, name] : entries) {
        EXPECT_FALSE(name.isEmpty()) << path.toStdString();
        EXPECT_FALSE(name.contains('&') && !name.contains(" & ")) << path.toStdString();
        EXPECT_FALSE(name.contains('\t')) << path.toStdString();
    }
    const auto has = [&](const char* path) {
        return std::any_of(entries.begin(), entries.end(), [&](const auto& e) { return e.first == path; });
    };
    EXPECT_TRUE(has(" > File > Open Directory...")) << "the File menu as read";
    EXPECT_TRUE(has(" > View > Next Page"));

    // The status panes say what they show, and follow it.
    CStatusBarActive& status = p.frame->GetStatusBarActive();
    ASSERT_GT(status.GetCount(), 1);
    for (int i = 0; i < status.GetCount(); ++i) {
        status.SetPaneText(i, CString("pane text " + std::to_string(i)));
        QAccessibleInterface* pane = A(status.GetPaneLabel(i));
        EXPECT_EQ(pane->role(), QAccessible::StaticText);
        EXPECT_EQ(pane->text(QAccessible::Name).toStdString(), "pane text " + std::to_string(i));
    }
}

TEST(AccessibleFrame, TheExplorersTabsAndRowsAndThePageViewAreNamedByWhatTheyShow) {
    SampleProgram p;
    ASSERT_NE(p.view, nullptr);
    QTabBar* tabs = p.frame->PageBar().GetTabControl()->tabBar();
    QAccessibleInterface* tabList = A(tabs);
    std::vector<std::string> tabNames;
    for (int i = 0; i < tabList->childCount(); ++i)
        if (tabList->child(i)->role() == QAccessible::PageTab)
            tabNames.push_back(tabList->child(i)->text(QAccessible::Name).toStdString());
    EXPECT_EQ(tabNames, (std::vector<std::string>{"Pages", "Layers", "History"}));

    // The page tree's rows are items with the titles the tree shows.
    QTreeView* tree = p.tree->GetTreeControl();
    QAccessibleInterface* treeA = A(tree);
    EXPECT_EQ(treeA->text(QAccessible::Name), "Pages");
    std::vector<std::string> rows;
    for (int i = 0; i < treeA->childCount(); ++i)
        if (QAccessibleInterface* c = treeA->child(i); c->role() == QAccessible::TreeItem)
            rows.push_back(c->text(QAccessible::Name).toStdString());
    std::vector<std::string> shown;
    for (const QModelIndex& i : p.Rows()) shown.push_back(i.data().toString().toStdString());
    EXPECT_EQ(rows, shown);
    EXPECT_GE(rows.size(), 5u);

    // The page view is named by the page it shows, and follows Next Page.
    const std::string first = p.doc->GetCurrentPage()->GetDisplayTitle(false);
    EXPECT_EQ(A(p.view)->text(QAccessible::Name).toStdString(), first);
    MenuItem(*p.frame, "&View", 32793)->trigger();
    p.Settle();
    const std::string second = p.doc->GetCurrentPage()->GetDisplayTitle(false);
    ASSERT_NE(second, first);
    EXPECT_EQ(A(p.view)->text(QAccessible::Name).toStdString(), second);

    // The History list names its rows by the pages visited.
    ASSERT_NE(p.history, nullptr);
    QAccessibleInterface* historyA = A(p.history);
    EXPECT_EQ(historyA->text(QAccessible::Name), "History");
    std::vector<std::string> visited;
    for (int i = 0; i < historyA->childCount(); ++i)
        if (QAccessibleInterface* c = historyA->child(i); c->role() == QAccessible::ListItem)
            visited.push_back(c->text(QAccessible::Name).toStdString());
    ASSERT_EQ(visited.size(), static_cast<size_t>(p.history->count()));
    for (int i = 0; i < p.history->count(); ++i)
        EXPECT_EQ(visited[i], p.history->item(i)->text().toStdString());
}
