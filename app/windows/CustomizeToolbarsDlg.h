#pragma once

#include <QPointer>

#include "platform/ui/Dialog.h"

class CMainFrame;
class CControlBar;
class CToolBar;
class QTreeWidget;
class QTreeWidgetItem;

// A modeless dialog in which the user shows and hides whole bars and single toolbar buttons by ticking them
// in a tree; every tick takes effect at once.
class CCustomizeToolbarsDlg : public CDialog {
    Q_OBJECT
public:
    static constexpr UINT IDD = 983;
    enum { IDC_TOOLBAR_TREE = 1871, IDC_RESTORE_DEFAULT_TOOLBARS = 1873 };
    static constexpr UINT ID_PRINT_SCALE_PLACE = 34000;  // the print bar's combo box, no button of its own

    // The frame's one instance: opens it, or leaves the open one as it is. Command 34258 calls this.
    static CCustomizeToolbarsDlg* Open(CMainFrame* frame);
    static CCustomizeToolbarsDlg* OpenInstance();

    explicit CCustomizeToolbarsDlg(CMainFrame* frame, QWidget* parent = nullptr);
    ~CCustomizeToolbarsDlg() override;

    QTreeWidget* GetTree() const { return m_pTree; }
    // A tick changed: the bar or button follows it.
    void OnItemChanged(QTreeWidgetItem* item);
    void OnRestoreDefaults();

protected:
    bool OnInitDialog() override;
    void OnCancel() override;

private:
    void AddBar(CControlBar& bar, const char* suffix, CToolBar* buttons);

    CMainFrame* m_pFrame;
    QTreeWidget* m_pTree = nullptr;
    bool m_bFilling = false;
};
