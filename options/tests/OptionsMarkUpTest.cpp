// The MarkUp page through its controls: the arrow rules, an untouched OK, the report switches and the note
// colour taken lightened from the colour chooser.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QSlider>
#include <QToolButton>

#include "markup/ColorChooserDlg.h"
#include "options/OptionsMarkUp.h"
#include "platform/base/Profile.h"
#include "platform/ui/TestAnswerer.h"

namespace {

// Supplies a real packing of the arrow word, so the tests can check the stored number bit by bit;
// the remaining answers are fixed.
class CPackingHost : public IMarkUpOptionsHost {
public:
    bool HasView() const override { return true; }
    bool HasDocument() const override { return true; }
    int ViewDeviceWidth() const override { return 0; }
    void RefreshTextToolCursor() override {}
    void SetCloudFluffRadius(double r) override { radius = r; }
    // The drawing code's layout of the word.
    int PackArrowStyle(int head, int shaft, int width, bool multi, bool filled) const override {
        // Head takes bits 0 to 3, shaft bits 4 to 7 and width bits 16 to 27, with filled in bit 30
        // and multi in bit 31. Head 5, shaft 9 and width 3 give 0x00030095. The masks keep a value
        // that is too large out of its neighbour's bits.
        return int((unsigned(head) & 0xF) | ((unsigned(shaft) & 0xF) << 4) |
                   ((unsigned(width) & 0xFFF) << 16) | (filled ? 0x40000000u : 0) |
                   (multi ? 0x80000000u : 0));
    }
    double radius = -1;
};

}  // namespace

// The colour and arrow word are stored before the page opens and must survive its split into
// controls and back. The other values were not set, so OK writes their defaults.
TEST(MarkUpPage, UntouchedOkKeepsTheStoredHighlightSizeTransparencyAndArrow) {
    WriteProfileInt("MarkUp Tools", "Arrow Color", 0x080000FF);
    WriteProfileInt("MarkUp Tools", "Arrow Type", 0x00030095);
    COptionsMarkUp page(std::make_unique<CPackingHost>());
    page.EnsureInitialized();
    EXPECT_TRUE(page.IsDlgButtonChecked(COptionsMarkUp::kTransparent));
    page.OnOK();
    EXPECT_EQ(GetProfileInt("MarkUp Tools", "Highlight Size", 0), -200);
    EXPECT_EQ(GetProfileInt("MarkUp Tools", "Arrow Color", 0), 0x080000FF);
    EXPECT_EQ(GetProfileInt("MarkUp Tools", "Arrow Type", 0), 0x00030095);
    EXPECT_EQ(GetProfileString("MarkUp Tools", "Cloud Fluff Radius", ""), CString("0.25"));
    EXPECT_EQ(GetProfileInt("MarkUp Tools", "Note Font Size", 0), 10);
}

TEST(MarkUpPage, ArrowRulesFollowTheControls) {
    WriteProfileInt("MarkUp Tools", "Arrow Size", 2);
    COptionsMarkUp page(std::make_unique<CPackingHost>());
    page.EnsureInitialized();
    auto* head = page.GetDlgItemAs<QSlider>(COptionsMarkUp::kHead);
    auto* shaft = page.GetDlgItemAs<QSlider>(COptionsMarkUp::kShaft);
    // QSlider signals only a change of value, so passing through 6 makes the move to 7 a change
    // whatever position the page started with.
    head->setValue(6);
    head->setValue(7);  // size 2 with head 7 is too narrow: 40 / 8
    EXPECT_EQ(page.GetDlgItemInt(COptionsMarkUp::kArrowSize), 5);
    // A shaft other than 0 is needed here, or the reset by the multi-vertex box would go unseen.
    ASSERT_EQ(shaft->value(), 8);
    page.GetDlgItemAs<QCheckBox>(COptionsMarkUp::kMultiVertex)->click();
    EXPECT_EQ(shaft->value(), 0);
    // The rule works both ways: the box sets the shaft to 0, and a shaft other than 0 clears the
    // box.
    shaft->setValue(3);
    EXPECT_FALSE(page.IsDlgButtonChecked(COptionsMarkUp::kMultiVertex));
    page.GetDlgItemAs<QCheckBox>(COptionsMarkUp::kFilled)->click();  // off
    page.SetDlgItemInt(COptionsMarkUp::kLineWidth, 12);
    page.SetDlgItemText(COptionsMarkUp::kFluff, "3");
    page.OnOK();
    // Width 12 is 0xC, shaft 3 and head 7 make 0x37, and with filled and multi off the two top
    // bits stay clear.
    EXPECT_EQ(GetProfileInt("MarkUp Tools", "Arrow Type", 0), 0x000C0037);
    EXPECT_EQ(GetProfileInt("MarkUp Tools", "Arrow Size", 0), 5);
    // The typed 3 is beyond the upper limit of 1.0 and is stored with two decimals.
    EXPECT_EQ(GetProfileString("MarkUp Tools", "Cloud Fluff Radius", ""), CString("1.00"));
}

TEST(MarkUpPage, OneReportSectionStaysAndTheSummaryWritesThreeKeys) {
    COptionsMarkUp page(std::make_unique<CPackingHost>());
    page.EnsureInitialized();
    ASSERT_TRUE(page.IsDlgButtonChecked(COptionsMarkUp::kReportNotes));
    ASSERT_FALSE(page.IsDlgButtonChecked(COptionsMarkUp::kReportSummary));
    // Clearing the text section first leaves notes as the last one still checked.
    page.GetDlgItemAs<QCheckBox>(COptionsMarkUp::kReportText)->click();
    page.GetDlgItemAs<QCheckBox>(COptionsMarkUp::kReportNotes)->click();  // the last one: summary comes on
    EXPECT_TRUE(page.IsDlgButtonChecked(COptionsMarkUp::kReportSummary));
    page.OnOK();
    // A single summary box stands for these three keys.
    for (const char* key : {"Document Summary", "Page Summary", "Layer Summary"})
        EXPECT_EQ(GetProfileInt("MarkUp Report", key, 0), 1) << key;
    EXPECT_EQ(GetProfileInt("MarkUp Report", "Notes", 1), 0);
}

TEST(MarkUpPage, APureBlueNoteFlagIsStoredLightened) {
    CTestAnswerer answerer;
    CScopedAnswerer scope(answerer);
    // The answer is registered before the click, because the click opens the chooser and gets its
    // result from this function. The cast relies on the IDD given here, which ties the function to
    // that dialog.
    answerer.AnswerDialog(CColorChooserDlg::IDD, [](CDialog& d) {
        static_cast<CColorChooserDlg&>(d).SetColor(0xFF0000);
        return IDOK;
    });
    COptionsMarkUp page(std::make_unique<CPackingHost>());
    page.EnsureInitialized();
    page.GetDlgItemAs<QToolButton>(COptionsMarkUp::kNoteFlag)->click();
    page.OnOK();
    // Blue is the high byte of the colour: 0xFF0000 has red and green at 0, and both are raised to
    // 160, which is 0xA0.
    EXPECT_EQ(GetProfileInt("MarkUp Tools", "Note Flag Color", 0), 0xFFA0A0);  // (160, 160, 255)
}
