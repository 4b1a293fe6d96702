// The print area and banner of a page: laying them out from the printer and the settings, refitting a
// print area that exists, keeping the clip on the paper and the page, and placing the banner.
#include <unistd.h>

#include <cstring>
#include <filesystem>

#include "DocumentTestSupport.h"
#include "imaging/storage/ImageRecord.h"
#include "model/document/tests/ShowPageTestSupport.h"
#include "model/library/TextBlock.h"

namespace {

// A printer of 8 x 10.5 printable inches at 600 dots per inch.
class PrinterHost : public RecordingHost {
public:
    PrinterHost() {
        printerAvailable = true;
        printer[0] = 4800;
        printer[1] = 6300;
        printer[2] = printer[3] = 600;
    }
    int QueryPrinterDefaults(int request) override {
        requests.push_back(request);
        return request;
    }
    bool GetPrinterPaperSize(double& width, double& height, double minWidth, double minHeight) override {
        width = std::max(8.5, minWidth);
        height = std::max(11.0, minHeight);
        return true;
    }
    void ShowPrintScale(const CString& text) override { scaleText = text.str(); }
    std::vector<int> requests;
    std::string scaleText;
};

class TrackingView : public FakeView {
public:
    void SetTrackerCorners(const CVector3* points, int count) override {
        corners.assign(points, points + count);
    }
    std::vector<CVector3> corners;
};

class PrintAreaTest : public DocumentTest {
protected:
    void SetUp() override {
        DocumentTest::SetUp();
        SetDocumentHost(&printer);
        std::memset(&record, 0, sizeof record);
        record.width = 1000;  // 10 x 20 inches at 100 dots per inch
        record.line_count = 2000;
        record.dpi = 100;
        doc = MakeDocument(2);
        page = Page(*doc, 1);
        page->SetImageResolution(100);
        GetPageImageAppData(page->GetPageImage())->AttachImage(&record, false);
        data = AppData(page);
    }
    void TearDown() override {
        doc.reset();
        DocumentTest::TearDown();
    }
    void SetRotation(int r) {
        data->viewInfo[4] = r;
        data->secondViewRecord[4] = r;
    }
    CEntity* Area() const { return page->GetPrintAreaEntity(); }
    CPointListBlock* Block(int n) const {
        return Area() ? dynamic_cast<CPointListBlock*>(Area()->GetBlock(kPointListBlock, n)) : nullptr;
    }
    CTextBlock* Banner() const {
        CEntity* e = page->GetPrinterExtentsLayer()->FindEntityOfType(kText, 1);
        return e ? dynamic_cast<CTextBlock*>(e->GetBlock(kTextBlock)) : nullptr;
    }
    // Left, right, bottom and top of a rectangle block.
    static void ExpectBox(const CPointListBlock* b, double l, double r, double bottom, double top) {
        ASSERT_NE(b, nullptr);
        ASSERT_EQ(b->GetPointCount(), 5);
        EXPECT_NEAR(b->GetPoint(0).x, l, 1e-9);
        EXPECT_NEAR(b->GetPoint(0).y, bottom, 1e-9);
        EXPECT_NEAR(b->GetPoint(1).y, top, 1e-9);
        EXPECT_NEAR(b->GetPoint(2).x, r, 1e-9);
        EXPECT_NEAR(b->GetPoint(2).y, top, 1e-9);
        EXPECT_NEAR(b->GetPoint(3).x, r, 1e-9);
        EXPECT_NEAR(b->GetPoint(4).x, b->GetPoint(0).x, 1e-12);
        EXPECT_NEAR(b->GetPoint(4).y, b->GetPoint(0).y, 1e-12);
    }
    static void SetBox(CPointListBlock* b, double l, double r, double bottom, double top) {
        b->SetPointCount(5);
        b->SetPoint(0, l, bottom, 0);
        b->SetPoint(1, l, top, 0);
        b->SetPoint(2, r, top, 0);
        b->SetPoint(3, r, bottom, 0);
        b->SetPoint(4, l, bottom, 0);
    }

    PrinterHost printer;
    IMAGE_POINTER record;
    std::unique_ptr<CTW2Doc1> doc;
    CPageNode* page = nullptr;
    CPageViewData* data = nullptr;
};

}  // namespace

