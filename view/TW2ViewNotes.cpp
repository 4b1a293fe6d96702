// The note windows of the page view, each found through its note.
#include "model/document/TW2Doc1.h"
#include "model/library/Entity.h"
#include "model/library/TextBlock.h"
#include "view/EntityDraw.h"
#include "view/TW2View1.h"
#include "view/ViewDrawHost.h"

// Keeps one window for each open note in m_noteWindows and works between page, window and screen
// places. Opening a note first looks for its window and only raises the one found; otherwise a
// dialog is made, entered in the map and shown. An entry goes away through CloseNoteWindow, when
// the view closes the window, or through NoteWindowClosed, which also tells the document.
// LeavePage closes them all and forgets the mouse state tied to the page.
bool CTW2View1::OpenNoteWindow(CEntity* note) {
    if (!note || !GetDocument()) return false;
    if (CNoteEditorDlg* open = GetNoteWindow(note)) {
        open->raise();
        return true;
    }
    // The window goes beside the note's frame, which the first paint lays out.
    if (auto* text = dynamic_cast<CTextBlock*>(note->GetBlock(kTextBlock));
        text && text->GetFrame()[0] == text->GetFrame()[2])
        repaint();
    auto* dlg = new CNoteEditorDlg(note, GetDocument(), this, this);
    // The entry is made before the dialog is shown, so a lookup during its creation already finds
    // it.
    m_noteWindows[note] = dlg;
    dlg->CreateModeless();
    return true;
}

// Returns nullptr for a note without an entry and also for an entry whose pointer is null, so
// callers need only one test.
CNoteEditorDlg* CTW2View1::GetNoteWindow(CEntity* note) const {
    const auto it = m_noteWindows.find(note);
    return it == m_noteWindows.end() ? nullptr : it->second.data();
}

void CTW2View1::CloseNoteWindow(CEntity* note) {
    if (CNoteEditorDlg* dlg = GetNoteWindow(note)) dlg->CloseNote();
    // Erasing by key does nothing when the entry has already gone.
    m_noteWindows.erase(note);
}

void CTW2View1::LeavePage() {
    // A note window keeps what was typed into it as it closes.
    std::vector<CEntity*> notes;
    // The notes are copied out first because CloseNoteWindow erases from the map, which would
    // break a loop running over it.
    for (const auto& [note, dlg] : m_noteWindows) notes.push_back(note);
    for (CEntity* note : notes) CloseNoteWindow(note);
    // The grips, bands and marks stand at window places of the page left.
    m_mouse.hovered = nullptr;
    m_mouse.underCursor = nullptr;
    m_mouse.hoverMarks.clear();
    m_mouse.clickList.clear();
    m_mouse.shaping = m_mouse.selecting = false;
    ClearOverlay();
}

void CTW2View1::RepositionNoteWindows() {
    for (const auto& [note, dlg] : m_noteWindows)
        if (dlg) dlg->PlaceNearNote();
}

// Gives the upright box round the four frame corners in screen coordinates, or an empty rectangle
// for a note without a text block. The limits start inside out, so the first corner sets all four.
CRect CTW2View1::NoteScreenRect(CEntity* note) {
    auto* text = note ? dynamic_cast<CTextBlock*>(note->GetBlock(kTextBlock)) : nullptr;
    if (!text) return CRect();
    const CPoint off = PositiveOffsets();
    int left = INT_MAX, top = INT_MAX, right = INT_MIN, bottom = INT_MIN;
    for (int i = 0; i < 4; ++i) {
        const CPoint w = PageToWindow(text->GetFrame()[i]);
        const QPoint g = mapToGlobal(QPoint(w.x - off.x, w.y - off.y));
        left = std::min(left, g.x()), top = std::min(top, g.y());
        right = std::max(right, g.x()), bottom = std::max(bottom, g.y());
    }
    return CRect(left, top, right, bottom);
}

CRect CTW2View1::MainWindowScreenRect() {
    const QWidget* main = window();
    const QPoint at = main->mapToGlobal(QPoint(0, 0));
    return CRect(at.x(), at.y(), at.x() + main->width(), at.y() + main->height());
}

// The place 0, 0 is not used, as a reply gets no text block to anchor.
CEntity* CTW2View1::AddNoteReply(CEntity* note) {
    return note ? AddNoteReply(0, 0, CString(note->GetNoteSummary())) : nullptr;
}

void CTW2View1::NoteWindowClosed(CEntity* note) {
    m_noteWindows.erase(note);
    if (CTW2Doc1* doc = GetDocument()) doc->NoteWindowClosed(note);
    setFocus();
}

void CTW2View1::RunDocumentCommand(UINT id) {
    if (CTW2Doc1* doc = GetDocument()) doc->OnCmdMsg(id, nullptr);
}

void CTW2View1::LayOutText(CEntity* entity) {
    auto* text = entity ? dynamic_cast<CTextBlock*>(entity->GetBlock(kTextBlock)) : nullptr;
    if (!text) return;
    // The draw host has to be prepared first, since the next line dereferences it.
    PrepareDrawHost();
    LayOutTextEntity(*text, *m_pDrawHost);
}
