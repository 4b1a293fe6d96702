// External (survey) coordinates of a page: the polar helpers, the registration of the two reference
// points, and the conversions between image pixels and external coordinates.
#include <cmath>

#include "DocumentTestSupport.h"
#include "model/document/ExternalCoordinates.h"

namespace {

struct PolarCase {
    double dx, dy;
    double distance, azimuth;
};

// A page whose image has 100 pixels per inch, with reference points A and B.
void SetPoints(CPageNode* page, CVector3 pageA, CVector3 pageB, CVector3 externalA, CVector3 externalB) {
    page->SetImageResolution(100);
    CExternalCoordinates& c = page->GetExternalCoordinates();
    c.pagePointA = pageA;
    c.pagePointB = pageB;
    c.externalPointA = externalA;
    c.externalPointB = externalB;
}

}  // namespace

TEST(ExternalCoordsPolar, AzimuthsRunClockwiseFromNorthWithTheStoredQuarterTurns) {
    const double s = std::sqrt(0.5);
    const PolarCase external[] = {
        {0, 0, 0, 0},
        {0, 1, 1, 0},                               // north: acos 1
        {1, 0, 1, std::asin(1.0)},                  // east
        {0, -1, 1, std::asin(1.0) + 1.5707963268},  // south
        {-1, 0, 1, 4.7123889804},                   // west: acos 1 + three quarters
        {3, 4, 5, std::acos(0.8)},                  // dy larger: acos
        {4, 3, 5, std::asin(0.8)},                  // dx larger: asin
        {1, -1, std::sqrt(2.0), std::asin(s) + 1.5707963268},
        {-1, -1, std::sqrt(2.0), std::acos(s) + 3.1415926536},
        {-4, 3, 5, std::acos(0.8) + 4.7123889804},
    };
    for (const PolarCase& c : external) {
        SCOPED_TRACE(testing::Message() << c.dx << "," << c.dy);
        double r = -1, a = -1;
        ToAzimuth(c.dx, c.dy, r, a);
        EXPECT_DOUBLE_EQ(r, c.distance);
        EXPECT_DOUBLE_EQ(a, c.azimuth);
    }
    // Image differences run downwards: up is dy < 0.
    const PolarCase pixels[] = {
        {0, 0, 0, 0},
        {0, -1, 1, 0},
        {0, 1, 1, std::asin(1.0) + 1.5707963268},
        {1, 0, 1, std::asin(1.0)},
        {-1, 0, 1, 4.7123889804},
        {-3, 4, 5, std::asin(0.6) + 3.1415926536},
        {-4, -3, 5, std::acos(0.8) + 4.7123889804},
    };
    for (const PolarCase& c : pixels) {
        SCOPED_TRACE(testing::Message() << "pixels " << c.dx << "," << c.dy);
        double r = -1, a = -1;
        ToAzimuthPixels(int(c.dx), int(c.dy), r, a);
        EXPECT_DOUBLE_EQ(r, c.distance);
        EXPECT_DOUBLE_EQ(a, c.azimuth);
    }
}

TEST(ExternalCoordsPolar, FromAzimuthGivesTheDifferencesBack) {
    const double differences[][2] = {{0, 1}, {3, 4}, {4, -3}, {-2, -7}, {-5, 0.5}, {12.5, 0}, {0, -9}};
    for (const auto& d : differences) {
        SCOPED_TRACE(testing::Message() << d[0] << "," << d[1]);
        double r = 0, a = 0, dx = 0, dy = 0;
        ToAzimuth(d[0], d[1], r, a);
        FromAzimuth(r, a, dx, dy);
        EXPECT_NEAR(dx, d[0], 1e-8);
        EXPECT_NEAR(dy, d[1], 1e-8);
    }
    const int pixels[][2] = {{0, -10}, {10, 0}, {0, 10}, {-10, 0}, {30, -40}, {-30, 40}, {7, 24}, {-24, -7}};
    for (const auto& d : pixels) {
        SCOPED_TRACE(testing::Message() << "pixels " << d[0] << "," << d[1]);
        double r = 0, a = 0;
        ToAzimuthPixels(d[0], d[1], r, a);
        // A little beyond the distance so that truncation cannot take a pixel off.
        int dx = 99, dy = 99;
        FromAzimuthPixels(r + 1e-6, a, dx, dy);
        EXPECT_EQ(dx, d[0]);
        EXPECT_EQ(dy, d[1]);
    }
    int dx = 5, dy = 5;
    FromAzimuthPixels(0, 1.0, dx, dy);
    EXPECT_EQ(dx, 0);
    EXPECT_EQ(dy, 0);
}