TEST_F(PrintAreaTest, PrintAreaFirstLayoutFollowsImageOrientationAndDefaultScale) {
    struct Case {
        int rotation;
        const char* defaultScale;  // null: the setting is missing
        int orientation;
        double clip[4];  // left, right, bottom, top
        double paper[4];
        double printScale;
    };
    const double fit = 10.5 / 20;  // the page (10 x 20 inches) fitted to the paper (8 x 10.5)
    const Case cases[] = {
        // Portrait page, default scale 1.0: the paper outline has the paper's size in page units.
        {0, nullptr, 1, {0, 10, -20, 0}, {1, 9, -15.25, -4.75}, 1.0},
        // The same page a quarter turned is wider than high: landscape.
        {1, nullptr, 2, {-20, 0, -10, 0}, {-14, -6, -10.25, 0.25}, 1.0},
        {0, "2", 1, {0, 10, -20, 0}, {3, 7, -12.625, -7.375}, 2.0},
        // 0 (or text that reads as 0) fits the page to the paper: the clip touches top and bottom.
        {0, "0", 1, {0, 10, -20, 0}, {5 - 4 / fit, 5 + 4 / fit, -20, 0}, fit},
        {0, "none", 1, {0, 10, -20, 0}, {5 - 4 / fit, 5 + 4 / fit, -20, 0}, fit},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rotation << " " << (c.defaultScale ? c.defaultScale : "-"));
        page->GetPrinterExtentsLayer()->DeleteAllEntities();
        printer.requests.clear();
        if (c.defaultScale)
            WriteProfileString("Printer", "Default Scale", c.defaultScale);
        else
            WriteProfileString("Printer", "Default Scale", nullptr);
        SetRotation(c.rotation);

        data->UpdatePrintArea(false);
        ASSERT_EQ(printer.requests, std::vector<int>{c.orientation});
        EXPECT_EQ(data->GetPrintOrientation(), c.orientation);
        ExpectBox(Block(1), c.clip[0], c.clip[1], c.clip[2], c.clip[3]);
        ExpectBox(Block(2), c.paper[0], c.paper[1], c.paper[2], c.paper[3]);
        EXPECT_EQ(Block(1)->GetStrokeColor(), 255);
        EXPECT_EQ(Block(2)->GetStrokeColor(), 0xFF0000);
        EXPECT_EQ(Block(1)->GetStrokeWidth(), -2.0);
        EXPECT_EQ(Block(2)->GetStrokeWidth(), -2.0);
        EXPECT_NEAR(data->GetPrintScale(), c.printScale, 1e-12);
        EXPECT_EQ(printer.scaleText, StringPrintf("%lf", c.printScale));
        // An existing layout is kept when asked to.
        data->UpdatePrintArea(true);
        EXPECT_EQ(page->GetPrinterExtentsLayer()->GetEntityCount(), 2);  // the area and the banner
    }
}

TEST_F(PrintAreaTest, PrintAreaRefitKeepsChosenScaleAndMeasuresAMissingOne) {
    data->UpdatePrintArea(false);
    ASSERT_NE(Area(), nullptr);

    // Mode 2: an orientation and a scale were chosen: the paper is resized around its centre.
    data->SetPrintOrientation(2);
    data->SetPrintScale(0.5);
    data->UpdatePrintArea(false);
    EXPECT_EQ(printer.requests.back(), 2);
    ExpectBox(Block(2), -3, 13, -20.5, 0.5);
    ExpectBox(Block(1), 0, 10, -20, 0);  // inside paper and page: untouched
    EXPECT_DOUBLE_EQ(data->printAreaWidth, 16);

    // While the print area is being edited, the view's tracker follows the paper.
    TrackingView view;
    doc->SetView(&view);
    view.editing = true;
    view.edited = Area();
    doc->m_nCurrentTool = 29;
    data->SetPrintScale(1);
    data->UpdatePrintArea(false);
    ASSERT_EQ(view.corners.size(), 4u);
    EXPECT_EQ(view.corners[0].x, 1);
    EXPECT_EQ(view.corners[2].y, -4.75);
    doc->m_nCurrentTool = 0;
    doc->SetView(nullptr);
    data->SetPrintScale(0.5);
    data->UpdatePrintArea(false);

    // Mode 3: no orientation chosen: it follows the paper outline, and the scale is measured from it.
    data->SetPrintOrientation(0);
    data->UpdatePrintArea(false);
    EXPECT_EQ(printer.requests.back(), 1);
    EXPECT_DOUBLE_EQ(data->GetPrintScale(), 0.5);

    // A print area read from a file with an orientation but no print scale (-1) is measured too,
    // never laid out on a negative paper.
    data->SetPrintOrientation(2);
    data->SetPrintScale(-1);
    data->UpdatePrintArea(false);
    EXPECT_EQ(printer.requests.back(), 2);
    EXPECT_DOUBLE_EQ(data->GetPrintScale(), 0.5);
    EXPECT_DOUBLE_EQ(data->printAreaWidth, 16);
    EXPECT_DOUBLE_EQ(data->printAreaHeight, 21);
    ExpectBox(Block(2), -3, 13, -20.5, 0.5);
}

