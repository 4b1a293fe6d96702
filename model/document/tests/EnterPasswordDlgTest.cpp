#include <QLineEdit>

#include "model/document/EnterPasswordDlg.h"
#include "model/document/tests/DocumentTestSupport.h"

TEST(EnterPasswordDlg, OkFollowsTheEntryExactly) {
    CPageNode page(kPageKind, "A101");
    page.AddPassword("North");
    page.AddPassword("South");
    struct Case {
        const char* expected;
        CPageNode* page;
        const char* entry;
        bool enabled;
    } cases[] = {
        {"", &page, "North", true},     {"", &page, "South", true},      {"", &page, "north", false},
        {"", &page, "", false},         {"", &page, "Sout", false},      {"Key", nullptr, "Key", true},
        {"Key", nullptr, "KEY", false}, {"", nullptr, "anything", true}, {"", nullptr, "", true},
    };
    for (const Case& c : cases) {
        CEnterPasswordDlg dialog(c.expected, c.page);
        dialog.EnsureInitialized();
        dialog.SetDlgItemText(IDC_PASSWORD_ENTRY, c.entry);
        EXPECT_EQ(dialog.IsDlgItemEnabled(IDOK), c.enabled) << c.expected << "/" << c.entry;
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
