/*
 * Tests of the message box that carries a check box, run without a user at the screen. Each test
 * installs a scripted answerer, queues a reply for dialog 793 where one is expected, calls
 * MessageWithCheck, then checks the returned button and the value kept in the "ZemMessage" profile
 * section under the message's key. A reply has to be queued before the call that opens the dialog.
 * The last test follows an error raised by a string helper to the message box or the log.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "app/startup/Tarnwell2App.h"
#include "foundation/LogFile.h"
#include "model/util/ExtString.h"
#include "platform/base/PlatformDirs.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/TestAnswerer.h"

namespace {
// Answers the message dialog: tick the box or not, and press a button.
void Answer(CTestAnswerer& answerer, bool tick, int button, CString* shownText = nullptr,
            bool* noHidden = nullptr) {
    // The lambda copies the two pointers, so the caller's variables must still exist when the
    // dialog is answered.
    answerer.AnswerDialog(793, [=](CDialog& d) {
        if (shownText) *shownText = d.GetDlgItemText(1474);
        // isHidden() reads the control's own hidden state, so the result does not depend on the
        // dialog being on screen.
        if (noHidden) *noHidden = d.GetDlgItem(2)->isHidden() && !d.GetDlgItem(2)->isEnabled();
        d.CheckDlgButton(1475, tick ? BST_CHECKED : BST_UNCHECKED);
        return button;
    });
}
}  // namespace

TEST(MessageWithCheck, AnswersByKind) {
    struct Case {
        int kind;
        int button;
        int expected;
        const char* caption;
    };
    // Kind 0 hands back the button as pressed; kind 1 turns it into a Yes/No answer, so IDCANCEL
    // comes back as IDNO.
    const Case cases[] = {{0, IDOK, IDOK, "OK"},
                          {0, IDCANCEL, IDCANCEL, "OK"},
                          {1, IDOK, IDYES, "YES"},
                          {1, IDCANCEL, IDNO, "YES"}};
    for (const Case& c : cases) {
        CTarnwell2App app;
        CTestAnswerer answerer;
        CScopedAnswerer scope(answerer);
        CString caption;
        answerer.AnswerDialog(793, [&](CDialog& d) {
            caption = d.GetDlgItemText(IDOK);
            return c.button;
        });
        EXPECT_EQ(app.MessageWithCheck("Text", "Key", c.kind), c.expected);
        EXPECT_EQ(caption, c.caption);
        // The default of -1 tells a stored 0 from a missing entry: an unticked box still writes
        // its key.
        EXPECT_EQ(app.GetProfileInt("ZemMessage", "Key", -1), 0);
        EXPECT_EQ(answerer.beeps, 1);
    }
}

TEST(MessageWithCheck, TickedNoIsRememberedAndSilencesTheKey) {
    CTarnwell2App app;
    CTestAnswerer answerer;
    CScopedAnswerer scope(answerer);
    CString shown;
    bool hidden = false;
    Answer(answerer, false, IDOK, &shown, &hidden);
    EXPECT_EQ(app.MessageWithCheck("Only OK here", "Other", 0), IDOK);
    EXPECT_EQ(shown, "Only OK here");
    EXPECT_TRUE(hidden);

    Answer(answerer, true, IDCANCEL);
    EXPECT_EQ(app.MessageWithCheck("Delete the pages?", "Ask Delete", 1), IDNO);
    EXPECT_EQ(app.GetProfileInt("ZemMessage", "Ask Delete", 0), 1);
    size_t before = answerer.dialogs.size();
    // Neither Yes nor No from now on, and nothing shown: another message with the same key too.
    EXPECT_EQ(app.MessageWithCheck("Delete the pages?", "Ask Delete", 1), IDCANCEL);
    EXPECT_EQ(app.MessageWithCheck("Something else", "Ask Delete", 0), IDCANCEL);
    EXPECT_EQ(answerer.dialogs.size(), before);
    // Clearing the stored 1 brings the dialog back, so a new reply must be queued first.
    app.WriteProfileInt("ZemMessage", "Ask Delete", 0);
    Answer(answerer, false, IDOK);
    EXPECT_EQ(app.MessageWithCheck("Delete the pages?", "Ask Delete", 1), IDYES);
}

TEST(MessageWithCheck, NoMessagesSwitchAnswersAtOnce) {
    CTarnwell2App app;
    CTestAnswerer answerer;
    CScopedAnswerer scope(answerer);
    app.SetNoMessages(true);
    EXPECT_EQ(app.MessageWithCheck("Text", "Quiet", 1), IDCANCEL);
    EXPECT_TRUE(answerer.dialogs.empty());
    // Getting the default back shows that the switch leaves no entry for the key.
    EXPECT_EQ(app.GetProfileInt("ZemMessage", "Quiet", -1), -1);
}

TEST(MessageWithCheck, TheTextHelpersMessagesReachTheUsersMessageBox) {
    CTestAnswerer answerer;
    CScopedAnswerer scope(answerer);
    CTarnwell2App app;
    const CString log = CPlatformDirs::ProgramFolder() + "ZembrixLog.txt";
    CLogFile::SetEnabled(true);
    CLogFile::Open(log.c_str());
    for (bool unattended : {false, true}) {
        app.SetNoMessages(unattended);
        CExtString s("12");
        s.SetDouble(1.5, 3);
        EXPECT_TRUE(s.IsEmpty());
    }
    // Closed before reading, so that the whole log is in the file.
    CLogFile::Close();
    CLogFile::SetEnabled(false);
    // Once in a box with its OK button; the unattended run writes it to the log instead.
    std::ifstream in(log.str());
    std::stringstream logged;
    logged << in.rdbuf();
    EXPECT_NE(logged.str().find("Minimum String Length is 4 for error handling!"), std::string::npos);
    // Two passes but one box: only the attended pass may add a message.
    ASSERT_EQ(answerer.messages.size(), 1u);
    EXPECT_EQ(std::string(answerer.messages[0].text), "Minimum String Length is 4 for error handling!");
    // The low four bits hold the button set; the mask drops icon flags, so 0x40 gives 0, which is
    // MB_OK.
    EXPECT_EQ(answerer.messages[0].type & 0xF, static_cast<UINT>(MB_OK));
}
