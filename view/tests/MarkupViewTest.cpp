// Markup over the page in the real window: a document saved with the real writer, opened and grabbed.

#include <gtest/gtest.h>

#include <QImage>
#include <filesystem>
#include <functional>
#include <memory>

#include "DrawTestSupport.h"
#include "ViewTestSupport.h"
#include "model/document/PageViewData.h"
#include "model/document/Zoom.h"
#include "model/library/DocumentModel.h"
#include "model/library/EntityBlocks.h"
#include "model/library/Layer.h"
#include "model/library/PageNode.h"
#include "platform/base/Profile.h"
#include "platform/testing/TestEnvironment.h"
#include "view/EntityDraw.h"
#include "view/TW2View1.h"

using namespace zem::view_test;
using zem::draw_test::CFakeHost;
using zem::draw_test::CRecordingDC;
using zem::testing::TestEnvironment;
namespace fs = std::filesystem;

namespace {

// An E-size sheet, 44 by 34 inches, at 50 dots per inch; page units are inches (scale 1).
constexpr int kDpi = 50, kW = 44 * kDpi, kH = 34 * kDpi;
constexpr int kViewW = 900, kViewH = 700;

constexpr COLORREF kRed = 0x0000FF, kGreen = 0x00C000, kBlue = 0xFF0000, kTeal = 0x808000,
                   kMagenta = 0xFF00FF;

CPointListBlock* AddList(CEntity* e, std::initializer_list<std::pair<double, double>> pts, COLORREF stroke,
                         double width) {
    auto* b = static_cast<CPointListBlock*>(e->NewBlock(kPointListBlock));
    for (auto [x, y] : pts) b->AddPoint(CVector3(x, y));
    b->SetStrokeColor(static_cast<int>(stroke));
    b->SetStrokeWidth(width);
    return b;
}

// One entity of each kind on the "Markup" layer, y downwards as negative page values.
void AddMarkup(CPageNode* page) {
    CLayer* layer = page->FindLayerByName("Markup");
    AddList(layer->NewEntity(kLine), {{4, -4}, {20, -4}}, kRed, -3);
    AddList(layer->NewEntity(kPolyline), {{4, -8}, {12, -12}, {20, -8}}, kGreen, -2);
    CPointListBlock* rect =
        AddList(layer->NewEntity(kRectangle), {{24, -4}, {32, -4}, {32, -10}, {24, -10}, {24, -4}}, 0, -1);
    rect->SetFilled(true);
    rect->SetFillColor(static_cast<int>(kBlue));
    AddList(layer->NewEntity(kHighlight), {{4, -16}, {20, -16}}, 0x00FFFF | 0x8000000, -20);
    CEntity* arrow = layer->NewEntity(kArrow);
    auto* ab = static_cast<CArrowBlock*>(arrow->NewBlock(kArrowBlock));
    ab->AddPoint(CVector3(34, -20));
    ab->AddPoint(CVector3(24, -20));
    ab->SetArrowStyle(0x40000087);
    ab->SetArrowSize(3);
    ab->SetStroked(false);
    CPointListBlock* outline = AddList(arrow, {}, kMagenta, -1);
    outline->SetFilled(true);
    outline->SetFillColor(static_cast<int>(kMagenta));
    BuildArrowOutline(*outline, ab->GetPoint(0), ab->GetPoint(1), ab->GetArrowStyle(), ab->GetArrowSize());
    CEntity* text = layer->NewEntity(kText);
    auto* tb = static_cast<CTextBlock*>(text->NewBlock(kTextBlock));
    tb->SetText("ZEMBRIX");
    tb->SetAnchor(CVector3(4, -26));
    tb->SetCharHeight(1.5);
    tb->SetForegroundColor(0x800000);
    CEntity* circle = layer->NewEntity(kArc);
    auto* arc = static_cast<CArcBlock*>(circle->NewBlock(kArcBlock));
    arc->SetThirdPoint(CVector3(10, -30));
    arc->SetFirstPoint(CVector3(13, -30));
    arc->SetSecondPoint(CVector3(13, -30));
    arc->SetStrokeColor(static_cast<int>(kTeal));
    arc->SetStrokeWidth(-3);
    CEntity* cloud = layer->NewEntity(kPolyline);
    AddList(cloud, {{26, -26}, {36, -26}, {36, -31}, {26, -31}, {26, -26}}, kRed, -2);
    CFakeHost host;
    host.page = page;
    UpdateEntityBorder(cloud, 0.25, host, true, false, 6);
    CEntity* hotspot = page->GetHotspotsLayer()->NewEntity(kRectangularHotspot);
    CPointListBlock* hb = AddList(hotspot, {{38, -4}, {42, -4}, {42, -8}, {38, -8}, {38, -4}}, kGreen, -1);
    hb->SetFilled(true);
    hb->SetFillColor(static_cast<int>(kGreen));
    CEntity* attachment = layer->NewEntity(kAttachment);
    auto* att = static_cast<CAttachmentBlock*>(attachment->NewBlock(kAttachmentBlock));
    att->SetPosition(CVector3(40, -14));
    att->SetFileName("spec.pdf");
    CEntity* point = layer->NewEntity(kPoint);
    AddList(point, {{40, -20}}, kRed, 0);
}

class MarkupViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        const fs::path folder = TestEnvironment::TempFolder() / "set";
        fs::create_directories(folder);
        TestPage blank = TestPage::Blank(kW, kH);
        WriteG4Tiff((folder / "e101.tif").string(), blank, kDpi);
        {
            CPageNode* page = nullptr;
            auto made = MakeDocumentWithImage((folder / "e101.tif").string(), &page);
            page->SetScale(1.0);
            page->SetImageResolution(kDpi);
            AddMarkup(page);
            documentPath = (folder / "markup.zemFR").string();
            ASSERT_TRUE(made->SaveToFile(documentPath.c_str(), 2, 2011, FALSE, FALSE, TRUE, FALSE));
        }
        WriteProfileString("Screen Options", "Zoom Scale 200", "YES");
        ASSERT_NO_FATAL_FAILURE(OpenInView(documentPath, kViewW, kViewH, kDpi, doc, view, page));
        page->SetScale(1.0);
    }
    void TearDown() override {
        view.reset();
        doc.reset();
    }
    QImage Grab() { return view->grab().toImage().convertToFormat(QImage::Format_RGB32); }

    // The window point of a page point, through the page's image pixel (y down) for the rotation.
    CPoint Where(double x, double y, int rotation) {
        const double ix = x * kDpi, iy = -y * kDpi;
        int32_t wx = 0, wy = 0;
        view->GetMapper()->ImageToWindow(nullptr, int32_t(ix), int32_t(iy), wx, wy);
        (void)rotation;
        const MapState st = view->GetMapState();
        return CPoint(wx - std::max(0, st.x_off), wy - std::max(0, st.y_off));
    }
    // Whether a colour shows within a pixel or two of the point.
    static bool Near(const QImage& shot, CPoint p, QRgb colour, int reach = 2) {
        for (int dy = -reach; dy <= reach; ++dy)
            for (int dx = -reach; dx <= reach; ++dx) {
                const int x = p.x + dx, y = p.y + dy;
                if (x >= 0 && y >= 0 && x < shot.width() && y < shot.height() && shot.pixel(x, y) == colour)
                    return true;
            }
        return false;
    }
    static QRgb Q(COLORREF c) { return qRgb(GetRValue(c), GetGValue(c), GetBValue(c)); }

    // Turns every entity of the page for a quarter-turned display, as the page's coordinates turn.
    void TurnEntities() {
        for (const auto& item : page->GetItems())
            if (auto* layer = dynamic_cast<CLayer*>(item.get()))
                for (const auto& e : layer->GetEntities()) e->RotateBy(0, 1);
    }

    std::string documentPath;
    std::unique_ptr<CTW2Doc1> doc;
    std::unique_ptr<CTW2View1> view;
    CPageNode* page = nullptr;
};

