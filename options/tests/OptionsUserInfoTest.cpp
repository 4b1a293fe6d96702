// The User Information page: the disciplines file, the code stored for the chosen entry and the entry
// chosen again for a stored code.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>

#include "options/OptionsUserInfo.h"
#include "platform/base/Profile.h"
#include "platform/testing/TestEnvironment.h"

namespace {

std::string Disciplines() {
    const auto path = zem::testing::TestEnvironment::Root() / "Disciplines.txt";
    zem::testing::WriteFile(path,
                            "[Disciplines]\nNumber=3\nDiscipline00=Mech Mechanical\nDiscipline01=ARCH "
                            "Architectural\nDiscipline02=<none>\n");
    return path.string();
}

COptionsUserInfo::Services Services(const std::string& file) {
    COptionsUserInfo::Services s;
    // The lambda reads the profile at each call, so a page opened later sees what an earlier one
    // stored. The defaults stand in until something has been saved.
    s.userInfo = [](CString& name, CString& initials, CString& discipline) {
        name = GetProfileString("User Info", "User Name", "Ann Lee");
        initials = GetProfileString("User Info", "User Initials", "AL");
        discipline = GetProfileString("User Info", "Discipline", "");
    };
    // The program's own rule: the text before the first blank, at most four letters.
    s.disciplineCode = [](const CString& d) {
        if (d.CompareNoCase("<none>") == 0) return CString();
        const int blank = d.Find(' ');
        return blank < 0 ? d : d.Left(blank).Left(4);
    };
    s.disciplinesFile = file;
    return s;
}

}  // namespace

TEST(Disciplines, FileEntriesInKeyOrderAndAMissingFileGivesNone) {
    const std::string file = Disciplines();
    // The file lists Mech before ARCH, so this also shows that the entries are not sorted by name.
    EXPECT_EQ(ReadDisciplines(file),
              (std::vector<std::string>{"Mech Mechanical", "ARCH Architectural", "<none>"}));
    EXPECT_TRUE(ReadDisciplines(file + ".missing").empty());
    // This order differs from the file's on purpose: the index returned is the position in the
    // vector passed in. Codes match without regard to case, and an unknown one such as "ELEC"
    // gives -1.
    const std::vector<std::string> entries{"<none>", "ARCH Architectural", "Mech Mechanical"};
    const struct {
        const char* code;
        int index;
    } cases[] = {{"ARCH", 1}, {"arch", 1}, {"Mech", 2}, {"<none>", 0}, {"ELEC", -1}};
    for (const auto& c : cases) EXPECT_EQ(FindDiscipline(entries, c.code), c.index) << c.code;
}

TEST(UserInfoPage, ChosenDisciplineIsStoredAsItsCodeAndChosenAgainOnReopening) {
    const std::string file = Disciplines();
    {
        COptionsUserInfo page(Services(file));
        page.EnsureInitialized();
        auto* box = page.GetDlgItemAs<QComboBox>(COptionsUserInfo::kDiscipline);
        ASSERT_EQ(box->count(), 3);
        EXPECT_EQ(box->currentText(), "<none>");
        box->setCurrentText("ARCH Architectural");
        page.SetDlgItemText(COptionsUserInfo::kInitials, "XJ");
        // The radio checked before is cleared by hand, so that only the third prefix is set when
        // OnOK stores its index, 2.
        page.CheckDlgButton(COptionsUserInfo::kPrefix[0], 0);
        page.CheckDlgButton(COptionsUserInfo::kPrefix[2], 1);
        page.OnOK();
    }
    EXPECT_EQ(GetProfileString("User Info", "Discipline", "?"), CString("ARCH"));
    EXPECT_EQ(GetProfileString("User Info", "User Initials", "?"), CString("XJ"));
    // The name was not edited, so the service's default is what gets written.
    EXPECT_EQ(GetProfileString("User Info", "User Name", "?"), CString("Ann Lee"));
    EXPECT_EQ(GetProfileInt("User Info", "Layer Prefix", -1), 2);

    // A second page shares nothing with the first but the file and the profile, so the full entry
    // must be found again from the code "ARCH".
    COptionsUserInfo again(Services(file));
    again.EnsureInitialized();
    EXPECT_EQ(again.GetDlgItemAs<QComboBox>(COptionsUserInfo::kDiscipline)->currentText(),
              "ARCH Architectural");
    EXPECT_TRUE(again.IsDlgButtonChecked(COptionsUserInfo::kPrefix[2]));
    again.GetDlgItemAs<QComboBox>(COptionsUserInfo::kDiscipline)->setCurrentText("<none>");
    again.OnOK();
    // The default "?" shows that an empty value was really written, not that the key is absent.
    EXPECT_EQ(GetProfileString("User Info", "Discipline", "?"), CString(""));
}
