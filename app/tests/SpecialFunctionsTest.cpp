// The frame's Special Functions command and its save reminder open their dialogs.
#include <gtest/gtest.h>

#include "app/frame/FrameDocumentHost.h"
#include "app/frame/SaveReminder.h"
#include "app/tests/AppTestSupport.h"
#include "pages/UtilityDialogs.h"
#include "platform/ui/TestAnswerer.h"
#include "resources/CommandIds.h"

// Both dialogs are closed by the answerer with IDCANCEL, so the test runs with nobody at the
// screen.
TEST(SpecialFunctions, TheCommandOpensTheSpecialFunctionsDialogAndTheReminderItsOwn) {
    CTestAnswerer answerer;
    CScopedAnswerer scope(answerer);
    Program p;
    CFrameDocumentHost host(*p.frame);
    bool real = false;
    // Registered before the command is sent. If no dialog with this id opens, the handler does not
    // run and `real` stays false, so a missing dialog fails like one of the wrong class.
    answerer.AnswerDialog(CSpecialFunctionsDlg::IDD, [&](CDialog& d) {
        real = dynamic_cast<CSpecialFunctionsDlg*>(&d) != nullptr && d.windowTitle() == "Special Functions";
        return IDCANCEL;
    });
    p.frame->OnCmdMsg(ID_SPECIAL_FUNCTIONS, nullptr);
    EXPECT_TRUE(real);
    for (const auto& m : answerer.messages)
        EXPECT_EQ(m.text.str().find("not available yet"), std::string::npos);

    bool reminder = false;
    answerer.AnswerDialog(CFileSaveReminderDlg::IDD, [&](CDialog& d) {
        reminder = dynamic_cast<CFileSaveReminderDlg*>(&d) != nullptr;
        return IDCANCEL;
    });
    // Calling the timer handler directly with the reminder's id spares the test the real waiting
    // time.
    p.frame->OnTimer(CSaveReminder::kTimerId);
    EXPECT_TRUE(reminder);
}
