#include <gtest/gtest.h>

#include <QImage>
#include <cstring>
#include <filesystem>
#include <memory>

#include "ViewTestSupport.h"
#include "model/document/PageViewData.h"
#include "model/document/Zoom.h"
#include "model/document/tests/DocumentTestSupport.h"
#include "model/library/DocumentModel.h"
#include "model/library/PageNode.h"
#include "platform/base/Profile.h"
#include "platform/base/ProfileFile.h"
#include "platform/testing/TestEnvironment.h"
#include "view/TW2View1.h"

using namespace zem::view_test;
using zem::testing::TestEnvironment;

namespace {

constexpr int kW = 1200, kH = 900, kDpi = 200;

class PageViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Every client pixel is compared with the page: no scroll bars over its edges.
        WriteProfileString("Sbar Visibility", "ScrollBars", "NO");
        drawing = MakeDrawing(kW, kH);
        path = (TestEnvironment::TempFolder() / "a101.tif").string();
        WriteG4Tiff(path, drawing, kDpi);
        doc = MakeDocumentWithImage(path, &page);
        ASSERT_NE(AppData(page)->GetImagePointer(), nullptr);
        view = std::make_unique<CTW2View1>();
        view->AttachDocument(doc.get());
        view->resize(640, 480);
        view->SetCanvasSize(640, 480);
        doc->SetView(view.get());
        AppData(page)->shownModes |= 1;
    }
    void TearDown() override {
        view.reset();
        doc.reset();
    }

    // Puts the page at a ladder index, rotation and scroll offsets, with its scale record.
    void Place(int index, int rotation, int xOff, int yOff) {
        CPageViewData* data = AppData(page);
        const ZOOM_SCALE s = CZoom::ScaleForIndex(index);
        data->viewInfo[0] = index;
        data->viewInfo[1] = 1;
        data->viewInfo[2] = xOff;
        data->viewInfo[3] = yOff;
        data->viewInfo[4] = rotation;
        int xs = CZoom::ScaleLength(kW, s), ys = CZoom::ScaleLength(kH, s);
        if (rotation & 1) std::swap(xs, ys);
        const int sc[7] = {s.octave, s.multiplier, s.shift, xs, ys, std::min(640, xs), std::min(480, ys)};
        std::memcpy(data->scaleRecord, sc, sizeof sc);
    }

    QImage Grab() { return view->grab().toImage().convertToFormat(QImage::Format_RGB32); }

    TestPage drawing;
    std::string path;
    std::unique_ptr<CTW2Doc1> doc;
    CPageNode* page = nullptr;
    std::unique_ptr<CTW2View1> view;
};

bool IsBlack(QRgb c) {
    return qRed(c) < 64 && qGreen(c) < 64 && qBlue(c) < 64;
}
bool IsWhite(QRgb c) {
    return qRed(c) > 192 && qGreen(c) > 192 && qBlue(c) > 192;
}

// At 1:1 every client pixel is the page pixel the mapping names, for every rotation, scrolled into the page.
TEST_F(PageViewTest, OneToOneShowsThePagePixelsAtEveryRotation) {
    for (int rotation = 0; rotation < 4; ++rotation) {
        SCOPED_TRACE(rotation);
        Place(0, rotation, 150, 120);
        const QImage shot = Grab();
        ASSERT_EQ(shot.size(), QSize(640, 480));
        int mismatches = 0, blacks = 0;
        for (int cy = 1; cy < 479; ++cy) {
            for (int cx = 1; cx < 639; ++cx) {
                int32_t ix = 0, iy = 0;
                ASSERT_TRUE(view->GetMapper()->ClientToImage(cx, cy, ix, iy, false));
                ASSERT_TRUE(ix >= 0 && ix < kW && iy >= 0 && iy < kH) << cx << "," << cy;
                const bool expected = drawing.At(ix, iy);
                const QRgb got = shot.pixel(cx, cy);
                if (expected ? !IsBlack(got) : !IsWhite(got)) ++mismatches;
                blacks += expected;
            }
        }
        EXPECT_EQ(mismatches, 0);
        EXPECT_GT(blacks, 1000);  // the sampled part holds the block and the patch
    }
}