TEST_F(DocumentTest, ExternalCoordsRegistrationGivesScaleAndRotation) {
    struct Case {
        CVector3 pageB;      // pagePointA is (100, 200)
        CVector3 externalB;  // externalPointA is (1000, 5000)
        double scale;
        double rotation;
        // Where image points one inch to the right of and one inch below A land.
        double rightX, rightY, belowX, belowY;
    };
    const Case cases[] = {
        // B one inch right of A and 50 units east: scale 50, no turn.
        {{200, 200, 0}, {1050, 5000, 0}, 50, 0, 1050, 5000, 1000, 4950},
        // B one inch below A but east outside: the image is turned a quarter.
        {{100, 300, 0}, {1050, 5000, 0}, 50, 1.5707963268, 1000, 5050, 1050, 5000},
        // Two inches apart, 20 units north: scale 10; image right is external north, down is east.
        {{300, 200, 0}, {1000, 5020, 0}, 10, std::asin(1.0), 1000, 5010, 1010, 5000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scale);
        auto doc = MakeDocument(1);
        CPageNode* page = Page(*doc, 1);
        SetPoints(page, {100, 200, 0}, c.pageB, {1000, 5000, 0}, c.externalB);
        CPageViewData* data = AppData(page);
        ASSERT_TRUE(data->HasOrigin());
        EXPECT_EQ(data->RegisterExternalCoordinates(), 1);
        EXPECT_NEAR(page->GetScale(), c.scale, 1e-9);
        EXPECT_NEAR(page->GetCoordinateRotation(), c.rotation, 1e-9);

        double X = 0, Y = 0;
        ASSERT_TRUE(data->DeviceToPage(100, 200, X, Y));
        EXPECT_DOUBLE_EQ(X, 1000);
        EXPECT_DOUBLE_EQ(Y, 5000);
        ASSERT_TRUE(data->DeviceToPage(200, 200, X, Y));
        EXPECT_NEAR(X, c.rightX, 1e-6);
        EXPECT_NEAR(Y, c.rightY, 1e-6);
        ASSERT_TRUE(data->DeviceToPage(100, 300, X, Y));
        EXPECT_NEAR(X, c.belowX, 1e-6);
        EXPECT_NEAR(Y, c.belowY, 1e-6);

        // And back: up to the truncation of the last step, the same pixel.
        const int positions[][2] = {{100, 200}, {250, 180}, {37, 410}, {900, 15}, {100, 201}};
        for (const auto& p : positions) {
            ASSERT_TRUE(data->DeviceToPage(p[0], p[1], X, Y));
            int x = -1, y = -1;
            ASSERT_TRUE(data->PageToDevice(X, Y, x, y));
            EXPECT_LE(std::abs(x - p[0]), 1) << p[0] << "," << p[1];
            EXPECT_LE(std::abs(y - p[1]), 1) << p[0] << "," << p[1];
        }
    }
}

TEST_F(DocumentTest, ExternalCoordsWithoutUsablePointsConvertNothing) {
    auto doc = MakeDocument(1);
    CPageNode* page = Page(*doc, 1);
    CPageViewData* data = AppData(page);
    page->SetImageResolution(100);
    page->SetScale(3);
    // A new page has no reference points.
    EXPECT_FALSE(data->HasOrigin());
    EXPECT_EQ(data->RegisterExternalCoordinates(), 0);
    double X = 7, Y = 8;
    EXPECT_FALSE(data->DeviceToPage(1, 2, X, Y));
    int x = 7, y = 8;
    EXPECT_FALSE(data->PageToDevice(1, 2, x, y));
    EXPECT_EQ(X, 7);
    EXPECT_EQ(y, 8);

    // Both points on one pixel give no scale: the page keeps its own and nothing is converted.
    SetPoints(page, {50, 50, 0}, {50, 50, 0}, {0, 0, 0}, {10, 10, 0});
    EXPECT_TRUE(data->HasOrigin());
    EXPECT_EQ(data->RegisterExternalCoordinates(), 0);
    EXPECT_EQ(page->GetScale(), 3);
    EXPECT_FALSE(data->DeviceToPage(60, 60, X, Y));
    EXPECT_TRUE(std::isfinite(page->GetScale()));
}