TEST_F(MarkupViewTest, EveryKindShowsWhereTheMappingPutsItAtFitAndOneToOneAndTurned) {
    CZoom* zoom = DocumentZoom(doc.get());
    CPageViewData* data = AppData(page);
    struct Shot {
        int rotation;
        bool fit;
    };
    for (Shot s : {Shot{0, true}, Shot{0, false}, Shot{1, true}, Shot{1, false}}) {
        SCOPED_TRACE(testing::Message() << "rotation " << s.rotation << (s.fit ? " fit" : " 1:1"));
        if (s.rotation == 1 && data->GetRotation() != 1) {
            data->SetRotation(1);
            TurnEntities();
        }
        // Rotation 1 shows image pixel (ix, iy) turned: the page point of that pixel is turned with it.
        auto at = [&](double x, double y) {
            if (s.rotation == 0) return Where(x, y, 0);
            return Where(x, y, 1);
        };
        if (s.fit) {
            zoom->ZoomToFitDimension(0);
        } else {
            // 1:1 about image pixel (1000, 300): the line's end and the rectangle's left part show.
            zoom->SetZoom(0, -1, 20 * kDpi, 6 * kDpi);
        }
        view->OnUpdate(nullptr, 0);
        const QImage shot = Grab();
        const int reach = s.fit ? 1 : 0;
        EXPECT_TRUE(Near(shot, at(16, -4), Q(kRed), reach));          // the line's stroke
        EXPECT_TRUE(Near(shot, at(25, -7), Q(kBlue), reach));         // the rectangle's fill
        EXPECT_TRUE(Near(shot, at(22, -7), qRgb(255, 255, 255), 0));  // background between
        if (s.fit) {
            EXPECT_TRUE(Near(shot, at(12, -12), Q(kGreen), 1));            // the polyline's vertex
            EXPECT_TRUE(Near(shot, at(12, -16), qRgb(255, 255, 0), 1));    // the highlight over white
            EXPECT_TRUE(Near(shot, at(13, -30), Q(kTeal), 2));             // the circle's stroke
            EXPECT_TRUE(Near(shot, at(10, -30), qRgb(255, 255, 255), 0));  // its open middle
            EXPECT_TRUE(Near(shot, at(32, -20), Q(kMagenta), 1));          // the arrow's filled head
            if (s.rotation == 0) {
                EXPECT_TRUE(Near(shot, at(40, -6), Q(kGreen), 1));  // the hotspot fill
            }
            // The cloud's scallops lie outside its polyline's corner.
            bool scallop = false;
            const CPoint corner = at(26, -26);
            for (int d = 1; d < 12 && !scallop; ++d)
                scallop = Near(shot, CPoint(corner.x - d, corner.y - d), Q(kRed), 1);
            EXPECT_TRUE(scallop);
            // The text's ink lies just above its anchor, to the right.
            bool ink = false;
            const CPoint anchor = at(4, -26), end = at(9, -25.2);
            for (int y = std::min(anchor.y, end.y); y <= std::max(anchor.y, end.y) && !ink; ++y)
                for (int x = std::min(anchor.x, end.x); x <= std::max(anchor.x, end.x) && !ink; ++x)
                    ink = shot.pixel(x, y) == Q(0x800000);
            EXPECT_TRUE(ink);
        }
    }
}

