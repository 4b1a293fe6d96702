/*
 * Embeds Qt's colour chooser in a dialog with its own OK and Cancel, starting from a given colour
 * word.
 */
#include "markup/ColorChooserDlg.h"

#include <QColorDialog>
#include <QVBoxLayout>

CColorChooserDlg::CColorChooserDlg(unsigned colorWord, QWidget* parent)
    : CDialog(IDD, parent), m_nColor(colorWord & 0xFFFFFF) {}

bool CColorChooserDlg::OnInitDialog() {
    setWindowTitle("Color");
    auto* layout = new QVBoxLayout(this);
    m_pChooser = new QColorDialog(this);
    m_pChooser->setObjectName("colorChooser");
    // As a plain widget the chooser sits inside the layout instead of opening its own window.
    m_pChooser->setWindowFlags(Qt::Widget);
    m_pChooser->setOptions(QColorDialog::NoButtons | QColorDialog::DontUseNativeDialog);
    m_pChooser->setCurrentColor(ToQColor(m_nColor));
    layout->addWidget(m_pChooser);
    layout->addLayout(MakeOkCancelRow());
    return true;
}

void CColorChooserDlg::OnOK() {
    const QColor c = m_pChooser->currentColor();
    // Red 255, green 128, blue 0 gives 0x0080FF.
    m_nColor = unsigned(c.red()) | unsigned(c.green()) << 8 | unsigned(c.blue()) << 16;
    CDialog::OnOK();
}

void CColorChooserDlg::SetColor(unsigned colorWord) {
    m_nColor = colorWord & 0xFFFFFF;
    // The chooser is null until OnInitDialog has run.
    if (m_pChooser) m_pChooser->setCurrentColor(ToQColor(m_nColor));
}
