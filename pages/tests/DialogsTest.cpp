// The page operations' dialogs through their controls: texts, enabled states, result codes and the
// settings they store.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

#include "pages/ProgressDlg.h"
#include "pages/SmallDialogs.h"
#include "pages/UtilityDialogs.h"
#include "platform/base/Profile.h"
#include "platform/ui/TestAnswerer.h"

// Covers both forms of the dialog: plain text with an empty caption, and the masked form chosen by
// the last constructor argument.
TEST(EnterStringDlg, ShowsTheCallersTextAndCaptionAndMasksPasswords) {
    CEnterStringDlg plain("plan", "", nullptr);
    plain.EnsureInitialized();
    EXPECT_EQ(plain.windowTitle(), "") << "an empty caption replaces \"Enter\"";
    EXPECT_EQ(plain.GetDlgItemText(CEnterStringDlg::kEdit).str(), "plan");
    EXPECT_EQ(plain.GetDlgItemAs<QLineEdit>(CEnterStringDlg::kEdit)->echoMode(), QLineEdit::Normal);
    plain.SetDlgItemText(CEnterStringDlg::kEdit, " A-101 ");
    plain.ClickButton(IDOK);
    EXPECT_EQ(plain.GetResult(), IDOK);
    EXPECT_EQ(plain.m_strText.str(), " A-101 ") << "not trimmed";

    CEnterStringDlg password("", "Enter a Password", nullptr, true);
    password.EnsureInitialized();
    EXPECT_EQ(password.windowTitle(), "Enter a Password");
    EXPECT_EQ(password.GetDlgItemText(CEnterStringDlg::kLabel).str(), "Enter a Password")
        << "the entry's label";
    EXPECT_EQ(password.GetDlgItemAs<QLineEdit>(CEnterStringDlg::kEdit)->echoMode(), QLineEdit::Password);
    password.SetDlgItemText(CEnterStringDlg::kEdit, "secret");
    // The typed text is in the control at this point; cancelling must not copy it to m_strText.
    password.ClickButton(IDCANCEL);
    EXPECT_EQ(password.GetResult(), IDCANCEL);
    EXPECT_EQ(password.m_strText.str(), "") << "Cancel keeps what the caller gave";
}

// Esc yields the same code as the second button, so a caller with two real choices, as here, gets
// "Pages" for Esc and cannot tell the two apart.
TEST(QuestionDlg, TheButtonsCarryTheCallersTextsAndEscIsCancel) {
    CQuestionDlg dlg("Insert the pages as folders?", "Folders", "Pages", nullptr);
    dlg.EnsureInitialized();
    EXPECT_EQ(dlg.windowTitle(), "Question?");
    EXPECT_EQ(dlg.GetDlgItemText(CQuestionDlg::kQuestion).str(), "Insert the pages as folders?");
    EXPECT_EQ(dlg.GetDlgItemText(IDOK).str(), "Folders");
    EXPECT_EQ(dlg.GetDlgItemText(IDCANCEL).str(), "Pages");
    QTest::keyClick(&dlg, Qt::Key_Escape);
    EXPECT_EQ(dlg.GetResult(), IDCANCEL);
}

TEST(ApplyToPagesDlg, OpensOnTheSelectedPagesOnlyWhenThereAreSome) {
    struct Case {
        // The number of selected pages the dialog is told about; with 0 the choice for them must
        // be disabled.
        int count;
        // The choice expected to be checked on opening: 0 is the current page, 1 the selected
        // pages. 2, all pages, is picked further down.
        int choice;
        bool selectedEnabled;
    };
    for (const Case c : {Case{0, 0, false}, Case{3, 1, true}}) {
        CApplyToPagesDlg dlg(c.count, nullptr);
        // The texts are set between construction and EnsureInitialized, so that they are in place
        // when the controls are built.
        dlg.m_strCaption = "Apply seal to which pages?";
        dlg.m_strLabel = "Apply seal to";
        dlg.m_strSelectedPages = "Selected Pages and Current Page";
        dlg.EnsureInitialized();
        EXPECT_EQ(dlg.windowTitle(), "Apply seal to which pages?");
        EXPECT_EQ(dlg.GetDlgItemText(CApplyToPagesDlg::kLabel).str(), "Apply seal to");
        EXPECT_EQ(dlg.GetDlgItemText(CApplyToPagesDlg::kSelectedPages).str(),
                  "Selected Pages and Current Page");
        EXPECT_EQ(dlg.GetDlgItemText(CApplyToPagesDlg::kAllPages).str(), "All Pages");
        EXPECT_EQ(dlg.IsDlgItemEnabled(CApplyToPagesDlg::kSelectedPages), c.selectedEnabled);
        EXPECT_EQ(dlg.IsDlgButtonChecked(c.choice == 0 ? CApplyToPagesDlg::kCurrentPage
                                                       : CApplyToPagesDlg::kSelectedPages),
                  BST_CHECKED);
        dlg.GetDlgItemAs<QRadioButton>(CApplyToPagesDlg::kAllPages)->click();
        dlg.ClickButton(IDOK);
        EXPECT_EQ(dlg.m_nChoice, 2);
    }
}

