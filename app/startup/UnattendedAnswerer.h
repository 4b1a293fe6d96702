#pragma once

#include "platform/ui/UiService.h"

class CTarnwell2App;

// Stands in for the user while /nomessages runs the program unattended: nothing is shown and nothing waits.
// Every message goes to the log; an error box counts as a failure of the run; a question gets its cautious
// answer (No, Cancel), a dialog and a file question Cancel.
class CUnattendedAnswerer : public IUiAnswerer {
public:
    explicit CUnattendedAnswerer(CTarnwell2App& app) : m_app(app) {}

    int OnMessageBox(const CString& text, const CString& caption, UINT type) override;
    int OnModalDialog(CDialog& dialog) override;
    CString OnFileDialog(bool open, const CString& title, const CString& filter,
                         const CString& initial) override;
    CString OnFolderDialog(const CString& title, const CString& initial) override;

private:
    CTarnwell2App& m_app;
};