// A page smaller than the window is centred; its block shows where the mapping puts it.
TEST_F(PageViewTest, ZoomedOutPageIsCentredWithItsFeaturesInPlace) {
    Place(142, 0, 0, 0);  // a quarter: 300 x 225 in a 640 x 480 window
    CPageViewData* data = AppData(page);
    data->viewInfo[2] = (data->scaleRecord[5] - 640) / 2;
    data->viewInfo[3] = (data->scaleRecord[6] - 480) / 2;
    const QImage shot = Grab();
    int32_t wx = 0, wy = 0;
    // The middle of the block near the top left, and a white spot between block and stripes.
    view->GetMapper()->ImageToWindow(nullptr, (kW / 10 + kW / 3) / 2, (kH / 12 + kH / 4) / 2, wx, wy);
    EXPECT_TRUE(IsBlack(shot.pixel(wx, wy)));
    view->GetMapper()->ImageToWindow(nullptr, kW * 2 / 5, kH / 6, wx, wy);
    EXPECT_TRUE(IsWhite(shot.pixel(wx, wy)));
    // The page's top-left corner lands at minus the offsets.
    view->GetMapper()->ImageToWindow(nullptr, 0, 0, wx, wy);
    EXPECT_EQ(wx, -data->viewInfo[2]);
    EXPECT_EQ(wy, -data->viewInfo[3]);
    EXPECT_TRUE(IsWhite(shot.pixel(wx + 20, wy + 20)));
    // Outside the page the window shows the contrast grey.
    EXPECT_FALSE(IsBlack(shot.pixel(5, 5)));
    EXPECT_FALSE(IsWhite(shot.pixel(5, 5)));
    EXPECT_FALSE(IsWhite(shot.pixel(wx - 3, wy + 50)));
}

TEST_F(PageViewTest, ThePaintStoresTheViewRecordOfTheDisplayMode) {
    Place(0, 1, 40, 30);
    Grab();
    int* saved = AppData(page)->GetSecondViewRecord();
    EXPECT_EQ(std::vector<int>(saved, saved + 5),
              std::vector<int>(AppData(page)->viewInfo, AppData(page)->viewInfo + 5));
    EXPECT_EQ(view->GetUpdateCount(), 0);
}

TEST_F(PageViewTest, PagePointsSurviveTheWindowAndBackForEveryRotation) {
    page->SetScale(48);
    page->SetImageResolution(kDpi);
    for (int rotation = 0; rotation < 4; ++rotation) {
        for (int index : {-71, 0, 40, 142}) {
            Place(index, rotation, 10, 20);
            for (auto [ix, iy] : {std::pair{600, 450}, std::pair{31, 877}, std::pair{1100, 12}}) {
                const CVector3 p = view->ImageToPage(ix, iy, true);
                const CPoint w = view->PageToWindow(p);
                const CVector3 back = view->WindowToPage(w.x, w.y);
                // Within one display pixel's span of image pixels, in page units.
                const double unit = 48.0 / kDpi * std::max(1.0, 1.0 / CZoom::IndexToFactor(index));
                EXPECT_NEAR(back.x, p.x, unit + 1e-9) << rotation << " " << index;
                EXPECT_NEAR(back.y, p.y, unit + 1e-9) << rotation << " " << index;
            }
        }
    }
    EXPECT_EQ(view->WindowToPage(static_cast<int>(0xCDCDCDCD), 5), CVector3());
}

TEST_F(PageViewTest, OutputScaleIsPageUnitsPerScreenPixel) {
    page->SetScale(48);
    page->SetImageResolution(kDpi);
    Place(71, 0, 0, 0);  // half size: one screen pixel is two image pixels
    EXPECT_NEAR(view->GetOutputScale(1), 2.0 / kDpi * 48, 1e-12);
    EXPECT_NEAR(view->GetOutputScale(3), 1.0 / kDpi, 1e-12);
    Place(71, 1, 0, 0);
    EXPECT_NEAR(view->GetOutputScale(1), 2.0 / kDpi * 48, 1e-3);
}

