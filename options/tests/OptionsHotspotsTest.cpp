// The Hotspots page: a fresh profile, the repaint only for the default colour, and the switch spelled as
// stored.
#include <gtest/gtest.h>

#include "markup/MarkupControls.h"
#include "options/OptionsHotspots.h"
#include "platform/base/Profile.h"

namespace {

// Calls seen by the host. In transparent, -1 means the page never pushed the switch, while 0 and 1
// are the pushed states.
struct Log {
    int repaints = 0;
    int transparent = -1;
};

// Counts repaints and notes the pushed switch in a Log that belongs to the test and outlives the
// page holding this host.
class CHost : public IHotspotOptionsHost {
public:
    explicit CHost(Log& log) : m_log(log) {}
    bool HasView() const override { return true; }
    void SetShowTransparentHotspots(bool on) override { m_log.transparent = on; }
    void RepaintView() override { ++m_log.repaints; }

private:
    Log& m_log;
};

}  // namespace

// Nothing is stored beforehand, so the checks show the page's own defaults, and OK must write them
// out without causing a repaint.
TEST(HotspotsPage, AFreshProfileShowsTheDefaultColourAndTheSwitches) {
    Log log;
    COptionsHotspots page(std::make_unique<CHost>(log));
    page.EnsureInitialized();
    EXPECT_TRUE(page.IsDlgButtonChecked(COptionsHotspots::kChoices[8]));
    EXPECT_FALSE(page.IsDlgButtonChecked(COptionsHotspots::kShowTransparent));
    EXPECT_TRUE(page.IsDlgButtonChecked(COptionsHotspots::kAutoAction));
    page.OnOK();
    EXPECT_EQ(log.repaints, 0);
    EXPECT_EQ(GetProfileInt("Hotspot Options", "Color 3", 0), 0xFFBF7F);
    EXPECT_EQ(GetProfileInt("Hotspot Options", "Color 7", 0), 0xFFFF00);
    // The key has to be spelled exactly as here; under another spelling the read would return its
    // empty default.
    EXPECT_EQ(GetProfileString("Hotspot", "Show Tansparent Hotspots", ""), CString("NO"));
}

// Swatches count from 0 and colours from 1, so index 2 is colour 3 and index 6 is colour 7. Both
// cases also select choice 4, which by itself causes no repaint.
TEST(HotspotsPage, OnlyTheDefaultColourRepaintsTheView) {
    const struct {
        int swatch;
        int repaints;
    } cases[] = {{2, 0}, {6, 1}};  // colour 3, colour 7
    for (const auto& c : cases) {
        Log log;
        COptionsHotspots page(std::make_unique<CHost>(log));
        page.EnsureInitialized();
        page.CheckDlgButton(COptionsHotspots::kChoices[4], 1);
        // CheckDlgButton sets one button at a time here, so the default choice is cleared by hand
        // to leave only choice 4 checked.
        page.CheckDlgButton(COptionsHotspots::kChoices[8], 0);
        static_cast<CColorSwatch*>(page.GetDlgItem(COptionsHotspots::kSwatches[c.swatch]))
            ->SetColor(0x123456);
        page.OnOK();
        EXPECT_EQ(log.repaints, c.repaints) << c.swatch;
        EXPECT_EQ(GetProfileInt("Hotspot Options", "Hotspot Color", -1), 4);
    }
    // Written by the last case, whose swatch was index 6.
    EXPECT_EQ(GetProfileInt("Hotspot Options", "Color 7", 0), 0x123456);
}

// Only the word counts: "1" reads as off just like "no". The page takes the text on initialising,
// so each round stores it first and builds a new page, and OK must push the same state to the
// host.
TEST(HotspotsPage, TheTransparentSwitchReadsAnyCaseOfYes) {
    const struct {
        const char* stored;
        bool on;
    } cases[] = {{"yes", true}, {"YES", true}, {"no", false}, {"1", false}};
    for (const auto& c : cases) {
        WriteProfileString("Hotspot", "Show Tansparent Hotspots", c.stored);
        Log log;
        COptionsHotspots page(std::make_unique<CHost>(log));
        page.EnsureInitialized();
        EXPECT_EQ(page.IsDlgButtonChecked(COptionsHotspots::kShowTransparent) != 0, c.on) << c.stored;
        page.OnOK();
        EXPECT_EQ(log.transparent, c.on ? 1 : 0) << c.stored;
    }
}
