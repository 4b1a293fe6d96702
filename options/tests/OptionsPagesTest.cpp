// The General and Screen pages through their controls, with hosts that record what the pages push: what is
// stored with and without a document, and what Cancel and an untouched OK leave.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <map>
#include <string>

#include "options/OptionScreen.h"
#include "options/OptionsGeneral.h"
#include "platform/base/Profile.h"
#include "platform/ui/TestAnswerer.h"

namespace {

// What the page pushed into its host. The start values, -1 for the numbers and 1 for the colours,
// are ones these tests never expect from a push, so finding them again means the call did not
// happen.
struct GeneralLog {
    bool doc = false, view = false;
    int trapRadius = -1;
    COLORREF fg = 1, bg = 1;
    int history = -1;
    int repaints = 0;
    std::string background;
    int backgroundMode = -1;
};

// Records the calls the tests look at and ignores the rest. The page owns this host, so the log is
// held by reference and has to be declared before the page.
class CRecordingGeneralHost : public IGeneralOptionsHost {
public:
    explicit CRecordingGeneralHost(GeneralLog& log) : m_log(log) {}
    bool HasDocument() const override { return m_log.doc; }
    bool HasView() const override { return m_log.view; }
    void SetTrapRadius(int c) override { m_log.trapRadius = c; }
    void RefreshToolCursor() override {}
    void SetAllowDuplicatePageRefs(bool) override {}
    void SetEscToNavTool(bool) override {}
    void SetClickRename(bool) override {}
    bool IsReloadLastDocument() const override { return false; }
    void SetReloadLastDocument(bool) override {}
    void SetBackgroundImage(const std::string& file, int mode) override {
        m_log.background = file;
        m_log.backgroundMode = mode;
    }
    void GetDocumentColors(COLORREF& f, COLORREF& b) const override { f = 0, b = 0xFFFFFF; }
    void SetDocumentColors(COLORREF f, COLORREF b) override { m_log.fg = f, m_log.bg = b; }
    void SetMeasure(int, int) override {}
    void SetSelectionColor(COLORREF) override {}
    void ArmSaveReminder() override {}
    void SetHistoryLength(int pages) override { m_log.history = pages; }
    void RepaintView() override { ++m_log.repaints; }

private:
    GeneralLog& m_log;
};

// The bars are both input and output: a test may fill them to say what is visible, and ShowBar
// changes them. A map that is still empty proves that no bar was shown or hidden.
struct ScreenLog {
    bool doc = false;
    std::map<std::string, bool> bars;
    int repaints = 0;
};

// Plays the frame for the Screen page, with one flag for both document and view. Scroll bars and a
// maximised view are always reported as on.
class CRecordingScreenHost : public IScreenOptionsHost {
public:
    explicit CRecordingScreenHost(ScreenLog& log) : m_log(log) {}
    bool HasDocument() const override { return m_log.doc; }
    bool HasView() const override { return m_log.doc; }
    bool IsBarVisible(const char* key) const override {
        // Uses find because operator[] would insert the key it is asked about, and the test
        // without a document expects the map to stay empty.
        auto it = m_log.bars.find(key);
        return it != m_log.bars.end() && it->second;
    }
    void ShowBar(const char* key, bool show) override { m_log.bars[key] = show; }
    bool InPreview() const override { return false; }
    void ShowPreviewBars() override {}
    void ReapplyToolbarVisibility() override {}
    bool GetScrollBars() const override { return true; }
    void SetScrollBars(bool) override {}
    void TakeScreenSettings() override {}
    void RepaintView() override { ++m_log.repaints; }
    void RefreshZoomRange() override {}
    bool IsViewMaximized() const override { return true; }
    BarPlace GetBarPlace(const char* key) const override {
        BarPlace p;
        // The key is turned into a std::string because comparing two const char pointers would
        // compare addresses. Only the page bar gets a place, docked and 200 wide, from which the
        // stored margins are checked.
        if (std::string(key) == "PageBar") p.visible = p.docked = true, p.extent = 200;
        return p;
    }
    void RepaintFrame() override {}

private:
    ScreenLog& m_log;
};

std::string Setting(const char* section, const char* key) {
    return GetProfileString(section, key, "<none>").str();
}

}  // namespace

