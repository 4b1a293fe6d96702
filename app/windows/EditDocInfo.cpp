/*
 * Fills an options page from the open document and writes the edited values back when the page is
 * applied. OnInitDialog copies the document's values into the member fields, and UpdateData
 * carries them between those fields and the controls, in the direction its argument gives. OnApply
 * reads the controls, compares them with the model, stores them and shows the current page again.
 * Without a CTW2Doc1 document, opening and applying the page do nothing.
 */
#include "app/windows/EditDocInfo.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>

#include "app/windows/OptionsSheetLauncher.h"
#include "model/document/TW2Doc1.h"
#include "model/library/DocumentModel.h"

CEditDocInfo::CEditDocInfo(const COptionsContext& context)
    : CPropertyPage(IDD, "Document Information"), m_pDocument(dynamic_cast<CTW2Doc1*>(context.document)) {
    setMouseTracking(true);
    auto* grid = new QGridLayout;
    // Adds one labelled line to the grid. The id registered here is the one UpdateData uses to
    // reach the edit box.
    auto row = [&](int r, const char* label, int id, bool readOnly) {
        grid->addWidget(new QLabel(label, this), r, 0);
        auto* edit = new QLineEdit(this);
        edit->setReadOnly(readOnly);
        RegisterControl(id, edit);
        grid->addWidget(edit, r, 1);
    };
    row(0, "Title:", kTitle, false);
    row(1, "File Name:", kFileName, true);
    grid->addWidget(new QLabel("Modified:", this), 2, 0);
    grid->addWidget(RegisterControl(kModified, new QLabel("date", this)), 2, 1);
    row(3, "Author ID:", kAuthorId, true);
    row(4, "Initial Page:", kInitialPage, false);

    auto* view = new QGroupBox("Default View", this);
    auto* views = new QVBoxLayout(view);
    views->addWidget(RegisterControl(kFullImage, new QRadioButton("Full image", view)));
    views->addWidget(RegisterControl(kHorizontalFit, new QRadioButton("Horizontal fit", view)));
    views->addWidget(RegisterControl(kVerticalFit, new QRadioButton("Vertical fit", view)));

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addWidget(view);
    auto* note = new QLabel(
        "Set the encryption method in the File Save AS command, by setting the Save As Type.", this);
    note->setWordWrap(true);
    layout->addWidget(note);
    layout->addStretch();
    // Every child passes its mouse moves on, so that a move anywhere over the page counts.
    for (QWidget* child : findChildren<QWidget*>()) child->setMouseTracking(true);
}

bool CEditDocInfo::OnInitDialog() {
    if (!m_pDocument) return true;
    const CDocumentModel* model = m_pDocument->GetDocumentModel();
    m_strTitle = model->GetTitle();
    // The stored path wins, and GetPathName is asked only while that path is empty.
    m_strFileName = m_pDocument->m_strPath.IsEmpty() ? m_pDocument->GetPathName() : m_pDocument->m_strPath;
    m_strModified =
        m_pDocument->m_strFileTime.IsEmpty() ? CString("Never Saved...") : m_pDocument->m_strFileTime;
    m_strAuthorId = model->GetAuthorId();
    m_nDefaultView = model->GetZoomState();
    m_nInitialPage = model->GetInitialPage();
    return UpdateData(false);
}

bool CEditDocInfo::UpdateData(bool save) {
    // The position in this array is the zoom state kept in the model: 0 is full image, 1
    // horizontal fit, 2 vertical fit. Reordering it would change the meaning of stored values.
    const int views[] = {kFullImage, kHorizontalFit, kVerticalFit};
    if (save) {
        m_strTitle = GetDlgItemText(kTitle);
        bool ok = false;
        m_nInitialPage = GetDlgItemInt(kInitialPage, &ok);
        // Text that is no number becomes 0, which OnApply then turns into page 1.
        if (!ok) m_nInitialPage = 0;
        // With no button checked, m_nDefaultView keeps the value it had.
        for (int i = 0; i < 3; ++i)
            if (IsDlgButtonChecked(views[i])) m_nDefaultView = i;
        return true;
    }
    SetDlgItemText(kTitle, m_strTitle);
    SetDlgItemText(kFileName, m_strFileName);
    SetDlgItemText(kModified, m_strModified);
    SetDlgItemText(kAuthorId, m_strAuthorId);
    SetDlgItemInt(kInitialPage, m_nInitialPage);
    for (int i = 0; i < 3; ++i) CheckDlgButton(views[i], m_nDefaultView == i ? 1 : 0);
    return true;
}

void CEditDocInfo::mouseMoveEvent(QMouseEvent* event) {
    m_bChanged = true;
    CPropertyPage::mouseMoveEvent(event);
}

bool CEditDocInfo::OnApply() {
    if (!m_pDocument) return true;
    UpdateData(true);
    CDocumentModel* model = m_pDocument->GetDocumentModel();
    // The comparison has to come before the setters below; after them the model would already hold
    // the new values and no difference would be found.
    if (m_nDefaultView != model->GetZoomState() || m_nInitialPage != model->GetInitialPage() ||
        m_strTitle != CString(model->GetTitle()))
        m_pDocument->MarkModified(true);
    model->SetZoomState(m_nDefaultView);
    // In a document of 10 pages, 0 or 12 becomes page 1, while 10 is kept.
    if (m_nInitialPage <= 0 || m_nInitialPage > model->GetPageCount()) m_nInitialPage = 1;
    model->SetInitialPage(m_nInitialPage);
    m_pDocument->SetDocumentTitle(m_strTitle);
    if (IDocumentView* view = m_pDocument->GetView(); view && m_pDocument->GetCurrentPage())
        view->ShowPage(m_pDocument->GetCurrentPage());
    return true;
}
