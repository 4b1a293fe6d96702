/*
 * Asks for the size, resolution, text height and top margin of menu pages, and turns a title into
 * a file name for such a page. The dialog keeps its lengths as text in the members, the form in
 * which the profile stores them. UpdateData converts between that text and the spin boxes, and
 * only OnOK writes the profile, so Cancel leaves the stored settings alone.
 */
#include "markup/CreateMenuPagesDlg.h"

#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QSpinBox>
#include <QVBoxLayout>
#include <cstdlib>

#include "platform/base/Profile.h"

namespace {
constexpr const char* kSection = "Menu Pages";
}

// Works byte by byte: a backslash followed by the letter n gives one "_" for the pair, and each
// other forbidden byte gives one "_". The title Parts\nA/B becomes "Parts_A_B.TIF".
std::string MenuPageFileName(const std::string& title) {
    std::string name;
    for (size_t i = 0; i < title.size(); ++i) {
        // Unsigned, so that bytes from 0x80 up, as in UTF-8 letters, are not negative and caught
        // by the test for control characters.
        const unsigned char c = static_cast<unsigned char>(title[i]);
        if (c == '\\' && i + 1 < title.size() && title[i + 1] == 'n') {
            name += '_';
            ++i;
        } else if (c < 0x20 || c == '/' || c == '\\' || c == ':' || c == '*' || c == '?' || c == '"' ||
                   c == '<' || c == '>' || c == '|') {
            name += '_';
        } else {
            name += char(c);
        }
    }
    // Dots alone would name the folder itself or its parent.
    if (name.find_first_not_of('.') == std::string::npos) name = std::string(name.size(), '_');
    // An empty title passes through the line above still empty and gets its name here, giving
    // "Menu.TIF"; a title of ".." has already become "__".
    if (name.empty()) name = "Menu";
    return name + ".TIF";
}

CCreateMenuPagesDlg::CCreateMenuPagesDlg(QWidget* parent) : CDialog(IDD, parent) {}

bool CCreateMenuPagesDlg::OnInitDialog() {
    setWindowTitle("Create Menu Pages");
    m_strPageWidth = GetProfileString(kSection, "Page Width", "8.5");
    m_strPageHeight = GetProfileString(kSection, "Page Height", "11.0");
    m_strTextHeight = GetProfileString(kSection, "Text Height", "1.0");
    m_strTopMargin = GetProfileString(kSection, "Margin Top", "0.5");
    m_nResolution = GetProfileInt(kSection, "Resolution", 100);
    auto* layout = new QVBoxLayout(this);
    auto number = [this](int id) {
        // The arrows step by 0.1 and stop at 0.1.
        auto* box = new QDoubleSpinBox(this);
        box->setRange(0.1, 1000.0);
        box->setSingleStep(0.1);
        box->setDecimals(2);
        RegisterControl(id, box);
        return box;
    };
    auto* size = new QGroupBox("Page Size", this);
    auto* sf = new QFormLayout(size);
    sf->addRow("Width", number(kPageWidth));
    sf->addRow("Height", number(kPageHeight));
    auto* dpi = new QSpinBox(this);
    dpi->setRange(100, 600);
    dpi->setSingleStep(100);
    sf->addRow("Resolution", RegisterControl(kResolution, dpi));
    layout->addWidget(size);
    auto* text = new QGroupBox("Text", this);
    auto* tf = new QFormLayout(text);
    tf->addRow("Height", number(kTextHeight));
    layout->addWidget(text);
    auto* margin = new QGroupBox("Magin", this);
    auto* mf = new QFormLayout(margin);
    mf->addRow("Top", number(kTopMargin));
    layout->addWidget(margin);
    layout->addLayout(MakeOkCancelRow());
    // Needs all controls registered, since UpdateData looks up each of them by id.
    UpdateData(false);
    return true;
}

bool CCreateMenuPagesDlg::UpdateData(bool save) {
    // Each row ties a control to a reference to its member, so one loop serves all four lengths in
    // both directions.
    const struct {
        int id;
        CString& value;
    } fields[] = {{kPageWidth, m_strPageWidth},
                  {kPageHeight, m_strPageHeight},
                  {kTextHeight, m_strTextHeight},
                  {kTopMargin, m_strTopMargin}};
    auto* dpi = GetDlgItemAs<QSpinBox>(kResolution);
    if (save) {
        for (const auto& f : fields)
            f.value = StringPrintf("%0.2lf", GetDlgItemAs<QDoubleSpinBox>(f.id)->value()).c_str();
        m_nResolution = dpi->value();
    } else {
        // The spin box pulls what it is given into its range: stored text without a number reads
        // as 0 and shows as 0.1. The resolution is held to 100 to 600 in the same way.
        for (const auto& f : fields) GetDlgItemAs<QDoubleSpinBox>(f.id)->setValue(std::atof(f.value.c_str()));
        dpi->setValue(m_nResolution);
    }
    return true;
}

void CCreateMenuPagesDlg::OnOK() {
    UpdateData(true);
    WriteProfileString(kSection, "Page Width", m_strPageWidth.c_str());
    WriteProfileString(kSection, "Page Height", m_strPageHeight.c_str());
    WriteProfileString(kSection, "Text Height", m_strTextHeight.c_str());
    WriteProfileString(kSection, "Margin Top", m_strTopMargin.c_str());
    WriteProfileInt(kSection, "Resolution", m_nResolution);
    EndDialog(IDOK);
}