TEST_F(MarkupViewTest, SegmentLengthsShowAboveTheLineWhileTheSettingIsOn) {
    DocumentZoom(doc.get())->ZoomToFitDimension(0);
    view->OnUpdate(nullptr, 0);
    // The red line from (4, -4) to (20, -4), 3 pixels wide: its label stands 7 pixels above its middle.
    const CPoint mid = Where(12, -4, 0);
    auto redAbove = [&](const QImage& shot) {
        int n = 0;
        for (int y = mid.y - 7 - 14; y <= mid.y - 4; ++y)
            for (int x = mid.x - 60; x <= mid.x + 60; ++x) {
                const QRgb c = shot.pixel(x, y);  // the label's red, with its smoothed edges
                n += qRed(c) > 150 && qGreen(c) < 110 && qBlue(c) < 110;
            }
        return n;
    };
    ASSERT_EQ(redAbove(Grab()), 0);
    WriteProfileInt("Annotation", "Show Segment Lengths", 1);
    view->OnInitialUpdate();
    DocumentZoom(doc.get())->ZoomToFitDimension(0);
    view->OnUpdate(nullptr, 0);
    EXPECT_GT(redAbove(Grab()), 20);
}

TEST_F(MarkupViewTest, EditHandlesShowAtTheirPointsAndAreFoundWithinTheTrapRadius) {
    DocumentZoom(doc.get())->ZoomToFitDimension(0);
    view->OnUpdate(nullptr, 0);
    view->SetTrapRadius(1);  // no setting: 5 pixels
    const QImage plain = Grab();
    std::vector<CVector3>& handles = view->Handles();
    handles = {CVector3(4, -4), CVector3(20, -4), CVector3(22, -16)};
    view->DrawHandles(0, 0x00FFFF, false, 1);
    ASSERT_EQ(view->GetOverlay().size(), 2u);
    const QImage shot = Grab();
    for (int i = 1; i < 3; ++i) {
        const CPoint w = view->PageToWindow(handles[size_t(i)]);
        const std::vector<int>& v = view->GetOverlay()[size_t(i - 1)].values;
        EXPECT_EQ(CPoint(v[0], v[1]), w);
        EXPECT_EQ(v[4], 4);    // size
        EXPECT_EQ(v[5], 101);  // the octagon
        const MapState st = view->GetMapState();
        EXPECT_EQ(shot.pixel(w.x - std::max(0, st.x_off), w.y - std::max(0, st.y_off)), qRgb(255, 255, 0));
    }
    view->ClearOverlay();
    EXPECT_EQ(Grab(), plain);
    // Found from the window: a pixel beside handle 2 is on it, 8 pixels off is beyond the trap radius,
    // and with handle 2 skipped the others are far.
    const CPoint h2 = view->PageToWindow(handles[2]);
    EXPECT_EQ(view->FindNearestHandle(view->WindowToPage(h2.x + 1, h2.y), 0), 2);
    EXPECT_EQ(view->FindNearestHandle(view->WindowToPage(h2.x + 8, h2.y), 0), -1);
    EXPECT_EQ(view->FindNearestHandle(view->WindowToPage(h2.x + 1, h2.y), 2), -1);
    // The last vertex of the entity in progress: none in progress, an empty one, then one point.
    EXPECT_TRUE(view->IsNearLastVertex(CVector3(0, 0)));
    auto* points = dynamic_cast<CPointListBlock*>(doc->GetInProgressEntities().CreateForTool(12, 1.0));
    ASSERT_NE(points, nullptr);
    EXPECT_FALSE(view->IsNearLastVertex(handles[2]));
    points->AddPoint(handles[2]);
    EXPECT_TRUE(view->IsNearLastVertex(view->WindowToPage(h2.x + 1, h2.y + 1)));
    EXPECT_FALSE(view->IsNearLastVertex(view->WindowToPage(h2.x + 6, h2.y)));
    doc->GetInProgressEntities().RemoveAll();
}

