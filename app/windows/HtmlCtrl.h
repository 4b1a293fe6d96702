#pragma once

#include <QTextBrowser>

#include "platform/base/String.h"

class CDialog;

// The browser inside the program's HTML window. Links beginning with "app:" are the program's own: they are
// never followed but handed to HandleAppLink. Local pages show here; web addresses open in the desktop's
// browser.
class CHtmlCtrl : public QTextBrowser {
    Q_OBJECT
public:
    explicit CHtmlCtrl(QWidget* parent = nullptr);

    // Takes the place (and the geometry) of the dialog's static control of that id.
    bool ReplaceStaticControl(int controlId, CDialog* parent);
    void Navigate(const CString& address);
    // Runs before every navigation; false cancels it.
    bool OnBeforeNavigate(const CString& address);
    virtual void HandleAppLink(const CString& /*rest*/) {}

    // The address last shown here.
    const CString& GetShownAddress() const { return m_strShown; }

private:
    CString m_strShown;
};
