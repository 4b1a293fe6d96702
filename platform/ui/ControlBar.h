#pragma once

#include <QDockWidget>
#include <QPointer>
#include <QStatusBar>
#include <QTabWidget>
#include <QToolBar>
#include <vector>

#include "platform/base/String.h"
#include "platform/ui/Types.h"

class CMDIFrameWnd;
class QLabel;

// Sides a bar may dock to, and the alignment a docked bar reports.
enum : DWORD {
    CBRS_ALIGN_LEFT = 0x1000,
    CBRS_ALIGN_TOP = 0x2000,
    CBRS_ALIGN_RIGHT = 0x4000,
    CBRS_ALIGN_BOTTOM = 0x8000,
    CBRS_ALIGN_ANY = 0xF000,
    CBRS_FLOATING = 0x0001,
};

// Status pane styles.
enum : UINT { SBPS_NORMAL = 0, SBPS_NOBORDERS = 0x0100, SBPS_POPOUT = 0x0200, SBPS_STRETCH = 0x0800 };
// A command id in a toolbar's button list that is a gap, not a button.
constexpr UINT ID_SEPARATOR = 0;

// What the frame needs of any bar: its id, title, visibility, docking and where it is.
class CControlBar {
public:
    virtual ~CControlBar() = default;
    virtual QWidget* GetWidget() const = 0;

    UINT GetDlgCtrlID() const { return m_nID; }
    void SetWindowText(const CString& title);
    CString GetWindowText() const;
    bool IsVisible() const;
    bool IsFloating() const;
    // The docked side (CBRS_ALIGN_*), or CBRS_FLOATING, or 0 when not placed.
    DWORD GetBarStyle() const;
    void EnableDocking(DWORD sides);
    DWORD GetDockingSides() const { return m_dwDockSides; }
    CRect GetWindowRect() const;  // screen coordinates
    CMDIFrameWnd* GetFrame() const { return m_pFrame; }

protected:
    UINT m_nID = 0;
    DWORD m_dwDockSides = 0;
    CMDIFrameWnd* m_pFrame = nullptr;
};

// A toolbar: one button per command id (0 a separator). Buttons share the frame's action of their command, so
// a menu item and its button change together; a single button can still be hidden in one toolbar, and a
// button's place can be given to a child control (a combo box, a colour button, an edit field).
class CToolBar : public CControlBar {
public:
    CToolBar() = default;
    ~CToolBar() override;

    bool Create(CMDIFrameWnd* frame, UINT id);
    bool SetButtons(const UINT* ids, int count);
    bool SetButtons(const std::vector<UINT>& ids) {
        return SetButtons(ids.data(), static_cast<int>(ids.size()));
    }
    QWidget* GetWidget() const override { return m_pBar; }
    QToolBar* GetToolBar() const { return m_pBar; }

    int GetCount() const { return static_cast<int>(m_buttons.size()); }
    UINT GetItemID(int index) const;
    int CommandToIndex(UINT id) const;
    // Gives the button's place to a control (the button's id stays in the list); the bar takes the control.
    QWidget* SetButtonControl(int index, QWidget* control);
    QWidget* GetButtonControl(int index) const;
    void HideButton(UINT id, bool hide = true);
    bool IsButtonHidden(UINT id) const;
    // Text beside the images for buttons (the wide text buttons of some bars), and the image size.
    void SetTextButtons(bool on);
    void SetSizes(CSize button, CSize image);

private:
    struct Button {
        UINT id = 0;
        QAction* slot = nullptr;  // this bar's own entry, hidden alone
        QWidget* control = nullptr;
    };
    QPointer<QToolBar> m_pBar;
    std::vector<Button> m_buttons;
};

// The status bar: pane 0 is the message line and stretches; the others are sized from their text resource.
class CStatusBar : public CControlBar {
public:
    CStatusBar() = default;
    ~CStatusBar() override;

    bool Create(CMDIFrameWnd* frame, UINT id);
    virtual bool SetIndicators(const UINT* ids, int count);
    QWidget* GetWidget() const override { return m_pBar; }
    QStatusBar* GetStatusBar() const { return m_pBar; }

    int GetCount() const { return static_cast<int>(m_panes.size()); }
    UINT GetItemID(int index) const;
    int CommandToIndex(UINT id) const;
    void SetPaneInfo(int index, UINT id, UINT style, int width);
    void GetPaneInfo(int index, UINT& id, UINT& style, int& width) const;
    bool SetPaneText(int index, const CString& text, UINT style);
    bool SetPaneText(int index, const CString& text) { return SetPaneText(index, text, PaneStyle(index)); }
    CString GetPaneText(int index) const;
    UINT PaneStyle(int index) const;
    QLabel* GetPaneLabel(int index) const;

private:
    struct Pane {
        UINT id = 0;
        UINT style = 0;
        int width = 0;
        QLabel* label = nullptr;
    };
    void ApplyStyle(Pane& pane);
    QPointer<QStatusBar> m_pBar;
    std::vector<Pane> m_panes;
};

// A sizeable docking bar with tabs along its bottom, one window per tab. The bar shows, hides and sizes the
// tab windows; whoever put a window in keeps it.
class CDockingBar : public CControlBar {
public:
    struct Tab {
        CString title;
        QPointer<QWidget> window;
        QWidget* page = nullptr;  // the bar's own holder of the window
    };

    CDockingBar() = default;
    ~CDockingBar() override;

    bool Create(CMDIFrameWnd* frame, const CString& title, UINT id, CSize size, DWORD side);
    QWidget* GetWidget() const override { return m_pDock; }
    QDockWidget* GetDockWidget() const { return m_pDock; }
    QTabWidget* GetTabControl() const { return m_pTabs; }

    int AddView(const CString& title, QWidget* window);
    int GetTabCount() const { return static_cast<int>(m_tabs.size()); }
    Tab* GetTab(int index);
    int GetSelectedTab() const;
    QWidget* GetActiveView() const { return m_pActiveView; }
    void SetActiveView(QWidget* view) { m_pActiveView = view; }
    CSize GetInitialSize() const { return m_initialSize; }
    DWORD GetInitialSide() const { return m_dwInitialSide; }
    void SetFloatingSize(CSize size);
    CSize GetFloatingSize() const { return m_floatSize; }

protected:
    // Puts a window into a tab's holder (reparenting it), or empties the holder for null.
    void PlaceWindow(Tab& tab, QWidget* window);

    std::vector<Tab> m_tabs;
    QPointer<QWidget> m_pActiveView;

private:
    QPointer<QDockWidget> m_pDock;
    QTabWidget* m_pTabs = nullptr;
    CSize m_initialSize;
    CSize m_floatSize;
    DWORD m_dwInitialSide = CBRS_ALIGN_LEFT;
};
