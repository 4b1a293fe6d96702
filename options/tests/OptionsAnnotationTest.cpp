// The TakeOff page: style and width kept exclusive, an untouched OK keeping a see-through line, and the
// stored texts of the settings writer.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTest>

#include "markup/MarkupControls.h"
#include "options/OptionsAnnotation.h"
#include "platform/base/Profile.h"

namespace {

// What the page handed to its host. The start values of size and calls differ from what a save
// leaves, so a test can tell that the call was made.
struct Saved {
    ITakeOffOptionsHost::Attributes a;
    double size = -1;
    int sides = 0;
    int calls = 0;
};

// Gives the page fixed attributes and copies what it saves into a Saved owned by the test. The
// page owns the host, so the Saved must be declared before the page to outlive it.
class CHost : public ITakeOffOptionsHost {
public:
    CHost(Attributes current, Saved& saved) : m_current(current), m_saved(saved) {}
    bool HasView() const override { return true; }
    Attributes CurrentAttributes() override { return m_current; }
    void SaveAnnotationSettings(const Attributes& a, int, double, int sides, double size, bool) override {
        m_saved.a = a, m_saved.sides = sides, m_saved.size = size;
        ++m_saved.calls;
    }
    void TakeEditingSwitches(bool) override {}
    bool GetShowSegmentLengths() const override { return false; }
    void RefreshInfoWindow() override {}

private:
    Attributes m_current;
    Saved& m_saved;
};

}  // namespace

// Opens and confirms the page without touching a control. The colour must come back with its high
// byte 08 intact, and the width must keep its negative sign.
TEST(TakeOffPage, UntouchedOkKeepsASeeThroughLineAndItsWidth) {
    ITakeOffOptionsHost::Attributes current;
    current.lineColor = 0x080000FF;  // transparent red
    current.thickness = -3.0;
    Saved saved;
    COptionsAnnotation page(std::make_unique<CHost>(current, saved));
    page.EnsureInitialized();
    EXPECT_TRUE(page.IsDlgButtonChecked(COptionsAnnotation::kDigitize));  // polygon size 0
    EXPECT_FALSE(page.GetDlgItem(COptionsAnnotation::kSize)->isEnabled());
    page.OnOK();
    ASSERT_EQ(saved.calls, 1);
    EXPECT_EQ(saved.a.lineColor, 0x080000FF);
    EXPECT_DOUBLE_EQ(saved.a.thickness, -3.0);
    EXPECT_DOUBLE_EQ(saved.size, 0.0);
    // The side count is saved as 3 even though the polygon size is 0.
    EXPECT_EQ(saved.sides, 3);
}

TEST(TakeOffPage, AStyleOtherThanSolidGoesWithWidthNoneAndAWidthWithSolid) {
    ITakeOffOptionsHost::Attributes current;
    current.thickness = -5.0;
    Saved saved;
    COptionsAnnotation page(std::make_unique<CHost>(current, saved));
    page.EnsureInitialized();
    auto* spin = page.GetDlgItemAs<CSpinButton>(COptionsAnnotation::kStyleSpin);
    // One step up from Solid reaches Dash, and the width of 5 drops to 0 with it.
    spin->Up()->click();
    EXPECT_EQ(page.GetDlgItemText(COptionsAnnotation::kStyleName), CString("Dash"));
    EXPECT_EQ(page.GetDlgItemInt(COptionsAnnotation::kWidth), 0);
    // The styles form a ring: the first step down returns from Dash to Solid, the second goes past
    // the start to Dash-Dot-Dot, and one step up comes round to Solid again.
    spin->Down()->click();
    spin->Down()->click();
    EXPECT_EQ(page.GetDlgItemText(COptionsAnnotation::kStyleName), CString("Dash-Dot-Dot"));
    spin->Up()->click();
    EXPECT_EQ(page.GetDlgItemText(COptionsAnnotation::kStyleName), CString("Solid"));
    spin->Up()->click();  // Dash again
    auto* width = page.GetDlgItemAs<QLineEdit>(COptionsAnnotation::kWidth);
    // Selecting the text first makes the typed digits replace the 0 instead of joining it.
    width->selectAll();
    QTest::keyClicks(width, "2500");
    // The limit of 2000 acts while typing, before OK, and the new width turns the Dash style back
    // to Solid.
    EXPECT_EQ(width->text(), "2000");
    EXPECT_EQ(page.GetDlgItemText(COptionsAnnotation::kStyleName), CString("Solid"));
    page.OnOK();
    // The field shows a positive 2000, but the host receives the width negated.
    EXPECT_DOUBLE_EQ(saved.a.thickness, -2000.0);
    EXPECT_EQ(saved.a.lineStyle, 0);
}
