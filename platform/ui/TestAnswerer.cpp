/*
 * Stands in for the user: each question gets its reply from answers a test queued beforehand or
 * from a dialog script. Queued answers are used up front first, while a script stays registered
 * for its template id and serves every run. The plain file answers are one shared queue that open,
 * save and folder questions all draw from, so a test must queue them in the order the questions
 * will come.
 */
#include "platform/ui/TestAnswerer.h"

#include "platform/ui/Dialog.h"

int CTestAnswerer::OnMessageBox(const CString& text, const CString& caption, UINT type) {
    messages.push_back({text, caption, type});
    if (!m_messageAnswers.empty()) {
        int r = m_messageAnswers.front();
        m_messageAnswers.pop_front();
        return r;
    }
    // MB_YESNO with MB_DEFBUTTON2 is 0x104: the masked type is 4 and the flag is set, so IDNO is
    // returned.
    bool second = (type & MB_DEFBUTTON2) != 0;
    switch (type & MB_TYPEMASK) {
        case MB_OKCANCEL:
            return second ? IDCANCEL : IDOK;
        case MB_ABORTRETRYIGNORE:
            return second ? IDRETRY : IDABORT;
        case MB_YESNOCANCEL:
        case MB_YESNO:
            return second ? IDNO : IDYES;
        case MB_RETRYCANCEL:
            return second ? IDCANCEL : IDRETRY;
        default:
            return IDOK;
    }
}

int CTestAnswerer::OnModalDialog(CDialog& dialog) {
    dialogs.push_back(dialog.GetTemplateId());
    auto it = m_scripts.find(dialog.GetTemplateId());
    int button = IDCANCEL;
    // The script runs before the click, so the button acts on the controls as the script left
    // them.
    if (it != m_scripts.end()) button = it->second(dialog);
    dialog.ClickButton(button);
    // A button that does not end the dialog (a refused OK): cancel so that the caller never waits.
    if (!dialog.HasEnded()) dialog.ClickButton(IDCANCEL);
    // Reached when even the Cancel click left the dialog open; ending it directly gives
    // GetResult() a final value.
    if (!dialog.HasEnded()) dialog.EndDialog(IDCANCEL);
    return dialog.GetResult();
}

CString CTestAnswerer::OnFileDialog(bool, const CString&, const CString&, const CString&) {
    if (m_fileAnswers.empty()) return CString();
    CString p = m_fileAnswers.front();
    m_fileAnswers.pop_front();
    return p;
}

CString CTestAnswerer::OnFolderDialog(const CString& title, const CString& initial) {
    folderDialogStarts.push_back(initial);
    return OnFileDialog(true, title, CString(), initial);
}

bool CTestAnswerer::OnFileDialogEx(const CFileDialogRequest& request, CFileDialogState& state) {
    fileDialogs.push_back(request);
    // Only a multi-select request takes from this queue; an empty queued selection counts as
    // Cancel.
    if (request.multiSelect && !m_fileSelections.empty()) {
        state.fileNames = m_fileSelections.front();
        m_fileSelections.pop_front();
        state.fileName = state.fileNames.empty() ? CString() : state.fileNames.front();
        return !state.fileNames.empty();
    }
    if (m_fileChoices.empty()) {
        // A plain queued answer: the name typed over whatever the box held, then OK.
        if (m_fileAnswers.empty()) return false;
        state.fileName = m_fileAnswers.front();
        state.fileNames = {state.fileName};
        m_fileAnswers.pop_front();
        return true;
    }
    FileChoice choice = m_fileChoices.front();
    m_fileChoices.pop_front();
    // An empty typed name keeps the one already in the state.
    if (!choice.typed.IsEmpty()) state.fileName = choice.typed;
    if (!state.fileName.IsEmpty()) state.fileNames = {state.fileName};
    CStringArray names = FilterEntryNames(request.filter);
    for (int index : choice.typeChanges) {
        state.typeIndex = index;
        state.typeText = index >= 0 && index < names.GetSize() ? names[index] : CString();
        if (request.onTypeChange) request.onTypeChange(state);
        // Recorded after the callback, so a name it rewrote is what the test sees.
        namesAfterTypeChange.push_back(state.fileName);
    }
    return choice.ok;
}
