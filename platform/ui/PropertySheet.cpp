/*
 * Runs a tabbed dialog whose pages are built only when first needed. AddPage puts page, tab and
 * stack entry at the same index, and that index is also the tab's id in the button group, so a
 * click leads straight to ShowPage. Before the dialog is initialised only m_nStartPage changes;
 * OnInitDialog shows that page, and from then on m_nShown is the page in front. OK and Cancel
 * visit all pages before the dialog ends.
 */
#include "platform/ui/PropertySheet.h"

#include <QButtonGroup>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "platform/ui/Accessibility.h"

CPropertyPage::CPropertyPage(UINT templateId, const CString& caption)
    : m_nTemplateId(templateId), m_strCaption(caption) {
    setObjectName(QString("page%1").arg(templateId));
}

void CPropertyPage::EnsureInitialized() {
    if (m_bInitialized) return;
    // Set before OnInitDialog, so a page that comes back here during its own set-up is not built
    // twice.
    m_bInitialized = true;
    OnInitDialog();
    NameControlsFromLayout(this);
}

CPropertySheet::CPropertySheet(const CString& caption, UINT templateId, QWidget* parent)
    : CDialog(templateId, parent) {
    setWindowTitle(QString::fromUtf8(caption.c_str()));
    auto* layout = new QVBoxLayout(this);
    m_pTabLayout = new QVBoxLayout;
    m_pTabLayout->setSpacing(0);
    layout->addLayout(m_pTabLayout);
    m_pTabGroup = new QButtonGroup(this);
    m_pTabGroup->setExclusive(true);
    m_pStack = new QStackedWidget(this);
    m_pStack->setFrameShape(QFrame::StyledPanel);
    layout->setSpacing(0);
    layout->addWidget(m_pStack, 1);
    auto* buttons = new QDialogButtonBox(this);
    AddButton(IDOK, buttons->addButton(QDialogButtonBox::Ok));
    AddButton(IDCANCEL, buttons->addButton(QDialogButtonBox::Cancel));
    layout->addSpacing(8);
    layout->addWidget(buttons);
    // idClicked reports clicks only, so the setChecked calls in this class do not lead back into
    // ShowPage.
    connect(m_pTabGroup, &QButtonGroup::idClicked, this, [this](int index) { ShowPage(index); });
}

// Asks the old page first and changes nothing until it agrees. On a click the exclusive group has
// already checked the new tab, so a refusal must check the old one again.
void CPropertySheet::ShowPage(int index) {
    if (m_bSwitching || index == m_nShown) return;
    // A page that refuses to let go stays in front.
    CPropertyPage* old = GetPage(m_nShown);
    if (old && !old->OnKillActive()) {
        if (QAbstractButton* tab = GetTab(m_nShown)) tab->setChecked(true);
        return;
    }
    m_nShown = index;
    m_pStack->setCurrentIndex(index);
    if (QAbstractButton* tab = GetTab(index)) tab->setChecked(true);
    if (CPropertyPage* page = GetPage(index)) {
        // Controls must exist before OnSetActive, which may use them; a page met for the first
        // time is built here.
        page->EnsureInitialized();
        page->OnSetActive();
    }
}

QAbstractButton* CPropertySheet::GetTab(int index) const {
    if (index < 0 || index >= static_cast<int>(m_tabs.size())) return nullptr;
    return m_tabs[static_cast<size_t>(index)];
}