TEST_F(MarkupViewTest, HidingALayerTakesItsMarkupAwayAtTheNextPaint) {
    DocumentZoom(doc.get())->ZoomToFitDimension(0);
    view->OnUpdate(nullptr, 0);
    const CPoint line = Where(12, -4, 0), rect = Where(28, -7, 0), hotspot = Where(40, -6, 0);
    QImage shot = Grab();
    ASSERT_TRUE(Near(shot, line, Q(kRed), 1));
    page->FindLayerByName("Markup")->SetVisible(false);
    shot = Grab();
    EXPECT_FALSE(Near(shot, line, Q(kRed), 1));
    EXPECT_FALSE(Near(shot, rect, Q(kBlue), 1));
    EXPECT_TRUE(Near(shot, hotspot, Q(kGreen), 1));  // another layer's markup stays
    page->GetHotspotsLayer()->SetVisible(false);
    EXPECT_FALSE(Near(Grab(), hotspot, Q(kGreen), 1));
}

TEST_F(MarkupViewTest, AnInvertingMarkDrawnTwiceLeavesTheWindowAsItWas) {
    DocumentZoom(doc.get())->ZoomToFitDimension(0);
    view->OnUpdate(nullptr, 0);
    const QImage before = Grab();
    view->DrawHandle(300, 300, 0x102030, 0, 8, 102, true, 0xFFFF, true);
    view->DrawXorLine(10, 10, 400, 200, 0xFF, 2);
    const QImage marked = Grab();
    EXPECT_NE(marked, before);
    view->DrawHandle(300, 300, 0x102030, 0, 8, 102, true, 0xFFFF, true);
    view->DrawXorLine(10, 10, 400, 200, 0xFF, 2);
    EXPECT_EQ(Grab(), before);
    EXPECT_TRUE(view->GetOverlay().empty());
}

