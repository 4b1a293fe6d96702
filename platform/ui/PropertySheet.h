#pragma once

#include <QWidget>
#include <vector>

#include "platform/ui/CmdTarget.h"
#include "platform/ui/ControlMap.h"
#include "platform/ui/Dialog.h"

class QAbstractButton;
class QButtonGroup;
class QStackedWidget;
class QVBoxLayout;

// One page of a property sheet: a widget with its controls by id. The sheet owns it once added.
class CPropertyPage : public QWidget, public CCmdTarget, public CControlMap {
    Q_OBJECT
public:
    CPropertyPage(UINT templateId, const CString& caption);

    UINT GetTemplateId() const { return m_nTemplateId; }
    const CString& GetCaption() const { return m_strCaption; }
    void EnsureInitialized();

    virtual bool OnSetActive() { return true; }
    // Leaving the page; false keeps it (a value that does not pass).
    virtual bool OnKillActive() { return true; }
    virtual void OnOK() {}
    virtual void OnCancel() {}
    virtual bool OnApply() {
        OnOK();
        return true;
    }

protected:
    virtual bool OnInitDialog() { return true; }

private:
    UINT m_nTemplateId;
    CString m_strCaption;
    bool m_bInitialized = false;
};

// A tabbed dialog of pages with OK and Cancel. OK asks the active page to let go, then every initialised page
// takes its values. The tabs wrap into rows, as many as they need, so that each shows its whole caption
// however many pages the sheet has.
class CPropertySheet : public CDialog {
    Q_OBJECT
public:
    explicit CPropertySheet(const CString& caption, UINT templateId = 0, QWidget* parent = nullptr);

    void AddPage(CPropertyPage* page);
    int GetPageCount() const { return static_cast<int>(m_pages.size()); }
    CPropertyPage* GetPage(int index) const;
    int GetActiveIndex() const;
    CPropertyPage* GetActivePage() const { return GetPage(GetActiveIndex()); }
    bool SetActivePage(int index);
    // The tab of a page and the pages' holder.
    QAbstractButton* GetTab(int index) const;
    QStackedWidget* GetPageStack() const { return m_pStack; }
    int GetTabRowCount() const { return static_cast<int>(m_rows.size()); }
    // Rows are filled up to this width (a tab wider than it has a row of its own).
    static constexpr int kTabRowWidth = 560;

protected:
    bool OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;

private:
    void ShowPage(int index);
    void LayOutTabs();

    QVBoxLayout* m_pTabLayout = nullptr;
    QButtonGroup* m_pTabGroup = nullptr;
    QStackedWidget* m_pStack = nullptr;
    std::vector<QAbstractButton*> m_tabs;
    std::vector<QWidget*> m_rows;
    std::vector<CPropertyPage*> m_pages;
    int m_nStartPage = 0;
    int m_nShown = -1;
    bool m_bSwitching = false;
};
