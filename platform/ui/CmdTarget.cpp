/*
 * Maps command ids to handlers and walks a list of targets to find the one that takes an id. With
 * a null CCmdUI the walk runs a command; with one it lets an update handler set the command's
 * state, which is recorded in flags and passed on at once to the action, if there is one.
 * RouteCommand reads those flags afterwards to report whether the command ended enabled.
 */
#include "platform/ui/CmdTarget.h"

#include <QAction>

void CCmdUI::Enable(bool on) {
    m_bEnableChanged = true;
    m_bEnabled = on;
    if (m_pAction) m_pAction->setEnabled(on);
}

void CCmdUI::SetCheck(int check) {
    m_bCheckChanged = true;
    m_nCheck = check;
    m_bRadio = false;
    if (m_pAction) {
        m_pAction->setCheckable(true);
        m_pAction->setChecked(check != 0);
    }
}

void CCmdUI::SetRadio(bool on) {
    SetCheck(on ? 1 : 0);
    // Must follow SetCheck, which clears this flag.
    m_bRadio = true;
}

void CCmdUI::SetText(const char* text) {
    m_bTextChanged = true;
    m_strText = text;
    if (!m_pAction) return;
    // The part after a tab is the key hint; the action shows its own shortcut.
    CString shown(text);
    int tab = shown.Find('\t');
    if (tab >= 0) shown = shown.Left(tab);
    m_pAction->setText(QString::fromUtf8(shown.c_str()));
}

void CCmdTarget::OnCommand(UINT id, Handler handler) {
    m_commands[id] = std::move(handler);
}

void CCmdTarget::OnCommandRange(UINT first, UINT last, RangeHandler handler) {
    // Ranges are searched in the order they were added, so of two that overlap the earlier one
    // wins.
    m_ranges.push_back({first, last, std::move(handler)});
}

void CCmdTarget::OnUpdateCommand(UINT id, UpdateHandler handler) {
    m_updates[id] = std::move(handler);
}

void CCmdTarget::OnUpdateCommandRange(UINT first, UINT last, UpdateHandler handler) {
    m_updateRanges.push_back({first, last, std::move(handler)});
}

bool CCmdTarget::HasCommandHandler(UINT id) const {
    if (m_commands.count(id)) return true;
    for (const Range& r : m_ranges)
        if (id >= r.first && id <= r.last) return true;
    return false;
}

bool CCmdTarget::OnCmdMsg(UINT id, CCmdUI* pUpdate) {
    if (pUpdate) {
        // An exact id is tried before the ranges, so one command inside a range can have its own
        // handler.
        if (auto it = m_updates.find(id); it != m_updates.end()) {
            pUpdate->m_bHandled = true;
            it->second(pUpdate);
            return true;
        }
        for (const UpdateRange& r : m_updateRanges) {
            if (id >= r.first && id <= r.last) {
                pUpdate->m_bHandled = true;
                r.handler(pUpdate);
                return true;
            }
        }
        return false;
    }
    if (auto it = m_commands.find(id); it != m_commands.end()) {
        // Copy: a handler may replace its own entry (a menu rebuilt from inside a command).
        Handler h = it->second;
        h();
        return true;
    }
    for (const Range& r : m_ranges) {
        if (id >= r.first && id <= r.last) {
            RangeHandler h = r.handler;
            h(id);
            return true;
        }
    }
    return false;
}

bool RouteCommand(const std::vector<CCmdTarget*>& chain, UINT id, CCmdUI* pUpdate) {
    if (!pUpdate) {
        for (CCmdTarget* target : chain)
            if (target && target->OnCmdMsg(id, nullptr)) return true;
        return false;
    }
    for (CCmdTarget* target : chain) {
        // A handler that never calls Enable leaves the command available, so only an explicit
        // Enable(false) gives false here.
        if (target && target->OnCmdMsg(id, pUpdate)) return !pUpdate->m_bEnableChanged || pUpdate->m_bEnabled;
    }
    // No update handler: a command that someone handles is available, any other is greyed out.
    bool handled = false;
    for (CCmdTarget* target : chain)
        if (target && target->HasCommandHandler(id)) handled = true;
    pUpdate->Enable(handled);
    // Enable has just set this flag; clearing it keeps it a record of what a handler did, not of
    // this default.
    pUpdate->m_bEnableChanged = false;
    return handled;
}
