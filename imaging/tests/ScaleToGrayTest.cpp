/*
 * Checks the tables that CRepaint builds for scaling black-and-white pages to gray: a colour ramp,
 * plus the position and width of each output pixel. Every test calls PrepareGrayTables first and
 * then reads the tables through their accessors. No page is ever supplied, so the results rest on
 * the arguments and the ramp multiplier alone.
 */
#include <gtest/gtest.h>

#include <string>

#include "imaging/render/Repaint.h"
#include "imaging/storage/DisplayHost.h"
#include "imaging/storage/Feb.h"
#include "imaging/storage/ImageStorage.h"

namespace {

class QuietHost : public IDisplayHost {
public:
    void ShowStatusMessage(const std::string&) override {}
};

class NoPage : public IRepaintHost {
public:
    IMAGE_POINTER* GetPageImage() override { return nullptr; }
    ViewInfo* GetViewInfo() override { return nullptr; }
    Scale* GetScale() override { return nullptr; }
    int GetRotation() override { return 0; }
    CImageStorage* GetStorage() override { return nullptr; }
    std::vector<REPAINT_ITEM> GetImageItems() override { return {}; }
    PLIX_POINT ClientSize() override { return {0, 0}; }
    PLIX_POINT ImageToWindow(PLIX_POINT p) override { return p; }
    bool GetReductionsFlag() override { return false; }
    void SetReductionsFlag(bool) override {}
};

// Members are built in declaration order, and each takes the addresses of earlier ones, so
// reordering them would hand out pointers to unbuilt objects.
struct Gray {
    QuietHost quiet;
    CFeb feb{&quiet};
    CImageStorage storage{&quiet, &feb};
    NoPage host;
    CRepaint repaint{&host, &storage};
};

// Ramp entries are three bytes each, blue first, so red sits at offset 2.
int Red(const CRepaint& r, int entry) {
    return r.Ramp()[3 * entry + 2];
}

TEST(ScaleToGrayTest, RampRunsFromBackgroundToForeground) {
    struct Case {
        double multiplier;
        int entry;
        int red;
    } cases[] = {{1.0, 0, 255}, {1.0, 8, 127}, {1.0, 16, 0}, {1.0, 115, 0},
                 {1.2, 13, 6},  {1.2, 14, 0},  {1.2, 16, 0}, {1.2, 115, 0}};
    for (const Case& c : cases) {
        Gray g;
        g.repaint.SetRampMultiplier(c.multiplier);
        ASSERT_EQ(g.repaint.PrepareGrayTables(64, 16, 16, 4.0, 0xffffff, 0), 0);
        EXPECT_EQ(Red(g.repaint, c.entry), c.red) << c.multiplier << " entry " << c.entry;
    }
}

TEST(ScaleToGrayTest, RampMixesEachChannelAndIsRebuiltForNewColours) {
    Gray g;
    ASSERT_EQ(g.repaint.PrepareGrayTables(10, 4, 4, 2.0, RGB(200, 100, 0), RGB(0, 100, 200)), 0);
    // Two of four pixels set is the midpoint, so red is (200 + 0) / 2 = 100.
    const uint8_t* half = g.repaint.Ramp() + 3 * 2;
    EXPECT_EQ(half[2], 100);  // red
    EXPECT_EQ(half[1], 100);
    EXPECT_EQ(half[0], 100);  // blue
    ASSERT_EQ(g.repaint.PrepareGrayTables(10, 4, 4, 2.0, 0xffffff, 0), 0);
    EXPECT_EQ(Red(g.repaint, 4), 0);
}

TEST(ScaleToGrayTest, PositionsFollowAFractionalFactorAndGrowWithTheBand) {
    Gray g;
    ASSERT_EQ(g.repaint.PrepareGrayTables(100, 4, 4, 2.5, 0xffffff, 0), 0);
    // Positions are i * 2.5 rounded down, and a width is the distance from the previous position:
    // 2 - 0 = 2, then 5 - 2 = 3.
    const int expected[] = {0, 2, 5, 7, 10};
    for (int i = 0; i <= 4; ++i) EXPECT_EQ(g.repaint.Positions()[i], expected[i]);
    EXPECT_EQ(g.repaint.Widths()[1], 2);
    EXPECT_EQ(g.repaint.Widths()[2], 3);
    // A wider band at the same factor extends the table; a new factor rebuilds it.
    ASSERT_EQ(g.repaint.PrepareGrayTables(100, 3000, 4, 2.5, 0xffffff, 0), 0);
    EXPECT_EQ(g.repaint.Positions()[3000], 7500);
    ASSERT_EQ(g.repaint.PrepareGrayTables(100, 3000, 9, 3.0, 0xffffff, 0), 0);
    EXPECT_EQ(g.repaint.Positions()[1], 3);
    EXPECT_EQ(g.repaint.Positions()[3000], 9000);
}

TEST(ScaleToGrayTest, RefusesImpossibleTables) {
    Gray g;
    EXPECT_EQ(g.repaint.PrepareGrayTables(10, 4, 0, 2.0, 0xffffff, 0), -1);
    EXPECT_EQ(g.repaint.PrepareGrayTables(10, 4, 4, 0.0, 0xffffff, 0), -1);
}

}  // namespace
