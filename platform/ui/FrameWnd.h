#pragma once

#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QTimer>
#include <map>
#include <vector>

#include "platform/ui/CmdTarget.h"
#include "platform/ui/ControlBar.h"
#include "platform/ui/View.h"

class CDocument;
class CView;
class CWinApp;
class QMenu;

// A document window: one view in an MDI sub-window.
class CMDIChildWnd : public QMdiSubWindow, public CCmdTarget {
    Q_OBJECT
public:
    explicit CMDIChildWnd(QWidget* parent = nullptr);
    ~CMDIChildWnd() override;

    void SetView(CView* view);
    CView* GetActiveView() const { return m_pView; }
    CDocument* GetActiveDocument() const;
    bool IsZoomed() const { return isMaximized(); }
    void MDIMaximize() { showMaximized(); }
    // Shown at its normal size; a document window also keeps itself within the frame's free area.
    virtual void MDIRestore() { showNormal(); }
    // Gives the window the title of its document; runs when the view comes and when a sibling window of
    // the same document closes.
    virtual void OnUpdateFrameTitle();

protected:
    // The last window of a document asks the document whether it may close and closes it; any other
    // window only takes its view out of the document.
    void closeEvent(QCloseEvent* event) override;

private:
    QPointer<CView> m_pView;
};

// The main window: menus, bars and the MDI area. Commands come in as ids from menu items, toolbar buttons,
// accelerators and posted commands and are routed: active view, its document, the child frame, this frame,
// the application. Update handlers run before a menu opens and on a short idle timer for visible toolbars.
class CMDIFrameWnd : public QMainWindow, public CCmdTarget {
    Q_OBJECT
public:
    explicit CMDIFrameWnd(QWidget* parent = nullptr);
    ~CMDIFrameWnd() override;

    QMdiArea* MDIClient() const { return m_pMdiArea; }
    CMDIChildWnd* MDIGetActive() const;
    std::vector<CMDIChildWnd*> MDIChildren() const;
    CMDIChildWnd* AddChildFrame(CMDIChildWnd* child);

    // Routing.
    std::vector<CCmdTarget*> CommandChain() const;
    bool ExecuteCommand(UINT id);
    // Runs the update handlers of one command onto its action; true when it ends enabled.
    bool UpdateCommand(UINT id, QMenu* menu = nullptr);
    void PostCommand(UINT id);
    // Updates every action shown in a visible toolbar (the idle pass).
    void UpdateToolbarCommands();

    // The one action of a command, shared by its menu items, buttons and keys; made on first use with the
    // text of the frame menu, the prompt and tool tip of the string table ("prompt\ntip") and the command's
    // icon.
    QAction* GetCommandAction(UINT id);
    bool HasCommandAction(UINT id) const { return m_actions.count(id) != 0; }

    // Menus and keys from the resources.
    bool LoadFrameMenu(UINT menuId);
    UINT GetMenuId() const { return m_nMenuId; }
    bool LoadAccelTable(UINT tableId);
    QMenu* FindPopup(const CString& text) const;

    // Bars.
    void EnableDocking(DWORD sides) { m_dwDockSides = sides; }
    void DockControlBar(CControlBar* bar, DWORD side = 0);
    // Docks at a place on a side: a rectangle at or above the side's top-left corner is its first place.
    void DockControlBarAt(CControlBar* bar, DWORD side, const CRect& rect);
    void DockRightOf(CControlBar* bar, CControlBar* other);
    void DockBelow(CControlBar* bar, CControlBar* other);
    void ShowControlBar(CControlBar* bar, bool show, bool delay = false);
    void FloatControlBar(CControlBar* bar, CPoint where);
    void RecalcLayout();
    // The toolbars of a dock side in rows, as last arranged by the docking calls.
    std::vector<std::vector<CToolBar*>> GetDockRows(DWORD side) const;
    void RegisterControlBar(CControlBar* bar);
    const std::vector<CControlBar*>& ControlBars() const { return m_bars; }
    CControlBar* GetControlBar(UINT id) const;
    // The status bar whose first pane is the message line, null when the frame has none.
    CStatusBar* GetMessageBar() const;

    // The framework's bar state under a profile name: "<name>-Summary" holds "Bars" and the layout, and one
    // "<name>-Bar<n>" section per bar its id, visibility and docking.
    void SaveBarState(const CString& profileName) const;
    bool LoadBarState(const CString& profileName);
    // The bar ids of a saved bar state, in its order (ids as stored, 0 included).
    std::vector<UINT> LoadBarStateIds(const CString& profileName) const;

    void SetIdleInterval(int ms) { m_idleTimer.setInterval(ms); }

signals:
    void commandExecuted(unsigned int id);

protected:
    // Gives the bars and commands their first update once the window is up.
    void showEvent(QShowEvent* event) override;

private:
    void DockNextTo(CControlBar* bar, CControlBar* other, bool across);
    void BuildMenu(QMenu* menu, const std::vector<struct CMenuResourceItem>& items);
    // The Window menu ends with the open document windows, numbered, the active one checked.
    void ListWindowsInMenu(QMenu* menu);
    void OnIdle();
    DWORD SideOf(const CToolBar* bar) const;
    void RebuildSide(DWORD side);

    QMdiArea* m_pMdiArea = nullptr;
    std::map<UINT, QAction*> m_actions;
    UINT m_nMenuId = 0;
    QTimer m_idleTimer;
    DWORD m_dwDockSides = 0;
    std::vector<CControlBar*> m_bars;
    std::map<DWORD, std::vector<std::vector<CToolBar*>>> m_rows;
    long m_nIdleCount = 0;
};

Qt::ToolBarArea ToolBarAreaOf(DWORD side);
Qt::DockWidgetArea DockAreaOf(DWORD side);