// Bursts of updates between two paints set the scroll sizes only eight times.
TEST_F(PageViewTest, OnlyEightUpdatesBetweenPaintsSetTheScrollSizes) {
    Place(0, 0, 0, 0);
    for (int i = 0; i < 8; ++i) view->OnUpdate(nullptr, 0);
    EXPECT_EQ(view->GetTotalSize().cx, kW);
    Place(71, 0, 0, 0);  // half size: a ninth and tenth update leave the sizes alone
    view->OnUpdate(nullptr, 0);
    view->OnUpdate(nullptr, 0);
    EXPECT_EQ(view->GetTotalSize().cx, kW);
    Grab();  // a paint starts the count again
    view->OnUpdate(nullptr, 0);
    EXPECT_EQ(view->GetTotalSize().cx, kW / 2);
    EXPECT_EQ(view->GetTotalSize().cy, kH / 2);
}

TEST_F(PageViewTest, ChangingTheDisplayModeRecomputesTheZoom) {
    Place(40, 0, 0, 0);
    EXPECT_TRUE(view->SetDisplayMode(2));
    EXPECT_EQ(view->GetDisplayMode(), 2);
    EXPECT_EQ(AppData(page)->viewInfo[0], 0xFFFF);
}

TEST_F(PageViewTest, ASizeBeforeTheDocumentIsKnownOnlyLinksThem) {
    CTW2View1 other;
    other.AttachDocument(doc.get());
    other.OnSize(300, 200);
    EXPECT_EQ(doc->GetView(), &other);
    EXPECT_EQ(other.GetCanvasWidth(), 0);
    other.OnSize(300, 200);
    EXPECT_EQ(other.GetCanvasWidth(), 300);
    EXPECT_EQ(other.GetCanvasHeight(), 200);
    doc->SetView(view.get());
}

TEST(PageViewOpening, TheFirstPageShownIsOneWhoseFileWasFound) {
    RegisterPageDataFactories();
    CTW2Doc1 doc;
    CPageNode* root = doc.GetDocumentModel()->CreateRoot();
    CPageNode* position = nullptr;
    CPageNode* pages[3];
    for (CPageNode*& p : pages) p = root->InsertNewPage(position, kPageKind, "", kInsertLastChild);
    EXPECT_EQ(CTW2View1::ChooseFirstPage(&doc), nullptr);
    doc.SetCurrentPage(pages[0]);
    EXPECT_EQ(CTW2View1::ChooseFirstPage(&doc), pages[0]);  // nothing found: the current page
    AppData(pages[2])->flags |= 1;
    AppData(pages[1])->flags |= 1;
    EXPECT_EQ(CTW2View1::ChooseFirstPage(&doc), pages[1]);
    doc.SetCurrentPage(pages[2]);
    EXPECT_EQ(CTW2View1::ChooseFirstPage(&doc), pages[2]);

    // The initial update shows it, with no page tree to select it in.
    doc.SetCurrentPage(pages[0]);
    CTW2View1 view;
    view.AttachDocument(&doc);
    view.OnInitialUpdate();
    EXPECT_EQ(doc.GetCurrentPage(), pages[1]);
    EXPECT_EQ(doc.GetView(), &view);
}