TEST_F(MarkupViewTest, TagsShowOnlyDuringARedrawForTheMeasuringTools) {
    view->SetDisplayTags(true);
    for (auto [tool, tags] : {std::pair{22, true}, {1, false}}) {
        doc->SetCurrentTool(tool);
        CRecordingDC dc;
        view->RedrawEntities(&dc);
        bool tagged = false;
        for (const auto& o : dc.Of("text")) tagged = tagged || o.text.find("-Markup") != std::string::npos;
        EXPECT_EQ(tagged, tags) << tool;
        EXPECT_FALSE(view->IsTagDrawing());
    }
}

}  // namespace

namespace {

TEST_F(MarkupViewTest, ASquareHotspotDragKeepsItsShorterSideAndItsDirection) {
    struct Case {
        int x2, y2;
        CPoint corner;
    };
    for (const Case& c :
         {Case{10, 4, CPoint(4, 4)}, Case{-10, 4, CPoint(-4, 4)}, Case{3, -9, CPoint(3, -3)}}) {
        EXPECT_EQ(view->DrawHotspotRect(0, 0, c.x2, c.y2, true, 0xFF, 1, false), c.corner);
        view->DrawHotspotRect(0, 0, c.x2, c.y2, true, 0xFF, 1, false);  // drawn again: gone
    }
    EXPECT_TRUE(view->GetOverlay().empty());
    EXPECT_EQ(CTW2View1::GetOppositeCorner(1), 3);
    EXPECT_EQ(CTW2View1::GetOppositeCorner(2), 0);
    EXPECT_EQ(CTW2View1::GetOppositeCorner(0), 2);
}

TEST_F(MarkupViewTest, ThePlacementBoxHasTheDefaultTextSizeAndFollowsTheJustification) {
    DocumentZoom(doc.get())->ZoomToFitDimension(0);
    view->OnUpdate(nullptr, 0);
    const double s = view->GetOutputScale(1);
    WriteProfileString("MarkUp Tools", "TextWidth", StringPrintf("%lf", 250 * s).c_str());
    WriteProfileString("MarkUp Tools", "TextHeight", StringPrintf("%lf", 40 * s).c_str());
    EXPECT_EQ(view->LoadTextSizeDefaults(), CSize(250, 40));
    WriteProfileInt("MarkUp Tools", "Justification", 3);
    doc->SetCurrentTool(24);
    if (CLayer* active = page->GetActiveLayer()) active->SetFlagAttribute(kAttrUseLayerAttributes, false);
    const QImage before = Grab();
    view->MoveTextPlacementBox(400, 300, false);
    ASSERT_EQ(view->GetOverlay().size(), 1u);
    const std::vector<int>& v = view->GetOverlay()[0].values;
    // Centred on the cursor, a quarter of its height above it.
    EXPECT_EQ((v[0] + v[2]) / 2, 400);
    EXPECT_EQ(v[2] - v[0], 250);
    EXPECT_EQ((v[1] + v[3]) / 2, 300 - 10);
    EXPECT_NE(Grab(), before);
    view->MoveTextPlacementBox(500, 200, true);  // the old box goes, the new one shows
    ASSERT_EQ(view->GetOverlay().size(), 1u);
    EXPECT_EQ((view->GetOverlay()[0].values[0] + view->GetOverlay()[0].values[2]) / 2, 500);
    view->MoveTextPlacementBox(0, 0, true);
    view->MoveTextPlacementBox(0, 0, false);
    EXPECT_TRUE(view->GetOverlay().empty());
    EXPECT_EQ(Grab(), before);
}

}  // namespace

