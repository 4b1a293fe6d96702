/*
 * Asks for a zip file name and for which pages to include, moving both between the controls and
 * the public members through UpdateData. Browse reads the form, lets the user pick a file, and
 * writes the form back with the extension changed to ".zip".
 */
#include "collab/ZipDocumentDlg.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "model/util/SplitPath.h"
#include "platform/ui/UiService.h"

namespace {

// The order is the meaning of m_nWhichPages: UpdateData uses the position in this array as its
// value, and the button texts in OnInitDialog follow the same order.
const int kChoices[3] = {CZipDocumentDlg::kIndexOnly, CZipDocumentDlg::kSelectedPages,
                         CZipDocumentDlg::kAllPages};

}  // namespace

CZipDocumentDlg::CZipDocumentDlg(int selectedCount, QWidget* parent)
    : CDialog(IDD, parent), m_nSelectedCount(selectedCount) {}

CString CZipDocumentDlg::AsZipName(const CString& chosen) {
    return CSplitPath(chosen).WithExtension(".zip");
}

bool CZipDocumentDlg::OnInitDialog() {
    setWindowTitle("Zip Zembrix Document");
    auto* box = new QVBoxLayout(this);
    box->addWidget(new QLabel("Name of Zipfile", this));
    auto* row = new QHBoxLayout;
    row->addWidget(RegisterControl(kZipFile, new QLineEdit(this)), 1);
    row->addWidget(AddButton(kBrowse, new QPushButton("Browse", this)));
    box->addLayout(row);
    auto* group = new QGroupBox("Which pages do you want to zip?", this);
    auto* choices = new QVBoxLayout(group);
    const char* texts[3] = {"Index Only", "Selected Pages", "All Pages"};
    for (int i = 0; i < 3; ++i)
        choices->addWidget(RegisterControl(kChoices[i], new QRadioButton(texts[i], group)));
    box->addWidget(group);
    box->addLayout(MakeOkCancelRow());
    setMinimumWidth(420);
    OnCommand(kBrowse, [this] { OnBrowse(); });

    // With no pages selected, a preset of "Selected Pages" becomes "All Pages", since that button
    // is disabled below and must not start out checked.
    if (m_nSelectedCount <= 0 && m_nWhichPages == 1) m_nWhichPages = 2;
    UpdateData(false);
    EnableWindow(GetDlgItem(kSelectedPages), m_nSelectedCount > 0);
    return true;
}

bool CZipDocumentDlg::UpdateData(bool save) {
    if (save) {
        m_strZipFile = GetDlgItemText(kZipFile);
        // Stays -1 when no button is checked, so the caller can get -1 back if it preset nothing
        // and the user chose nothing.
        m_nWhichPages = -1;
        for (int i = 0; i < 3; ++i)
            if (IsDlgButtonChecked(kChoices[i])) m_nWhichPages = i;
    } else {
        SetDlgItemText(kZipFile, m_strZipFile);
        for (int i = 0; i < 3; ++i) CheckDlgButton(kChoices[i], m_nWhichPages == i ? 1 : 0);
    }
    return true;
}

void CZipDocumentDlg::OnBrowse() {
    // Read first, so that the typed name seeds the file dialog and the page choice made so far
    // survives the refill at the end. Cancelling leaves the boxes as they are.
    UpdateData(true);
    CFileDialogRequest request;
    request.open = true;
    request.title = "Name of Zipfile";
    request.filter = kFilter;
    request.initial = m_strZipFile;
    CFileDialogState state;
    if (!CUiService::Instance().RunFileDialog(request, state) || state.fileName.IsEmpty()) return;
    m_strZipFile = AsZipName(state.fileName);
    UpdateData(false);
}