// PumpMessages returns 0 while the loop may go on and 1 when it has to stop. The first block stops
// it with the button, the second with a quit request.
TEST(ProgressDlg, AbortStopsTheLoopAtItsNextPumpAndAQuitRequestEndsItAndIsMadeAgain) {
    {
        CProgressDlg dlg;
        dlg.m_strMessage = "Counting files";
        dlg.CreateModeless();
        EXPECT_EQ(dlg.GetDlgItemText(CProgressDlg::kMessage).str(), "Counting files");
        EXPECT_EQ(dlg.GetProgressBar()->maximum(), 100);
        EXPECT_EQ(dlg.PumpMessages(), 0);
        // A click waiting in the queue before the next pump.
        QTimer::singleShot(0, &dlg, [&] { dlg.ClickButton(IDOK); });
        // The zero timer fires while this call handles events, so the click made inside the pump
        // must already count in its return value.
        EXPECT_EQ(dlg.PumpMessages(), 1);
        EXPECT_TRUE(dlg.IsAborted());
    }
    {
        CProgressDlg dlg;
        dlg.CreateModeless();
        dlg.EnableDlgItem(IDOK, false);  // a loop that cannot be aborted runs to its end
        EXPECT_EQ(dlg.PumpMessages(), 0);
        QCoreApplication::postEvent(QCoreApplication::instance(), new QEvent(QEvent::Quit));
        // The button is disabled and was not clicked, so the 1 can only come from the quit event
        // posted above.
        EXPECT_EQ(dlg.PumpMessages(), 1);
        EXPECT_TRUE(dlg.QuitRequested());
        // The request is waiting again for the program's own loop; take it away so the tests go on.
        bool again = false;
        // Notes a quit event and returns true for it, which keeps it from reaching the application
        // object. Other events pass through.
        struct Catch : QObject {
            bool* seen;
            bool eventFilter(QObject*, QEvent* e) override {
                if (e->type() != QEvent::Quit) return false;
                *seen = true;
                return true;
            }
        } filter;
        filter.seen = &again;
        // A filter on the application object sees the events of every object in the main thread,
        // which is why it tests the event type first.
        QCoreApplication::instance()->installEventFilter(&filter);
        QCoreApplication::processEvents();
        QCoreApplication::instance()->removeEventFilter(&filter);
        EXPECT_TRUE(again);
        dlg.Finish();
        // Being ended by a quit request counts as a cancel for whoever reads the result.
        EXPECT_EQ(dlg.GetResult(), IDCANCEL);
    }
}

// The blocks share the stored settings and depend on their order: the first needs both values to
// be absent, and the second starts from the 1 and 30 that the first one stored.
TEST(FileSaveReminderDlg, StoresItsSettingsOnEveryCloseAndRefusesMinutesOutsideOneToSixty) {
    // Collects the message boxes in answerer.messages, so the refusal below can be read back
    // without a user to close it.
    CTestAnswerer answerer;
    CScopedAnswerer scope(answerer);
    {
        // Without a stored value the reminder counts 15 minutes, as the frame's timer does.
        CFileSaveReminderDlg dlg;
        dlg.EnsureInitialized();
        EXPECT_EQ(dlg.GetDlgItemText(CFileSaveReminderDlg::kMinutes).str(), "15");
        EXPECT_EQ(dlg.GetDlgItemText(CFileSaveReminderDlg::kMessage).str(),
                  "It has been at least 15 minutes since you saved this document!");
        EXPECT_FALSE(dlg.IsDlgItemEnabled(CFileSaveReminderDlg::kMinutes));
        EXPECT_EQ(dlg.GetDlgItemText(IDCANCEL).str(), "Cancel");
        // The dialog listens to the clicked signal, which click() raises and setChecked would not.
        dlg.GetDlgItemAs<QCheckBox>(CFileSaveReminderDlg::kRemind)->click();
        EXPECT_TRUE(dlg.IsDlgItemEnabled(CFileSaveReminderDlg::kMinutes));
        EXPECT_EQ(dlg.GetDlgItemText(IDCANCEL).str(), "Save Later");
        dlg.SetDlgItemText(CFileSaveReminderDlg::kMinutes, "61");
        dlg.ClickButton(IDOK);
        EXPECT_FALSE(dlg.HasEnded());
        ASSERT_FALSE(answerer.messages.empty());
        EXPECT_EQ(answerer.messages.back().text.str(), "Please enter an integer between 1 and 60.");
        // The dialog writes only 0 or 1 here, so getting the default -1 back proves that the
        // refused close stored nothing.
        EXPECT_EQ(GetProfileInt("General Options", "Enable Reminder", -1), -1) << "nothing stored yet";
        dlg.SetDlgItemText(CFileSaveReminderDlg::kMinutes, "30");
        // With 30 in the edit the same dialog now closes, which shows that a refusal leaves it
        // usable. The result 3 is the button's own id.
        dlg.ClickButton(CFileSaveReminderDlg::kSaveAsNow);
        EXPECT_EQ(dlg.GetResult(), 3);
    }
    EXPECT_EQ(GetProfileInt("General Options", "Enable Reminder", -1), 1);
    EXPECT_EQ(GetProfileInt("General Options", "Reminder Minutes", -1), 30);
    {
        CFileSaveReminderDlg dlg;
        dlg.EnsureInitialized();
        EXPECT_EQ(dlg.GetDlgItemText(IDCANCEL).str(), "Save Later");
        dlg.GetDlgItemAs<QCheckBox>(CFileSaveReminderDlg::kRemind)->click();  // off again
        // Esc has to go through the same storing path as the buttons; the 0 checked below shows
        // that the cleared box was saved.
        QTest::keyClick(&dlg, Qt::Key_Escape);
        EXPECT_EQ(dlg.GetResult(), IDCANCEL);
    }
    EXPECT_EQ(GetProfileInt("General Options", "Enable Reminder", -1), 0);
}

