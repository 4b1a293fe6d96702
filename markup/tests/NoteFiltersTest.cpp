// The Find Notes and markup summary filter dialogs through their controls: what they offer, what they
// hand to the search and what they store.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QListWidget>
#include <QTest>
#include <filesystem>
#include <fstream>

#include "markup/FindNotesDlg.h"
#include "platform/base/PlatformDirs.h"
#include "platform/base/Profile.h"
#include "platform/ui/TestAnswerer.h"

namespace fs = std::filesystem;

namespace {

void WriteDisciplines(const std::string& text) {
    const fs::path folder(CPlatformDirs::ProgramFolder().str());
    fs::create_directories(folder);
    std::ofstream(folder / "Disciplines.txt") << text;
}

int ListCount(CDialog& dlg) {
    return dlg.GetDlgItemAs<QListWidget>(CNoteFilterDlg::kDisciplines)->count();
}

}  // namespace

TEST(Disciplines, EntryZeroIsNeverOffered) {
    fs::remove(fs::path(CPlatformDirs::ProgramFolder().str()) / "Disciplines.txt");
    EXPECT_TRUE(ReadDisciplines().empty()) << "no file";
    // Number counts entry 00 as well, so 1 means that there is no real discipline.
    WriteDisciplines("[Disciplines]\nNumber=1\nDiscipline00=<none>\n");
    EXPECT_TRUE(ReadDisciplines().empty());
    CFindNotesDlg find(nullptr);
    find.EnsureInitialized();
    EXPECT_EQ(ListCount(find), 0);
    WriteDisciplines(
        "[Disciplines]\nNumber=4\nDiscipline00=<none>\nDiscipline01=Civil\nDiscipline02=Mech "
        "Engineering\nDiscipline03=Electrical\n");
    const std::vector<CString> names = ReadDisciplines();
    // Number=4 covers entries 00 to 03. With 00 left out three names remain, and the name at index
    // 1 is Discipline02.
    ASSERT_EQ(names.size(), 3u);
    EXPECT_EQ(names[1].str(), "Mech Engineering");
}

