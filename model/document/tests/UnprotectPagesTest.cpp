/*
 * Checks how passwords are listed for removal and taken off pages, through the dialog and through
 * RemovePagePasswords and CollectRemovablePasswords. Each test starts from the four-page document
 * that SetUp builds, where the user has given some of the passwords but not others. Some tests
 * work the dialog directly: selected pages first, then EnsureInitialized, a choice, a list row and
 * a button. Others call DoModal, with the user's actions registered beforehand in answerer. The
 * outcome is read from the pages' password lists and lock flag.
 */
#include <QListWidget>

#include "model/document/UnprotectPagesDlg.h"
#include "model/document/tests/DocumentTestSupport.h"

namespace {
std::vector<std::string> Passwords(CPageNode* page) {
    std::vector<std::string> out;
    for (int i = 0; i < page->GetPasswordCount(); ++i) out.push_back(page->GetPassword(i));
    return out;
}
using Texts = std::vector<std::string>;

std::vector<std::string> Items(CUnprotectPagesDlg& dialog) {
    std::vector<std::string> out;
    auto* list = dialog.GetDlgItemAs<QListWidget>(IDC_UNPROTECT_LIST);
    for (int i = 0; i < list->count(); ++i) out.push_back(list->item(i)->text().toStdString());
    return out;
}
}  // namespace

// Pages 1 to 4: "Red" on 1 and 2, "Blue" and "Green" on 3, "red" on 4; the user has given "Red" and "Blue".
class UnprotectPages : public DocumentTest {
protected:
    void SetUp() override {
        DocumentTest::SetUp();
        doc = MakeDocument(4);
        doc->SetPathName("/jobs/Unprotect.zemFR", false);
        Page(*doc, 1)->AddPassword("Red");
        Page(*doc, 2)->AddPassword("Red");
        Page(*doc, 3)->AddPassword("Blue");
        Page(*doc, 3)->AddPassword("Green");
        // Differs from "Red" in case alone, so page 4 shows that giving "Red" does not open it.
        Page(*doc, 4)->AddPassword("red");
        ASSERT_GT(doc->StorePagePassword("Red"), 0);
        ASSERT_GT(doc->StorePagePassword("Blue"), 0);
        doc->ApplyPagePasswords();
    }
    std::vector<CPageNode*> Pages(std::initializer_list<int> numbers) {
        std::vector<CPageNode*> out;
        for (int n : numbers) out.push_back(Page(*doc, n));
        return out;
    }
    // Reads bit value 8 of the page's view flags, not its password list, so the tests can check
    // the two separately.
    bool Locked(int n) { return (AppData(Page(*doc, n))->flags & 8) != 0; }

    std::unique_ptr<CTW2Doc1> doc;
};

TEST_F(UnprotectPages, OpensWithNothingChosenAndTheListHidden) {
    CUnprotectPagesDlg dialog(doc.get());
    dialog.EnsureInitialized();
    EXPECT_EQ(dialog.GetChoice(), -1);
    EXPECT_FALSE(dialog.IsDlgItemEnabled(IDOK));
    EXPECT_TRUE(dialog.IsDlgItemEnabled(IDCANCEL));
    EXPECT_TRUE(dialog.GetDlgItem(IDC_UNPROTECT_LIST)->isHidden());
    EXPECT_TRUE(dialog.GetDlgItem(IDC_UNPROTECT_LIST_LABEL)->isHidden());
    // Counts through the ids, so the buttons from the first choice to the last must have
    // consecutive ids.
    for (int id = IDC_UNPROTECT_ALL_FROM_ALL; id <= IDC_UNPROTECT_SELECTED_FROM_SELECTED; ++id)
        EXPECT_EQ(dialog.IsDlgButtonChecked(id), BST_UNCHECKED);
    EXPECT_EQ(dialog.GetDlgItemText(IDC_UNPROTECT_LIST_LABEL), "Select Passwords to Remove Here");
}