// A saved document opened from its file shows its first page in a new view.
TEST(PageViewOpening, ASavedDocumentOpensOnItsPageInTheView) {
    const TestPage drawing = MakeDrawing(kW, kH);
    const std::filesystem::path dir = TestEnvironment::Root() / "job";
    std::filesystem::create_directories(dir / "sheets");
    const std::string image = WriteG4Tiff((dir / "sheets" / "a101.tif").string(), drawing, kDpi);
    const std::string path = (dir / "tower.zemFR").string();
    {
        CPageNode* page = nullptr;
        auto doc = MakeDocumentWithImage(image, &page);
        ASSERT_TRUE(doc->SaveToFile(path.c_str(), 2, 2011, FALSE, FALSE, TRUE, FALSE));
    }
    CTW2Doc1 opened;
    ASSERT_TRUE(opened.OnOpenDocument(path.c_str()));
    ASSERT_EQ(opened.GetDocumentModel()->GetPageCount(), 1);
    CTW2View1 view;
    view.AttachDocument(&opened);
    view.resize(640, 480);
    view.OnSize(640, 480);
    view.OnInitialUpdate();
    CPageNode* first = opened.GetDocumentModel()->GetPageByIndex(1);
    EXPECT_EQ(opened.GetCurrentPage(), first);
    EXPECT_EQ(opened.GetView(), &view);
    EXPECT_EQ(opened.GetTitle().str(), "tower");
    if (!opened.IsCurrentPageShown()) GTEST_SKIP() << "the document does not load page images yet";

    // Shown whole and centred: the block near the top left is where the mapping puts it.
    const QImage shot = view.grab().toImage().convertToFormat(QImage::Format_RGB32);
    int32_t wx = 0, wy = 0;
    ASSERT_TRUE(
        view.GetMapper()->ImageToWindow(nullptr, (kW / 10 + kW / 3) / 2, (kH / 12 + kH / 4) / 2, wx, wy));
    const CPoint off(std::max(0, AppData(first)->viewInfo[2]), std::max(0, AppData(first)->viewInfo[3]));
    EXPECT_TRUE(IsBlack(shot.pixel(wx - off.x, wy - off.y)));
    ASSERT_TRUE(view.GetMapper()->ImageToWindow(nullptr, kW * 2 / 5, kH / 6, wx, wy));
    EXPECT_TRUE(IsWhite(shot.pixel(wx - off.x, wy - off.y)));
    EXPECT_LE(AppData(first)->scaleRecord[3], 640);
    EXPECT_LE(AppData(first)->scaleRecord[4], 480);
}

// What the view shows for pages it cannot show.
TEST(PageViewDiagnostics, TextsForPagesThatCannotBeShown) {
    RegisterPageDataFactories();
    CTW2Doc1 doc;
    CPageNode* root = doc.GetDocumentModel()->CreateRoot();
    CPageNode* position = nullptr;
    CPageNode* folder = root->InsertNewPage(position, 1, "Plans\\nLevel 1", kInsertLastChild);
    CPageNode* external = root->InsertNewPage(position, 2, "", kInsertLastChild);
    CPageNode* missing = root->InsertNewPage(position, kPageKind, "", kInsertLastChild);
    missing->SetImageFile((TestEnvironment::TempFolder() / "gone.tif").string() + ";PG2", false);

    const CPageDiagnostic none = DiagnosePage(&doc, nullptr, 1, false);
    EXPECT_TRUE(none.fillGrey);
    EXPECT_EQ(none.topLeft.str(), "There are no pages in this document.");

    const CPageDiagnostic f = DiagnosePage(&doc, folder, 1, false);
    EXPECT_EQ(f.overlay.str(), "Plans\nLevel 1");
    EXPECT_TRUE(f.stopAfterOverlay);

    EXPECT_EQ(DiagnosePage(&doc, external, 1, false).overlay.str(), "Unknown\nExternal\nDocument");
    external->SetImageFile("C:\\Specs\\hvac.pdf", false);
    EXPECT_EQ(DiagnosePage(&doc, external, 1, false).overlay.str(), "hvac.pdf");

    const CPageDiagnostic m = DiagnosePage(&doc, missing, 1, false);
    EXPECT_EQ(m.overlay.str(), "Image file\n'gone.tif;PG2'\nis missing or is not a Zembrix format.");
    EXPECT_EQ(m.topLeft.str(), "Image file '" + missing->GetImageFile(false) + "' is missing.");

    const CPageDiagnostic p = DiagnosePage(&doc, missing, 2, false);
    EXPECT_EQ(p.overlay.str(), "Preview\nis missing.");
    EXPECT_EQ(p.topLeft.str(), "There is no preview image for this page.");

    // Preview mode looks for the preview the document loads, "<name>pv.gp4", not a folder-wide file.
    const std::string sheet = (TestEnvironment::TempFolder() / "A101.tif").string();
    missing->SetImageFile(sheet, false);
    zem::testing::WriteFile(TestEnvironment::TempFolder() / "pv.gp4", "not this one");
    EXPECT_EQ(DiagnosePage(&doc, missing, 2, false).overlay.str(), "Preview\nis missing.");
    zem::testing::WriteFile(TestEnvironment::TempFolder() / "A101pv.gp4", "the preview");
    EXPECT_TRUE(DiagnosePage(&doc, missing, 2, false).overlay.IsEmpty());

    // A kind-3 page without an image is shown as the folder it is.
    CPageNode* kind3 = root->InsertNewPage(position, 3, "Civil", kInsertLastChild);
    const CPageDiagnostic k = DiagnosePage(&doc, kind3, 1, false);
    EXPECT_EQ(k.overlay.str(), "Civil");
    EXPECT_TRUE(k.stopAfterOverlay);

    const std::string junk =
        zem::testing::WriteFile(TestEnvironment::TempFolder() / "junk.tif", "not an image").string();
    missing->SetImageFile(junk, false);
    const CPageDiagnostic j = DiagnosePage(&doc, missing, 1, false);
    EXPECT_TRUE(j.overlay.IsEmpty());
    EXPECT_EQ(j.topLeft.str(), "Image file '" + junk + "' is not a Zembrix format.");

    // A file the image input reads, not shown yet, is never called unreadable.
    const std::string scan = (TestEnvironment::TempFolder() / "A-001.bmp").string();
    QImage picture(64, 48, QImage::Format_Mono);
    picture.fill(1);
    ASSERT_TRUE(picture.save(QString::fromStdString(scan), "BMP"));
    missing->SetImageFile(scan, false);
    EXPECT_EQ(DiagnosePage(&doc, missing, 1, false).topLeft.str(),
              "Image file '" + scan + "' is not shown yet.");
}

