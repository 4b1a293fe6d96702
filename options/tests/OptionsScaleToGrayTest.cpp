// The Image page: the ramp follows the skew slider in the status text, the seal file follows the placement
// kind, and a cleared seal file stores "How To Get" 0.
#include <gtest/gtest.h>

#include <QRadioButton>
#include <QSlider>
#include <filesystem>

#include "options/OptionsRules.h"
#include "options/OptionsScaleToGray.h"
#include "platform/base/Profile.h"
#include "platform/testing/TestEnvironment.h"

namespace {

class CHost : public IImageOptionsHost {
public:
    // The host writes through a reference into the test's own string, so that string must be
    // declared before the page and outlive it.
    explicit CHost(std::string& status) : m_status(status) {}
    bool HasView() const override { return true; }
    void SetStatusText(const std::string& text) override { m_status = text; }
    void SetScaleToGray(bool) override {}
    void SetSkew(int) override {}
    void SetDocumentColors(COLORREF, COLORREF) override {}
    void SetConversion(int) override {}
    void RepaintView() override {}

private:
    std::string& m_status;
};

}  // namespace

TEST(ImagePage, DraggingTheSkewShowsTheRampInTheStatusBarAndIsStored) {
    std::string status;
    COptionsScaleToGray page(std::make_unique<CHost>(status), false);
    page.EnsureInitialized();
    // Setting the slider from code is enough to refresh the page: the status text below changes
    // before OnOK runs.
    page.GetDlgItemAs<QSlider>(COptionsScaleToGray::kSkew)->setValue(5);
    EXPECT_EQ(status, options::ComputeGreyRamp(5, 0, 0xFFFFFF).StatusText());
    // rfind with position 0 matches at the start only, so this is a "begins with" check on the
    // text for skew 5.
    EXPECT_EQ(status.rfind("(127,127,127)", 0), 0u) << status;
    // The slider counts in tenths: position 5 reads "0.5" on the page, while the profile keeps the
    // whole number 5.
    EXPECT_EQ(page.GetDlgItemText(COptionsScaleToGray::kSkewText), CString("0.5"));
    page.OnOK();
    EXPECT_EQ(GetProfileInt("Screen Options", "Skew for Scale to Gray", -1), 5);
    // The default of 9 tells a stored -1 from a key that was never written.
    EXPECT_EQ(GetProfileInt("Image Options", "Conversion", 9), -1);
}

TEST(ImagePage, TheSealFileFollowsThePlacementKindAndAnEmptyOneIsStoredAsAskEveryTime) {
    const auto dir = zem::testing::TestEnvironment::Root() / "seals";
    zem::testing::WriteFile(dir / "Stamp.jpg", "jpg");
    zem::testing::WriteFile(dir / "Stamp.dso", "dso");
    zem::testing::WriteFile(dir / "Lone.jpg", "jpg");
    const struct {
        const char* file;
        const char* after;
    } cases[] = {{"Stamp.jpg", "Stamp.dso"}, {"Lone.jpg", ""}};
    for (const auto& c : cases) {
        WriteProfileString("Seals", "Default", (dir / c.file).string().c_str());
        WriteProfileInt("Seals", "Burn", 1);
        std::string status;
        COptionsScaleToGray page(std::make_unique<CHost>(status), false);
        page.EnsureInitialized();
        ASSERT_TRUE(page.IsDlgButtonChecked(COptionsScaleToGray::kHowToGet[1]));
        // click() emits clicked, as a user's press does; setChecked would not emit that signal.
        page.GetDlgItemAs<QRadioButton>(COptionsScaleToGray::kBurn[0])->click();
        const std::string want = *c.after ? (dir / c.after).string() : "";
        EXPECT_EQ(page.GetDlgItemText(COptionsScaleToGray::kSealFile).str(), want) << c.file;
        page.OnOK();
        // With Stamp.dso in the field the stored value is 1; with Lone's empty field it is 0.
        EXPECT_EQ(GetProfileInt("Seals", "How To Get", -1), *c.after ? 1 : 0) << c.file;
        EXPECT_EQ(GetProfileInt("Seals", "Burn", -1), 0);
    }
}
