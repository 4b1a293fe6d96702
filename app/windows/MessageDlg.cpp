/*
 * Shows a message with a check box, and one button or two depending on the kind passed in.
 * OnInitDialog builds the controls in code and then fills in the texts and button state through
 * their ids. Both ways of closing read the check box first and then end the dialog with a result
 * that depends on the kind.
 */
#include "app/windows/MessageDlg.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include "resources/BarIds.h"

CMessageDlg::CMessageDlg(const CString& text, int kind, QWidget* parent)
    : CDialog(IDD_MESSAGE, parent), m_strText(text), m_nKind(kind) {}

bool CMessageDlg::OnInitDialog() {
    setWindowTitle("Message");
    auto* layout = new QVBoxLayout(this);
    auto* row = new QHBoxLayout;
    auto* icon = new QLabel(this);
    icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(32, 32));
    row->addWidget(icon, 0, Qt::AlignTop);
    auto* text = new QLabel(this);
    text->setWordWrap(true);
    text->setMinimumWidth(360);
    row->addWidget(RegisterControl(IDC_MESSAGE_TEXT, text), 1);
    layout->addLayout(row);
    layout->addWidget(
        RegisterControl(IDC_MESSAGE_DONT_SHOW, new QCheckBox("Don't show this message again.", this)));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(AddButton(IDOK, new QPushButton(this)));
    buttons->addWidget(AddButton(IDCANCEL, new QPushButton("NO", this)));
    layout->addLayout(buttons);

    // The SetDlgItemText calls find controls by id, so they have to come after RegisterControl and
    // AddButton.
    SetDlgItemText(IDC_MESSAGE_TEXT, m_strText);
    if (m_nKind == 0) {
        SetDlgItemText(IDOK, "OK");
        ShowDlgItem(IDCANCEL, false);
        EnableDlgItem(IDCANCEL, false);
    } else {
        SetDlgItemText(IDOK, "YES");
        SetDlgItemText(IDCANCEL, "NO");
    }
    return true;
}

void CMessageDlg::TakeCheck() {
    // Copied into a member so that IsDontShowChecked needs no control once the dialog has ended.
    m_bDontShow = IsDlgButtonChecked(IDC_MESSAGE_DONT_SHOW) == BST_CHECKED;
}

void CMessageDlg::OnOK() {
    TakeCheck();
    // Callers see IDOK for kind 0 and IDYES for other kinds, though the button's id is IDOK both
    // times.
    EndDialog(m_nKind == 0 ? IDOK : IDYES);
}

void CMessageDlg::OnCancel() {
    // Esc and the close box count as the second button, even where it is hidden.
    TakeCheck();
    EndDialog(m_nKind == 0 ? IDCANCEL : IDNO);
}