void CPropertySheet::AddPage(CPropertyPage* page) {
    if (!page) return;
    m_pages.push_back(page);
    m_pStack->addWidget(page);
    auto* tab = new QToolButton(this);
    tab->setObjectName(QString("tab%1").arg(m_tabs.size()));
    tab->setText(QString::fromUtf8(page->GetCaption().c_str()));
    tab->setCheckable(true);
    tab->setToolButtonStyle(Qt::ToolButtonTextOnly);
    tab->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    tab->setStyleSheet(
        "QToolButton { border: 1px solid palette(mid); border-bottom: none; padding: 3px 10px;"
        " background: palette(button); }"
        "QToolButton:checked { background: palette(base); border-top: 2px solid palette(highlight); }");
    // The size before the push is the new tab's index: 0 for the first, as for its page.
    m_pTabGroup->addButton(tab, static_cast<int>(m_tabs.size()));
    m_tabs.push_back(tab);
    if (m_tabs.size() == 1) tab->setChecked(true);
    LayOutTabs();
}

// Rows left to right, each up to the row width; the last row sits on the pages.
void CPropertySheet::LayOutTabs() {
    for (QWidget* row : m_rows) {
        m_pTabLayout->removeWidget(row);
        for (QAbstractButton* tab : m_tabs)
            if (tab->parentWidget() == row) tab->setParent(this);
        delete row;
    }
    m_rows.clear();
    QHBoxLayout* rowLayout = nullptr;
    int used = 0;
    for (QAbstractButton* tab : m_tabs) {
        const int w = tab->sizeHint().width();
        // With three tabs 200 wide, the third would reach 600, over the limit of 560, and opens a
        // second row. The test for used > 0 lets a tab wider than the limit stay in the row just
        // opened for it.
        if (!rowLayout || (used > 0 && used + w > kTabRowWidth)) {
            auto* row = new QWidget(this);
            rowLayout = new QHBoxLayout(row);
            rowLayout->setContentsMargins(0, 0, 0, 0);
            rowLayout->setSpacing(0);
            m_pTabLayout->addWidget(row);
            m_rows.push_back(row);
            used = 0;
        }
        tab->setParent(m_rows.back());
        rowLayout->addWidget(tab);
        tab->show();
        used += w;
    }
    // Each row's tabs share out its width, as stacked tabs do.
    for (QWidget* row : m_rows) row->setMinimumWidth(row->sizeHint().width());
}

CPropertyPage* CPropertySheet::GetPage(int index) const {
    if (index < 0 || index >= GetPageCount()) return nullptr;
    return m_pages[static_cast<size_t>(index)];
}

int CPropertySheet::GetActiveIndex() const {
    // Until OnInitDialog has run m_nShown is -1, so the page chosen to open first is reported
    // instead.
    return IsInitialized() ? m_nShown : m_nStartPage;
}

bool CPropertySheet::SetActivePage(int index) {
    if (index < 0 || index >= GetPageCount()) return false;
    if (!IsInitialized()) {
        m_nStartPage = index;
        return true;
    }
    ShowPage(index);
    // False here means that the page in front refused to be left.
    return m_nShown == index;
}

bool CPropertySheet::OnInitDialog() {
    m_bSwitching = true;
    m_pStack->setCurrentIndex(m_nStartPage);
    if (QAbstractButton* tab = GetTab(m_nStartPage)) tab->setChecked(true);
    m_bSwitching = false;
    m_nShown = m_nStartPage;
    // No page is being left yet, so this does the second half of ShowPage without asking
    // OnKillActive.
    if (CPropertyPage* page = GetPage(m_nShown)) {
        page->EnsureInitialized();
        page->OnSetActive();
    }
    return true;
}

void CPropertySheet::OnOK() {
    // Only the page in front is asked; ShowPage asked the others when they were left.
    if (CPropertyPage* active = GetActivePage(); active && !active->OnKillActive()) return;
    for (CPropertyPage* page : m_pages) {
        // A page that was never opened is built now, so that its OnOK finds its controls.
        page->EnsureInitialized();
        page->OnOK();
    }
    EndDialog(IDOK);
}

void CPropertySheet::OnCancel() {
    // Pages are not built for this, so an OnCancel override must cope with a page whose
    // OnInitDialog never ran.
    for (CPropertyPage* page : m_pages) page->OnCancel();
    EndDialog(IDCANCEL);
}
