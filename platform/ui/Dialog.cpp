/*
 * Runs the life of a dialog: controls are set up once, clicks are routed by id, and closing goes
 * through EndDialog, which records the result. OK first has to pass UpdateData, while Cancel ends
 * at once.
 */
#include "platform/ui/Dialog.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QPushButton>
#include <QShowEvent>

#include "platform/ui/Accessibility.h"
#include "platform/ui/ScreenFit.h"
#include "platform/ui/UiService.h"

CDialog::CDialog(UINT templateId, QWidget* parent) : QDialog(parent), m_nTemplateId(templateId) {
    setObjectName(QString("dlg%1").arg(templateId));
}

void CDialog::EnsureInitialized() {
    if (m_bInitialized) return;
    // Set before OnInitDialog, so a nested call from there returns instead of initialising again.
    // Naming comes last because it needs the controls and layout to exist.
    m_bInitialized = true;
    OnInitDialog();
    NameControlsFromLayout(this);
}

int CDialog::DoModal() {
    return CUiService::Instance().RunModal(*this);
}

bool CDialog::CreateModeless() {
    EnsureInitialized();
    // A dialog shown again counts as open once more, but OnInitDialog does not run a second time.
    m_bEnded = false;
    setModal(false);
    show();
    return true;
}

// The result is stored before the window closes. The base class's done() is called directly:
// accept() and reject() lead back here through OnOK and OnCancel.
void CDialog::EndDialog(int result) {
    m_nResult = result;
    m_bEnded = true;
    if (m_bRunning)
        QDialog::done(result);
    else if (isVisible())
        hide();
}

void CDialog::OnOK() {
    if (!UpdateData(true)) return;
    EndDialog(IDOK);
}

void CDialog::OnCancel() {
    EndDialog(IDCANCEL);
}

// A disabled control ignores the click, as it would for a mouse. An id without a registered
// control still goes through.
void CDialog::ClickButton(int id) {
    if (QWidget* w = GetDlgItem(id); w && !w->isEnabled()) return;
    if (id == IDOK)
        OnOK();
    else if (id == IDCANCEL)
        OnCancel();
    else
        OnCmdMsg(static_cast<UINT>(id), nullptr);
}

QAbstractButton* CDialog::AddButton(int id, QAbstractButton* button) {
    RegisterControl(id, button);
    connect(button, &QAbstractButton::clicked, this, [this, id] { ClickButton(id); });
    return button;
}

QLayout* CDialog::MakeOkCancelRow() {
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* ok = new QPushButton("OK", this);
    ok->setDefault(true);
    buttons->addWidget(AddButton(IDOK, ok));
    buttons->addWidget(AddButton(IDCANCEL, new QPushButton("Cancel", this)));
    return buttons;
}

void CDialog::showEvent(QShowEvent* event) {
    // Widened first, so that a dialog Qt centres is centred at its final width.
    if (!event->spontaneous()) WidenForTitle(*this);
    QDialog::showEvent(event);
    if (!event->spontaneous()) KeepOnScreen(*this);
}