TEST_F(PrintAreaTest, PrintAreaClipStaysOnPaperWithLockedMarginsAndAlwaysOnPage) {
    struct Case {
        int lock;
        bool resize;
        double dragged[4];
        double expected[4];
    };
    // Paper 1..9 x -15.25..-4.75, page 0..10 x -20..0.
    const Case cases[] = {
        {1, false, {-5, 20, -30, 4}, {1, 9, -15.25, -4.75}},
        {1, false, {2, 8, -14, -6}, {2, 8, -14, -6}},
        {0, false, {-5, 20, -30, 4}, {0, 10, -20, 0}},
        {0, false, {2, 20, -14, -6}, {2, 10, -14, -6}},
        // Resized around its own centre to the printer's paper, at least the page (10 x 20 inches).
        {0, true, {1, 3, -11, -9}, {0, 7, -20, 0}},
    };
    data->UpdatePrintArea(false);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.lock << c.resize << c.dragged[0]);
        WriteProfileInt("Printing", "Lock Margins", c.lock);
        SetBox(Block(1), c.dragged[0], c.dragged[1], c.dragged[2], c.dragged[3]);
        data->FitPrintAreaToPage(c.resize);
        ExpectBox(Block(1), c.expected[0], c.expected[1], c.expected[2], c.expected[3]);
    }

    // A clip collapsed to a line takes the paper.
    WriteProfileInt("Printing", "Lock Margins", 1);
    SetBox(Block(1), 4, 4, -14, -6);
    data->FitPrintAreaToPage(false);
    ExpectBox(Block(1), 1, 9, -15.25, -4.75);

    // A collapsed paper outline rebuilds the whole layout.
    SetBox(Block(2), 3, 3, -10, -10);
    data->FitPrintAreaToPage(false);
    ExpectBox(Block(2), 1, 9, -15.25, -4.75);
    EXPECT_EQ(page->GetPrinterExtentsLayer()->GetEntityCount(), 2);
}

TEST_F(PrintAreaTest, PrintAreaBannerIsPlacedByLocation) {
    struct Case {
        int location;
        int justification, angle;
        double x, y;
    };
    // The banner box is the paper 1..9 x -15.25..-4.75 (inside the clip); character height 0.25.
    const Case cases[] = {
        {0, 1, 0, 1.125, -5.125},  {1, 3, 0, 5, -5.125},  {2, 2, 0, 8.875, -5.125},
        {3, 3, 900, 1.375, -10},   {4, 3, 0, 5, -10},     {5, 3, 2700, 8.625, -10},
        {6, 1, 0, 1.125, -15.125}, {7, 3, 0, 5, -15.125}, {8, 2, 0, 8.875, -15.125},
    };
    doc->GetDocumentModel()->SetBanner("Job 12 - Issued for bid");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.location);
        page->GetPrinterExtentsLayer()->DeleteAllEntities();
        WriteProfileInt("Banner", "Location", c.location);
        data->UpdatePrintArea(false);
        CTextBlock* banner = Banner();
        ASSERT_NE(banner, nullptr);
        EXPECT_EQ(banner->GetText(), "Job 12 - Issued for bid");
        EXPECT_EQ(banner->GetJustification(), c.justification);
        EXPECT_EQ(banner->GetAngle(), c.angle);
        EXPECT_NEAR(banner->GetAnchor().x, c.x, 1e-9);
        EXPECT_NEAR(banner->GetAnchor().y, c.y, 1e-9);
    }

    // Another location value leaves the banner where it was.
    WriteProfileInt("Banner", "Location", 9);
    data->LayOutBanner();
    EXPECT_NEAR(Banner()->GetAnchor().x, 8.875, 1e-9);
    EXPECT_EQ(Banner()->GetJustification(), 2);

    // A negative character height places with 1.25 % of the box height; each further line lifts it.
    WriteProfileInt("Banner", "Location", 7);
    Banner()->SetCharHeight(-12);
    doc->GetDocumentModel()->SetBanner("Job 12\nSheet set A");
    data->LayOutBanner();
    const double h = 10.5 * 0.0125;
    EXPECT_NEAR(Banner()->GetAnchor().y, -15.25 + h / 2 + h * Banner()->GetLineSpacing(), 1e-9);
    EXPECT_EQ(Banner()->GetText(), "Job 12\nSheet set A");
}