namespace {

TEST_F(MarkupViewTest, ThePointZoomMarkerAndTheRubberBandComeBackWithEveryPaint) {
    DocumentZoom(doc.get())->ZoomToFitDimension(0);
    view->OnUpdate(nullptr, 0);
    const QImage plain = Grab();
    const CPoint at = Where(22, -16, 0);  // white page
    // A digitising tool's anchor: the band runs from it to the last mouse point.
    doc->SetCurrentTool(22);
    view->SetRubberBandAnchor(CVector3(22, -16));
    view->SetLastMousePoint(CPoint(at.x + 100, at.y));
    QImage shot = Grab();
    ASSERT_EQ(doc->GetCurrentTool(), 22);
    EXPECT_EQ(shot.pixel(at.x + 50, at.y), qRgb(0, 0, 0));  // the black tool pen over white
    view->SetRubberBandAnchor(std::nullopt);
    EXPECT_EQ(Grab(), plain);
    doc->SetCurrentTool(12);
    view->SetPointZoomPoint(CVector3(22, -16));
    shot = Grab();
    // The plus sign of the marker reaches size + 4 = 12 pixels left and right of the point, inverted.
    EXPECT_NE(shot.pixel(at.x - 11, at.y), plain.pixel(at.x - 11, at.y));
    EXPECT_NE(shot.pixel(at.x + 11, at.y), plain.pixel(at.x + 11, at.y));
    EXPECT_EQ(Grab(), shot);  // every paint draws it once, never twice
    view->SetPointZoomPoint(std::nullopt);
    EXPECT_EQ(Grab(), plain);
}

}  // namespace

namespace {

TEST_F(MarkupViewTest, APageWithoutPreviewHasThePreviewRatioFive) {
    EXPECT_DOUBLE_EQ(view->GetPreviewRatio(nullptr), 5.0);
}

TEST_F(MarkupViewTest, TheInvertingReadoutGoesWhenDrawnAgainAndKeepsInsideTheWindow) {
    DocumentZoom(doc.get())->ZoomToFitDimension(0);
    view->OnUpdate(nullptr, 0);
    const QImage before = Grab();
    auto changedIn = [&](const QImage& shot, int x0, int x1, int y0, int y1) {
        int n = 0;
        for (int y = std::max(0, y0); y < std::min(kViewH, y1); ++y)
            for (int x = std::max(0, x0); x < std::min(kViewW, x1); ++x)
                n += shot.pixel(x, y) != before.pixel(x, y);
        return n;
    };
    // In the middle it lies right of the point and above it.
    view->DrawXorReadout("12'-6 1/2\"", 300, 300);
    QImage shot = Grab();
    EXPECT_GT(changedIn(shot, 302, 420, 280, 300), 0);
    EXPECT_EQ(changedIn(shot, 180, 298, 280, 300), 0);
    view->DrawXorReadout("12'-6 1/2\"", 300, 300);
    EXPECT_EQ(Grab(), before);
    // At the right edge it moves to the left of the point.
    view->DrawXorReadout("12'-6 1/2\"", kViewW - 5, 300);
    shot = Grab();
    EXPECT_GT(changedIn(shot, kViewW - 150, kViewW - 6, 280, 300), 0);
    view->DrawXorReadout("12'-6 1/2\"", kViewW - 5, 300);
    EXPECT_EQ(Grab(), before);
}

}  // namespace

