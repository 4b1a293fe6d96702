/*
 * Backs a dialog that takes passwords off document pages, either all of them or chosen ones, from
 * the whole document or from the selected pages. Picking a radio button runs OnChoice, which for
 * the two list choices fills the list from CollectRemovablePasswords and keeps the same entries in
 * m_entries. OnOK reads the buttons again, turns the chosen rows back into passwords through
 * m_entries and hands them to RemovePagePasswords. The list rows and m_entries must therefore be
 * rebuilt together.
 */
#include "model/document/UnprotectPagesDlg.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <algorithm>
#include <map>

#include "model/document/TW2Doc1.h"
#include "model/library/DocumentModel.h"
#include "model/library/PageIterator.h"
#include "model/library/PageNode.h"
#include "platform/ui/UiService.h"

namespace {
// A password held by six pages is labelled with four titles followed by " and 2 more".
constexpr int kShownTitles = 4;

std::string PageName(CTW2Doc1& doc, CPageNode* page) {
    std::string title = page->GetDisplayTitle(true);
    if (title.empty()) title = StringPrintf("Page %d", doc.GetDocumentModel()->GetPageIndex(page));
    return title;
}
}  // namespace

// Passwords come out in the order they are first met on the pages, and those the document has not
// stored are left out. The label names the pages holding a password, never the password itself.
std::vector<CRemovablePassword> CollectRemovablePasswords(CTW2Doc1& doc,
                                                          const std::vector<CPageNode*>& pages) {
    std::vector<std::string> order;
    std::map<std::string, std::vector<CPageNode*>> holders;
    for (CPageNode* page : pages) {
        if (!page) continue;
        for (int i = 0; i < page->GetPasswordCount(); ++i) {
            const std::string password = page->GetPassword(i);
            if (!doc.IsStoredPagePassword(password.c_str())) continue;
            // The lookup creates an empty list for a new password, so emptiness marks the first
            // meeting. The page is added right after, which keeps each password in the order only
            // once.
            auto& list = holders[password];
            if (list.empty()) order.push_back(password);
            // A page passed in twice, or holding the same password twice, is named once in the
            // label.
            if (std::find(list.begin(), list.end(), page) == list.end()) list.push_back(page);
        }
    }
    std::vector<CRemovablePassword> out;
    // Counts equal labels: the first stays as it is, the second gets " (2)", the third " (3)".
    std::map<std::string, int> seen;
    for (const std::string& password : order) {
        const auto& list = holders[password];
        std::string label = "Password of ";
        for (size_t i = 0; i < list.size() && i < kShownTitles; ++i) {
            if (i) label += ", ";
            label += PageName(doc, list[i]);
        }
        if (list.size() > kShownTitles)
            label += StringPrintf(" and %d more", static_cast<int>(list.size() - kShownTitles));
        // Two passwords on the same pages must still be told apart.
        if (const int n = ++seen[label]; n > 1) label += StringPrintf(" (%d)", n);
        out.push_back({password, label});
    }
    return out;
}

// A null list means every password; otherwise only the listed ones go. The result counts pages
// left protected because they are not unlocked, and is always 0 when a list is given, even if
// pages still hold other passwords.
int RemovePagePasswords(CTW2Doc1& doc, const std::vector<CPageNode*>& pages,
                        const std::vector<std::string>* passwords) {
    if (passwords) {
        // Only passwords the user has given are removed; a page holding one was open to this user.
        std::vector<std::string> known;
        for (const std::string& password : *passwords)
            if (doc.IsStoredPagePassword(password.c_str())) known.push_back(password);
        for (CPageNode* page : pages)
            if (page)
                for (const std::string& password : known) page->RemovePassword(password);
        // Runs once, after the last removal, so it works on the final set of passwords.
        doc.ApplyPagePasswords();
        return 0;
    }
    int kept = 0;
    for (CPageNode* page : pages) {
        // Pages without passwords are not counted as kept, so the later message speaks only of
        // protected ones.
        if (!page || page->GetPasswordCount() == 0) continue;
        // A protection goes only with the password that opens it: a page the user never opened keeps it.
        if (!doc.IsPageUnlocked(page)) {
            ++kept;
            continue;
        }
        page->ClearPasswords();
        CTW2Doc1::SetPageLocked(page, false);
    }
    return kept;
}

CUnprotectPagesDlg::CUnprotectPagesDlg(CTW2Doc1* document, QWidget* parent)
    : CDialog(IDD_UNPROTECT_PAGES, parent), m_pDocument(document) {}

QListWidget* CUnprotectPagesDlg::List() const {
    return GetDlgItemAs<QListWidget>(IDC_UNPROTECT_LIST);
}

