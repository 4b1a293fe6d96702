/*
 * Asks which page files of a document to copy for offline viewing and shows, for each of four
 * choices, how many would be copied and how many downloaded first. The constructor builds the rows
 * from kChoices, OnInitDialog counts the pages into m_copy and m_download, and a click then reads
 * m_download to word the OK button. One index, 0 to 3, ties together a row's text, controls,
 * counts and the result in m_nChoice, so all of these must keep the same order. Nothing is copied
 * here.
 */
#include "model/document/CopyOfflineDlg.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <algorithm>
#include <vector>

#include "model/document/PageViewData.h"
#include "model/document/TW2Doc1.h"
#include "model/library/DocumentModel.h"
#include "model/library/PageIterator.h"
#include "model/library/PageNode.h"

CCopyOfflineDlg::CCopyOfflineDlg(CTW2Doc1* document, QWidget* parent)
    : CDialog(IDD, parent), m_pDocument(document) {
    setWindowTitle("Copy Document for Offline Viewing");
    static const char* const texts[4] = {
        "Copy ONLY the files that are ALREADY IN MY CACHE.",
        "Copy all files that are SELECTED in the Document Explorer.\n( Including files I have not downloaded "
        "yet. )",
        "Copy all files that are BOOKMARKED in the Document Explorer.\n( Including files I have not "
        "downloaded yet. )",
        "Copy the ENTIRE DOCUMENT.\n( Including files I have not downloaded yet. )",
    };
    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel("Download\nFiles", this), 0, 1);
    grid->addWidget(new QLabel("Copy\nFiles", this), 0, 2);
    for (int i = 0; i < 4; ++i) {
        auto* radio = new QRadioButton(texts[i], this);
        RegisterControl(kChoices[i].radio, radio);
        connect(radio, &QRadioButton::clicked, this, [this, i] { ChoiceClicked(i); });
        grid->addWidget(radio, i + 1, 0);
        for (int field : {kChoices[i].downloadField, kChoices[i].copyField}) {
            auto* edit = new QLineEdit(this);
            edit->setReadOnly(true);
            RegisterControl(field, edit);
            grid->addWidget(edit, i + 1, field == kChoices[i].downloadField ? 1 : 2);
        }
    }
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    auto* warning = new QLabel(this);
    warning->setAlignment(Qt::AlignCenter);
    RegisterControl(kWarning, warning);
    layout->addWidget(warning);
    layout->addLayout(MakeOkCancelRow());
}

bool CCopyOfflineDlg::OnInitDialog() {
    int pages = 0, missing = 0, bookmarked = 0, bookmarkedMissing = 0, selected = 0, selectedMissing = 0;
    bool protectedPages = false;
    std::vector<CPageNode*> chosen;
    // The selection is a separate interface that a tree pane may lack. Without a document or such
    // a pane, chosen stays empty and the "SELECTED" row shows 0.
    if (auto* tree =
            m_pDocument ? dynamic_cast<IPageTreeSelection*>(m_pDocument->GetPageTreeView()) : nullptr)
        tree->GetSelectedPages(chosen);
    if (m_pDocument) {
        for (CPageIterator it(m_pDocument->GetDocumentModel()); CPageNode* page = it.Current(); it.Next()) {
            const CPageViewData* data = GetPageViewData(page);
            // A page without view data counts as missing, so it is added to the files to download.
            const bool present = data && (data->flags & 1);
            ++pages;
            missing += !present;
            if (data && data->bookmarked) {
                ++bookmarked;
                bookmarkedMissing += !present;
            }
            // The test runs per page of the document, so a page listed twice in chosen is still
            // counted once.
            if (std::find(chosen.begin(), chosen.end(), page) != chosen.end()) {
                ++selected;
                selectedMissing += !present;
            }
            protectedPages = protectedPages || page->GetPasswordCount() > 0;
        }
    }
    // With 10 pages of which 3 are missing, row 3 copies 10 and downloads 3, while row 0 copies
    // the 7 present and downloads none.
    m_copy[3] = pages;
    m_download[3] = missing;
    m_copy[2] = bookmarked;
    m_download[2] = bookmarkedMissing;
    m_copy[1] = selected;
    m_download[1] = selectedMissing;
    m_copy[0] = pages - missing;
    m_download[0] = 0;
    for (int i = 0; i < 4; ++i) {
        SetDlgItemInt(kChoices[i].downloadField, m_download[i]);
        SetDlgItemInt(kChoices[i].copyField, m_copy[i]);
    }
    SetDlgItemText(kWarning, protectedPages ? "Some of the pages in this document are protected!\r\n"
                                              "A password will be required for download!"
                                            : "");
    CheckDlgButton(kChoices[m_nChoice].radio, 1);
    SetDlgItemText(IDOK, "Begin Copy");
    return true;
}

void CCopyOfflineDlg::ChoiceClicked(int choice) {
    m_nChoice = choice;
    SetDlgItemText(IDOK, m_download[choice] > 0 ? "Begin Download and Copy" : "Begin Copy");
}

bool CCopyOfflineDlg::UpdateData(bool save) {
    // Only the save direction does work, as OnInitDialog has already filled the controls. Reading
    // the buttons again makes m_nChoice follow what is checked at the end.
    if (save)
        for (int i = 0; i < 4; ++i)
            if (IsDlgButtonChecked(kChoices[i].radio)) m_nChoice = i;
    return true;
}
