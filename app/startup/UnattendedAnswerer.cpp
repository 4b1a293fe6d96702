/*
 * Answers at once in the user's place, after handing the text to the application through
 * NoteSuppressedMessage, whose second argument marks a failure of the run. Message boxes are
 * answered by their set of buttons; dialogs, file questions and folder questions are cancelled in
 * one fixed way.
 */
#include "app/startup/UnattendedAnswerer.h"

#include "app/startup/Tarnwell2App.h"
#include "platform/ui/Dialog.h"

int CUnattendedAnswerer::OnMessageBox(const CString& text, const CString& /*caption*/, UINT type) {
    // The mask drops the icon and default-button bits, so MB_YESNO | MB_ICONQUESTION, 0x24, is
    // matched as MB_YESNO, 4.
    switch (type & MB_TYPEMASK) {
        case MB_OK:
            // Notices and warnings alike come with an exclamation; only an error box says the run failed.
            m_app.NoteSuppressedMessage(text, (type & MB_ICONMASK) == MB_ICONERROR);
            return IDOK;
        case MB_YESNO:
            m_app.NoteSuppressedMessage(text + "\n(answered No)", false);
            return IDNO;
        // Abort counts as a failure whatever the icon.
        case MB_ABORTRETRYIGNORE:
            m_app.NoteSuppressedMessage(text + "\n(answered Abort)", true);
            return IDABORT;
        // OK/Cancel, Yes/No/Cancel and Retry/Cancel boxes land here; each has a Cancel button.
        default:
            m_app.NoteSuppressedMessage(text + "\n(answered Cancel)", false);
            return IDCANCEL;
    }
}

int CUnattendedAnswerer::OnModalDialog(CDialog& dialog) {
    CString text;
    text.Format("The dialog %u was cancelled.", dialog.GetTemplateId());
    m_app.NoteSuppressedMessage(text, false);
    return IDCANCEL;
}

CString CUnattendedAnswerer::OnFileDialog(bool /*open*/, const CString& title, const CString& /*filter*/,
                                          const CString& /*initial*/) {
    m_app.NoteSuppressedMessage("The file question \"" + title + "\" was cancelled.", false);
    return CString();
}

CString CUnattendedAnswerer::OnFolderDialog(const CString& title, const CString& /*initial*/) {
    m_app.NoteSuppressedMessage("The folder question \"" + title + "\" was cancelled.", false);
    return CString();
}
