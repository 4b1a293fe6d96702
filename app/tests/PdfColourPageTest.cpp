// A colour page made from a PDF, in the frame: its converted page image sits in the image cache, so the
// magnifier stretches the loaded bitmap instead of rendering the page, and Rotate turns the cached file
// itself (a temporary copy renamed over it) with the page's markup following the image.
#include <gtest/gtest.h>
#include <tiffio.h>

#include <QMenu>
#include <QPainter>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/frame/MainFrame.h"
#include "app/tests/DrawingProgram.h"
#include "app/windows/MagView.h"
#include "imaging/input/ImageCache.h"
#include "model/document/PageViewData.h"
#include "model/library/Entity.h"
#include "model/library/Layer.h"
#include "model/library/PageNode.h"
#include "model/library/PointListBlock.h"
#include "platform/testing/TestEnvironment.h"
#include "platform/ui/DC.h"
#include "platform/ui/TestAnswerer.h"
#include "platform/testing/PdfFixture.h"

namespace fs = std::filesystem;
using zem::testing::TestEnvironment;

namespace {

constexpr int kW = 400, kH = 200, kDpi = 200;

// The page: white, a red block near the top left, a black stripe down the middle, a blue square low right.
QRgb PagePixel(int x, int y) {
    if (x >= 10 && x < 60 && y >= 10 && y < 60) return qRgb(220, 0, 0);
    if (x >= 210 && x < 220) return qRgb(0, 0, 0);
    if (x >= 300 && x < 350 && y >= 120 && y < 170) return qRgb(0, 0, 230);
    return qRgb(255, 255, 255);
}

// Written as the converter writes pages: RGB (or 8-bit grey) strips of libtiff.
void WritePageImage(const std::string& path, bool grey) {
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    ASSERT_NE(tif, nullptr) << path;
    const int spp = grey ? 1 : 3;
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(kW));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(kH));
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, spp);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, grey ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_RGB);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, uint32_t(16));
    TIFFSetField(tif, TIFFTAG_XRESOLUTION, float(kDpi));
    TIFFSetField(tif, TIFFTAG_YRESOLUTION, float(kDpi));
    TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    std::vector<uint8_t> row(size_t(kW * spp));
    for (int y = 0; y < kH; ++y) {
        for (int x = 0; x < kW; ++x) {
            const QRgb c = PagePixel(x, y);
            if (grey) {
                row[size_t(x)] = uint8_t(qGray(c));
            } else {
                row[size_t(x) * 3] = uint8_t(qRed(c));
                row[size_t(x) * 3 + 1] = uint8_t(qGreen(c));
                row[size_t(x) * 3 + 2] = uint8_t(qBlue(c));
            }
        }
        ASSERT_EQ(TIFFWriteScanline(tif, row.data(), uint32_t(y), 0), 1);
    }
    TIFFClose(tif);
}

// The file as libtiff reads it back: its size and pixels, top row first.
struct ReadBack {
    int width = 0, height = 0;
    std::vector<uint32_t> rgba;
    QRgb At(int x, int y) const {
        const uint32_t p = rgba[size_t(height - 1 - y) * size_t(width) + size_t(x)];  // stored bottom-up
        return qRgb(int(TIFFGetR(p)), int(TIFFGetG(p)), int(TIFFGetB(p)));
    }
};
ReadBack ReadImage(const std::string& path) {
    ReadBack r;
    TIFF* tif = TIFFOpen(path.c_str(), "r");
    if (!tif) return r;
    uint32_t w = 0, h = 0;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h);
    r.width = int(w), r.height = int(h);
    r.rgba.resize(size_t(w) * h);
    if (!TIFFReadRGBAImage(tif, w, h, r.rgba.data(), 0)) r.width = r.height = 0;
    TIFFClose(tif);
    return r;
}

// A one-page PDF of 2 by 1 inches; its page is never converted, the cache already holds it.
std::string OnePagePdf() {
    return zem::testing::MakePdf({{144, 72, ""}});
}

std::string Bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

struct ColourPdfProgram : DrawingProgram {
    CTestAnswerer answerer;
    CScopedAnswerer scope{answerer};
    fs::path pdf;
    std::string cached;
    CTW2Doc1* doc = nullptr;
    CTW2View1* view = nullptr;

