// The Edit Symbol dialog as the user types into it.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTest>

#include "platform/ui/Fonts.h"
#include "platform/ui/TestAnswerer.h"
#include "view/EditSymbolDlg.h"

TEST(EditSymbolDlg, TypingCopiesTheSymbolAndASixthCharacterIsRefused) {
    CTestAnswerer answerer;
    // The refusal message goes to the answerer, where the test can read it.
    CScopedAnswerer scope(answerer);
    CEditSymbolDlg dialog;
    dialog.m_strSymbol = "#";
    dialog.m_strDescription = "Outlet";
    dialog.EnsureInitialized();
    dialog.show();
    EXPECT_EQ(dialog.GetDlgItemText(CEditSymbolDlg::kDescription).str(), "Outlet");
    auto* symbol = dialog.GetDlgItemAs<QLineEdit>(CEditSymbolDlg::kSymbol);
    // With the old text selected, the first key replaces the "#" instead of adding to it.
    symbol->selectAll();
    QTest::keyClicks(symbol, "abc");
    EXPECT_EQ(dialog.GetDlgItemText(CEditSymbolDlg::kDescription).str(), "abc");
    EXPECT_EQ(QString::fromUtf8(dialog.GetDlgItemText(CEditSymbolDlg::kAppearance).c_str()),
              SymbolFontToUnicode("abc"));

    // The field itself accepts the sixth character; the limit is checked on OK, which leaves the
    // dialog open with "abcdef" still in it.
    QTest::keyClicks(symbol, "def");
    dialog.ClickButton(IDOK);
    EXPECT_FALSE(dialog.HasEnded());
    ASSERT_EQ(answerer.messages.size(), 1u);
    EXPECT_EQ(answerer.messages[0].text.str(), "Please enter no more than 5 characters.");

    // Removing the "f" brings the text down to five characters, the longest that OK accepts.
    QTest::keyClick(symbol, Qt::Key_Backspace);
    dialog.ClickButton(IDOK);
    EXPECT_TRUE(dialog.HasEnded());
    EXPECT_EQ(dialog.m_strSymbol.str(), "abcde");
    EXPECT_EQ(dialog.m_strDescription.str(), "abcde");
}
