#pragma once

#include <functional>
#include <unordered_map>
#include <vector>

#include "platform/base/String.h"
#include "platform/ui/Types.h"

class QAction;
class QMenu;

// What an update handler can change about a command's menu item or toolbar button. The frame gives one to the
// handler before a menu opens and on its idle pass for toolbars; the handler's calls land on the command's
// action.
class CCmdUI {
public:
    explicit CCmdUI(UINT id, QAction* action = nullptr, QMenu* menu = nullptr)
        : m_nID(id), m_pAction(action), m_pMenu(menu) {}
    virtual ~CCmdUI() = default;

    virtual void Enable(bool on = true);
    virtual void SetCheck(int check = 1);  // 0 unchecked, 1 checked, 2 indeterminate (shown as checked)
    virtual void SetRadio(bool on = true);
    virtual void SetText(const char* text);

    UINT m_nID;
    QAction* m_pAction;
    QMenu* m_pMenu;  // the menu being opened, null for toolbars and shortcuts

    // What the handler did, for the router's default and for tests.
    bool m_bEnableChanged = false;
    bool m_bEnabled = true;
    bool m_bCheckChanged = false;
    int m_nCheck = 0;
    bool m_bRadio = false;
    bool m_bTextChanged = false;
    CString m_strText;
    bool m_bHandled = false;  // an update handler was found
};

// A command is an integer id. Each target keeps its own handlers; the frame walks the targets in routing
// order (view, document, child frame, main frame, application) and the first that knows the id takes it.
class CCmdTarget {
public:
    using Handler = std::function<void()>;
    using RangeHandler = std::function<void(UINT)>;
    using UpdateHandler = std::function<void(CCmdUI*)>;

    CCmdTarget() = default;
    CCmdTarget(const CCmdTarget&) = delete;
    CCmdTarget& operator=(const CCmdTarget&) = delete;
    virtual ~CCmdTarget() = default;

    // Runs the command (pUpdate null) or its update handler; true when this target handles the id.
    virtual bool OnCmdMsg(UINT id, CCmdUI* pUpdate);

    bool HasCommandHandler(UINT id) const;

protected:
    void OnCommand(UINT id, Handler handler);
    void OnCommandRange(UINT first, UINT last, RangeHandler handler);
    void OnUpdateCommand(UINT id, UpdateHandler handler);
    void OnUpdateCommandRange(UINT first, UINT last, UpdateHandler handler);

private:
    struct Range {
        UINT first;
        UINT last;
        RangeHandler handler;
    };
    struct UpdateRange {
        UINT first;
        UINT last;
        UpdateHandler handler;
    };
    std::unordered_map<UINT, Handler> m_commands;
    std::unordered_map<UINT, UpdateHandler> m_updates;
    std::vector<Range> m_ranges;
    std::vector<UpdateRange> m_updateRanges;
};

// Routes one command or update through targets in the given order. A command goes to the first target with a
// handler; an update to the first with an update handler, and when there is none the command is enabled
// exactly when some target handles it. Returns true when the command ran, or for updates when it ended
// enabled.
bool RouteCommand(const std::vector<CCmdTarget*>& chain, UINT id, CCmdUI* pUpdate);
