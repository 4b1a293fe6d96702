/*
 * Checks the toolbar customizing dialog against a running frame. The dialog's tree has one
 * top-level row per bar, and a bar's buttons are its child rows, each holding its command ID in
 * Qt::UserRole + 1. The tests build the dialog on the frame, call EnsureInitialized to fill the
 * tree, then compare rows with bars or change ticks and look at the frame. The last test covers
 * the single shared instance that Open hands out.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTreeWidget>

#include "app/frame/MainFrame.h"
#include "app/tests/AppTestSupport.h"
#include "app/windows/CustomizeToolbarsDlg.h"

namespace {
// Compares column 0 exactly and gives the first match, or null when no bar has that title.
QTreeWidgetItem* Top(CCustomizeToolbarsDlg& dlg, const QString& text) {
    for (int i = 0; i < dlg.GetTree()->topLevelItemCount(); ++i)
        if (dlg.GetTree()->topLevelItem(i)->text(0) == text) return dlg.GetTree()->topLevelItem(i);
    return nullptr;
}
}  // namespace

TEST(CustomizeToolbarsDlg, ListsTheBarsAndTheirButtons) {
    Program p;
    CCustomizeToolbarsDlg dlg(p.frame.get());
    dlg.EnsureInitialized();
    QStringList titles;
    for (int i = 0; i < dlg.GetTree()->topLevelItemCount(); ++i)
        titles << dlg.GetTree()->topLevelItem(i)->text(0);
    EXPECT_EQ(titles,
              (QStringList{"Document Explorer", "Information Window", "File ToolBar", "View ToolBar",
                           "Navigation ToolBar", "Object Selection ToolBar", "Hotspots ToolBar",
                           "TakeOff ToolBar", "MarkUp ToolBar", "Authentication ToolBar", "Print ToolBar"}));
    EXPECT_EQ(Top(dlg, "Document Explorer")->childCount(), 0);

    // One child per real button of the bar: no separators, no print-scale place.
    CToolBar& print = p.frame->PrintBar();
    int buttons = 0;
    for (int i = 0; i < print.GetCount(); ++i)
        if (print.GetItemID(i) != 0 && print.GetItemID(i) != CCustomizeToolbarsDlg::ID_PRINT_SCALE_PLACE)
            ++buttons;
    QTreeWidgetItem* printItem = Top(dlg, "Print ToolBar");
    ASSERT_EQ(printItem->childCount(), buttons);
    for (int i = 0; i < printItem->childCount(); ++i) {
        // The command ID stored in the row leads back to the frame's own command text, which the
        // row must show unchanged.
        const UINT id = printItem->child(i)->data(0, Qt::UserRole + 1).toUInt();
        EXPECT_NE(id, CCustomizeToolbarsDlg::ID_PRINT_SCALE_PLACE);
        EXPECT_EQ(printItem->child(i)->text(0), QString::fromUtf8(p.frame->GetCommandText(id).GetString()));
    }
}

TEST(CustomizeToolbarsDlg, TicksShowAndHideBarsAndButtonsAtOnce) {
    Program p;
    // The bar must be showing before the dialog fills its tree, because the first check expects
    // its tick to be set.
    p.frame->ShowControlBar(&p.frame->PageBar(), true);
    CCustomizeToolbarsDlg dlg(p.frame.get());
    dlg.EnsureInitialized();
    QTreeWidgetItem* explorer = Top(dlg, "Document Explorer");
    ASSERT_EQ(explorer->checkState(0), Qt::Checked);
    // No button is pressed after the tick changes: the bar has to follow from the item change
    // alone.
    explorer->setCheckState(0, Qt::Unchecked);
    EXPECT_FALSE(p.frame->PageBar().IsVisible());
    explorer->setCheckState(0, Qt::Checked);
    EXPECT_TRUE(p.frame->PageBar().IsVisible());

    QTreeWidgetItem* file = Top(dlg, "File ToolBar");
    ASSERT_GT(file->childCount(), 0);
    QTreeWidgetItem* first = file->child(0);
    const UINT id = first->data(0, Qt::UserRole + 1).toUInt();
    first->setCheckState(0, Qt::Unchecked);
    EXPECT_TRUE(p.frame->FileBar().IsButtonHidden(id));

    // Restoring shows every button again; the tree keeps its ticks until it is opened again.
    dlg.ClickButton(CCustomizeToolbarsDlg::IDC_RESTORE_DEFAULT_TOOLBARS);
    EXPECT_FALSE(p.frame->FileBar().IsButtonHidden(id));
    EXPECT_EQ(first->checkState(0), Qt::Unchecked);
    // A second dialog fills its tree from the bars as they are now, so the restored button comes
    // up ticked.
    CCustomizeToolbarsDlg again(p.frame.get());
    again.EnsureInitialized();
    EXPECT_EQ(Top(again, "File ToolBar")->child(0)->checkState(0), Qt::Checked);
}

TEST(CustomizeToolbarsDlg, OnlyOneOpensAndDoneLetsItGo) {
    Program p;
    CCustomizeToolbarsDlg* first = CCustomizeToolbarsDlg::Open(p.frame.get());
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(CCustomizeToolbarsDlg::Open(p.frame.get()), first);
    first->ClickButton(IDCANCEL);
    // Deferred deletions normally wait for the event loop, which does not run here, so they are
    // delivered by hand before the instance is looked up.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(CCustomizeToolbarsDlg::OpenInstance(), nullptr);
}