namespace {

// The markup kept from one paint to the next must give the very pixels a fresh drawing gives, and a
// change of anything it was drawn from must draw it afresh.
TEST_F(MarkupViewTest, KeptMarkupPaintsTheSamePixelsAsAFreshDrawingAndNeverGoesStale) {
    CZoom* zoom = DocumentZoom(doc.get());
    CPageViewData* data = AppData(page);
    CLayer* markup = page->FindLayerByName("Markup");
    auto fresh = [&] {
        view->SetMarkupCaching(false);
        const QImage shot = Grab();
        view->SetMarkupCaching(true);
        return shot;
    };
    auto kept = [&] {
        Grab();  // drawn and kept
        const QImage shot = Grab();
        EXPECT_TRUE(view->WasMarkupReused());
        return shot;
    };
    struct Place {
        int rotation;
        bool fit;
    };
    for (Place s : {Place{0, true}, Place{0, false}, Place{1, true}, Place{1, false}}) {
        SCOPED_TRACE(testing::Message() << "rotation " << s.rotation << (s.fit ? " fit" : " 1:1"));
        if (s.rotation == 1 && data->GetRotation() != 1) {
            data->SetRotation(1);
            TurnEntities();
        }
        if (s.fit)
            zoom->ZoomToFitDimension(0);
        else
            zoom->SetZoom(0, -1, 20 * kDpi, 6 * kDpi);
        view->OnUpdate(nullptr, 0);
        const QImage reused = kept();
        EXPECT_EQ(reused, fresh());
    }

    zoom->ZoomToFitDimension(0);
    view->OnUpdate(nullptr, 0);
    CEntity* line = markup->GetEntity(0);
    struct Change {
        const char* what;
        std::function<void()> apply;
    };
    const std::vector<Change> changes = {
        {"an entity moved", [&] { line->MoveBy(2, -3, 0); }},
        {"a colour changed",
         [&] { static_cast<CPointListBlock*>(line->GetBlock(kPointListBlock))->SetStrokeColor(0xFF00); }},
        {"an entity added",
         [&] {
             AddList(markup->NewEntity(kLine), {{5, -30}, {30, -5}}, kBlue, -4);
         }},
        {"an object hidden", [&] { data->hiddenEntities.push_back(markup->GetEntity(2)); }},
        {"a layer hidden", [&] { markup->SetVisible(false); }},
        {"the banner setting", [&] { WriteProfileInt("Banner", "Visible", 0); }},
        {"scrolled", [&] { zoom->SetZoom(0, -1, 10 * kDpi, 10 * kDpi), view->OnUpdate(nullptr, 0); }},
        // With the layer and the banner off nothing is drawn and nothing is kept but the key.
        {"the layer shown again", [&] { markup->SetVisible(true); }},
    };
    for (const Change& c : changes) {
        SCOPED_TRACE(c.what);
        const QImage before = kept();
        c.apply();
        const QImage after = Grab();
        EXPECT_FALSE(view->WasMarkupReused());
        EXPECT_EQ(after, fresh());
        if (std::string(c.what) != "the banner setting") {
            EXPECT_NE(after, before);
        }
    }
}

}  // namespace
