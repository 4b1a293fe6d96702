#pragma once

#include <QWidget>
#include <vector>

#include "platform/ui/CmdTarget.h"
#include "platform/ui/ControlMap.h"
#include "platform/ui/Dialog.h"

class QTabWidget;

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
// takes its values.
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
    QTabWidget* GetTabControl() const { return m_pTabs; }

protected:
    bool OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;

private:
    QTabWidget* m_pTabs = nullptr;
    std::vector<CPropertyPage*> m_pages;
    int m_nStartPage = 0;
    int m_nShown = -1;
    bool m_bSwitching = false;
};
