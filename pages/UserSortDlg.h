#pragma once

// "User Sort": the user sort list as a tree that the user edits (add, rename, delete, switch, drag and
// drop), saves, and sorts the document after.

#include <QTreeWidget>

#include "platform/ui/Dialog.h"

// The list's tree: items carry their kind (root, folder, page, exclusion); an item is moved with the mouse
// (pressed, dragged, let go over its new place; Ctrl at the drop puts it after the target).
class CSortTreeCtrl : public QTreeWidget {
    Q_OBJECT
public:
    enum Kind { kRoot = 0, kFolder = 1, kPage = 3, kExclusion = 5 };
    explicit CSortTreeCtrl(QWidget* parent = nullptr);
    static int KindOf(const QTreeWidgetItem* item);
    static void SetKind(QTreeWidgetItem* item, int kind);
    // Moves the item as a drop onto the target does; false (with a beep) when the drop is refused.
    bool Drop(QTreeWidgetItem* dragged, QTreeWidgetItem* target, bool ctrl);
    bool IsDragging() const { return m_pDragged && m_bDragging; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QTreeWidgetItem* m_pDragged = nullptr;
    QPoint m_pressAt;
    bool m_bDragging = false;
};

class CUserSortDlg : public CDialog {
    Q_OBJECT
public:
    enum {
        IDD = 888,
        kTree = 1630,
        kEnableChanges = 1629,
        kAddPage = 1631,
        kAddFolder = 1632,
        kSwitch = 1633,
        kAddExclusion = 1634,
        kDelete = 1635,
        kSaveAndExit = 350,
        kSortNow = 1636,
    };
    explicit CUserSortDlg(const std::string& path, QWidget* parent = nullptr);
    CSortTreeCtrl* GetTree() const { return m_pTree; }
    QTreeWidgetItem* GetRoot() const { return m_pRoot; }
    // The items as the file holds them, in the tree's order.
    std::vector<std::string> ListItems() const;
    bool SaveSortList();

protected:
    bool OnInitDialog() override;
    void OnCancel() override;

private:
    void OnEnableChanges();
    void AddItem(int kind);
    void OnDeleteItem();
    void OnSwitchKind();
    void UpdateSwitchButton();
    void OnItemRenamed(QTreeWidgetItem* item);
    void Load(const std::vector<std::string>& items);

    std::string m_strPath;
    CSortTreeCtrl* m_pTree = nullptr;
    QTreeWidgetItem* m_pRoot = nullptr;
    QString m_strOldLabel;
    bool m_bNewItem = false;
    bool m_bRenaming = false;
};
