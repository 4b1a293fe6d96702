// Messages the user can silence for good.
#include <cstdio>

#include "app/startup/Tarnwell2App.h"
#include "app/windows/MessageDlg.h"
#include "foundation/LogFile.h"
#include "model/document/DocumentHost.h"
#include "platform/ui/UiService.h"

// A suppressed or silenced message returns IDCANCEL for either kind, so a caller asking a yes/no
// question must expect a third answer besides IDYES and IDNO.
int CTarnwell2App::MessageWithCheck(const CString& text, const CString& key, int kind) {
    if (m_bNoMessages) {
        NoteSuppressedMessage(text, false);
        return IDCANCEL;
    }
    if (GetProfileInt("ZemMessage", key, 0) != 0) return IDCANCEL;
    CMessageDlg dlg(text, kind, CUiService::Instance().DialogParent());
    CUiService::Instance().WarningTone();
    int result = dlg.DoModal();
    // The check box is stored whichever button closed the dialog, so ticking it and answering No
    // silences the message as well.
    WriteProfileInt("ZemMessage", key, dlg.IsDontShowChecked() ? 1 : 0);
    if (kind == 0) return result == IDOK ? IDOK : IDCANCEL;
    return result == IDYES ? IDYES : IDNO;
}

// The line goes to the log and to stderr; only failures raise the counter.
void CTarnwell2App::NoteSuppressedMessage(const CString& text, bool failure) {
    const CString line =
        (failure ? "Failed (/nomessages): " : "Not shown (/nomessages): ") + IDocumentHost::AsOneLine(text);
    CLogFile::WriteLine(line.c_str());
    std::fprintf(stderr, "%s\n", line.c_str());
    if (failure) ++m_nUnattendedFailures;
}
