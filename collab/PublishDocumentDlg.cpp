/*
 * Builds the publish form and carries its values between the controls and m_settings in both
 * directions through UpdateData. An edit to the server, login or root directory box runs OnChange,
 * which reads the form back, derives the web address and decides whether OK can be pressed.
 * m_bFilling is raised while code writes to the boxes, so that those writes do not count as edits.
 */
#include "collab/PublishDocumentDlg.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QVBoxLayout>

#include "model/document/PublishRules.h"

CPublishDocumentDlg::CPublishDocumentDlg(const CString& documentPath, QWidget* parent)
    : CDialog(IDD, parent), m_strDocumentPath(documentPath) {}

bool CPublishDocumentDlg::OnInitDialog() {
    setWindowTitle("Publish Document");
    auto* box = new QVBoxLayout(this);
    auto edit = [this](int id) {
        auto* e = new QLineEdit(this);
        RegisterControl(id, e);
        // QLineEdit sends textChanged for text set by code as well as for typing. The address box
        // is left out, because recomputing on its own edits would overwrite what the user is
        // typing there.
        connect(e, &QLineEdit::textChanged, this, [this, id] {
            if (id != kUrl && id != kPort) OnChange();
        });
        return e;
    };
    auto* server = new QGroupBox("Server Identification", this);
    auto* serverForm = new QFormLayout(server);
    serverForm->addRow("Server (IP or Domain):", edit(kServer));
    QLineEdit* port = edit(kPort);
    port->setReadOnly(true);
    serverForm->addRow("Port:", port);
    serverForm->addRow(RegisterControl(kPassive, new QCheckBox("Passive Mode", server)));
    box->addWidget(server);
    auto* user = new QGroupBox("User Identification", this);
    auto* userForm = new QFormLayout(user);
    userForm->addRow("Username:", edit(kUserName));
    QLineEdit* password = edit(kPassword);
    password->setEchoMode(QLineEdit::Password);
    userForm->addRow("Password:", password);
    box->addWidget(user);
    auto* target = new QGroupBox("Target Location of Document", this);
    auto* targetForm = new QFormLayout(target);
    targetForm->addRow("Root Directory:", edit(kRootDir));
    targetForm->addRow("URL:", edit(kUrl));
    targetForm->addRow(RegisterControl(kOpenUrl, new QCheckBox("Open URL after upload.", target)));
    box->addWidget(target);
    box->addLayout(MakeOkCancelRow());
    setMinimumWidth(440);
    // All controls must be registered before this fill. The fill suppresses OnChange, so the
    // explicit call after it gives OK its first state and derives the address when a root
    // directory is already set.
    UpdateData(false);
    OnChange();
    return true;
}

bool CPublishDocumentDlg::UpdateData(bool save) {
    CPublishSettings& s = m_settings;
    // The port is not read back, so s.port keeps the value the caller gave.
    if (save) {
        s.server = GetDlgItemText(kServer).Trim();
        s.userName = GetDlgItemText(kUserName);
        s.password = GetDlgItemText(kPassword);
        s.rootDirectory = GetDlgItemText(kRootDir).Trim();
        s.url = GetDlgItemText(kUrl).Trim();
        s.passive = IsDlgButtonChecked(kPassive) != 0;
        s.openUrl = IsDlgButtonChecked(kOpenUrl) != 0;
        return true;
    }
    // Without the flag, writing the server box would run OnChange, which would read the still
    // empty boxes below into m_settings and lose the values not yet shown.
    m_bFilling = true;
    SetDlgItemText(kServer, s.server);
    SetDlgItemText(kPort, CString(std::to_string(s.port)));
    SetDlgItemText(kUserName, s.userName);
    SetDlgItemText(kPassword, s.password);
    SetDlgItemText(kRootDir, s.rootDirectory);
    SetDlgItemText(kUrl, s.url);
    CheckDlgButton(kPassive, s.passive ? 1 : 0);
    CheckDlgButton(kOpenUrl, s.openUrl ? 1 : 0);
    m_bFilling = false;
    return true;
}

// The address follows the server and the root directory; one typed into its box stands until they change.
void CPublishDocumentDlg::OnChange() {
    if (m_bFilling) return;
    UpdateData(true);
    // With no root directory there is nothing to derive, and the address just read from its box
    // stands.
    if (!m_settings.rootDirectory.IsEmpty())
        m_settings.url = PublishAddress(m_settings.server, m_settings.rootDirectory, m_strDocumentPath);
    EnableWindow(GetDlgItem(IDOK), !m_settings.server.IsEmpty() && !m_settings.userName.IsEmpty() &&
                                       !m_settings.password.IsEmpty());
    if (GetDlgItemText(kUrl) != m_settings.url) {
        m_bFilling = true;
        SetDlgItemText(kUrl, m_settings.url);
        m_bFilling = false;
    }
}