TEST(FindNotesDlg, TheSearchGetsTheFiltersAndNothingFoundIsSaid) {
    WriteDisciplines(
        "[Disciplines]\nNumber=4\nDiscipline01=Civil\nDiscipline02=Mech\nDiscipline03=Electrical\n");
    WriteProfileInt("Search Notes", "With Word", 1);
    WriteProfileString("Search Notes", "Word", "leak");
    WriteProfileInt("Search Notes", "Since", 1);
    WriteProfileString("Search Notes", "In The Last", "1 week");
    // Takes the dialog's messages while the scope object lives and records them, so that the text
    // can be checked below.
    CTestAnswerer answerer;
    CScopedAnswerer scope(answerer);
    CFindNotesDlg dlg(nullptr);
    std::vector<CNoteSearch> asked;
    // Stands in for the document search: it keeps a copy of every request and returns null, which
    // the dialog treats as nothing found.
    dlg.m_findNote = [&](const CNoteSearch& s) {
        asked.push_back(s);
        return nullptr;
    };
    dlg.EnsureInitialized();
    dlg.show();
    EXPECT_EQ(dlg.GetDlgItemText(CNoteFilterDlg::kWord).str(), "leak");
    EXPECT_TRUE(dlg.IsDlgItemEnabled(CNoteFilterDlg::kPeriod));
    // Entry 8 of the period list is "1 week", found from the text stored above.
    EXPECT_EQ(dlg.GetDlgItemAs<QComboBox>(CNoteFilterDlg::kPeriod)->currentIndex(), 8);
    EXPECT_FALSE(dlg.IsDlgItemEnabled(CNoteFilterDlg::kDisciplines));
    EXPECT_TRUE(dlg.IsDlgButtonChecked(CNoteFilterDlg::kNotes));
    // Text starts unticked here, so the two clicks below are enough to leave no kind ticked.
    EXPECT_FALSE(dlg.IsDlgButtonChecked(CNoteFilterDlg::kText));

    // Unticking every kind leaves Notes ticked.
    for (int id : std::vector<int>{CNoteFilterDlg::kNotes, CNoteFilterDlg::kAttachments})
        QTest::mouseClick(dlg.GetDlgItem(id), Qt::LeftButton);
    EXPECT_TRUE(dlg.IsDlgButtonChecked(CNoteFilterDlg::kNotes));
    EXPECT_FALSE(dlg.IsDlgButtonChecked(CNoteFilterDlg::kAttachments));

    // 90 minutes typed; two disciplines chosen.
    dlg.GetDlgItemAs<QComboBox>(CNoteFilterDlg::kPeriod)->setEditText("90 minutes");
    QTest::mouseClick(dlg.GetDlgItem(CNoteFilterDlg::kTheseDisciplines), Qt::LeftButton);
    EXPECT_TRUE(dlg.IsDlgItemEnabled(CNoteFilterDlg::kDisciplines));
    auto* list = dlg.GetDlgItemAs<QListWidget>(CNoteFilterDlg::kDisciplines);
    // Rows count from 0 and leave out entry 00, so rows 0 and 2 are Civil and Electrical. They
    // reach the search as "0,2,", with a comma after each number.
    list->item(0)->setSelected(true);
    list->item(2)->setSelected(true);
    dlg.ClickButton(CFindNotesDlg::kFindNext);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_TRUE(asked[0].withWord);
    EXPECT_EQ(asked[0].word.str(), "leak");
    EXPECT_EQ(asked[0].minutes, 90);
    EXPECT_EQ(asked[0].disciplineList.str(), "0,2,");
    ASSERT_EQ(answerer.messages.size(), 1u);
    EXPECT_EQ(answerer.messages[0].text.str(), "No Annotation was found.");
    EXPECT_FALSE(dlg.HasEnded()) << "the dialog stays open";
    // Checked before the dialog is closed, which shows that searching alone already stores the
    // disciplines.
    EXPECT_EQ(GetProfileString("Search Notes", "Discipline List", "").str(), "0,2,");

    // Done stores the rest.
    dlg.ClickButton(IDCANCEL);
    EXPECT_EQ(GetProfileString("Search Notes", "In The Last", "").str(), "90 minutes");
    // The fallback is the opposite of the expected value, here and in the next line, so a key that
    // was never written would fail the check.
    EXPECT_EQ(GetProfileInt("Search Notes", "Attachments", 1), 0);
    EXPECT_EQ(GetProfileInt("Search Notes", "With Discipline", 0), 1);
}

