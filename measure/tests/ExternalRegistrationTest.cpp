/*
 * Pins down how two image pixels with known outside coordinates set a page's scale, turn and
 * origin. RegisterReferencePoints applies the pairs to a page; after that DeviceToPage turns
 * pixels into outside units, and points already drawn have been rescaled. ParseReferenceFields
 * makes the same pairs from typed strings. Both answer with an empty string on success and with a
 * reason on refusal.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "measure/ExternalRegistration.h"
#include "measure/tests/NotesFixture.h"
#include "model/document/PageViewData.h"
#include "model/library/DocumentModel.h"
#include "model/library/PointListBlock.h"

using namespace measure;

namespace {

// The factories are registered before the page is inserted and cleared in the destructor body,
// which runs while the model still exists. They are set through free functions, so a setting left
// behind would reach the next test.
struct Page400 {
    CDocumentModel model;
    CPageNode* page = nullptr;
    Page400() {
        RegisterPageDataFactories();
        CPageNode* position = nullptr;
        page = model.CreateRoot()->InsertNewPage(position, kPageKind, "Survey", kInsertLastChild);
        page->SetImageResolution(400);
    }
    ~Page400() { SetPageDataFactory(nullptr); }
};

}  // namespace

// A at pixel (400, 400), B 2000 pixels (5 inches) east of it and 100 outside units from A: 20 units per
// image inch. A third pixel 800 right and 400 down lies 20 * sqrt(5) units from A, turned from B's direction
// as it is on the image.
TEST(ExternalRegistration, AThirdPixelLandsAtItsDistanceAndAngleFromA) {
    const double pi = std::acos(-1.0);
    for (double turn : {0.0, 30.0, -120.0}) {
        Page400 p;
        const double t = turn * pi / 180;
        CReferencePoints points{400, 400, 2400, 400, 1000.25, 5000.5, 0, 0};
        points.Bx = points.Ax + 100 * std::cos(t);
        points.By = points.Ay + 100 * std::sin(t);
        ASSERT_EQ(RegisterReferencePoints(*p.page, points), "") << turn;
        EXPECT_NEAR(p.page->GetScale(), 20.0, 1e-9);

        const int px = 1200, py = 800;
        // Pixel rows grow downward while outside Y grows upward, hence the minus sign. Here the
        // offsets are 2 inches east and -1 inch north.
        const double inchesEast = (px - 400) / 400.0, inchesNorth = -(py - 400) / 400.0;
        const double distance = 20 * std::hypot(inchesEast, inchesNorth);
        const double angle = std::atan2(inchesNorth, inchesEast) + t;
        double X = 0, Y = 0;
        ASSERT_TRUE(AppData(p.page)->DeviceToPage(px, py, X, Y));
        EXPECT_NEAR(X, points.Ax + distance * std::cos(angle), 1e-6) << turn;
        EXPECT_NEAR(Y, points.Ay + distance * std::sin(angle), 1e-6) << turn;
        // B itself comes back as typed.
        ASSERT_TRUE(AppData(p.page)->DeviceToPage(2400, 400, X, Y));
        EXPECT_NEAR(X, points.Bx, 1e-6);
        EXPECT_NEAR(Y, points.By, 1e-6);
    }
}

TEST(ExternalRegistration, MarkupStaysOnTheImageWhenTheScaleChanges) {
    Page400 p;
    CEntity* line = p.page->AddLayer("Walls", true, 0)->NewEntity(kLine);
    auto* points = static_cast<CPointListBlock*>(line->NewBlock(kPointListBlock));
    points->AddPoint({2, -1, 0});
    ASSERT_EQ(RegisterReferencePoints(*p.page, {400, 400, 2400, 400, 0, 0, 100, 0}), "");
    // Registration gives 100 units over 5 inches, so the stored point is multiplied by 20: (2, -1)
    // becomes (40, -20).
    EXPECT_NEAR(points->GetPoint(0).x, 40, 1e-9);
    EXPECT_NEAR(points->GetPoint(0).y, -20, 1e-9);
}

TEST(ExternalRegistration, FieldsThatAreNoNumbersOrPointsOnOneSpotAreRefused) {
    struct Case {
        // The strings run outside A, outside B, image A, image B. CReferencePoints is filled the
        // other way round, with the image pixels first.
        std::array<std::string, 8> fields;
        const char* why;
    } cases[] = {
        {{"1", "2", "3", "4", "10", "10", "20", "20"}, ""},
        {{"1", "", "3", "4", "10", "10", "20", "20"}, "A's outside Y is not a number"},
        {{"1", "2", "3e", "4", "10", "10", "20", "20"}, "B's outside X is not a number"},
        {{"1", "2", "3", "4", "10.5", "10", "20", "20"}, "A's image X is not a whole number"},
        {{"1", "2", "3", "4", "10", "10", "10", "10"}, "same image pixel"},
        {{"1", "2", "1", "2", "10", "10", "20", "20"}, "same outside coordinates"},
    };
    for (const Case& c : cases) {
        CReferencePoints points;
        const std::string why = ParseReferenceFields(c.fields, points);
        // An empty reason needs its own comparison, because searching for an empty string succeeds
        // in any text.
        if (*c.why == 0)
            EXPECT_EQ(why, "");
        else
            EXPECT_NE(why.find(c.why), std::string::npos) << why;
    }
    // Refused, the page keeps its scale and its points.
    Page400 p;
    // A scale other than the one registration would compute shows that a refusal leaves the page
    // untouched.
    p.page->SetScale(3);
    EXPECT_NE(RegisterReferencePoints(*p.page, {10, 10, 10, 10, 0, 0, 5, 5}), "");
    EXPECT_EQ(p.page->GetScale(), 3);
    EXPECT_FALSE(p.page->GetExternalCoordinates().IsSet());
}