TEST_F(UnprotectPages, ListsThePagesOfTheGivenPasswordsNeverThePasswords) {
    CUnprotectPagesDlg dialog(doc.get());
    dialog.SetSelectedPages(Pages({2, 3}));
    dialog.EnsureInitialized();
    dialog.CheckDlgButton(IDC_UNPROTECT_SELECTED_FROM_ALL, 1);
    EXPECT_FALSE(dialog.GetDlgItem(IDC_UNPROTECT_LIST)->isHidden());
    // The selection of pages 2 and 3 has no effect on this choice: "Red" gives one row for pages 1
    // and 2, "Blue" one for page 3. "Green" and "red" were not given and get no row.
    EXPECT_EQ(Items(dialog), (Texts{"Password of Page 1, Page 2", "Password of Page 3"}));
    for (const std::string& item : Items(dialog))
        for (const char* secret : {"Red", "red", "Blue", "Green"})
            EXPECT_EQ(item.find(secret), std::string::npos);

    // Selected pages only: page 2 holds "Red", page 3 "Blue".
    dialog.CheckDlgButton(IDC_UNPROTECT_SELECTED_FROM_SELECTED, 1);
    // The label shrinks with the scope: page 1 also holds "Red" but is not selected.
    EXPECT_EQ(Items(dialog), (Texts{"Password of Page 2", "Password of Page 3"}));
}

TEST_F(UnprotectPages, OkNeedsAPasswordChosenInTheListShown) {
    CUnprotectPagesDlg dialog(doc.get());
    dialog.SetSelectedPages(Pages({1}));
    dialog.EnsureInitialized();
    dialog.CheckDlgButton(IDC_UNPROTECT_ALL_FROM_SELECTED, 1);
    // Removing all passwords needs no row, so this choice alone enables OK.
    EXPECT_TRUE(dialog.IsDlgItemEnabled(IDOK));
    EXPECT_TRUE(dialog.GetDlgItem(IDC_UNPROTECT_LIST)->isHidden());
    dialog.CheckDlgButton(IDC_UNPROTECT_SELECTED_FROM_SELECTED, 1);
    EXPECT_FALSE(dialog.IsDlgItemEnabled(IDOK));
    auto* list = dialog.GetDlgItemAs<QListWidget>(IDC_UNPROTECT_LIST);
    // Stops before item(0), which is null in an empty list.
    ASSERT_EQ(list->count(), 1);
    list->item(0)->setSelected(true);
    EXPECT_TRUE(dialog.IsDlgItemEnabled(IDOK));
    // A new list after another choice starts without a selection.
    dialog.CheckDlgButton(IDC_UNPROTECT_SELECTED_FROM_ALL, 1);
    EXPECT_FALSE(dialog.IsDlgItemEnabled(IDOK));
    list->item(0)->setSelected(true);
    EXPECT_TRUE(dialog.IsDlgItemEnabled(IDOK));
    list->item(0)->setSelected(false);
    EXPECT_FALSE(dialog.IsDlgItemEnabled(IDOK));
}

TEST_F(UnprotectPages, RemovingAllPasswordsSparesPagesWhosePasswordWasNeverGiven) {
    EXPECT_TRUE(Locked(4));
    // Registered before DoModal, which runs it in place of a user; its return value becomes the
    // dialog's result.
    answerer.AnswerDialog(IDD_UNPROTECT_PAGES, [](CDialog& d) {
        d.CheckDlgButton(IDC_UNPROTECT_ALL_FROM_ALL, 1);
        return IDOK;
    });
    CUnprotectPagesDlg dialog(doc.get());
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(dialog.GetKeptPageCount(), 1);
    // Page 3 loses "Green" too, though it was never given: "Blue" was, and this choice then clears
    // the whole page. Page 4 has no given password and is the one page kept.
    for (int n = 1; n <= 3; ++n) {
        EXPECT_TRUE(Passwords(Page(*doc, n)).empty()) << n;
        EXPECT_FALSE(Locked(n)) << n;
    }
    EXPECT_EQ(Passwords(Page(*doc, 4)), (Texts{"red"}));
    EXPECT_TRUE(Locked(4));
    ASSERT_EQ(answerer.messages.size(), 1u);
    EXPECT_NE(answerer.messages[0].text.Find("1 protected pages keep"), -1);
    EXPECT_FALSE(doc->IsModified());
    // The default of 0 tells a lost entry from the 2 expected after the two StorePagePassword
    // calls in SetUp.
    EXPECT_EQ(GetProfileInt("Page Passwords", "/jobs/Unprotect.zemFR", 0), 2);  // the memory stays
}

