#include <QLineEdit>

#include "model/document/EnterPasswordDlg.h"
#include "model/document/tests/DocumentTestSupport.h"

// Without a page OK waits for the expected password; with a page it takes any typed entry, and whether the
// entry opens the page stays exact.
TEST(EnterPasswordDlg, OkFollowsTheEntryExactly) {
    CPageNode page(kPageKind, "A101");
    page.AddPassword("North");
    page.AddPassword("South");
    struct Case {
        const char* expected;
        CPageNode* page;
        const char* entry;
        bool enabled;
        bool opens;
    } cases[] = {
        {"", &page, "North", true, true},      {"", &page, "South", true, true},
        {"", &page, "north", true, false},     {"", &page, "", false, false},
        {"", &page, "Sout", true, false},      {"Key", nullptr, "Key", true, true},
        {"Key", nullptr, "KEY", false, false}, {"", nullptr, "anything", true, true},
        {"", nullptr, "", true, true},
    };
    for (const Case& c : cases) {
        CEnterPasswordDlg dialog(c.expected, c.page);
        dialog.EnsureInitialized();
        dialog.SetDlgItemText(IDC_PASSWORD_ENTRY, c.entry);
        EXPECT_EQ(dialog.IsDlgItemEnabled(IDOK), c.enabled) << c.expected << "/" << c.entry;
        EXPECT_EQ(dialog.Accepts(c.entry), c.opens) << c.expected << "/" << c.entry;
    }
}

TEST(EnterPasswordDlg, MasksTheEntryAndHandsItBackOnOkOnly) {
    CEnterPasswordDlg dialog("Key", nullptr);
    dialog.SetPrompt("Enter the ORIGINAL password.");
    dialog.EnsureInitialized();
    auto* entry = dialog.GetDlgItemAs<QLineEdit>(IDC_PASSWORD_ENTRY);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->echoMode(), QLineEdit::Password);
    EXPECT_EQ(dialog.GetDlgItemText(IDC_PASSWORD_PROMPT), "Enter the ORIGINAL password.");
    EXPECT_FALSE(dialog.IsDlgItemEnabled(IDOK));  // the entry starts empty

    // Enter in the entry reaches OK even while the button is disabled: still refused.
    dialog.SetDlgItemText(IDC_PASSWORD_ENTRY, "Ke");
    static_cast<QDialog&>(dialog).accept();
    EXPECT_FALSE(dialog.HasEnded());

    dialog.SetDlgItemText(IDC_PASSWORD_ENTRY, "Key");
    dialog.ClickButton(IDOK);
    EXPECT_TRUE(dialog.HasEnded());
    EXPECT_EQ(dialog.GetResult(), IDOK);
    EXPECT_EQ(dialog.GetEnteredText(), "Key");

    CEnterPasswordDlg cancelled("", nullptr);
    cancelled.EnsureInitialized();
    cancelled.SetDlgItemText(IDC_PASSWORD_ENTRY, "typed");
    cancelled.ClickButton(IDCANCEL);
    EXPECT_EQ(cancelled.GetResult(), IDCANCEL);
    EXPECT_TRUE(cancelled.GetEnteredText().IsEmpty());
}

// A wrong page password is handed back on OK, so that the caller can say it is wrong.
TEST(EnterPasswordDlg, AWrongPagePasswordEndsTheDialogWithTheEntry) {
    CPageNode page(kPageKind, "A101");
    page.AddPassword("North");
    CEnterPasswordDlg dialog("", &page);
    dialog.EnsureInitialized();
    EXPECT_FALSE(dialog.IsDlgItemEnabled(IDOK));
    dialog.SetDlgItemText(IDC_PASSWORD_ENTRY, "north");
    dialog.ClickButton(IDOK);
    EXPECT_TRUE(dialog.HasEnded());
    EXPECT_EQ(dialog.GetResult(), IDOK);
    EXPECT_EQ(dialog.GetEnteredText(), "north");
}