TEST(SpecialFunctionsDlg, TheAccessCodeIsCheckedOnOkAgainstTheConfiguredHash) {
    CTestAnswerer answerer;
    CScopedAnswerer scope(answerer);
    // Runs one attempt with a fresh dialog and returns its result code and command. A result of 0
    // stands for a dialog that is still open, so a refused code gives 0 and -1.
    auto run = [&](const char* code, bool configured) {
        WriteProfileString("Special Functions", "Access Code",
                           configured ? CSpecialFunctionsDlg::MakeAccessRecord("QWERT").c_str() : "");
        CSpecialFunctionsDlg dlg;
        dlg.EnsureInitialized();
        EXPECT_FALSE(dlg.IsDlgItemEnabled(CSpecialFunctionsDlg::kCode));
        EXPECT_FALSE(dlg.IsDlgItemEnabled(IDOK));
        auto* list = dlg.GetDlgItemAs<QComboBox>(CSpecialFunctionsDlg::kFunctions);
        // Changing the index from code raises currentIndexChanged, so this enables the code edit
        // just as a user's choice does.
        list->setCurrentIndex(1);
        EXPECT_TRUE(dlg.IsDlgItemEnabled(CSpecialFunctionsDlg::kCode));
        // Typed key by key because OK is enabled from textEdited, which setting the text from code
        // does not raise.
        QTest::keyClicks(dlg.GetDlgItem(CSpecialFunctionsDlg::kCode), code);
        EXPECT_TRUE(dlg.IsDlgItemEnabled(IDOK)) << "OK does not tell whether the code is right";
        dlg.ClickButton(IDOK);
        return std::make_pair(dlg.HasEnded() ? dlg.GetResult() : 0, dlg.m_nResultCommand);
    };
    EXPECT_EQ(run("qwert", true), std::make_pair(int(IDOK), 34205)) << "compared without regard to case";
    // One wrong letter is enough for a refusal: the dialog stays open and the command keeps its
    // initial -1.
    EXPECT_EQ(run("QWERX", true), std::make_pair(0, -1));
    EXPECT_EQ(answerer.messages.back().text.str(), "The password is not correct.");
    EXPECT_EQ(run("QWERT", false), std::make_pair(0, -1)) << "no code configured, none accepted";
    // The setting holds no code in the clear.
    WriteProfileString("Special Functions", "Access Code",
                       CSpecialFunctionsDlg::MakeAccessRecord("QWERT").c_str());
    // Looks for the code as plain text inside the stored record; upper case is the form in which
    // it was hashed.
    EXPECT_EQ(GetProfileString("Special Functions", "Access Code", "").str().find("QWERT"),
              std::string::npos);

    // Back to "Select a Function" clears the code and greys OK.
    CSpecialFunctionsDlg dlg;
    dlg.EnsureInitialized();
    auto* list = dlg.GetDlgItemAs<QComboBox>(CSpecialFunctionsDlg::kFunctions);
    list->setCurrentIndex(1);
    QTest::keyClicks(dlg.GetDlgItem(CSpecialFunctionsDlg::kCode), "abc");
    // Going back to the prompt must wipe the three letters typed above as well as disable OK.
    list->setCurrentIndex(0);
    EXPECT_EQ(dlg.GetDlgItemText(CSpecialFunctionsDlg::kCode).str(), "");
    EXPECT_FALSE(dlg.IsDlgItemEnabled(IDOK));
    dlg.ClickButton(IDCANCEL);
    EXPECT_EQ(dlg.GetResult(), IDCANCEL);
    // Cancelling sets the command to -1, so a caller that looks only at the command starts
    // nothing.
    EXPECT_EQ(dlg.m_nResultCommand, -1);
}
