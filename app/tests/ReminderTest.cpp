/*
 * Drives the main frame's save reminder with a hand-moved clock, so that minutes pass at once. A
 * test writes the profile settings, arms the reminder, which takes them up, then advances the
 * clock and has the frame check it. When the period is over the frame raises a dialog, and the
 * fixture's answerer replies with the button the test has chosen and records that it was asked.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "app/frame/SaveReminder.h"
#include "app/tests/AppTestSupport.h"
#include "platform/base/Clock.h"
#include "platform/ui/TestAnswerer.h"

namespace {

using namespace std::chrono_literals;

// The steady clock stands still until the test moves it.
class ManualSteadyClock {
public:
    ManualSteadyClock() {
        // The source keeps a pointer to this object, so the destructor has to take it out again
        // before the object goes.
        CClock::SetSteadySource([this] { return m_now; });
    }
    ~ManualSteadyClock() { CClock::SetSteadySource(nullptr); }
    void Advance(std::chrono::milliseconds by) { m_now += by; }

private:
    std::chrono::steady_clock::time_point m_now{std::chrono::hours(1000)};
};

// A plain document whose Save and Save As commands are counted.
class SavingDoc : public CPlainDoc {
public:
    // Static because the template's factory creates the document; the counts therefore outlive a
    // test and SetUp clears them.
    static inline int saves = 0, savesAs = 0;
    SavingDoc() {
        OnCommand(ID_FILE_SAVE, [] { ++saves; });
        OnCommand(ID_FILE_SAVE_AS, [] { ++savesAs; });
    }
};

constexpr UINT kReminderDialog = 853;

class ReminderTest : public ::testing::Test {
protected:
    // The clock and the answerer stand before the program so that they are in place when it is
    // built and still there when it is torn down.
    ManualSteadyClock clock;
    CTestAnswerer answerer;
    CScopedAnswerer scope{answerer};
    Program program;
    CMainFrame& frame = *program.frame;
    int answer = IDCANCEL;

    void SetUp() override {
        SavingDoc::saves = SavingDoc::savesAs = 0;
        // The button is read when the dialog appears, so a test can change it after SetUp.
        answerer.AnswerDialog(kReminderDialog, [this](CDialog&) { return answer; });
    }
    void Settings(int enable, int minutes) {
        GetApp()->WriteProfileInt("General Options", "Enable Reminder", enable);
        GetApp()->WriteProfileInt("General Options", "Reminder Minutes", minutes);
    }
    // The answerer's list keeps growing during a test, so this is a running total.
    int Asked() const {
        return static_cast<int>(
            std::count(answerer.dialogs.begin(), answerer.dialogs.end(), kReminderDialog));
    }
    void OpenSavingDocument() {
        GetApp()->GetDocTemplate(0)->CloseAllDocuments(false);
        CDocTemplate* saving = GetApp()->AddDocTemplate(std::make_unique<CDocTemplate>(
            177, [] { return std::make_unique<SavingDoc>(); }, [](CMDIFrameWnd*) { return new CMDIChildWnd; },
            [] { return new CPlainView; }));
        saving->SetMainFrame(&frame);
        CDocument* doc = saving->OpenDocumentFile("");
        ASSERT_TRUE(doc);
        // The save commands go to the frame's current document, so the new child window is made
        // the active one.
        frame.MDIClient()->setActiveSubWindow(doc->GetFirstView()->GetParentFrame());
        ASSERT_EQ(frame.GetCurrentDocument(), doc);
    }
};

}  // namespace

TEST_F(ReminderTest, AsksOnceWhenItsMinutesHavePassedAndAgainAfterSaveLater) {
    Settings(1, 15);
    EXPECT_TRUE(frame.ArmSaveReminder());
    // One millisecond short of the period must not ask; the next step reaches it exactly. The
    // second check in a row stays silent because the answer has already begun a new period.
    clock.Advance(15min - 1ms);
    frame.CheckSaveReminder();
    EXPECT_EQ(Asked(), 0);
    clock.Advance(1ms);
    frame.CheckSaveReminder();
    frame.CheckSaveReminder();
    EXPECT_EQ(Asked(), 1);

    // "Save Later" starts the next period from the answer.
    EXPECT_TRUE(frame.GetSaveReminder().IsRunning());
    EXPECT_EQ(frame.GetSaveReminder().RemainingMilliseconds(), 15 * 60000);
    clock.Advance(14min);
    frame.CheckSaveReminder();
    EXPECT_EQ(Asked(), 1);
    clock.Advance(1min);
    frame.CheckSaveReminder();
    EXPECT_EQ(Asked(), 2);
}

TEST_F(ReminderTest, OffOrBrokenSettings) {
    Settings(0, 15);
    EXPECT_FALSE(frame.ArmSaveReminder());
    clock.Advance(10h);
    frame.CheckSaveReminder();
    EXPECT_EQ(Asked(), 0);

    // A period below a minute never asks in a loop.
    Settings(1, 0);
    // Periods of 0 and -5 minutes are both raised to one minute, 60000 ms.
    EXPECT_TRUE(frame.ArmSaveReminder());
    EXPECT_EQ(frame.GetSaveReminder().PeriodMilliseconds(), 60000);
    Settings(1, -5);
    EXPECT_TRUE(frame.ArmSaveReminder());
    EXPECT_EQ(frame.GetSaveReminder().PeriodMilliseconds(), 60000);

    // Turning it off stops a running reminder at the next arming.
    Settings(0, 15);
    EXPECT_FALSE(frame.ArmSaveReminder());
    EXPECT_FALSE(frame.GetSaveReminder().IsRunning());
}

TEST_F(ReminderTest, SaveNowWithoutADocumentSavesNothingAndStaysStopped) {
    // Unlike "Save Later", either save button leaves the reminder stopped, so two more hours bring
    // no dialog. Only arming it again in the next round makes it ask, which gives two in total.
    for (int button : {static_cast<int>(IDOK), 3}) {
        Settings(1, 15);
        frame.ArmSaveReminder();
        answer = button;
        clock.Advance(15min);
        frame.CheckSaveReminder();
        EXPECT_FALSE(frame.GetSaveReminder().IsRunning()) << button;
        clock.Advance(2h);
        frame.CheckSaveReminder();
    }
    EXPECT_EQ(Asked(), 2);
}

TEST_F(ReminderTest, SaveNowAndSaveAsNowRunTheDocumentsCommands) {
    frame.show();
    OpenSavingDocument();
    Settings(1, 5);
    // The expected counts add up over the rounds: IDOK gives 1 and 0, button 3 brings them to 1
    // and 1, and IDCANCEL changes neither.
    const struct {
        int button;
        int saves, savesAs;
    } cases[] = {{IDOK, 1, 0}, {3, 1, 1}, {IDCANCEL, 1, 1}};
    for (const auto& c : cases) {
        frame.ArmSaveReminder();
        answer = c.button;
        clock.Advance(5min);
        frame.CheckSaveReminder();
        EXPECT_EQ(SavingDoc::saves, c.saves) << c.button;
        EXPECT_EQ(SavingDoc::savesAs, c.savesAs) << c.button;
    }
}

TEST_F(ReminderTest, TheFramePollsTheReminder) {
    Settings(1, 1);
    frame.ArmSaveReminder();
    clock.Advance(1min);
    // The frame's own poll finds it due within a couple of its rounds.
    for (int i = 0; i < 40 && Asked() == 0; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 100);
        std::this_thread::sleep_for(50ms);
    }
    EXPECT_EQ(Asked(), 1);
}
