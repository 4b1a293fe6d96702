// Messages the user can silence for good.
#include "app/startup/Tarnwell2App.h"
#include "app/windows/MessageDlg.h"
#include "platform/ui/UiService.h"

int CTarnwell2App::MessageWithCheck(const CString& text, const CString& key, int kind) {
    if (m_bNoMessages) return IDCANCEL;
    if (GetProfileInt("ZemMessage", key, 0) != 0) return IDCANCEL;
    CMessageDlg dlg(text, kind, CUiService::Instance().DialogParent());
    CUiService::Instance().WarningTone();
    int result = dlg.DoModal();
    WriteProfileInt("ZemMessage", key, dlg.IsDontShowChecked() ? 1 : 0);
    if (kind == 0) return result == IDOK ? IDOK : IDCANCEL;
    return result == IDYES ? IDYES : IDNO;
}
