#include "pages/UtilityDialogs.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cctype>

#include "model/document/PasswordHash.h"
#include "platform/base/Profile.h"
#include "platform/ui/UiService.h"

CFileSaveReminderDlg::CFileSaveReminderDlg(QWidget* parent) : CDialog(IDD, parent) {}

bool CFileSaveReminderDlg::OnInitDialog() {
    setWindowTitle("File Save Reminder");
    auto* grid = new QGridLayout(this);
    auto* text = new QLabel(this);
    text->setWordWrap(true);
    text->setMinimumWidth(260);
    grid->addWidget(RegisterControl(kMessage, text), 0, 0, 3, 1);
    grid->addWidget(AddButton(IDOK, new QPushButton("SAVE NOW", this)), 0, 1);
    grid->addWidget(AddButton(kSaveAsNow, new QPushButton("Save As Now", this)), 1, 1);
    grid->addWidget(AddButton(IDCANCEL, new QPushButton("Save Later", this)), 2, 1);
    auto* row = new QHBoxLayout;
    auto* remind = new QCheckBox("Remind me again in", this);
    row->addWidget(RegisterControl(kRemind, remind));
    auto* minutes = new QLineEdit(this);
    minutes->setMaximumWidth(48);
    row->addWidget(RegisterControl(kMinutes, minutes));
    row->addWidget(new QLabel("minutes.", this));
    row->addStretch();
    grid->addLayout(row, 3, 0, 1, 2);
    connect(remind, &QCheckBox::clicked, this, [this] { OnRemindAgain(); });
    OnCommand(kSaveAsNow, [this] { Close(kSaveAsNow); });

    m_bReminderOn = GetProfileInt("General Options", "Enable Reminder", 0) != 0;
    m_nMinutes = GetProfileInt("General Options", "Reminder Minutes", kDefaultMinutes);
    if (m_strMessage.IsEmpty())
        m_strMessage =
            StringPrintf("It has been at least %d minutes since you saved this document!", m_nMinutes);
    UpdateData(false);
    EnableDlgItem(kMinutes, m_bReminderOn != 0);
    SetDlgItemText(IDCANCEL, m_bReminderOn ? "Save Later" : "Cancel");
    QApplication::beep();
    return true;
}

bool CFileSaveReminderDlg::UpdateData(bool save) {
    if (!save) {
        SetDlgItemText(kMessage, m_strMessage);
        CheckDlgButton(kRemind, m_bReminderOn ? BST_CHECKED : BST_UNCHECKED);
        SetDlgItemInt(kMinutes, m_nMinutes);
        return true;
    }
    m_bReminderOn = IsDlgButtonChecked(kRemind) == BST_CHECKED;
    bool ok = false;
    const int minutes = GetDlgItemInt(kMinutes, &ok);
    if (!ok || minutes < 1 || minutes > 60) {
        AfxMessageBox("Please enter an integer between 1 and 60.", MB_OK);
        return false;
    }
    m_nMinutes = minutes;
    return true;
}

void CFileSaveReminderDlg::OnRemindAgain() {
    const bool on = IsDlgButtonChecked(kRemind) == BST_CHECKED;
    m_bReminderOn = on;
    EnableDlgItem(kMinutes, on);
    SetDlgItemText(IDCANCEL, on ? "Save Later" : "Cancel");
}

void CFileSaveReminderDlg::Close(int result) {
    if (!UpdateData(true)) return;
    WriteProfileInt("General Options", "Enable Reminder", m_bReminderOn ? 1 : 0);
    WriteProfileInt("General Options", "Reminder Minutes", m_nMinutes);
    EndDialog(result);
}

void CFileSaveReminderDlg::OnOK() {
    Close(IDOK);
}

void CFileSaveReminderDlg::OnCancel() {
    Close(IDCANCEL);
}

// ---------------------------------------------------------------------------------------------------------

namespace {
std::string Upper(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::toupper(c)); });
    return s;
}
}  // namespace

std::string CSpecialFunctionsDlg::MakeAccessRecord(const std::string& code) {
    return CPasswordHash::Hash(Upper(code));
}

CSpecialFunctionsDlg::CSpecialFunctionsDlg(QWidget* parent) : CDialog(IDD, parent) {}

bool CSpecialFunctionsDlg::OnInitDialog() {
    setWindowTitle("Special Functions");
    auto* grid = new QGridLayout(this);
    grid->addWidget(new QLabel("Select a Function to Start", this), 0, 0);
    grid->addWidget(new QLabel("Enter the Password", this), 0, 1);
    auto* list = new QComboBox(this);
    list->addItems({"Select a Function", kConvertText});
    list->setCurrentIndex(0);
    list->view()->setMinimumWidth(324);
    grid->addWidget(RegisterControl(kFunctions, list), 1, 0);
    auto* code = new QLineEdit(this);
    code->setEchoMode(QLineEdit::Password);
    grid->addWidget(RegisterControl(kCode, code), 1, 1);
    grid->addLayout(MakeOkCancelRow(), 2, 0, 1, 2);
    connect(list, &QComboBox::currentIndexChanged, this, [this] { OnSelectionChange(); });
    connect(code, &QLineEdit::textEdited, this, [this] { OnSelectionChange(); });
    EnableDlgItem(kCode, false);
    EnableDlgItem(IDOK, false);
    return true;
}

bool CSpecialFunctionsDlg::ConvertChosen() const {
    return EqualsNoCase(GetDlgItemText(kFunctions).str(), kConvertText);
}

void CSpecialFunctionsDlg::OnSelectionChange() {
    m_strCode = GetDlgItemText(kCode);
    if (!ConvertChosen()) {
        m_strCode.Empty();
        SetDlgItemText(kCode, m_strCode);
        EnableDlgItem(kCode, false);
        EnableDlgItem(IDOK, false);
        return;
    }
    EnableDlgItem(kCode, true);
    // The code is checked on OK only, so the button tells nothing about it.
    EnableDlgItem(IDOK, !m_strCode.IsEmpty());
}

void CSpecialFunctionsDlg::OnOK() {
    m_strCode = GetDlgItemText(kCode);
    if (!ConvertChosen()) return;
    const std::string record = GetProfileString("Special Functions", "Access Code", "").str();
    if (!CPasswordHash::IsRecord(record)) {
        AfxMessageBox("No access code is configured for the special functions on this installation.", MB_OK);
        return;
    }
    if (!CPasswordHash::Verify(Upper(m_strCode.str()), record)) {
        AfxMessageBox("The password is not correct.", MB_OK);
        SetDlgItemText(kCode, "");
        m_strCode.Empty();
        EnableDlgItem(IDOK, false);
        return;
    }
    m_nResultCommand = int(kConvertCommand);
    EndDialog(IDOK);
}

void CSpecialFunctionsDlg::OnCancel() {
    m_nResultCommand = -1;
    EndDialog(IDCANCEL);
}