// The log reports neither document nor view, so the profile is the only place the settings can go.
// The history length is the exception, as it is pushed even then.
TEST(GeneralPage, WithoutADocumentEverySettingIsStoredAndNothingIsPushedIntoAView) {
    GeneralLog log;
    COptionsGeneral page(std::make_unique<CRecordingGeneralHost>(log));
    page.EnsureInitialized();
    page.GetDlgItemAs<QSlider>(COptionsGeneral::kTrapRadius)->setValue(2);
    page.SetDlgItemInt(COptionsGeneral::kHistory, 9);
    page.SetDlgItemInt(COptionsGeneral::kMeasureWidth, 4);
    page.CheckDlgButton(COptionsGeneral::kReminder, 1);
    page.SetDlgItemInt(COptionsGeneral::kReminderMinutes, 20);
    // Leaving the page checks the typed values, so it runs before OK, and all of them are within
    // range here.
    ASSERT_TRUE(page.OnKillActive());
    page.OnOK();
    EXPECT_EQ(GetProfileInt("General Options", "Trap Radius", -1), 2);
    EXPECT_EQ(GetProfileInt("History", "Max Pages", -1), 9);
    EXPECT_EQ(GetProfileInt("General Options", "Measure Width", -1), 4);
    EXPECT_EQ(GetProfileInt("General Options", "Enable Reminder", -1), 1);
    EXPECT_EQ(GetProfileInt("General Options", "Reminder Minutes", -1), 20);
    // Not touched by the test: OK also writes the defaults of the settings that had no stored
    // value.
    EXPECT_EQ(GetProfileInt("General Options", "Background Color", -1), 0xFFFFFF);
    EXPECT_EQ(Setting("General Options", "Reload Last Document"), "NO");
    EXPECT_EQ(log.trapRadius, -1);  // no view to push into
    // Still the start value of the log, so no document colours were set.
    EXPECT_EQ(log.bg, 1u);
    EXPECT_EQ(log.history, 9);  // the application's own length
}

// Loads values a user could have chosen, then confirms at once. Each must pass through its control
// and come back unchanged, including 2.5, which has no radio button of its own and lands in the
// other-scale field.
TEST(GeneralPage, UntouchedOkKeepsEveryStoredValue) {
    WriteProfileString("Printer", "Default Scale", "2.5");
    WriteProfileInt("General Options", "Display Background Image", 2);
    WriteProfileInt("General Options", "Measure Color", 0x123456);
    WriteProfileInt("Hotspot Options", "Color 7", 0x00FF00);
    WriteProfileInt("History", "Max Pages", 3);
    GeneralLog log;
    // With document and view present the pushes do take place, so the missing repaint below comes
    // from nothing having changed and not from a missing view.
    log.doc = log.view = true;
    COptionsGeneral page(std::make_unique<CRecordingGeneralHost>(log));
    page.EnsureInitialized();
    EXPECT_TRUE(page.IsDlgButtonChecked(COptionsGeneral::kOther));
    EXPECT_EQ(page.GetDlgItemText(COptionsGeneral::kOtherScale), CString("2.5"));
    page.OnOK();
    EXPECT_EQ(Setting("Printer", "Default Scale"), "2.5");
    EXPECT_EQ(GetProfileInt("General Options", "Display Background Image", -1), 2);
    EXPECT_EQ(log.backgroundMode, 2);
    EXPECT_EQ(GetProfileInt("General Options", "Measure Color", -1), 0x123456);
    EXPECT_EQ(GetProfileInt("Hotspot Options", "Color 7", -1), 0x00FF00);
    EXPECT_EQ(GetProfileInt("History", "Max Pages", -1), 3);
    EXPECT_EQ(log.repaints, 0);  // nothing the view shows changed
}

