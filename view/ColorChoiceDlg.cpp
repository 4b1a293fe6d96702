/*
 * Embeds Qt's colour chooser above the dialog's own OK and Cancel row; the colour goes into it as
 * one integer on opening or through SetColor, and UpdateData reads it back on saving.
 */
#include "view/ColorChoiceDlg.h"

#include <QColorDialog>
#include <QVBoxLayout>

CColorChoiceDlg::CColorChoiceDlg(int colour, QWidget* parent) : CDialog(IDD, parent), m_nColor(colour) {
    setWindowTitle("Color");
}

bool CColorChoiceDlg::OnInitDialog() {
    auto* layout = new QVBoxLayout(this);
    m_pChooser = new QColorDialog(ToQColor(m_nColor), this);
    // A QColorDialog is a window by default; this flag makes it an ordinary child the layout can
    // hold.
    m_pChooser->setWindowFlags(Qt::Widget);
    m_pChooser->setOptions(QColorDialog::NoButtons | QColorDialog::DontUseNativeDialog);
    layout->addWidget(m_pChooser);
    layout->addLayout(MakeOkCancelRow());
    return true;
}

bool CColorChoiceDlg::UpdateData(bool save) {
    if (save && m_pChooser) m_nColor = FromQColor(m_pChooser->currentColor());
    return true;
}

void CColorChoiceDlg::SetColor(int colour) {
    m_nColor = colour;
    if (m_pChooser) m_pChooser->setCurrentColor(ToQColor(colour));
}