bool CUnprotectPagesDlg::OnInitDialog() {
    setWindowTitle("Unprotect Pages");
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(
        new QLabel("Which page passwords do you want to remove?\nChoose an option below.", this));
    auto* group = new QButtonGroup(this);
    static const struct {
        int id;
        const char* text;
    } choices[] = {
        {IDC_UNPROTECT_ALL_FROM_ALL, "Remove ALL passwords from ALL pages."},
        {IDC_UNPROTECT_ALL_FROM_SELECTED, "Remove ALL passwords from SELECTED pages."},
        {IDC_UNPROTECT_SELECTED_FROM_ALL, "Remove SELECTED passwords from ALL pages."},
        {IDC_UNPROTECT_SELECTED_FROM_SELECTED, "Remove SELECTED passwords from SELECTED pages."},
    };
    for (int i = 0; i < 4; ++i) {
        auto* radio = new QRadioButton(choices[i].text, this);
        group->addButton(radio, i);
        layout->addWidget(RegisterControl(choices[i].id, radio));
        // A switch between buttons also fires for the one turned off; only the one turned on may
        // set the choice.
        connect(radio, &QRadioButton::toggled, this, [this, i](bool on) {
            if (on) OnChoice(i);
        });
    }
    auto* label = new QLabel("Select Passwords to Remove Here", this);
    label->setAlignment(Qt::AlignCenter);
    layout->addWidget(RegisterControl(IDC_UNPROTECT_LIST_LABEL, label));
    auto* list = new QListWidget(this);
    list->setSortingEnabled(true);
    list->setSelectionMode(QAbstractItemView::MultiSelection);
    layout->addWidget(RegisterControl(IDC_UNPROTECT_LIST, list));
    connect(list, &QListWidget::itemSelectionChanged, this, [this] { UpdateOkButton(ChoiceFromButtons()); });
    layout->addLayout(MakeOkCancelRow());

    ShowDlgItem(IDC_UNPROTECT_LIST_LABEL, false);
    ShowDlgItem(IDC_UNPROTECT_LIST, false);
    UpdateOkButton(m_nChoice);
    return true;
}

// Relies on the four radio button ids being consecutive and in the order of the choices table.
// Gives -1 while nothing is checked.
int CUnprotectPagesDlg::ChoiceFromButtons() const {
    for (int i = 0; i < 4; ++i)
        if (IsDlgButtonChecked(IDC_UNPROTECT_ALL_FROM_ALL + i) == BST_CHECKED) return i;
    return -1;
}

std::vector<CPageNode*> CUnprotectPagesDlg::AllPages() const {
    std::vector<CPageNode*> pages;
    if (m_pDocument)
        for (CPageIterator it(m_pDocument->GetDocumentModel()); CPageNode* page = it.Current(); it.Next())
            pages.push_back(page);
    return pages;
}

// Choices 2 and 3 work with the list. Each rebuild drops the earlier selection, so OK is disabled
// again until a row is picked.
void CUnprotectPagesDlg::OnChoice(int choice) {
    m_nChoice = choice;
    const bool listed = choice >= 2;
    ShowDlgItem(IDC_UNPROTECT_LIST_LABEL, listed);
    ShowDlgItem(IDC_UNPROTECT_LIST, listed);
    if (listed && m_pDocument) {
        QListWidget* list = List();
        // Clearing the list could otherwise signal a selection change halfway through the rebuild;
        // the button is updated explicitly at the end instead.
        const QSignalBlocker quiet(list);
        list->clear();
        m_entries = CollectRemovablePasswords(*m_pDocument, choice == 2 ? AllPages() : m_selected);
        for (size_t i = 0; i < m_entries.size(); ++i) {
            auto* item = new QListWidgetItem(QString::fromStdString(m_entries[i].label));
            // The list sorts its rows by label, so a row's position says nothing about its entry.
            // The index into m_entries travels with the item.
            item->setData(Qt::UserRole, static_cast<int>(i));
            list->addItem(item);
        }
    }
    UpdateOkButton(choice);
    update();
}

// Choices 0 and 1 need nothing more, 2 and 3 need at least one selected row, and -1 leaves OK
// disabled.
void CUnprotectPagesDlg::UpdateOkButton(int choice) {
    bool enable = choice == 0 || choice == 1;
    if (choice >= 2) enable = !List()->selectedItems().isEmpty();
    EnableDlgItem(IDOK, enable);
}

void CUnprotectPagesDlg::OnOK() {
    const int choice = ChoiceFromButtons();
    if (!m_pDocument || choice < 0) return;
    if (choice >= 2 && List()->selectedItems().isEmpty()) return;
    m_nChoice = choice;
    // Even choices cover the whole document, odd ones the selected pages.
    const std::vector<CPageNode*> pages = (choice == 0 || choice == 2) ? AllPages() : m_selected;
    if (choice <= 1) {
        m_nKept = RemovePagePasswords(*m_pDocument, pages, nullptr);
    } else {
        std::vector<std::string> chosen;
        for (QListWidgetItem* item : List()->selectedItems()) {
            const int index = item->data(Qt::UserRole).toInt();
            if (index >= 0 && index < static_cast<int>(m_entries.size()))
                chosen.push_back(m_entries[static_cast<size_t>(index)].password);
        }
        m_nKept = RemovePagePasswords(*m_pDocument, pages, &chosen);
    }
    // Only choices 0 and 1 can get here with a count above zero. The dialog still closes with OK
    // afterwards, since the other pages have been changed.
    if (m_nKept > 0)
        AfxMessageBox(StringPrintf("%d protected pages keep their passwords.\n\nA page's protection can be "
                                   "removed only after its password has been given.",
                                   m_nKept),
                      MB_OK);
    if (IPageTreePane* tree = m_pDocument->GetPageTreeView()) tree->Repaint();
    EndDialog(IDOK);
}
