/*
 * Shows the projects of a root folder in a list and lets the user open or rename one. The list is
 * filled from ListProjects, and m_mapProjects leads from each shown name to its document's path,
 * so list and map have to be filled together. Opening stores the chosen path in m_strDocPath and
 * ends the dialog with IDOK, for the caller to read. Renaming leaves the file work to
 * RenameProject, then reports the new path if the open document was the one renamed and fills the
 * list again.
 */
#include "collab/MyProjectsDlg.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <filesystem>

#include "pages/SmallDialogs.h"
#include "platform/ui/UiService.h"

CMyProjectsDlg::CMyProjectsDlg(const CString& root, QWidget* parent)
    : CDialog(IDD, parent), m_strRoot(root) {}

// The controls are registered under their ids before the list is filled, because the other methods
// look them up by id.
bool CMyProjectsDlg::OnInitDialog() {
    setWindowTitle("My Zembrix Projects");
    auto* box = new QVBoxLayout(this);
    auto* root = new QLineEdit(this);
    root->setReadOnly(true);
    box->addWidget(RegisterControl(kRoot, root));
    auto* list = new QListWidget(this);
    box->addWidget(RegisterControl(kList, list));
    connect(list, &QListWidget::currentRowChanged, this, [this] { OnSelChange(); });
    connect(list, &QListWidget::itemDoubleClicked, this, [this] { OnOpenProject(); });
    auto* row = new QHBoxLayout;
    auto* open = new QPushButton("Open Project", this);
    open->setDefault(true);
    row->addWidget(AddButton(kOpen, open));
    row->addWidget(AddButton(kRename, new QPushButton("Rename Project", this)));
    row->addWidget(AddButton(kDelete, new QPushButton("Delete Project", this)));
    row->addWidget(AddButton(IDCANCEL, new QPushButton("Cancel", this)));
    box->addLayout(row);
    OnCommand(kOpen, [this] { OnOpenProject(); });
    OnCommand(kRename, [this] { OnRenameProject(); });
    OnCommand(kDelete, [] {});  // what deleting a project should do is not settled
    setMinimumWidth(420);
    RefreshProjectList();
    // The callback is optional. When it names an open document, that document's project is
    // selected from the start.
    if (openDocumentPath) {
        const CString open = openDocumentPath();
        if (!open.IsEmpty()) SelectStartingWith(std::filesystem::path(open.str()).stem().string());
    }
    return true;
}

void CMyProjectsDlg::RefreshProjectList() {
    auto* list = GetDlgItemAs<QListWidget>(kList);
    list->clear();
    m_mapProjects.clear();
    SetDlgItemText(kRoot, m_strRoot);
    std::vector<CProjectEntry> projects = ListProjects(m_strRoot.str());
    // The list is sorted by the names it shows, without case.
    std::stable_sort(projects.begin(), projects.end(), [](const CProjectEntry& a, const CProjectEntry& b) {
        return QString::fromStdString(a.name).compare(QString::fromStdString(b.name), Qt::CaseInsensitive) <
               0;
    });
    for (const CProjectEntry& p : projects) {
        // The shown name is the key to the path, so of two folders whose documents have the same
        // name only the first is listed, and its path isn't overwritten.
        if (m_mapProjects.count(p.name)) continue;
        m_mapProjects[p.name] = p.document;
        list->addItem(QString::fromStdString(p.name));
    }
    // Starts with nothing selected. OnSelChange is called directly because Qt sends no signal when
    // the current row was -1 already.
    list->setCurrentRow(-1);
    OnSelChange();
}

int CMyProjectsDlg::GetSelection() const {
    return GetDlgItemAs<QListWidget>(kList)->currentRow();
}

// Open, rename and delete need a selected project; Cancel stays usable without one.
void CMyProjectsDlg::OnSelChange() {
    const bool any = GetSelection() >= 0;
    for (int id : {kOpen, kRename, kDelete}) EnableWindow(GetDlgItem(id), any);
}

// Takes the first match in list order, with case counted. "Plan" also fits "Plan B", but sorts
// ahead of it and is found first. Without a match the selection stays as it was.
void CMyProjectsDlg::SelectStartingWith(const CString& prefix) {
    auto* list = GetDlgItemAs<QListWidget>(kList);
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->text().startsWith(QString::fromStdString(prefix.str()))) {
            list->setCurrentRow(i);
            break;
        }
    OnSelChange();
}

void CMyProjectsDlg::OnOpenProject() {
    auto* list = GetDlgItemAs<QListWidget>(kList);
    // Without a current row there is no item to read a name from, so the dialog stays open.
    if (list->currentRow() < 0) return;
    m_strDocPath = m_mapProjects[list->currentItem()->text().toStdString()];
    EndDialog(IDOK);
}

void CMyProjectsDlg::OnRenameProject() {
    auto* list = GetDlgItemAs<QListWidget>(kList);
    if (list->currentRow() < 0) return;
    const std::string document = m_mapProjects[list->currentItem()->text().toStdString()];
    CEnterStringDlg entry(std::filesystem::path(document).stem().string(), "Enter the NEW Project Name",
                          this);
    if (entry.DoModal() != IDOK) return;
    CUiService& ui = CUiService::Instance();
    // RenameProject has no window of its own; the two callbacks turn its question into a Yes/No
    // box and its messages into plain ones. Anything but Yes counts as a refusal to overwrite.
    const std::string renamed = RenameProject(
        {document, entry.m_strText.str()},
        [&](const std::string& question) {
            return ui.MessageBox(question, MB_YESNO | MB_ICONQUESTION) == IDYES;
        },
        [&](const std::string& text) { ui.MessageBox(text, MB_OK); });
    // An empty result means nothing was renamed, so the list and the selection stay as they are.
    if (renamed.empty()) return;
    // The program may have this very document open. Its old path is gone after the rename, so the
    // new one is handed on, provided both callbacks are set.
    if (openDocumentPath && setOpenDocumentPath && openDocumentPath().str() == document)
        setOpenDocumentPath(renamed);
    // Filling the list clears the selection, so the renamed project is selected only afterwards.
    RefreshProjectList();
    SelectStartingWith(entry.m_strText);
}