TEST(GeneralPage, TypedLettersLeaveTheOtherScaleAndTheHistoryIsClampedAsTyped) {
    GeneralLog log;
    COptionsGeneral page(std::make_unique<CRecordingGeneralHost>(log));
    page.EnsureInitialized();
    page.show();
    // Choosing this radio button is what enables the field; typing into a disabled one would test
    // nothing.
    page.GetDlgItemAs<QAbstractButton>(COptionsGeneral::kOther)->click();
    auto* other = page.GetDlgItemAs<QLineEdit>(COptionsGeneral::kOtherScale);
    ASSERT_TRUE(other->isEnabled());
    // The x is taken out as soon as it is typed, and the caret stays at 3, behind "1.5", so typing
    // can go on from there.
    QTest::keyClicks(other, "1.5x");
    EXPECT_EQ(other->text(), "1.5");
    EXPECT_EQ(other->cursorPosition(), 3);
    // A second letter, in upper case, shows that the filter runs on each change and not just once.
    QTest::keyClicks(other, "Q");
    EXPECT_EQ(other->text(), "1.5");

    auto* history = page.GetDlgItemAs<QLineEdit>(COptionsGeneral::kHistory);
    // With the old number selected, "40" replaces it; otherwise the digits would be added to it.
    history->selectAll();
    QTest::keyClicks(history, "40");
    // The field is corrected to 12 during typing, before OK, so the user sees the value that will
    // be stored.
    EXPECT_EQ(history->text(), "12");
    page.OnOK();
    EXPECT_EQ(Setting("Printer", "Default Scale"), "1.5");
    EXPECT_EQ(GetProfileInt("History", "Max Pages", -1), 12);
}

TEST(GeneralPage, AWidthOutOfRangeKeepsThePageWithAMessage) {
    // The answerer must be in place before the check runs, since it takes the message in the
    // user's stead and keeps its text.
    CTestAnswerer answerer;
    CScopedAnswerer scope(answerer);
    GeneralLog log;
    COptionsGeneral page(std::make_unique<CRecordingGeneralHost>(log));
    page.EnsureInitialized();
    // One above the upper limit of 10.
    page.SetDlgItemInt(COptionsGeneral::kMeasureWidth, 11);
    // False keeps the sheet on this page until the value is corrected.
    EXPECT_FALSE(page.OnKillActive());
    // Stops the test here if no message came, because back() on an empty list is undefined.
    ASSERT_FALSE(answerer.messages.empty());
    EXPECT_NE(answerer.messages.back().text.str().find("between 0 and 10"), std::string::npos);
}