    explicit ColourPdfProgram(bool grey = false) {
        RegisterPageDataFactories();
        pdf = zem::testing::WriteFile(TestEnvironment::Root() / "plans.pdf", OnePagePdf());
        std::string cut = pdf.string();
        int page = 1;
        cached = GetCachedPageImageFileName(cut, page);
        WritePageImage(cached, grey);
        doc = OpenDrawing(pdf.string().c_str());
        if (!doc) return;
        Settle();
        view = dynamic_cast<CTW2View1*>(doc->GetFirstView());
    }
    ~ColourPdfProgram() {
        if (doc) doc->MarkModified(false);
    }
    static void Settle() {
        for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    }
    CPageViewData* Data() const { return AppData(doc->GetCurrentPage()); }
    const IMAGE_POINTER* Image() const { return Data() ? Data()->GetImagePointer() : nullptr; }
    CPoint ToWindow(int ix, int iy) const {
        int32_t wx = 0, wy = 0;
        view->GetMapper()->ImageToWindow(nullptr, ix, iy, wx, wy);
        return CPoint(wx, wy);
    }
    CPoint ToImage(int wx, int wy) const {
        int ix = 0, iy = 0;
        view->GetMapper()->WindowToImage(wx, wy, ix, iy, true);
        return CPoint(ix, iy);
    }
    // What the view shows at an image pixel.
    QRgb Shown(int ix, int iy) const {
        const QImage shot = view->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const CPoint w = ToWindow(ix, iy);
        return shot.pixel(w.x - std::max(0, Data()->viewInfo[2]), w.y - std::max(0, Data()->viewInfo[3]));
    }
    QAction* ViewMenuItem(UINT id) { return MenuItem(*frame, "&View", id); }
};

bool Near(QRgb a, QRgb b, int tolerance = 40) {
    return std::abs(qRed(a) - qRed(b)) <= tolerance && std::abs(qGreen(a) - qGreen(b)) <= tolerance &&
           std::abs(qBlue(a) - qBlue(b)) <= tolerance;
}

CMagView* MagPane(DrawingProgram& p) {
    for (CMagView* pane : p.frame->findChildren<CMagView*>())
        if (pane->isVisible()) return pane;
    return nullptr;
}

}  // namespace

// The loaded bitmap stretched around the point: the stripe under the point fills the middle of the
// picture as wide as the computed stretch makes it, and a point maps through the picture by the same
// factors.
TEST(ColourPdfPage, TheMagnifierStretchesTheLoadedBitmapAroundThePoint) {
    ColourPdfProgram p;
    ASSERT_NE(p.view, nullptr);
    ASSERT_TRUE(p.doc->GetCurrentPage()->IsZembrixPdfPage());
    const IMAGE_POINTER* ip = p.Image();
    ASSERT_NE(ip, nullptr);
    ASSERT_EQ(ip->kind, 12);
    ASSERT_EQ(ip->bits_per_pixel, 24);

    constexpr int kSide = 200;
    constexpr double kM = 0.5;
    const CPoint c = p.ToWindow(215, 100);
    const CPoint i = p.ToImage(c.x, c.y);
    const CPoint a = p.ToImage(c.x - kSide / 2, c.y - kSide / 2),
                 b = p.ToImage(c.x + kSide / 2, c.y + kSide / 2);
    const int sw = int(std::abs(b.x - a.x) * kM), sh = int(std::abs(b.y - a.y) * kM);
    ASSERT_GT(sw, 20) << "the window shows the page large enough to see the stretch";
    const int srcLeft = i.x - sw / 2, srcTop = i.y - sh / 2, srcW = sw / 2 * 2, srcH = sh / 2 * 2;

    QImage target(kSide, kSide, QImage::Format_RGB32);
    target.fill(Qt::gray);
    CPoint mapped;
    {
        QPainter painter(&target);
        CDC dc(&painter);
        mapped = p.view->DrawMagnifiedImage(c.x, c.y, 0, 0, c.x + 20, c.y - 10, kSide, kSide, kM, true, &dc,
                                            false);
    }
    // Each picture pixel shows the bitmap pixel the stretch puts there (away from the edges of the shapes,
    // where the smoothing blends).
    auto source = [&](int dx, int dy) {
        return PagePixel(srcLeft + int((dx + 0.5) * srcW / kSide), srcTop + int((dy + 0.5) * srcH / kSide));
    };
    const int perPixel = kSide / std::max(1, srcW) + 2;
    int checked = 0, wrong = 0;
    for (int y = 0; y < kSide; y += 3)
        for (int x = 0; x < kSide; x += 3) {
            bool uniform = true;
            for (int k = -perPixel; k <= perPixel && uniform; k += perPixel)
                for (int l = -perPixel; l <= perPixel && uniform; l += perPixel)
                    uniform = source(std::clamp(x + k, 0, kSide - 1), std::clamp(y + l, 0, kSide - 1)) ==
                              source(x, y);
            if (!uniform) continue;
            ++checked;
            wrong += !Near(target.pixel(x, y), source(x, y));
        }
    EXPECT_GT(checked, 1000);
    EXPECT_EQ(wrong, 0);
    const int stripeLeft = (210 - srcLeft) * kSide / srcW, stripeRight = (220 - srcLeft) * kSide / srcW;
    EXPECT_TRUE(Near(target.pixel((stripeLeft + stripeRight) / 2, kSide / 2), qRgb(0, 0, 0)));
    EXPECT_TRUE(Near(target.pixel(stripeLeft - perPixel, kSide / 2), qRgb(255, 255, 255)));
    EXPECT_TRUE(Near(target.pixel(stripeRight + perPixel, kSide / 2), qRgb(255, 255, 255)));

    const CPageViewData* data = p.Data();
    EXPECT_EQ(mapped.x, int(i.x + 20 * (double(kW) / data->scaleRecord[3]) * kM));
    EXPECT_EQ(mapped.y, int(i.y - 10 * (double(kH) / data->scaleRecord[4]) * kM));
    const CPoint outside = p.view->DrawMagnifiedImage(c.x, c.y, -1, -1, c.x, c.y + kSide / 2 + 1, kSide,
                                                      kSide, kM, false, nullptr, false);
    EXPECT_EQ(outside.x, -1);
    EXPECT_EQ(outside.y, -1);
}

