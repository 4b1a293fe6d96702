// A colour page converted from a PDF with the colour setting, turned in the view and closed: saved with Yes
// it reopens as the user saw it; closed with No it reopens as it was saved.
#include <gtest/gtest.h>
#include <tiffio.h>

#include <QMenu>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "app/frame/MainFrame.h"
#include "app/tests/DrawingProgram.h"
#include "imaging/input/ImageCache.h"
#include "model/document/PageViewData.h"
#include "model/library/PageNode.h"
#include "platform/base/Profile.h"
#include "platform/testing/PdfFixture.h"
#include "platform/testing/TestEnvironment.h"
#include "platform/ui/TestAnswerer.h"

namespace fs = std::filesystem;
using zem::testing::TestEnvironment;

namespace {

// 2 by 1 inches: blue, with a red square in the top left corner, half the page high.
std::string ColourPdf() {
    return zem::testing::MakePdf({{144, 72, "0 0 1 rg 0 0 144 72 re f 1 0 0 rg 0 36 36 36 re f"}});
}

// The cached page image as libtiff reads it.
struct Cached {
    uint32_t width = 0, height = 0;
    uint16_t samples = 0;
    bool redTopLeft = false, redTopRight = false;
};
Cached ReadCached(const std::string& path) {
    Cached c;
    TIFF* tif = TIFFOpen(path.c_str(), "r");
    if (!tif) return c;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &c.width);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &c.height);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &c.samples);
    std::vector<uint32_t> px(size_t(c.width) * c.height);
    if (TIFFReadRGBAImageOriented(tif, c.width, c.height, px.data(), ORIENTATION_TOPLEFT, 0)) {
        auto red = [&](uint32_t x, uint32_t y) {
            const uint32_t p = px[size_t(y) * c.width + x];
            return TIFFGetR(p) > 200 && TIFFGetB(p) < 60;
        };
        c.redTopLeft = red(3, 3);
        c.redTopRight = red(c.width - 4, 3);
    }
    TIFFClose(tif);
    return c;
}

// The page as the view shows it: the size of what is not the window's grey, and whether its top right
// corner is red.
struct Shown {
    int width = 0, height = 0;
    bool redTopRight = false;
};
Shown PageIn(const QImage& shot) {
    const QRgb background = shot.pixel(0, 0);
    int left = shot.width(), top = shot.height(), right = -1, bottom = -1;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x)
            if (shot.pixel(x, y) != background) {
                left = std::min(left, x), right = std::max(right, x);
                top = std::min(top, y), bottom = std::max(bottom, y);
            }
    Shown s;
    if (right < 0) return s;
    s.width = right - left + 1;
    s.height = bottom - top + 1;
    const QRgb corner = shot.pixel(right - 2, top + 2);
    s.redTopRight = qRed(corner) > 200 && qBlue(corner) < 60;
    return s;
}

struct RotationProgram : DrawingProgram {
    CTestAnswerer answerer;
    CScopedAnswerer scope{answerer};
    CTW2Doc1* doc = nullptr;
    CTW2View1* view = nullptr;

    RotationProgram() { RegisterPageDataFactories(); }
    static void Settle() {
        for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    }
    bool Open(const fs::path& path) {
        doc = OpenDrawing(path.c_str());
        Settle();
        view = doc ? dynamic_cast<CTW2View1*>(doc->GetFirstView()) : nullptr;
        return view != nullptr;
    }
    QImage Shot() const { return view->grab().toImage().convertToFormat(QImage::Format_RGB32); }
    void RotateRight() {
        QMenu* menu = frame->FindPopup("&View");
        ASSERT_NE(menu, nullptr);
        emit menu->aboutToShow();
        std::vector<QMenu*> menus{menu};
        for (size_t i = 0; i < menus.size(); ++i)
            for (QAction* a : menus[i]->actions()) {
                if (a->menu()) {
                    emit a->menu()->aboutToShow();
                    menus.push_back(a->menu());
                } else if (a->data().toUInt() == 32797) {
                    ASSERT_TRUE(a->isEnabled());
                    a->trigger();
                    Settle();
                    return;
                }
            }
        FAIL() << "no Rotate Right in the View menu";
    }
    // File > Close, the save question answered.
    void Close(int answer) {
        answerer.QueueMessageAnswer(answer);
        ASSERT_TRUE(frame->ExecuteCommand(ID_FILE_CLOSE));
        DeleteClosed();
        EXPECT_EQ(app.CountOpenDocuments(), 0);
        doc = nullptr;
        view = nullptr;
    }
};

}  // namespace

TEST(PdfPageRotation, ATurnedColourPageReopensAsSavedWithYesAndAsBeforeWithNo) {
    WriteProfileInt("PDF Options", "Do Dither", 2);  // colour
    WriteProfileInt("PDF Options", "Low Res", 50);
    const fs::path pdf = zem::testing::WriteFile(TestEnvironment::Root() / "plans.pdf", ColourPdf());
    std::string named = pdf.string();
    int number = 1;
    const std::string cached = GetCachedPageImageFileName(named, number);
    std::error_code ec;
    fs::remove(cached, ec);

    RotationProgram p;
    ASSERT_TRUE(p.Open(pdf));
    ASSERT_TRUE(p.doc->GetCurrentPage()->IsZembrixPdfPage());
    const Cached converted = ReadCached(cached);
    ASSERT_EQ(converted.width, 100u);
    ASSERT_EQ(converted.height, 50u);
    ASSERT_EQ(converted.samples, 3) << "the colour setting converts in colour";
    ASSERT_TRUE(converted.redTopLeft);

    const fs::path set = TestEnvironment::Root() / "set.zemFR";
    // The user has told the question about the program's own PDF pages not to come again.
    WriteProfileInt("ZemMessage", "Collapse Before Saving", 1);
    p.answerer.QueueFileChoice({set.c_str(), {}, true});
    ASSERT_TRUE(p.frame->ExecuteCommand(ID_FILE_SAVE_AS));
    ASSERT_TRUE(fs::exists(set));

    const Shown upright = PageIn(p.Shot());
    ASSERT_GT(upright.width, upright.height);
    p.RotateRight();
    const QImage turned = p.Shot();
    const Shown quarter = PageIn(turned);
    EXPECT_EQ(quarter.width, upright.height);
    EXPECT_EQ(quarter.height, upright.width);
    EXPECT_TRUE(quarter.redTopRight) << "the view shows the turned page, not a blank one";
    p.Close(IDYES);
    const Cached saved = ReadCached(cached);
    EXPECT_EQ(saved.width, 50u);
    EXPECT_EQ(saved.height, 100u);
    EXPECT_TRUE(saved.redTopRight) << "a quarter turn clockwise";

    ASSERT_TRUE(p.Open(set));
    EXPECT_EQ(p.doc->GetCurrentPage()->GetRotation(), 1);
    EXPECT_EQ(p.Shot(), turned);

    // Turned once more and closed with No: the page and its file stay as they were saved.
    p.RotateRight();
    EXPECT_NE(p.Shot(), turned);
    p.Close(IDNO);
    const Cached kept = ReadCached(cached);
    EXPECT_EQ(kept.width, 50u);
    EXPECT_EQ(kept.height, 100u);
    EXPECT_TRUE(kept.redTopRight);
    ASSERT_TRUE(p.Open(set));
    EXPECT_EQ(p.doc->GetCurrentPage()->GetRotation(), 1);
    EXPECT_EQ(p.Shot(), turned);
}
