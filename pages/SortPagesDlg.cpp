/*
 * Asks for the scope, basis and direction of a page sort and remembers the answers; the sorting
 * itself is left to the caller, who reads the fields or Method. OnInitDialog builds three pairs of
 * radio buttons and loads the last choices from the profile, and UpdateData maps each pair to a
 * field of 0 or 1. OnOK reads the controls back, stores them under "Sort" and, when asked, also
 * under "Quick Sort".
 */
#include "pages/SortPagesDlg.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QRadioButton>
#include <QVBoxLayout>
#include <functional>
#include <utility>

#include "platform/base/Profile.h"

namespace {
// Builds one titled box with two radio buttons. registerControl passes each button to the dialog
// under its id, so that UpdateData can find it later.
QGroupBox* RadioGroup(CSortPagesDlg& dialog, const char* title, int first, const char* firstText, int second,
                      const char* secondText, std::function<QWidget*(int, QWidget*)> registerControl) {
    auto* box = new QGroupBox(title, &dialog);
    auto* layout = new QVBoxLayout(box);
    // The group makes the two buttons exclude each other; the box owns it.
    auto* group = new QButtonGroup(box);
    for (auto [id, text] : {std::pair<int, const char*>{first, firstText}, {second, secondText}}) {
        auto* radio = new QRadioButton(text, box);
        group->addButton(radio);
        layout->addWidget(registerControl(id, radio));
    }
    return box;
}
}  // namespace

bool CSortPagesDlg::OnInitDialog() {
    setWindowTitle("Sort Pages");
    auto* layout = new QVBoxLayout(this);
    auto reg = [this](int id, QWidget* w) { return RegisterControl(id, w); };
    layout->addWidget(RadioGroup(*this, "Pages to Sort", kSortAll, "Sort ALL Pages", kSortSelected,
                                 "Sort Pages in Selected Folder (and sub-folders)", reg));
    layout->addWidget(RadioGroup(*this, "Basis of Sort", kByDescription, "Page Description", kByFileName,
                                 "Page Image Filename", reg));
    layout->addWidget(RadioGroup(*this, "Direction", kAscending, "Ascending ( A ... Z )", kDescending,
                                 "Descending ( Z ... A )", reg));
    layout->addWidget(RegisterControl(kSaveQuickSort,
                                      new QCheckBox("Save these settings as my Quick Sort settings.", this)));
    layout->addLayout(MakeOkCancelRow());
    // The last choices come back; the Quick Sort box always starts cleared.
    m_nPagesToSort = GetProfileInt("Sort", "Pages To Sort", 0) == 1 ? 1 : 0;
    // A stored value other than 1 becomes 0. This keeps Method within 0 to 3: basis 1 with
    // direction 0 gives 2.
    m_nBasis = GetProfileInt("Sort", "Basis", 0) == 1 ? 1 : 0;
    m_nDirection = GetProfileInt("Sort", "Direction", 0) == 1 ? 1 : 0;
    m_nSaveQuickSort = 0;
    // Shows the loaded values, so it has to follow both the profile reads and the registration of
    // the controls.
    UpdateData(false);
    return true;
}

bool CSortPagesDlg::UpdateData(bool save) {
    // member is a reference, so saving through this table writes straight into the dialog's fields
    // although the table is const.
    const struct {
        int& member;
        int first, second;
    } radios[] = {{m_nPagesToSort, kSortAll, kSortSelected},
                  {m_nBasis, kByDescription, kByFileName},
                  {m_nDirection, kAscending, kDescending}};
    for (const auto& r : radios) {
        if (save) {
            // Only the second button decides: checked gives 1, anything else 0.
            r.member = IsDlgButtonChecked(r.second) == BST_CHECKED ? 1 : 0;
        } else {
            CheckDlgButton(r.first, r.member == 0 ? BST_CHECKED : BST_UNCHECKED);
            CheckDlgButton(r.second, r.member == 1 ? BST_CHECKED : BST_UNCHECKED);
        }
    }
    if (save)
        m_nSaveQuickSort = IsDlgButtonChecked(kSaveQuickSort) == BST_CHECKED ? 1 : 0;
    else
        CheckDlgButton(kSaveQuickSort, m_nSaveQuickSort ? BST_CHECKED : BST_UNCHECKED);
    return true;
}

void CSortPagesDlg::OnOK() {
    // The fields must be read from the controls before they are written to the profile below.
    if (!UpdateData(true)) return;
    WriteProfileInt("Sort", "Pages To Sort", m_nPagesToSort);
    WriteProfileInt("Sort", "Basis", m_nBasis);
    WriteProfileInt("Sort", "Direction", m_nDirection);
    WriteProfileInt("Sort", "Quick Sort", m_nSaveQuickSort);
    // With the box cleared, the Quick Sort settings saved earlier stay untouched.
    if (m_nSaveQuickSort) {
        WriteProfileInt("Quick Sort", "Pages To Sort", m_nPagesToSort);
        WriteProfileInt("Quick Sort", "Basis", m_nBasis);
        WriteProfileInt("Quick Sort", "Direction", m_nDirection);
    }
    // The controls have already been read, so the dialog is closed directly.
    EndDialog(IDOK);
}
