/*
 * Asks for a password and keeps OK in step with what is typed. OnInitDialog builds the controls
 * and takes the prompt as it stands then; each edit runs OnEntryChanged, which applies EnablesOk.
 * UpdateData applies the same rule when saving and stores the entry only if it passes, so a
 * refused entry leaves m_strEntered as it was.
 */
#include "model/document/EnterPasswordDlg.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "model/library/PageNode.h"

CEnterPasswordDlg::CEnterPasswordDlg(const CString& expected, CPageNode* page, QWidget* parent)
    : CDialog(IDD_ENTER_PASSWORD, parent), m_strExpected(expected), m_pPage(page) {}

bool CEnterPasswordDlg::Accepts(const CString& entry) const {
    if (m_pPage) return m_pPage->FindPassword(entry.str()) != 0;
    return m_strExpected.IsEmpty() || entry == m_strExpected;
}

bool CEnterPasswordDlg::EnablesOk(const CString& entry) const {
    return m_pPage ? !entry.IsEmpty() : Accepts(entry);
}

bool CEnterPasswordDlg::OnInitDialog() {
    setWindowTitle("Enter Password");
    auto* layout = new QVBoxLayout(this);
    auto* prompt = new QLabel(this);
    prompt->setMinimumWidth(280);
    layout->addWidget(RegisterControl(IDC_PASSWORD_PROMPT, prompt));
    layout->addWidget(new QLabel("Enter Password", this));
    auto* entry = new QLineEdit(this);
    entry->setEchoMode(QLineEdit::Password);
    layout->addWidget(RegisterControl(IDC_PASSWORD_ENTRY, entry));
    layout->addLayout(MakeOkCancelRow());

    SetDlgItemText(IDC_PASSWORD_PROMPT, m_strPrompt);
    connect(entry, &QLineEdit::textChanged, this, [this] { OnEntryChanged(); });
    // textChanged fires only on a change, so OK gets its first state here: disabled with a page,
    // enabled without one when the expected password is empty.
    OnEntryChanged();
    entry->setFocus();
    return true;
}

void CEnterPasswordDlg::OnEntryChanged() {
    EnableDlgItem(IDOK, EnablesOk(GetDlgItemText(IDC_PASSWORD_ENTRY)));
}

bool CEnterPasswordDlg::UpdateData(bool save) {
    if (!save) return true;
    const CString entry = GetDlgItemText(IDC_PASSWORD_ENTRY);
    // Enter in the entry reaches OK even while the button is disabled: the same rule holds.
    if (!EnablesOk(entry)) return false;
    m_strEntered = entry;
    return true;
}
