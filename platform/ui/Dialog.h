#pragma once

#include <QDialog>

class QLayout;

#include "platform/ui/CmdTarget.h"
#include "platform/ui/ControlMap.h"

class QAbstractButton;

// A dialog built in code with Qt layouts. Its template id names it (the test answerer answers by it); every
// control is registered under its id. Buttons registered with AddButton end the dialog (IDOK, IDCANCEL) or
// run the command of their id through the dialog's handlers. Esc and the close box mean Cancel.
class CDialog : public QDialog, public CCmdTarget, public CControlMap {
    Q_OBJECT
public:
    explicit CDialog(UINT templateId, QWidget* parent = nullptr);

    UINT GetTemplateId() const { return m_nTemplateId; }

    // Modal run through the UI service (a test's answerer, or exec()); returns the end result.
    virtual int DoModal();
    // Modeless: initialise and show.
    bool CreateModeless();

    // Calls OnInitDialog once; the answerer and DoModal both go through it.
    void EnsureInitialized();
    bool IsInitialized() const { return m_bInitialized; }

    void EndDialog(int result);
    bool HasEnded() const { return m_bEnded; }
    int GetResult() const { return m_nResult; }

    // What a click on a registered button does; tests and the answerer press buttons with it.
    void ClickButton(int id);

    QAbstractButton* AddButton(int id, QAbstractButton* button);
    // The usual right-aligned row of OK (the default button) and Cancel.
    QLayout* MakeOkCancelRow();

protected:
    virtual bool OnInitDialog() { return true; }
    // Moves control values into members (save) or back; false refuses an OK.
    virtual bool UpdateData(bool /*save*/ = true) { return true; }
    virtual void OnOK();
    virtual void OnCancel();

    void accept() override { OnOK(); }
    void reject() override { OnCancel(); }
    // Wide enough for its title and whole on its screen, wherever it was asked to open.
    void showEvent(QShowEvent* event) override;

private:
    UINT m_nTemplateId;
    bool m_bInitialized = false;
    bool m_bEnded = false;
    bool m_bRunning = false;
    int m_nResult = 0;

    friend class CUiService;
};