TEST(GeneralPage, CtrlShiftOnBrowseTogglesTheMaintenanceSwitchesAndTwiceRestoresThem) {
    GeneralLog log;
    COptionsGeneral page(std::make_unique<CRecordingGeneralHost>(log));
    page.EnsureInitialized();
    page.show();
    QWidget* browse = page.GetDlgItem(COptionsGeneral::kBrowse);
    // The state at the start is remembered instead of assumed, so the test only demands that one
    // click flips it and a second flips it back.
    const bool logEnabled = page.GetDlgItem(COptionsGeneral::kLogFile)->isEnabled();
    // isHidden tells whether the control itself was hidden; isVisible would also depend on its
    // parents being shown.
    const bool idsHidden = page.GetDlgItem(COptionsGeneral::kCheckPageIds)->isHidden();
    // The plain button would browse for a file; both modifier keys together make the click a
    // toggle instead.
    QTest::mouseClick(browse, Qt::LeftButton, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_NE(page.GetDlgItem(COptionsGeneral::kLogFile)->isEnabled(), logEnabled);
    EXPECT_NE(page.GetDlgItem(COptionsGeneral::kCheckPageIds)->isHidden(), idsHidden);
    QTest::mouseClick(browse, Qt::LeftButton, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(page.GetDlgItem(COptionsGeneral::kLogFile)->isEnabled(), logEnabled);
    EXPECT_EQ(page.GetDlgItem(COptionsGeneral::kCheckPageIds)->isHidden(), idsHidden);
}

// The default button only changes the boxes. The first page presses it and cancels, the second
// presses it and confirms, and the stored texts may differ only after the second.
TEST(ScreenPage, DefaultConfigurationIsWrittenOnlyByOk) {
    WriteProfileString("Toolbar Visibility", "Measure", "YES");
    WriteProfileString("Toolbar Visibility", "Edit", "YES");
    {
        // The inner block ends the first page before the second is made, so they do not share a
        // log or a host.
        ScreenLog log;
        COptionScreen page(std::make_unique<CRecordingScreenHost>(log));
        page.EnsureInitialized();
        qobject_cast<QPushButton*>(page.GetDlgItem(COptionScreen::kDefault))->click();
        EXPECT_FALSE(page.IsDlgButtonChecked(COptionScreen::kMeasure));
        page.OnCancel();
    }
    // Cancel came after the boxes had already changed, yet the profile still holds what the test
    // stored.
    EXPECT_EQ(Setting("Toolbar Visibility", "Measure"), "YES");
    EXPECT_EQ(Setting("Toolbar Visibility", "Edit"), "YES");

    ScreenLog log;
    COptionScreen page(std::make_unique<CRecordingScreenHost>(log));
    page.EnsureInitialized();
    qobject_cast<QPushButton*>(page.GetDlgItem(COptionScreen::kDefault))->click();
    page.OnOK();
    EXPECT_EQ(Setting("Toolbar Visibility", "Measure"), "NO");
    EXPECT_EQ(Setting("Toolbar Visibility", "Edit"), "NO");
    // The default set is not empty: the markup bar is written as visible while measure and edit
    // are turned off.
    EXPECT_EQ(Setting("Toolbar Visibility", "MarkUp"), "YES");
}

// No bars exist to be switched, so the boxes become the stored visibility. View was not touched
// and is written as YES, its default.
TEST(ScreenPage, WithoutADocumentTheBoxesAreStoredForTheNextDocument) {
    ScreenLog log;
    COptionScreen page(std::make_unique<CRecordingScreenHost>(log));
    page.EnsureInitialized();
    EXPECT_TRUE(page.IsDlgButtonChecked(COptionScreen::kFile));  // as a document would get them
    page.CheckDlgButton(COptionScreen::kFile, 0);
    page.CheckDlgButton(COptionScreen::kInfoWindow, 1);
    page.OnOK();
    EXPECT_EQ(Setting("Toolbar Visibility", "File"), "NO");
    EXPECT_EQ(Setting("Toolbar Visibility", "InfoBar"), "YES");
    EXPECT_EQ(Setting("Toolbar Visibility", "View"), "YES");
    EXPECT_TRUE(log.bars.empty());  // no bar is shown or hidden without a document
    // The read defaults to 0, so a 1 can only come from the page having written it.
    EXPECT_EQ(GetProfileInt("Collab", "Toolbars", 0), 1);
}

TEST(ScreenPage, WithADocumentTheBarsFollowTheBoxesAndTheirPlaceIsStored) {
    ScreenLog log;
    log.doc = true;
    // Starts with each bar of the page's own table visible, so the one cleared below is the only
    // difference.
    for (const auto& b : COptionScreen::kBars) log.bars[b.key] = true;
    COptionScreen page(std::make_unique<CRecordingScreenHost>(log));
    page.EnsureInitialized();
    page.CheckDlgButton(COptionScreen::kTakeOff, 0);
    page.OnOK();
    // The box named kTakeOff belongs to the bar with the key "Annotation".
    EXPECT_FALSE(log.bars["Annotation"]);
    EXPECT_TRUE(log.bars["File"]);
    EXPECT_EQ(Setting("Toolbar Visibility", "Annotation"), "NO");
    // The stored margin is 204, 4 more than the extent of 200 that the host reports for the page
    // bar, and the right side gets the same value.
    EXPECT_EQ(GetProfileInt("Dialogbars", "Left", 0), 204);
    EXPECT_EQ(GetProfileInt("Dialogbars", "Right", 0), 204);
    // Follows from the host reporting the view as maximised.
    EXPECT_EQ(Setting("View", "Placement"), "MAXIMIZED");
    EXPECT_EQ(log.repaints, 0);  // crosshairs unchanged

    // A second page on the same log: the repaint count is still 0, so the 1 below comes from the
    // crosshairs alone.
    COptionScreen again(std::make_unique<CRecordingScreenHost>(log));
    again.EnsureInitialized();
    again.CheckDlgButton(COptionScreen::kCrosshairs, 1);
    again.OnOK();
    EXPECT_EQ(log.repaints, 1);
    EXPECT_EQ(Setting("Screen Options", "Crosshairs"), "YES");
}