// The pane: a colour page shows why it is not magnified; a grey page of a PDF is stretched into it.
TEST(ColourPdfPage, ThePaneExplainsAColourPageAndMagnifiesAGreyOne) {
    for (const bool grey : {false, true}) {
        SCOPED_TRACE(grey ? "grey" : "colour");
        ColourPdfProgram p(grey);
        ASSERT_NE(p.view, nullptr);
        ASSERT_EQ(p.Image()->bits_per_pixel, grey ? 8 : 24);
        p.host->ShowBar(DocBar::MagnifierBar, true);
        p.Settle();
        CMagView* pane = MagPane(p);
        ASSERT_NE(pane, nullptr);
        const CPoint c = p.ToWindow(215, 100);
        p.view->SetMagnifierCentre(c);
        pane->repaint();
        const QImage shot = pane->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const int w = pane->width(), h = pane->height();
        ASSERT_GT(w, 40);
        ASSERT_GT(h, 40);
        int darkTop = 0, darkBelow = 0, darkMiddleColumn = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const bool dark = qGray(shot.pixel(x, y)) < 100;
                (y < 20 ? darkTop : darkBelow) += dark;
                if (std::abs(x - w / 2) <= 1) darkMiddleColumn += dark;
            }
        if (!grey) {
            // "The magnifier is not enabled for this image format." at (2, 2) on white.
            EXPECT_GT(darkTop, 20);
            EXPECT_EQ(darkBelow, 0);
            EXPECT_EQ(shot.pixel(w - 3, h - 3), qRgb(255, 255, 255));
        } else {
            // The stripe under the point runs down the middle of the pane, white on both sides.
            EXPECT_GE(darkMiddleColumn, 3 * (h - 2)) << "the stripe fills the middle from top to bottom";
            EXPECT_EQ(qGray(shot.pixel(3, h / 2)), 255);
            EXPECT_EQ(qGray(shot.pixel(w - 3, h / 2)), 255);
        }
    }
}

