/*
 * Lets the user pick a query and applies the answer to the document. RunSelectQuery fetches the
 * queries and hands them to the dialog, which shows the first string of each pair and keeps the
 * pairs in row order, so that the chosen row number finds the file in the second. OK loads that
 * file, another result resets the hotspots, and the view is repainted after either.
 */
#include "pages/SelectQueryDlg.h"

#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>
#include <filesystem>

#include "model/document/TW2Doc1.h"
#include "platform/ui/UiService.h"

CSelectQueryDlg::CSelectQueryDlg(std::vector<std::pair<CString, CString>> queries, QWidget* parent)
    : CDialog(IDD, parent), m_queries(std::move(queries)) {}

bool CSelectQueryDlg::OnInitDialog() {
    setWindowTitle("Select Query for Dynamic Hotspot Display");
    auto* layout = new QVBoxLayout(this);
    auto* list = new QListWidget(this);
    for (const auto& q : m_queries) list->addItem(QString::fromStdString(q.first.str()));
    // With the first row current, OK works without a click in the list.
    if (list->count()) list->setCurrentRow(0);
    layout->addWidget(RegisterControl(kList, list));
    auto* row = new QHBoxLayout;
    auto* show = new QPushButton("Display Query", this);
    show->setDefault(true);
    row->addWidget(AddButton(IDOK, show));
    row->addWidget(AddButton(IDCANCEL, new QPushButton("Display OFF", this)));
    layout->addLayout(row);
    // A double click chooses the entry.
    connect(list, &QListWidget::itemDoubleClicked, this, [this] { ClickButton(IDOK); });
    return true;
}

void CSelectQueryDlg::OnOK() {
    auto* list = GetDlgItemAs<QListWidget>(kList);
    const int row = list ? list->currentRow() : -1;
    // Without a valid row the dialog stays open and m_strQueryFile keeps its value; the check also
    // guards the index below.
    if (row < 0 || row >= static_cast<int>(m_queries.size())) return;
    m_strQueryFile = m_queries[static_cast<size_t>(row)].second;
    CDialog::OnOK();
}

void RunSelectQuery(CTW2Doc1& document, QWidget* parent) {
    auto queries = document.ListQueryFiles();
    // An empty list ends the command before the dialog opens, so hotspots already on display are
    // left alone.
    if (queries.empty()) {
        const std::string folder =
            std::filesystem::path(document.GetDocumentBasePath().str()).parent_path().string();
        CUiService::Instance().MessageBox("No query files found in " + CString(folder.c_str()), MB_OK);
        return;
    }
    CSelectQueryDlg dialog(std::move(queries), parent);
    if (CUiService::Instance().RunModal(dialog) == IDOK) {
        // A negative result counts as a failed read. It is reported, and the repaint below still
        // follows.
        if (document.LoadDynamicHotspots(dialog.m_strQueryFile) < 0)
            CUiService::Instance().MessageBox(
                "The query file\n" + dialog.m_strQueryFile + "\ncannot be read.", MB_OK | MB_ICONEXCLAMATION);
    } else {
        document.ResetDynamicHotspots();
    }
    if (IDocumentView* view = document.GetView()) view->Repaint();
}
