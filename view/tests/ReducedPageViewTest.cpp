// A saved document opened through the document's own open path into a page view: the page shown
// reduced, in grey levels as the display settings ask, and kept whole while the window changes size.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QImage>
#include <filesystem>
#include <string>

#include "ViewTestSupport.h"
#include "model/document/PageViewData.h"
#include "model/library/PageNode.h"
#include "platform/base/Profile.h"
#include "platform/testing/TestEnvironment.h"
#include "view/TW2View1.h"

namespace fs = std::filesystem;
using namespace zem::view_test;
using zem::testing::TestEnvironment;

namespace {

constexpr int kW = 1200, kH = 900, kDpi = 200;

constexpr int kFrame = 16;  // a frame several screen pixels wide at every size the tests show

std::string SavedDrawing() {
    const fs::path dir = TestEnvironment::Root() / "job";
    fs::create_directories(dir);
    TestPage drawing = MakeDrawing(kW, kH);
    drawing.Box(0, 0, kW, kFrame);
    drawing.Box(0, kH - kFrame, kW, kH);
    drawing.Box(0, 0, kFrame, kH);
    drawing.Box(kW - kFrame, 0, kW, kH);
    const std::string image = WriteG4Tiff((dir / "a101.tif").string(), drawing, kDpi);
    const std::string path = (dir / "tower.zemFR").string();
    WriteDocumentOfImage(path, image);
    return path;
}

// The client rectangle the page covers, from the view's own mapping of the image's corners.
QRect PageRect(CTW2View1& view, CPageNode* page) {
    const CPageViewData* data = AppData(page);
    int32_t l = 0, t = 0, r = 0, b = 0;
    view.GetMapper()->ImageToWindow(nullptr, 0, 0, l, t);
    view.GetMapper()->ImageToWindow(nullptr, kW, kH, r, b);
    const int ox = std::max(0, data->viewInfo[2]), oy = std::max(0, data->viewInfo[3]);
    return QRect(QPoint(l - ox, t - oy), QPoint(r - ox - 1, b - oy - 1));
}

bool IsGreyLevel(QRgb c) {
    return qRed(c) == qGreen(c) && qGreen(c) == qBlue(c) && qRed(c) > 24 && qRed(c) < 232;
}
bool IsDark(QRgb c) {
    return qRed(c) < 200 && qGreen(c) < 200 && qBlue(c) < 200;
}

struct Shown {
    CTW2Doc1 doc;
    CTW2View1 view;
    CPageNode* page = nullptr;
    explicit Shown(const std::string& path, int width, int height, bool visible = false) {
        RegisterPageDataFactories();
        EXPECT_TRUE(doc.OnOpenDocument(path.c_str()));
        view.AttachDocument(&doc);
        view.resize(width, height);
        if (visible) {
            view.show();
            QCoreApplication::processEvents();
        }
        view.OnSize(width, height);
        view.OnInitialUpdate();
        page = doc.GetCurrentPage();
    }
    QImage Grab() { return view.grab().toImage().convertToFormat(QImage::Format_RGB32); }
};

}  // namespace

// Scale to grey is on unless the settings say otherwise: the reduced page shows grey levels where
// fine detail shares a screen pixel with white, and only black and white when it is off.
TEST(ReducedPageView, AReducedPageIsPaintedInGreyUnlessTheSettingsTurnItOff) {
    const std::string path = SavedDrawing();
    struct Case {
        const char* setting;  // "Screen Options" / "Scale to Gray"; null leaves it unset
        bool grey;
    } cases[] = {{nullptr, true}, {"yes", true}, {"NO", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setting ? c.setting : "(unset)");
        if (c.setting) WriteProfileString("Screen Options", "Scale to Gray", c.setting);
        Shown s(path, 400, 300);
        ASSERT_NE(s.page, nullptr);
        ASSERT_TRUE(s.doc.IsCurrentPageShown());
        EXPECT_EQ(s.doc.m_displaySettings.scaleToGray, c.grey);
        EXPECT_GT(AppData(s.page)->viewInfo[0], 71);  // shown at less than half size
        const QImage shot = s.Grab();
        const QRect rect = PageRect(s.view, s.page).adjusted(1, 1, -1, -1) & shot.rect();
        int grey = 0, dark = 0;
        for (int y = rect.top(); y <= rect.bottom(); ++y)
            for (int x = rect.left(); x <= rect.right(); ++x) {
                grey += IsGreyLevel(shot.pixel(x, y));
                dark += IsDark(shot.pixel(x, y));
            }
        EXPECT_GT(dark, 500);  // the drawing is there either way
        if (c.grey)
            EXPECT_GT(grey, 500);
        else
            EXPECT_EQ(grey, 0);
    }
}

// A page shown whole stays whole as the window shrinks and grows: it fits the new client area, fills
// it in one direction, and its frame shows on all four sides.
TEST(ReducedPageView, AFittedPageStaysWholeWhenTheWindowShrinksAndGrows) {
    const std::string path = SavedDrawing();
    WriteProfileString("Screen Options", "Scale to Gray", "NO");  // the border in plain black
    Shown s(path, 800, 600, true);
    ASSERT_TRUE(s.doc.IsCurrentPageShown());
    const QSize sizes[] = {{500, 260}, {300, 400}, {900, 700}, {640, 480}};
    for (const QSize& size : sizes) {
        SCOPED_TRACE(std::to_string(size.width()) + " x " + std::to_string(size.height()));
        s.view.resize(size);
        QCoreApplication::processEvents();
        ASSERT_EQ(s.view.size(), size);
        const CPageViewData* data = AppData(s.page);
        const int shownW = data->scaleRecord[3], shownH = data->scaleRecord[4];
        EXPECT_LE(shownW, size.width());
        EXPECT_LE(shownH, size.height());
        EXPECT_TRUE(shownW >= size.width() * 98 / 100 || shownH >= size.height() * 98 / 100)
            << shownW << " x " << shownH;
        const QImage shot = s.Grab();
        const QRect rect = PageRect(s.view, s.page);
        ASSERT_TRUE(shot.rect().contains(rect))
            << rect.x() << "," << rect.y() << " " << rect.width() << " x " << rect.height();
        // The frame: dark along the middle of every edge.
        EXPECT_TRUE(IsDark(shot.pixel(rect.left(), rect.center().y())));
        EXPECT_TRUE(IsDark(shot.pixel(rect.right(), rect.center().y())));
        EXPECT_TRUE(IsDark(shot.pixel(rect.center().x(), rect.top())));
        EXPECT_TRUE(IsDark(shot.pixel(rect.center().x(), rect.bottom())));
    }
}
