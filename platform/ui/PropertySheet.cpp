#include "platform/ui/PropertySheet.h"

#include <QDialogButtonBox>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

CPropertyPage::CPropertyPage(UINT templateId, const CString& caption)
    : m_nTemplateId(templateId), m_strCaption(caption) {
    setObjectName(QString("page%1").arg(templateId));
}

void CPropertyPage::EnsureInitialized() {
    if (m_bInitialized) return;
    m_bInitialized = true;
    OnInitDialog();
}

CPropertySheet::CPropertySheet(const CString& caption, UINT templateId, QWidget* parent)
    : CDialog(templateId, parent) {
    setWindowTitle(QString::fromUtf8(caption.c_str()));
    m_pTabs = new QTabWidget(this);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_pTabs);
    auto* buttons = new QDialogButtonBox(this);
    AddButton(IDOK, buttons->addButton(QDialogButtonBox::Ok));
    AddButton(IDCANCEL, buttons->addButton(QDialogButtonBox::Cancel));
    layout->addWidget(buttons);
    connect(m_pTabs, &QTabWidget::currentChanged, this, [this](int index) {
        if (m_bSwitching || index == m_nShown) return;
        // A page that refuses to let go stays in front.
        CPropertyPage* old = GetPage(m_nShown);
        if (old && !old->OnKillActive()) {
            m_bSwitching = true;
            m_pTabs->setCurrentIndex(m_nShown);
            m_bSwitching = false;
            return;
        }
        m_nShown = index;
        if (CPropertyPage* page = GetPage(index)) {
            page->EnsureInitialized();
            page->OnSetActive();
        }
    });
}

void CPropertySheet::AddPage(CPropertyPage* page) {
    if (!page) return;
    m_pages.push_back(page);
    m_bSwitching = true;
    m_pTabs->addTab(page, QString::fromUtf8(page->GetCaption().c_str()));
    m_bSwitching = false;
}

CPropertyPage* CPropertySheet::GetPage(int index) const {
    if (index < 0 || index >= GetPageCount()) return nullptr;
    return m_pages[static_cast<size_t>(index)];
}

int CPropertySheet::GetActiveIndex() const {
    return IsInitialized() ? m_nShown : m_nStartPage;
}

bool CPropertySheet::SetActivePage(int index) {
    if (index < 0 || index >= GetPageCount()) return false;
    if (!IsInitialized()) {
        m_nStartPage = index;
        return true;
    }
    m_pTabs->setCurrentIndex(index);
    return m_nShown == index;
}

bool CPropertySheet::OnInitDialog() {
    m_bSwitching = true;
    m_pTabs->setCurrentIndex(m_nStartPage);
    m_bSwitching = false;
    m_nShown = m_nStartPage;
    if (CPropertyPage* page = GetPage(m_nShown)) {
        page->EnsureInitialized();
        page->OnSetActive();
    }
    return true;
}

void CPropertySheet::OnOK() {
    if (CPropertyPage* active = GetActivePage(); active && !active->OnKillActive()) return;
    for (CPropertyPage* page : m_pages) {
        page->EnsureInitialized();
        page->OnOK();
    }
    EndDialog(IDOK);
}

void CPropertySheet::OnCancel() {
    for (CPropertyPage* page : m_pages) page->OnCancel();
    EndDialog(IDCANCEL);
}
