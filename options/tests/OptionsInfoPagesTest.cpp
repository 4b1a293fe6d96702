// The Information Window and Magnifier pages: precision limits, the stored switches without a document,
// the cursor type rule and Cancel restoring the quick magnifier.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QSlider>

#include "markup/MarkupControls.h"
#include "options/OptionsInfoPages.h"
#include "platform/base/Profile.h"

namespace {

// One flag, view, answers for both the view and the document, so a test has either both or
// neither. A cursorType of -1 means that no type was pushed.
struct Log {
    bool view = false;
    bool magnifier = false;
    int refreshes = 0;
    int cursorType = -1;
};

// Reads its answers from the Log and writes the page's calls back into it, so a test can set the
// state before the page opens and inspect it afterwards.
class CHost : public IInfoOptionsHost {
public:
    explicit CHost(Log& log) : m_log(log) {}
    bool HasView() const override { return m_log.view; }
    bool HasDocument() const override { return m_log.view; }
    void SetInfoColumnsResizable(bool) override {}
    void RefreshInfoWindow() override { ++m_log.refreshes; }
    bool GetQuickMagnifier() const override { return m_log.magnifier; }
    void SetQuickMagnifier(bool on) override { m_log.magnifier = on; }
    void SetMagnifier(double, int) override {}
    void SetCursorType(int type) override { m_log.cursorType = type; }

private:
    Log& m_log;
};

}  // namespace

TEST(InfoWindowPage, PrecisionStaysWithinNineAndEverySwitchIsStoredWithoutADocument) {
    Log log;
    COptionsInfoWindow page(std::make_unique<CHost>(log));
    page.EnsureInitialized();
    auto* spin = page.GetDlgItemAs<CSpinButton>(COptionsInfoWindow::kPrecisionSpin);
    // Six steps up must stop at 9, the highest precision.
    for (int i = 0; i < 6; ++i) spin->Up()->click();
    EXPECT_EQ(page.GetDlgItemInt(COptionsInfoWindow::kPrecision), 9);
    // Setting the field directly goes round the spin button and its limit, so the stored 9 below
    // shows that OK limits the value too: 12 becomes 9.
    page.SetDlgItemInt(COptionsInfoWindow::kPrecision, 12);  // typed
    page.GetDlgItemAs<QCheckBox>(1837)->click();             // polyline area off
    page.OnOK();
    EXPECT_EQ(GetProfileInt("Info Window", "Precision", -1), 9);
    EXPECT_EQ(GetProfileInt("Info Window", "Show Polyline Area", -1), 0);
    // A switch that was not touched is written as well, with its default of on.
    EXPECT_EQ(GetProfileInt("Info Window", "Show Arc Area", -1), 1);
    EXPECT_EQ(GetProfileInt("General Options", "Auto Info Window", -1), 1);
    // The Log reports no view, so there is no window to refresh.
    EXPECT_EQ(log.refreshes, 0);
}

TEST(MagnifierPage, EnablingTurnsACrossCursorIntoTwoAndLeavesTheOthers) {
    // Pairs of the stored type and the type expected after OK: only 1 changes, to 2.
    const int cases[][2] = {{1, 2}, {0, 0}, {2, 2}};
    for (const auto& c : cases) {
        WriteProfileInt("Units of Measure Options", "Cursor Type", c[0]);
        Log log;
        log.view = true;
        COptionsMagnifier page(std::make_unique<CHost>(log));
        page.EnsureInitialized();
        page.OnOK();
        EXPECT_EQ(GetProfileInt("Units of Measure Options", "Cursor Type", -1), c[1]) << c[0];
        // The host hears of the cursor only when the type really changed; for 0 and 2 the -1
        // stays.
        EXPECT_EQ(log.cursorType, c[0] == 1 ? 2 : -1) << c[0];
    }
}

// Opening the page switches the host's quick magnifier on at once, before anything is confirmed,
// so Cancel has to undo that itself.
TEST(MagnifierPage, CancelGivesTheQuickMagnifierBackAsItWas) {
    Log log;
    log.view = true;
    log.magnifier = false;
    COptionsMagnifier page(std::make_unique<CHost>(log));
    page.EnsureInitialized();
    EXPECT_TRUE(log.magnifier);  // on while the page shows
    // An edit that Cancel must discard; without it the last check would not show that changes are
    // dropped.
    page.GetDlgItemAs<QSlider>(COptionsMagnifier::kWindowSize)->setValue(300);
    page.OnCancel();
    EXPECT_FALSE(log.magnifier);
    // The -1 is the default of the read, so the key was not written.
    EXPECT_EQ(GetProfileInt("Magnifier Options", "Window Size", -1), -1);
}
