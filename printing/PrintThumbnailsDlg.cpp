/*
 * Builds the thumbnail options dialog, fills it from the members and copies the choices back on
 * OK. The controls are registered under ids in the constructor, and OnInitDialog and OnOK reach
 * them only through those ids. The getters therefore keep their former values until an OK passes
 * the range check.
 */
#include "printing/PrintThumbnailsDlg.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "platform/ui/UiService.h"

CPrintThumbnailsDlg::CPrintThumbnailsDlg(QWidget* parent) : CDialog(IDD, parent) {
    setWindowTitle("Print Thumbnails");
    auto* layout = new QVBoxLayout(this);
    auto* pages = new QGroupBox("Pages to Print");
    auto* pl = new QVBoxLayout(pages);
    // Each pair of radio buttons has its own group, so choosing the pages leaves the paper
    // orientation alone.
    auto* pg = new QButtonGroup(this);
    auto* all = new QRadioButton("ALL Pages");
    auto* selected = new QRadioButton("&Selected in Document Explorer");
    pg->addButton(all);
    pg->addButton(selected);
    pl->addWidget(RegisterControl(kAll, all));
    pl->addWidget(RegisterControl(kSelected, selected));
    layout->addWidget(pages);
    auto* paper = new QGroupBox("Paper Orientation");
    auto* ol = new QVBoxLayout(paper);
    auto* og = new QButtonGroup(this);
    auto* portrait = new QRadioButton("Portait");
    auto* landscape = new QRadioButton("Landscape");
    og->addButton(portrait);
    og->addButton(landscape);
    ol->addWidget(RegisterControl(kPortrait, portrait));
    ol->addWidget(RegisterControl(kLandscape, landscape));
    layout->addWidget(paper);
    // Qt takes a single ampersand in a title as a shortcut mark, so it is doubled to show one.
    auto* cells = new QGroupBox("Rows && Columns");
    auto* cg = new QGridLayout(cells);
    // The boxes take any number typed: OK says when one is outside 1 to 20.
    auto* rows = new QSpinBox;
    rows->setRange(-99, 99);
    rows->setAccessibleName("Rows");
    auto* columns = new QSpinBox;
    columns->setRange(-99, 99);
    columns->setAccessibleName("Columns");
    cg->addWidget(new QLabel("Rows"), 0, 0);
    cg->addWidget(RegisterControl(kRows, rows), 0, 1);
    cg->addWidget(new QLabel("Columns"), 1, 0);
    cg->addWidget(RegisterControl(kColumns, columns), 1, 1);
    layout->addWidget(cells);
    layout->addLayout(MakeOkCancelRow());
}

// Rows and columns come from the members, 2 by 2 at first, while pages and orientation start at
// ALL and portrait whatever was chosen before.
bool CPrintThumbnailsDlg::OnInitDialog() {
    CheckDlgButton(kAll, 1);
    CheckDlgButton(kPortrait, 1);
    SetDlgItemInt(kRows, m_nRows);
    SetDlgItemInt(kColumns, m_nColumns);
    return true;
}

void CPrintThumbnailsDlg::OnOK() {
    const int rows = GetDlgItemInt(kRows), columns = GetDlgItemInt(kColumns);
    // Both numbers are checked before any member changes. A 0 or 21 in either box shows the
    // message and leaves the dialog open.
    for (int v : {rows, columns})
        if (v < 1 || v > 20) {
            CUiService::Instance().MessageBox("Please enter an integer between 1 and 20.",
                                              MB_OK | MB_ICONEXCLAMATION);
            return;
        }
    m_nRows = rows;
    m_nColumns = columns;
    m_bSelected = IsDlgButtonChecked(kSelected) != 0;
    m_bLandscape = IsDlgButtonChecked(kLandscape) != 0;
    CDialog::OnOK();
}
