/*
 * Shows a form for the name, banner, size and resolution of a new image and holds the entries in
 * public members. The constructor builds the controls, OnInitDialog fills them from the members,
 * and UpdateData(true) copies them back, so members set before OnInitDialog appear as the starting
 * values.
 */
#include "pages/CreateImageDlg.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QVBoxLayout>
#include <filesystem>

// The banner starts as the file name without folder or extension: "sheets/A101.tif" gives "A101",
// while the image name keeps the whole path.
CCreateImageDlg::CCreateImageDlg(const CString& imagePath, QWidget* parent)
    : CDialog(IDD, parent),
      m_strBanner(std::filesystem::path(imagePath.str()).stem().string().c_str()),
      m_strImageName(imagePath) {
    setWindowTitle("Create Image");
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    auto edit = [&](int id, const char* label) {
        auto* e = new QLineEdit(this);
        RegisterControl(id, e);
        form->addRow(label, e);
    };
    edit(kImageName, "Image Name");
    edit(kBanner, "Image Banner");
    edit(kWidth, "Width");
    edit(kHeight, "Height");
    edit(kResolution, "Resolution");
    layout->addLayout(form);
    auto* replace = new QCheckBox("Replace Existing Image", this);
    RegisterControl(kReplace, replace);
    layout->addWidget(replace);
    layout->addLayout(MakeOkCancelRow());
}

bool CCreateImageDlg::OnInitDialog() {
    UpdateData(false);
    return true;
}

// Values are copied as they stand, with no range check on the numbers, and the result is true
// either way.
bool CCreateImageDlg::UpdateData(bool save) {
    if (!save) {
        SetDlgItemText(kBanner, m_strBanner);
        SetDlgItemText(kImageName, m_strImageName);
        SetDlgItemInt(kWidth, m_nWidth);
        SetDlgItemInt(kHeight, m_nHeight);
        SetDlgItemInt(kResolution, m_nResolution);
        CheckDlgButton(kReplace, m_bReplace ? 1 : 0);
        return true;
    }
    m_strBanner = GetDlgItemText(kBanner);
    m_strImageName = GetDlgItemText(kImageName);
    m_nWidth = GetDlgItemInt(kWidth);
    m_nHeight = GetDlgItemInt(kHeight);
    m_nResolution = GetDlgItemInt(kResolution);
    m_bReplace = IsDlgButtonChecked(kReplace) != 0;
    return true;
}