TEST_F(PrintAreaTest, PrintAreaBannerTakesTheLookOfTheFirstPageAndItsMacros) {
    SetBannerMacroExpander(
        [](const std::string& text, CPageNode* p) { return text + " / " + p->GetTitle(); });
    doc->GetDocumentModel()->SetBanner("Issued");
    data->UpdatePrintArea(false);
    Banner()->SetFontName("Courier");
    Banner()->SetCharHeight(0.5);

    CPageNode* second = Page(*doc, 2);
    IMAGE_POINTER other;
    std::memset(&other, 0, sizeof other);
    other.width = 800;
    other.line_count = 800;
    second->SetImageResolution(100);
    GetPageImageAppData(second->GetPageImage())->AttachImage(&other, false);
    AppData(second)->UpdatePrintArea(false);
    SetBannerMacroExpander(nullptr);

    CEntity* e = second->GetPrinterExtentsLayer()->FindEntityOfType(kText, 1);
    ASSERT_NE(e, nullptr);
    const auto* banner = dynamic_cast<const CTextBlock*>(e->GetBlock(kTextBlock));
    EXPECT_EQ(banner->GetFontName(), "Courier");
    EXPECT_EQ(banner->GetCharHeight(), 0.5);
    EXPECT_EQ(banner->GetText(), "Issued / Page 2");
    EXPECT_EQ(banner->GetEntity(), e);
}

TEST_F(PrintAreaTest, PrintAreaNeedsAnImageAndAPrinter) {
    printer.printerAvailable = false;
    data->UpdatePrintArea(false);
    EXPECT_EQ(Area(), nullptr);
    EXPECT_NE(printer.status[0].find("no printer"), std::string::npos);

    printer.printerAvailable = true;
    // A page without a resolution or with scale 0 has no size to lay out, and a layout it has is kept.
    page->SetImageResolution(-1);
    data->UpdatePrintArea(false);
    EXPECT_EQ(Area(), nullptr);
    page->SetImageResolution(100);
    page->SetScale(0);
    data->UpdatePrintArea(false);
    EXPECT_EQ(Area(), nullptr);
    page->SetScale(1);
    data->UpdatePrintArea(false);
    ASSERT_NE(Area(), nullptr);
    page->SetImageResolution(0);
    data->FitPrintAreaToPage(true);
    ExpectBox(Block(1), 0, 10, -20, 0);
    ExpectBox(Block(2), 1, 9, -15.25, -4.75);
    page->SetImageResolution(100);
    page->GetPrinterExtentsLayer()->DeleteAllEntities();

    GetPageImageAppData(page->GetPageImage())->AttachImage(nullptr, false);
    data->UpdatePrintArea(false);
    EXPECT_EQ(Area(), nullptr);
    data->FitPrintAreaToPage(true);
    data->LayOutBanner();
    EXPECT_EQ(page->GetPrinterExtentsLayer()->GetEntityCount(), 0);
}

TEST_F(PrintAreaTest, PrintScaleForAllPagesKeepsTheCurrentPageTheUsersEntitiesAndTheDefaultScale) {
    IMAGE_POINTER second;
    std::memcpy(&second, &record, sizeof second);
    CPageNode* other = Page(*doc, 2);
    other->SetImageResolution(100);
    GetPageImageAppData(other->GetPageImage())->AttachImage(&second, false);
    for (CPageNode* p : {page, other}) AppData(p)->UpdatePrintArea(false);
    // Something of the user's own on the other page's "Printer Extents" layer.
    CEntity* mark = other->GetPrinterExtentsLayer()->NewEntity(kLine);
    const int entities = other->GetPrinterExtentsLayer()->GetEntityCount();
    WriteProfileString("Printer", "Default Scale", "2");
    doc->SetCurrentPage(page);
    const double currentScale = data->GetPrintScale();

    doc->ApplyPrintScaleToAllPages(0.5, false);
    EXPECT_DOUBLE_EQ(AppData(other)->GetPrintScale(), 0.5);
    EXPECT_DOUBLE_EQ(AppData(other)->printAreaWidth, 16);  // 8 inches of paper at half scale
    EXPECT_DOUBLE_EQ(data->GetPrintScale(), currentScale);
    EXPECT_EQ(other->GetPrinterExtentsLayer()->GetEntityCount(), entities);
    EXPECT_EQ(other->GetPrinterExtentsLayer()->FindEntityOfType(kLine, 1), mark);
    EXPECT_EQ(GetProfileString("Printer", "Default Scale", ""), "2");
    EXPECT_EQ(printer.status[0], "TW: Setting print scale on page 2 of 2.");

    // Fitting (scale 0) refits the current page too.
    doc->ApplyPrintScaleToAllPages(0, false);
    EXPECT_NEAR(data->GetPrintScale(), 10.5 / 20, 1e-12);
    EXPECT_NEAR(AppData(other)->GetPrintScale(), 10.5 / 20, 1e-12);
    EXPECT_EQ(other->GetPrinterExtentsLayer()->FindEntityOfType(kLine, 1), mark);
    EXPECT_EQ(GetProfileString("Printer", "Default Scale", ""), "2");
}