TEST(PageViewDiagnostics, AFolderShowsItsTitleCentredAndNothingTopLeft) {
    RegisterPageDataFactories();
    CTW2Doc1 doc;
    CPageNode* root = doc.GetDocumentModel()->CreateRoot();
    CPageNode* position = nullptr;
    CPageNode* folder = root->InsertNewPage(position, 1, "MECHANICAL", kInsertLastChild);
    doc.SetCurrentPage(folder);
    CTW2View1 view;
    view.AttachDocument(&doc);
    view.resize(400, 300);
    const QImage shot = view.grab().toImage().convertToFormat(QImage::Format_RGB32);
    int middle = 0, corner = 0;
    for (int y = 0; y < 300; ++y)
        for (int x = 0; x < 400; ++x) {
            const bool ink = (shot.pixel(x, y) & 0xFFFFFF) != 0xFFFFFFu;
            if (ink && y > 100 && y < 200) ++middle;
            if (ink && y < 60 && x < 150) ++corner;
        }
    EXPECT_GT(middle, 200);  // bold letters across the middle
    EXPECT_EQ(corner, 0);
}

TEST(PageViewDiagnostics, ADocumentWithoutPagesPaintsGrey) {
    RegisterPageDataFactories();
    CTW2Doc1 doc;
    CTW2View1 view;
    view.AttachDocument(&doc);
    view.resize(200, 100);
    const QImage shot = view.grab().toImage();
    EXPECT_EQ(shot.pixel(150, 80) & 0xFFFFFF, 0x808080u);
}

}  // namespace