// Rotate Right from the menu turns the cached page image (width and height exchanged, the red block at the
// top right), never the user's PDF; the view shows the turned page upright and the markup moved with it.
// Four turns bring file, markup and view back; a document on a server is refused and nothing moves. A grey
// page made from a PDF is shown upright too, so its file turns the same way.
TEST(ColourPdfPage, RotateRightTurnsTheCachedPageImageAndTheMarkupFollows) {
    for (const bool grey : {false, true}) {
        SCOPED_TRACE(grey ? "grey" : "colour");
        // The page's pixel as the file holds it.
        auto want = [grey](int x, int y) {
            const QRgb c = PagePixel(x, y);
            return grey ? qRgb(qGray(c), qGray(c), qGray(c)) : c;
        };
        ColourPdfProgram p(grey);
        ASSERT_NE(p.view, nullptr);
        ASSERT_EQ(p.Image()->bits_per_pixel, grey ? 8 : 24);
        CPageNode* page = p.doc->GetCurrentPage();
        CEntity* hotspot = page->CreateHotspotEntity(kRectangularHotspot);
        auto* outline = dynamic_cast<CPointListBlock*>(hotspot->GetBlock(kPointListBlock));
        if (!outline) outline = static_cast<CPointListBlock*>(hotspot->NewBlock(kPointListBlock));
        outline->AddPoint(CVector3(1.0, 0.5, 0));
        const double res = page->GetImageResolution();
        ASSERT_GT(res, 0);
        const std::string pdfBytes = Bytes(p.pdf);
        const QImage before = p.view->grab().toImage();
        EXPECT_TRUE(Near(p.Shown(30, 30), want(30, 30)));

        QAction* rotate = p.ViewMenuItem(32797);
        ASSERT_NE(rotate, nullptr);
        ASSERT_TRUE(rotate->isEnabled());
        rotate->trigger();
        p.Settle();

        const ReadBack turned = ReadImage(p.cached);
        ASSERT_EQ(turned.width, kH);
        ASSERT_EQ(turned.height, kW);
        // A quarter clockwise: (x, y) goes to (H - 1 - y, x).
        for (const CPoint at : {CPoint(30, 30), CPoint(215, 100), CPoint(320, 150), CPoint(100, 150)})
            EXPECT_EQ(turned.At(kH - 1 - at.y, at.x), want(at.x, at.y)) << at.x << "," << at.y;
        EXPECT_EQ(Bytes(p.pdf), pdfBytes) << "the user's PDF is never written";
        for (const auto& entry : fs::directory_iterator(fs::path(p.cached).parent_path()))
            EXPECT_EQ(entry.path().string().find(".turning"), std::string::npos) << entry.path();

        // The view shows the file as it is now, upright.
        EXPECT_EQ(page->GetRotation(), 1);
        EXPECT_EQ(p.Data()->viewInfo[4], 0);
        ASSERT_NE(p.Image(), nullptr);
        EXPECT_EQ(p.Image()->width, kH);
        EXPECT_EQ(p.Image()->line_count, kW);
        EXPECT_TRUE(Near(p.Shown(kH - 1 - 30, 30), want(30, 30)));
        EXPECT_TRUE(Near(p.Shown(kH - 1 - 150, 320), want(320, 150)));
        // Moved by (0, H / res), then a quarter turn: x' = y, y' = -x.
        EXPECT_NEAR(outline->GetPoint(0).x, 0.5 + kH / res, 1e-9);
        EXPECT_NEAR(outline->GetPoint(0).y, -1.0, 1e-9);
        EXPECT_TRUE(p.doc->IsModified());

        for (int k = 0; k < 3; ++k) {
            p.ViewMenuItem(32797)->trigger();
            p.Settle();
        }
        const ReadBack back = ReadImage(p.cached);
        ASSERT_EQ(back.width, kW);
        ASSERT_EQ(back.height, kH);
        int differing = 0;
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) differing += back.At(x, y) != want(x, y);
        EXPECT_EQ(differing, 0);
        EXPECT_EQ(page->GetRotation(), 0);
        EXPECT_NEAR(outline->GetPoint(0).x, 1.0, 1e-9);
        EXPECT_NEAR(outline->GetPoint(0).y, 0.5, 1e-9);
        EXPECT_EQ(p.view->grab().toImage(), before);

        // On a server the file is not the document's to turn: refused, said, and nothing moves.
        p.doc->m_bRemote = TRUE;
        const std::string file = Bytes(p.cached);
        p.ViewMenuItem(32797)->trigger();
        p.Settle();
        p.doc->m_bRemote = FALSE;
        EXPECT_EQ(p.frame->GetStatusBarActive().GetPaneText(0).str(),
                  "The image of a page of a document on a server cannot be turned.");
        EXPECT_EQ(Bytes(p.cached), file);
        EXPECT_EQ(page->GetRotation(), 0);
        EXPECT_NEAR(outline->GetPoint(0).x, 1.0, 1e-9);
        EXPECT_NEAR(outline->GetPoint(0).y, 0.5, 1e-9);
    }
}
