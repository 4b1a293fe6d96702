/*
 * Replaces text in page titles and remembers the texts and options in the profile. OnInitDialog
 * fills the controls from there; both the Replace button and OK go through ApplySearchReplace,
 * which reads the controls, saves options and histories, collects the pages and has
 * ReplaceInTitles change them. If titles changed, the old ones go to the document's undo list and
 * the tree is repainted.
 */
#include "pages/PageSearchReplaceDlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <algorithm>

#include "model/document/TW2Doc1.h"
#include "model/library/DocumentModel.h"
#include "model/library/PageIterator.h"
#include "model/library/PageNode.h"
#include "pages/PageTitleSearch.h"
#include "pages/TreeViewPages.h"
#include "platform/base/Profile.h"
#include "platform/ui/UiService.h"

namespace {
constexpr const char* kSection = "Pagelist Search and Replace";

// Entries are numbered from 1 in the profile, so format gets 1 to count. The stored count is
// limited by "Maximum History": a count of 30 with a maximum of 20 reads 20 entries. With
// keepEmpty false the list can be shorter than the count.
std::vector<std::string> ReadHistory(const char* countKey, const char* format, bool keepEmpty) {
    const int maximum = GetProfileInt(kSection, "Maximum History", 20);
    const int count = std::min(GetProfileInt(kSection, countKey, 0), maximum);
    std::vector<std::string> list;
    for (int i = 1; i <= count; ++i) {
        const std::string entry = GetProfileString(kSection, StringPrintf(format, i).c_str(), "").str();
        if (keepEmpty || !entry.empty()) list.push_back(entry);
    }
    return list;
}

void WriteHistory(const std::vector<std::string>& list, const char* countKey, const char* format) {
    const int n =
        std::min<int>(static_cast<int>(list.size()), GetProfileInt(kSection, "Maximum History", 20));
    // Entries above n stay in the profile, but ReadHistory stops at this count and does not see
    // them.
    WriteProfileInt(kSection, countKey, n);
    for (int i = 0; i < n; ++i)
        WriteProfileString(kSection, StringPrintf(format, i + 1).c_str(), list[size_t(i)].c_str());
}
}  // namespace