// The print area of a page: its corners go through the view's page-to-image conversion, by inches for an
// ordinary page and through the page's registration for a page registered to outside coordinates; the
// margins to the paper outline come out in printer pixels.
TEST_F(PageViewTest, ThePrintAreaIsPlacedByThePagesRegistrationWhenItHasOne) {
    RecordingHost printer;
    printer.printerAvailable = true;
    printer.printer[0] = 4800;
    printer.printer[1] = 6300;
    printer.printer[2] = printer.printer[3] = 600;
    SetDocumentHost(&printer);
    Place(0, 0, 0, 0);
    page->SetImageResolution(kDpi);
    struct Case {
        const char* name;
        bool registered;
        CVector3 area[4];     // the print area's corners, page units
        CVector3 outline[4];  // the paper's, half an inch further out on every side
    } cases[] = {
        // 10 units an inch: (1, -2) inches from the image's corner is image pixel (200, 400).
        {"scaled page",
         false,
         {{5, -10, 0}, {30, -10, 0}, {30, -20, 0}, {5, -20, 0}},
         {{0, -5, 0}, {35, -5, 0}, {35, -25, 0}, {0, -25, 0}}},
        // Outside point (1000, 5000) is pixel (100, 200) and (1010, 5000) is (300, 200): 10 units an inch
        // at 200 dots per inch, east along the image's rows. (1005, 5000) is then pixel (200, 200) and
        // (1000, 4990) pixel (100, 400).
        {"registered page",
         true,
         {{1000, 5000, 0}, {1005, 5000, 0}, {1005, 4990, 0}, {1000, 4990, 0}},
         {{995, 5005, 0}, {1010, 5005, 0}, {1010, 4985, 0}, {995, 4985, 0}}},
    };
    const CRect expected[] = {CRect(100, 200, 600, 400), CRect(100, 200, 200, 400)};
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        CExternalCoordinates& ext = page->GetExternalCoordinates();
        ext = CExternalCoordinates{};
        AppData(page)->externalRegistered = 0;
        page->SetScale(10);
        if (c.registered) {
            ext.pagePointA = CVector3(100, 200, 0);
            ext.pagePointB = CVector3(300, 200, 0);
            ext.externalPointA = CVector3(1000, 5000, 0);
            ext.externalPointB = CVector3(1010, 5000, 0);
        }
        CLayer* extents = page->GetPrinterExtentsLayer();
        ASSERT_NE(extents, nullptr);
        extents->DeleteAllEntities();
        CEntity* rect = extents->NewEntity(kRectangle);
        auto* area = static_cast<CPointListBlock*>(rect->NewBlock(kPointListBlock));
        auto* outline = static_cast<CPointListBlock*>(rect->NewBlock(kPointListBlock));
        for (const CVector3& p : c.area) area->AddPoint(p);
        for (const CVector3& p : c.outline) outline->AddPoint(p);

        CRect window, margins;
        ASSERT_TRUE(doc->GetPrinterExtentsRect(window, margins, 0));
        EXPECT_EQ(window.left, expected[i].left);
        EXPECT_EQ(window.top, expected[i].top);
        EXPECT_EQ(window.right, expected[i].right);
        EXPECT_EQ(window.bottom, expected[i].bottom);
        // Half an inch at 600 printer dots per inch; a corner off the registration's axes may land one
        // image pixel (3 printer pixels) short.
        EXPECT_NEAR(margins.left, 300, 3);
        EXPECT_NEAR(margins.top, 300, 3);
        EXPECT_NEAR(margins.right, 300, 3);
        EXPECT_NEAR(margins.bottom, 300, 3);
    }
    SetDocumentHost(nullptr);
}

// The view's first update loads its colours from "tw.ini" once; the document's "Invert" option picks the
// inverted set. The XOR pen of the rubber bands shows which colours the view holds.
TEST(PageViewOpening, TheFirstUpdateLoadsTheViewColoursAndTheDocumentPicksTheSet) {
    const std::string ini = TwIniPath().str();
    WritePrivateProfileString("Colors", "Normal Zoom Box", "255 0 0", ini.c_str());
    WritePrivateProfileString("Colors", "Normal Background", "0 0 255", ini.c_str());
    struct Case {
        const char* invert;
        uint32_t pen;
    } cases[] = {
        {"Off", 0x2ff00ffu},  // red zoom box over a blue background
        {"on", 0x280ff00u},   // the built-in inverted set: green over dark blue
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.invert);
        WritePrivateProfileString("Options", "Invert", c.invert, ini.c_str());
        CTW2Doc1 doc;
        ASSERT_TRUE(doc.OnNewDocument());
        CTW2View1 view;
        view.AttachDocument(&doc);
        view.OnInitialUpdate();
        EXPECT_EQ(view.GetXorPenColor(), c.pen);
        // Read once per view: a later change of the file is not seen by this view.
        WritePrivateProfileString("Colors", "Normal Zoom Box", "0 0 0", ini.c_str());
        view.OnInitialUpdate();
        EXPECT_EQ(view.GetXorPenColor(), c.pen);
        WritePrivateProfileString("Colors", "Normal Zoom Box", "255 0 0", ini.c_str());
    }
}