// A page whose sheet is not loaded yet gets the print area it would get had it been shown first: a
// landscape sheet, a turned page and a fit, each on a real Group 4 file.
TEST_F(PrintAreaTest, PrintScaleForAllPagesLaysOutAPageNotShownAsOneShownFirst) {
    namespace fs = std::filesystem;
    const fs::path folder = fs::temp_directory_path() / ("printscale-" + std::to_string(::getpid()));
    struct Case {
        int width, height, dpi, rotation;
        double scale;
    };
    for (const Case c :
         {Case{1700, 1100, 200, 0, 0.5}, Case{800, 1200, 150, 1, 0.25}, Case{900, 600, 100, 3, 0}}) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " turned " +
                     std::to_string(c.rotation) + " at " + std::to_string(c.scale));
        const fs::path sheet = folder / "sheet.tif";
        ASSERT_TRUE(showpage::WriteG4Page(sheet, c.width, c.height, c.dpi, 10, 10, 40, 30));
        std::vector<std::vector<CVector3>> outlines[2];
        double scales[2] = {}, widths[2] = {}, heights[2] = {};
        int resolutions[2] = {};
        for (int shownFirst = 0; shownFirst < 2; ++shownFirst) {
            std::unique_ptr<CTW2Doc1> made = MakeDocument(2);
            made->ClearEngineState();
            made->SetLoaded(true);
            CPageNode* first = Page(*made, 1);
            CPageNode* other = Page(*made, 2);
            for (CPageNode* p : {first, other}) p->SetImageFile(sheet.string(), false);
            other->SetRotation(c.rotation);
            other->GetPrinterExtentsLayer()->NewEntity(kLine);
            made->ShowPage(first);
            if (shownFirst) {
                made->ShowPage(other);
                made->ShowPage(first);
            }
            made->ApplyPrintScaleToAllPages(c.scale, false);
            CPageViewData* d = AppData(other);
            ASSERT_NE(other->GetPrintAreaEntity(), nullptr);
            for (int n = 1; n <= 2; ++n) {
                auto* b =
                    dynamic_cast<CPointListBlock*>(other->GetPrintAreaEntity()->GetBlock(kPointListBlock, n));
                ASSERT_NE(b, nullptr);
                outlines[shownFirst].push_back(b->GetPoints());
            }
            EXPECT_NE(other->GetPrinterExtentsLayer()->FindEntityOfType(kLine, 1), nullptr);
            scales[shownFirst] = d->GetPrintScale();
            widths[shownFirst] = d->printAreaWidth;
            heights[shownFirst] = d->printAreaHeight;
            resolutions[shownFirst] = static_cast<int>(other->GetImageResolution());
        }
        EXPECT_EQ(resolutions[0], c.dpi);
        EXPECT_EQ(resolutions[0], resolutions[1]);
        EXPECT_DOUBLE_EQ(scales[0], scales[1]);
        if (c.scale > 0) {
            EXPECT_DOUBLE_EQ(scales[0], c.scale);
        }
        EXPECT_DOUBLE_EQ(widths[0], widths[1]);
        EXPECT_DOUBLE_EQ(heights[0], heights[1]);
        ASSERT_EQ(outlines[0].size(), outlines[1].size());
        for (size_t n = 0; n < outlines[0].size(); ++n) {
            ASSERT_EQ(outlines[0][n].size(), outlines[1][n].size());
            for (size_t i = 0; i < outlines[0][n].size(); ++i) {
                EXPECT_DOUBLE_EQ(outlines[0][n][i].x, outlines[1][n][i].x)
                    << "outline " << n << " point " << i;
                EXPECT_DOUBLE_EQ(outlines[0][n][i].y, outlines[1][n][i].y)
                    << "outline " << n << " point " << i;
            }
        }
    }
    fs::remove_all(folder);
}
