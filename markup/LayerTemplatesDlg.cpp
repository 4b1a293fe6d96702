/*
 * Lets the user pick saved templates and either adds them as layers to a choice of pages or
 * deletes them from the template file. The list is filled from the file in file order, so row i
 * stands for template i + 1, and deleting depends on that match. Restoring builds each chosen
 * template once and copies it onto every page in scope that can take it. The document and the
 * layer pane are set by the caller before the dialog runs; without a document, restoring does
 * nothing.
 */
#include "markup/LayerTemplatesDlg.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <memory>

#include "markup/LayerTemplates.h"
#include "markup/ListViewLayers.h"
#include "model/document/DocumentHost.h"
#include "model/document/PageViewData.h"
#include "model/document/TW2Doc1.h"
#include "model/library/Layer.h"
#include "model/library/PageIterator.h"
#include "model/library/PageNode.h"
#include "platform/ui/UiService.h"

namespace {
// The position in this array is the scope number that Scope returns and RestoreTemplates takes: 0
// current page, 1 selected pages, 2 all pages.
constexpr int kScopeIds[3] = {CLayerTemplatesDlg::kCurrentPage, CLayerTemplatesDlg::kSelectedPages,
                              CLayerTemplatesDlg::kAllPages};
}

bool CLayerTemplatesDlg::OnInitDialog() {
    setWindowTitle("Layer Templates");
    auto* layout = new QVBoxLayout(this);
    m_pList = new QListWidget(this);
    m_pList->setSelectionMode(QAbstractItemView::MultiSelection);
    layout->addWidget(RegisterControl(kList, m_pList));
    auto* row = new QHBoxLayout;
    auto* all = new QPushButton("Select All", this);
    auto* none = new QPushButton("Select None", this);
    row->addWidget(RegisterControl(kSelectAll, all));
    row->addWidget(RegisterControl(kSelectNone, none));
    layout->addLayout(row);
    connect(all, &QPushButton::clicked, m_pList, &QListWidget::selectAll);
    connect(none, &QPushButton::clicked, m_pList, &QListWidget::clearSelection);
    auto* box = new QGroupBox("Apply To", this);
    auto* inner = new QVBoxLayout(box);
    // The group makes the three radio buttons exclude one another.
    auto* group = new QButtonGroup(box);
    const char* texts[3] = {"Current Page", "Selected Pages", "ALLPages"};
    for (int i = 0; i < 3; ++i) {
        auto* radio = new QRadioButton(texts[i], box);
        group->addButton(radio);
        inner->addWidget(RegisterControl(kScopeIds[i], radio));
    }
    CheckDlgButton(kCurrentPage, BST_CHECKED);
    layout->addWidget(box);
    auto* buttons = new QHBoxLayout;
    auto* restore = new QPushButton("Restore", this);
    auto* remove = new QPushButton("Delete", this);
    auto* close = new QPushButton("Close", this);
    buttons->addWidget(RegisterControl(kRestore, restore));
    buttons->addWidget(RegisterControl(kDelete, remove));
    buttons->addWidget(RegisterControl(IDCANCEL, close));
    layout->addLayout(buttons);
    // Restoring closes the dialog whether or not layers were added, and it ends with IDCANCEL like
    // the Close button, so the result does not tell the caller that layers were added.
    connect(restore, &QPushButton::clicked, this, [this] {
        RestoreTemplates(Scope());
        EndDialog(IDCANCEL);
    });
    connect(remove, &QPushButton::clicked, this, [this] { DeleteSelected(); });
    connect(close, &QPushButton::clicked, this, [this] { EndDialog(IDCANCEL); });
    FillTemplateList();
    return true;
}

int CLayerTemplatesDlg::Scope() const {
    for (int i = 0; i < 3; ++i)
        if (IsDlgButtonChecked(kScopeIds[i]) == BST_CHECKED) return i;
    // With no button checked the scope falls back to the current page.
    return 0;
}

void CLayerTemplatesDlg::FillTemplateList() {
    if (!m_pList) return;
    m_pList->clear();
    for (const std::string& name : ReadLayerTemplateNames(LayerTemplatesFile()))
        m_pList->addItem(QString::fromUtf8(name.c_str()));
}

// Pages and templates are both collected first, then combined. A page is passed over when it is an
// external document, has no view data or lacks its image file.
int CLayerTemplatesDlg::RestoreTemplates(int scope) {
    if (!m_pDocument || !m_pList) return 0;
    std::vector<std::unique_ptr<CLayer>> templates;
    for (int i = 0; i < m_pList->count(); ++i)
        if (m_pList->item(i)->isSelected())
            templates.push_back(
                BuildTemplateLayer(m_pList->item(i)->text().toStdString(), LayerTemplatesFile()));
    std::vector<CPageNode*> pages;
    if (scope == 0) {
        if (CPageNode* page = m_pDocument->GetCurrentPage()) pages.push_back(page);
    } else if (scope == 1) {
        // When the page tree offers no selection interface, the page list stays empty and nothing
        // is added.
        if (auto* tree = dynamic_cast<IPageTreeSelection*>(m_pDocument->GetPageTreeView()))
            tree->GetSelectedPages(pages);
    } else {
        CPageIterator it(m_pDocument->GetDocumentModel());
        for (CPageNode* page = it.Current(); page; page = it.Next().Current()) pages.push_back(page);
    }
    int added = 0;
    for (CPageNode* page : pages) {
        const CPageViewData* data = GetPageViewData(page);
        if (page->IsExternalDocument() || !data || !data->IsImageFilePresent()) continue;
        for (const auto& model : templates) {
            bool present = false;
            // Names are compared exactly, with case. A page that already has an item of that name
            // keeps it unchanged, so restoring the same template twice adds nothing the second
            // time.
            for (const auto& item : page->GetItems()) present |= item->GetName() == model->GetName();
            if (present) continue;
            // The layer is added without a name and gets the template's from Assign. SetPage comes
            // after Assign because the template layer was built without a page.
            CLayer* layer = page->AddLayer(std::string(), true, 0);
            layer->Assign(*model);
            layer->SetPage(page);
            ++added;
            // The pane lists the current page only, so layers added to other pages get no row.
            if (page == m_pDocument->GetCurrentPage() && m_pPane) m_pPane->InsertLayerItem(layer);
        }
    }
    if (m_pPane) m_pPane->Repaint();
    // The new layers are saved with the document.
    if (added) m_pDocument->MarkModified(true);
    return added;
}

void CLayerTemplatesDlg::DeleteSelected() {
    if (CUiService::Instance().MessageBox("Are you sure you want to\ndelete these Layer Templates?",
                                          MB_YESNO) != IDYES)
        return;
    // Goes from the last row up because deleting renumbers the entries behind. With rows 0 and 2
    // chosen, entry 3 goes first and then entry 1; the other way round, the third would already
    // have become entry 2.
    for (int i = m_pList->count() - 1; i >= 0; --i)
        if (m_pList->item(i)->isSelected()) DeleteLayerTemplate(i + 1, LayerTemplatesFile());
    FillTemplateList();
}