TEST(MarkUpSummaryFiltersDlg, CreateReportStoresTheChoicesAndCancelNothing) {
    WriteDisciplines("[Disciplines]\nNumber=3\nDiscipline01=Civil\nDiscipline02=Mech\n");
    {
        CMarkUpSummaryFiltersDlg dlg;
        dlg.EnsureInitialized();
        // With nothing stored yet, all four kinds and the header start ticked, unlike Find Notes,
        // where Text starts off.
        for (int id : std::vector<int>{CNoteFilterDlg::kNotes, CNoteFilterDlg::kAttachments,
                                       CNoteFilterDlg::kText, int(CMarkUpSummaryFiltersDlg::kAnnotations),
                                       int(CMarkUpSummaryFiltersDlg::kHeader)})
            EXPECT_TRUE(dlg.IsDlgButtonChecked(id)) << id;
        QTest::mouseClick(dlg.GetDlgItem(CNoteFilterDlg::kThisWord), Qt::LeftButton);
        dlg.SetDlgItemText(CNoteFilterDlg::kWord, "leak");
        dlg.ClickButton(IDCANCEL);
        // The fallback -1 is a value the dialog does not store for a tick, so getting it back
        // means that the key is absent.
        EXPECT_EQ(GetProfileInt("MarkUp Summary Filters", "With Word", -1), -1) << "Cancel stores nothing";
    }
    CMarkUpSummaryFiltersDlg dlg;
    dlg.EnsureInitialized();
    dlg.show();
    // The header does not count as a kind: with the four unticked, Notes comes back.
    for (int id : std::vector<int>{CNoteFilterDlg::kNotes, CNoteFilterDlg::kAttachments,
                                   CNoteFilterDlg::kText, int(CMarkUpSummaryFiltersDlg::kAnnotations)})
        QTest::mouseClick(dlg.GetDlgItem(id), Qt::LeftButton);
    EXPECT_TRUE(dlg.IsDlgButtonChecked(CNoteFilterDlg::kNotes));
    QTest::mouseClick(dlg.GetDlgItem(CNoteFilterDlg::kThisWord), Qt::LeftButton);
    dlg.SetDlgItemText(CNoteFilterDlg::kWord, "leak");
    QTest::mouseClick(dlg.GetDlgItem(CNoteFilterDlg::kInTheLast), Qt::LeftButton);
    // Entry 9 is "2 weeks", which gives 2 * 7 * 1440 = 20160 minutes in the search, while the
    // profile keeps the text.
    dlg.GetDlgItemAs<QComboBox>(CNoteFilterDlg::kPeriod)->setCurrentIndex(9);
    QTest::mouseClick(dlg.GetDlgItem(CNoteFilterDlg::kTheseDisciplines), Qt::LeftButton);
    // Row 1 is Discipline02, "Mech". The report gets the name itself besides the search.
    dlg.GetDlgItemAs<QListWidget>(CNoteFilterDlg::kDisciplines)->item(1)->setSelected(true);
    dlg.ClickButton(IDOK);
    EXPECT_EQ(dlg.GetResult(), IDOK);
    EXPECT_EQ(dlg.m_search.minutes, 20160);
    ASSERT_EQ(dlg.m_disciplineNames.size(), 1u);
    EXPECT_EQ(dlg.m_disciplineNames[0].str(), "Mech");
    const char* s = "MarkUp Summary Filters";
    EXPECT_EQ(GetProfileInt(s, "With Word", 0), 1);
    EXPECT_EQ(GetProfileString(s, "Word", "").str(), "leak");
    EXPECT_EQ(GetProfileString(s, "In The Last", "").str(), "2 weeks");
    // Annotations stays off although Notes was put back, since only Notes is restored when no kind
    // is left.
    EXPECT_EQ(GetProfileInt(s, "Annotations", 1), 0);
    EXPECT_EQ(GetProfileInt(s, "Header", 0), 1);

    // Opened again it shows them; Reset puts the kinds and times back but keeps the word.
    CMarkUpSummaryFiltersDlg again;
    again.EnsureInitialized();
    EXPECT_EQ(again.GetDlgItemText(CNoteFilterDlg::kWord).str(), "leak");
    EXPECT_FALSE(again.IsDlgButtonChecked(CMarkUpSummaryFiltersDlg::kAnnotations));
    again.ClickButton(CMarkUpSummaryFiltersDlg::kReset);
    EXPECT_TRUE(again.IsDlgButtonChecked(CMarkUpSummaryFiltersDlg::kAnnotations));
    EXPECT_TRUE(again.IsDlgButtonChecked(CNoteFilterDlg::kAnyWord));
    // Reset returns to any word, which disables the word box without clearing its text.
    EXPECT_FALSE(again.IsDlgItemEnabled(CNoteFilterDlg::kWord));
    EXPECT_EQ(again.GetDlgItemText(CNoteFilterDlg::kWord).str(), "leak");
    EXPECT_EQ(again.GetDlgItemText(CNoteFilterDlg::kPeriod).str(), "1 day");
}