CPageSearchReplaceDlg::CPageSearchReplaceDlg(CTW2Doc1* document, CTreeViewPages* tree, QWidget* parent)
    : CDialog(IDD, parent), m_pDocument(document), m_pTree(tree) {
    setWindowTitle("Page Description Search and Replace");
    auto* grid = new QGridLayout;
    m_pFind = new QComboBox(this);
    m_pFind->setEditable(true);
    m_pReplace = new QComboBox(this);
    m_pReplace->setEditable(true);
    RegisterControl(kFind, m_pFind);
    RegisterControl(kReplace, m_pReplace);
    grid->addWidget(new QLabel("Find:", this), 0, 0);
    grid->addWidget(m_pFind, 0, 1);
    grid->addWidget(new QLabel("Replace with:", this), 1, 0);
    grid->addWidget(m_pReplace, 1, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addWidget(new QLabel("Search is case sensitive.", this));
    layout->addWidget(RegisterControl(kAllPages, new QRadioButton("Search All Pages", this)));
    layout->addWidget(RegisterControl(kSelectedPages, new QRadioButton("Search Only Selected Pages", this)));
    layout->addWidget(
        RegisterControl(kCopyFileName, new QCheckBox("Copy filename if page title is blank.", this)));
    auto* replace = new QPushButton("Replace", this);
    AddButton(kReplaceButton, replace);
    // Replace leaves the dialog open, so several texts can be replaced one after another.
    OnCommand(kReplaceButton, [this] { ApplySearchReplace(true); });
    layout->addWidget(replace);
    layout->addLayout(MakeOkCancelRow());
}

bool CPageSearchReplaceDlg::OnInitDialog() {
    const std::vector<std::string> finds = ReadHistory("Number of Find", "Find%d", false);
    // Empty entries are kept here because replacing with nothing is a valid choice, while an empty
    // search text is left out of the list above.
    const std::vector<std::string> replaces = ReadHistory("Number of Replace", "Replace%d", true);
    for (const std::string& f : finds) m_pFind->addItem(QString::fromStdString(f));
    for (const std::string& r : replaces) m_pReplace->addItem(QString::fromStdString(r));
    const int maximum = GetProfileInt(kSection, "Maximum History", 20);
    // Without a stored entry the member keeps its value, so a text the caller set before is then
    // shown.
    if (std::min(GetProfileInt(kSection, "Number of Find", 0), maximum) > 0)
        m_strFind = GetProfileString(kSection, "Find1", "");
    if (std::min(GetProfileInt(kSection, "Number of Replace", 0), maximum) > 0)
        m_strReplace = GetProfileString(kSection, "Replace1", "");
    m_pFind->setEditText(QString::fromStdString(m_strFind.str()));
    m_pReplace->setEditText(QString::fromStdString(m_strReplace.str()));
    m_nWhichPages = GetProfileInt(kSection, "Search Which Pages", 0);
    m_bCopyFileName = GetProfileInt(kSection, "Copy Filename", 1) != 0;
    // A stored value other than 1 selects all pages.
    CheckDlgButton(m_nWhichPages == 1 ? kSelectedPages : kAllPages, 1);
    CheckDlgButton(kCopyFileName, m_bCopyFileName ? 1 : 0);
    return true;
}

int CPageSearchReplaceDlg::ApplySearchReplace(bool fromReplace) {
    m_strFind = m_pFind->currentText().toStdString().c_str();
    m_strReplace = m_pReplace->currentText().toStdString().c_str();
    m_nWhichPages = IsDlgButtonChecked(kSelectedPages) ? 1 : 0;
    m_bCopyFileName = IsDlgButtonChecked(kCopyFileName) != 0;
    WriteProfileInt(kSection, "Search Which Pages", m_nWhichPages);
    WriteProfileInt(kSection, "Copy Filename", m_bCopyFileName ? 1 : 0);

    // Read again from the profile, which holds the histories; the drop-down lists are filled only
    // in OnInitDialog and do not show texts added since.
    std::vector<std::string> finds = ReadHistory("Number of Find", "Find%d", false);
    if (PutFirstInHistory(finds, m_strFind.str())) WriteHistory(finds, "Number of Find", "Find%d");
    std::vector<std::string> replaces = ReadHistory("Number of Replace", "Replace%d", true);
    if (PutFirstInHistory(replaces, m_strReplace.str()))
        WriteHistory(replaces, "Number of Replace", "Replace%d");

    std::vector<CPageNode*> pages;
    // Without a tree there is no selection to ask for, so the search then covers the whole
    // document.
    if (m_nWhichPages == 1 && m_pTree) {
        m_pTree->GetSelectedPages(pages);
    } else if (m_pDocument) {
        for (CPageIterator it(m_pDocument->GetDocumentModel()); CPageNode* page = it.Current(); it.Next())
            pages.push_back(page);
    }
    std::vector<std::pair<CPageNode*, std::string>> before;
    // The titles have to be copied before ReplaceInTitles overwrites them. All searched pages are
    // included, since it is not yet known which ones will change.
    for (CPageNode* page : pages) before.emplace_back(page, page->GetTitle());
    const int changed = ReplaceInTitles(pages, m_strFind.str(), m_strReplace.str(), m_bCopyFileName);
    if (changed > 0) {
        if (m_pDocument) {
            m_pDocument->GetUndoList().RecordPageTitles(before, TRUE);
            m_pDocument->m_nPagesChanged = 1;
            m_pDocument->MarkModified(true);
        }
        if (m_pTree) m_pTree->Repaint();
    } else if (fromReplace) {
        CUiService::Instance().MessageBox("\"" + m_strFind + "\" was not found!", MB_OK);
    }
    return changed;
}

// OK runs the replacement too, whether or not Replace was used before, and then closes.
void CPageSearchReplaceDlg::OnOK() {
    ApplySearchReplace(false);
    CDialog::OnOK();
}
