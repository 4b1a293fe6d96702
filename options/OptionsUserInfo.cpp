/*
 * Reads a numbered discipline list from an ini-style file, shows it beside the user's name and
 * initials, and writes the choices to the profile. The constructor only builds the controls;
 * OnInitDialog fills them and then sets m_bReady, without which OnApply stores nothing. The box
 * shows whole list entries while the profile keeps a code, so FindDiscipline leads from code to
 * entry on loading and the disciplineCode service leads back on applying.
 */
#include "options/OptionsUserInfo.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cctype>
#include <cstdio>

#include "platform/base/Profile.h"
#include "platform/base/ProfileFile.h"

// Keys are numbered from zero with at least two digits: entry 7 is "Discipline07", entry 123 is
// "Discipline123". At most 1000 entries are read, each cut to 99 characters, and a missing key
// still adds an empty entry.
std::vector<std::string> ReadDisciplines(const std::string& file) {
    std::vector<std::string> entries;
    const int count = GetPrivateProfileInt("Disciplines", "Number", 0, file.c_str());
    for (int i = 0; i < std::min(count, 1000); ++i) {
        char key[32];
        std::snprintf(key, sizeof key, "Discipline%02d", i);
        entries.push_back(GetPrivateProfileString("Disciplines", key, "", file.c_str()).str().substr(0, 99));
    }
    return entries;
}

// The size test comes first because std::equal would otherwise read past the end of a shorter
// entry. An empty code matches the first entry of a list, so a caller that means "nothing" must
// not pass one.
int FindDiscipline(const std::vector<std::string>& entries, const std::string& code) {
    for (size_t i = 0; i < entries.size(); ++i) {
        const std::string& e = entries[i];
        if (e.size() >= code.size() && std::equal(code.begin(), code.end(), e.begin(), [](char a, char b) {
                return std::tolower(static_cast<unsigned char>(a)) ==
                       std::tolower(static_cast<unsigned char>(b));
            }))
            return static_cast<int>(i);
    }
    return -1;
}

COptionsUserInfo::COptionsUserInfo(Services services)
    : CPropertyPage(IDD, "User Information"), m_services(std::move(services)) {
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    auto* name = new QLineEdit;
    name->setAccessibleName("User Name");
    auto* initials = new QLineEdit;
    initials->setAccessibleName("User Initials");
    m_pDiscipline = new QComboBox;
    m_pDiscipline->setAccessibleName("Discipline");
    form->addRow("User Name", RegisterControl(kUserName, name));
    form->addRow("User Initials", RegisterControl(kInitials, initials));
    form->addRow("Discipline", RegisterControl(kDiscipline, m_pDiscipline));
    layout->addLayout(form);
    auto* prefix = new QGroupBox("Layer Prefix");
    auto* pl = new QVBoxLayout(prefix);
    auto* group = new QButtonGroup(this);
    const char* texts[3] = {"Do NOT add a layer title prefix.", "User Name is layer title prefix.",
                            "User Initials are layer title prefix."};
    for (int i = 0; i < 3; ++i) {
        auto* radio = new QRadioButton(texts[i]);
        group->addButton(radio, i);
        pl->addWidget(RegisterControl(kPrefix[i], radio));
    }
    layout->addWidget(prefix);
    layout->addWidget(new QLabel("NOTE:  Zembrix Hub Documents MUST use a layer prefix."));
    layout->addStretch();
}

bool COptionsUserInfo::OnInitDialog() {
    CString name, initials, code;
    if (m_services.userInfo) m_services.userInfo(name, initials, code);
    SetDlgItemText(kUserName, name);
    SetDlgItemText(kInitials, initials);
    int prefix = GetProfileInt("User Info", "Layer Prefix", 0);
    // The number is used as an index into kPrefix, so a stored value outside 0 to 2 falls back to
    // no prefix.
    if (prefix < 0 || prefix > 2) prefix = 0;
    CheckDlgButton(kPrefix[prefix], 1);

    std::vector<std::string> entries = ReadDisciplines(m_services.disciplinesFile);
    std::sort(entries.begin(), entries.end());  // the list is sorted, as the box shows it
    m_pDiscipline->clear();
    for (const std::string& e : entries) m_pDiscipline->addItem(QString::fromStdString(e));
    const int at = FindDiscipline(entries, code.IsEmpty() ? "<none>" : code.str());
    m_pDiscipline->setCurrentIndex(at);
    m_bReady = true;
    return true;
}

bool COptionsUserInfo::OnApply() {
    // Before OnInitDialog the controls are still empty, and storing them would wipe the user's
    // saved values.
    if (!m_bReady) return true;
    WriteProfileString("User Info", "User Name", GetDlgItemText(kUserName).c_str());
    WriteProfileString("User Info", "User Initials", GetDlgItemText(kInitials).c_str());
    for (int i = 0; i < 3; ++i)
        if (IsDlgButtonChecked(kPrefix[i])) WriteProfileInt("User Info", "Layer Prefix", i);
    const CString chosen = CString(m_pDiscipline->currentText().toStdString());
    const CString code = m_services.disciplineCode ? m_services.disciplineCode(chosen) : chosen;
    WriteProfileString("User Info", "Discipline", code.c_str());
    return true;
}