TEST_F(UnprotectPages, RemovingAChosenPasswordLocksPagesThatStillHoldAnUnknownOne) {
    answerer.AnswerDialog(IDD_UNPROTECT_PAGES, [](CDialog& d) {
        d.CheckDlgButton(IDC_UNPROTECT_SELECTED_FROM_ALL, 1);
        auto* list = d.GetDlgItemAs<QListWidget>(IDC_UNPROTECT_LIST);
        for (int i = 0; i < list->count(); ++i)
            if (list->item(i)->text() == "Password of Page 3") list->item(i)->setSelected(true);
        return IDOK;
    });
    CUnprotectPagesDlg dialog(doc.get());
    EXPECT_EQ(dialog.DoModal(), IDOK);
    // Unlike the removal of all passwords, this takes "Blue" alone; "Green" remains and, not being
    // given, locks the page.
    EXPECT_EQ(Passwords(Page(*doc, 3)), (Texts{"Green"}));
    EXPECT_TRUE(Locked(3));
    EXPECT_EQ(Passwords(Page(*doc, 1)), (Texts{"Red"}));
    EXPECT_FALSE(Locked(1));
}

TEST_F(UnprotectPages, ChosenPasswordsLeaveTheSelectedPagesOnlyAndCancelChangesNothing) {
    CUnprotectPagesDlg cancelled(doc.get());
    cancelled.EnsureInitialized();
    cancelled.CheckDlgButton(IDC_UNPROTECT_ALL_FROM_ALL, 1);
    // The choice was already made, so this shows that nothing is removed before OK.
    cancelled.ClickButton(IDCANCEL);
    EXPECT_EQ(Passwords(Page(*doc, 1)), (Texts{"Red"}));

    CUnprotectPagesDlg dialog(doc.get());
    dialog.SetSelectedPages(Pages({2}));
    dialog.EnsureInitialized();
    dialog.CheckDlgButton(IDC_UNPROTECT_SELECTED_FROM_SELECTED, 1);
    auto* list = dialog.GetDlgItemAs<QListWidget>(IDC_UNPROTECT_LIST);
    ASSERT_EQ(list->count(), 1);
    list->item(0)->setSelected(true);
    dialog.ClickButton(IDOK);
    EXPECT_EQ(dialog.GetResult(), IDOK);
    EXPECT_TRUE(Passwords(Page(*doc, 2)).empty());
    // Page 1 shares "Red" with page 2 but is outside the selection, so it keeps it.
    EXPECT_EQ(Passwords(Page(*doc, 1)), (Texts{"Red"}));
}

TEST_F(UnprotectPages, OnlyPasswordsTheUserGaveCanBeRemoved) {
    // "Green" was never given: asking for it removes nothing.
    const std::vector<std::string> asked = {"Green", "red"};
    // Matching is by exact case: "red" must not stand for the given "Red" on pages 1 and 2, or the
    // result would not be 0.
    EXPECT_EQ(RemovePagePasswords(*doc, Pages({1, 2, 3, 4}), &asked), 0);
    EXPECT_EQ(Passwords(Page(*doc, 3)), (Texts{"Blue", "Green"}));
    EXPECT_EQ(Passwords(Page(*doc, 4)), (Texts{"red"}));
    // Two passwords on the same pages stay apart in the list.
    Page(*doc, 1)->AddPassword("Crimson");
    Page(*doc, 2)->AddPassword("Crimson");
    ASSERT_GT(doc->StorePagePassword("Crimson"), 0);
    std::vector<std::string> labels;
    for (const auto& entry : CollectRemovablePasswords(*doc, Pages({1, 2}))) labels.push_back(entry.label);
    // Equal page lists would give equal labels, so the second gets a number to tell the rows
    // apart.
    EXPECT_EQ(labels, (Texts{"Password of Page 1, Page 2", "Password of Page 1, Page 2 (2)"}));
}
