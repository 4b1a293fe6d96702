// The markup drawn in bands of rows on several threads: the kept calls made again in any number of bands
// give the very pixels the calls give on one device context, and the view's paint after a wheel step
// shows the same pixels as the layers drawn one entity after another over the page.

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QRegion>
#include <QScrollBar>
#include <QWheelEvent>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <random>

#include "ViewTestSupport.h"
#include "model/document/PageViewData.h"
#include "model/document/Zoom.h"
#include "model/library/EntityBlocks.h"
#include "model/library/Layer.h"
#include "model/library/PageNode.h"
#include "platform/base/Profile.h"
#include "platform/testing/TestEnvironment.h"
#include "platform/ui/DC.h"
#include "view/EntityDraw.h"
#include "view/MarkupBands.h"
#include "view/TW2View1.h"

using namespace zem::view_test;
using zem::testing::TestEnvironment;
namespace fs = std::filesystem;

namespace {

constexpr int kW = 640, kH = 480;

// A background that every raster operation changes visibly: a grey ramp with coloured stripes.
QImage Backdrop() {
    QImage image(kW, kH, QImage::Format_RGB32);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            image.setPixel(x, y, qRgb((x * 255) / kW, (y * 255) / kH, ((x + y) / 16) % 2 ? 200 : 40));
    return image;
}

CFont Font(int height, int escapement, int weight = FW_NORMAL, bool italic = false) {
    CFont f;
    f.CreateFont(height, 0, escapement, 0, weight, italic, false, false, "Arial");
    return f;
}

// Every call the device context offers, most of them across the rows where bands meet, with the states
// saved and restored in between (fonts as well, back to the context's own).
void Script(CDC& dc) {
    dc.TextOut(30, 20, "default font");
    dc.SaveDC();
    dc.SelectObject(CPen(PS_SOLID, 1, RGB(200, 0, 0)));
    for (int i = 0; i < 40; ++i) {
        dc.MoveTo(5 + i * 15, 0);
        dc.LineTo(600 - i * 7, 470);  // long thin lines through every band
    }
    dc.SelectObject(CPen(PS_SOLID, 3, RGB(0, 120, 0)));
    const CPoint zigzag[] = {{20, 100}, {120, 300}, {220, 110}, {320, 420}, {420, 90}, {520, 330}};
    dc.Polyline(zigzag, 6);
    dc.SaveDC();
    dc.SelectObject(CPen(PS_DASH, 1, RGB(0, 0, 255)));
    dc.SelectObject(CBrush(RGB(250, 220, 0)));
    const CPoint star[] = {{300, 60}, {360, 400}, {200, 180}, {420, 200}, {240, 420}};
    dc.Polygon(star, 5);
    dc.SetROP2(R2_XORPEN);
    dc.SelectObject(CPen(PS_SOLID, 5, RGB(255, 255, 255)));
    dc.Rectangle(100, 50, 500, 430);
    dc.SetROP2(R2_NOTXORPEN);
    dc.Ellipse(150, 150, 480, 470);
    dc.RestoreDC(-1);  // solid green, white brush, copy
    dc.Arc(50, 200, 250, 460, CPoint(250, 330), CPoint(50, 330));
    dc.SelectObject(CBrush(HS_DIAGCROSS, RGB(120, 0, 120)));
    dc.Pie(400, 10, 630, 250, CPoint(630, 130), CPoint(400, 10));
    dc.FillRect(CRect(500, 260, 630, 470), CBrush(HS_BDIAGONAL, RGB(0, 0, 0)));
    dc.FillSolidRect(CRect(10, 230, 90, 250), RGB(0, 200, 200));
    for (int i = 0; i < 30; ++i) dc.SetPixel(300 + i, 235 + (i % 7), RGB(255, 0, 255));
    dc.DrawEdgeRaised(CRect(20, 400, 200, 470));
    // Texts: upright and turned, every alignment, opaque and transparent, inverted.
    dc.SelectObject(Font(-28, 0, FW_BOLD));
    dc.SetTextColor(RGB(0, 0, 160));
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextAlign(TA_BASELINE);
    dc.TextOut(40, 240, "FIELD VERIFY");
    dc.SetTextAlign(TA_CENTER | TA_BOTTOM);
    dc.SetBkMode(OPAQUE);
    dc.SetBkColor(RGB(255, 255, 200));
    dc.TextOut(320, 241, "centred over the seam");
    dc.SaveDC();
    dc.SetROP2(R2_XORPEN);
    dc.SetTextAlign(TA_LEFT | TA_TOP);
    dc.TextOut(200, 330, "inverted on its box");
    dc.SelectObject(Font(-40, 900, FW_NORMAL, true));
    dc.SetTextAlign(TA_RIGHT | TA_TOP);
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(RGB(255, 255, 255));
    dc.TextOut(560, 400, "turned a quarter");
    dc.SelectObject(Font(-22, 450));
    dc.TextOut(100, 380, "turned an eighth");
    dc.RestoreDC(-1);
    dc.TextOut(320, 300, "bold again");
    CRect box(380, 200, 620, 300);
    dc.DrawText("a wrapped text in a box that spans rows", box, DT_CENTER | DT_WORDBREAK);
    dc.RestoreDC(1);  // the context's own state: its default font, black pen
    dc.TextOut(400, 460, "default again");
    QImage picture(60, 40, QImage::Format_RGB32);
    picture.fill(qRgb(255, 0, 0));
    for (int y = 0; y < 40; y += 4)
        for (int x = 0; x < 60; ++x) picture.setPixel(x, y, qRgb(0, 0, 255));
    dc.DrawImage(picture, CRect(250, 215, 370, 295), CRect(0, 0, 60, 40), SRCINVERT);
    dc.DrawImage(picture, CRect(20, 120, 80, 160), CRect(0, 0, 60, 40), SRCCOPY);
    dc.RestoreDC(0);  // no such state: nothing changes
    dc.LineTo(630, 10);
}

// Turned texts on their opaque boxes, across the rows where bands would meet.
void TurnedOnBoxes(CDC& dc) {
    dc.SetBkMode(OPAQUE);
    dc.SetBkColor(RGB(255, 255, 200));
    for (int i = 0; i < 8; ++i) {
        dc.SelectObject(Font(-24, 450 * i));
        dc.TextOut(80 + i * 60, 60 + i * 50, "on its box");
    }
}

TEST(MarkupBands, EveryNumberOfBandsGivesThePixelsOfOneContext) {
    struct Case {
        const char* what;
        std::function<void(CDC&)> script;
    };
    const Case cases[] = {{"every call", Script}, {"turned texts on opaque boxes", TurnedOnBoxes}};
    // The calls' logical points are the bitmap's shifted by the origin, as scroll offsets shift them.
    for (const Case& c : cases)
        for (const CPoint origin : {CPoint(0, 0), CPoint(37, 113)}) {
            QImage direct = Backdrop();
            {
                QPainter painter(&direct);
                painter.translate(-origin.x, -origin.y);
                CDC dc(&painter);
                c.script(dc);
            }
            CMarkupRecorder recorder;
            c.script(recorder);
            ASSERT_GE(recorder.DrawingCalls(), 8u);
            for (int bands : {1, 2, 3, 7, 16, 480}) {
                SCOPED_TRACE(testing::Message() << c.what << ", origin " << origin.x << "," << origin.y
                                                << ", " << bands << " bands");
                QImage banded = Backdrop();
                recorder.Replay(banded, origin, bands);
                long differ = 0;
                for (int y = 0; y < kH; ++y)
                    for (int x = 0; x < kW; ++x) differ += banded.pixel(x, y) != direct.pixel(x, y);
                EXPECT_EQ(differ, 0);
                EXPECT_NE(banded, Backdrop());
            }
        }
}

// An E-size sheet at 50 dots per inch with 1,500 entities of the common kinds, some hidden (faded), in a
// 900 x 700 window; wheel steps in and out about a point.
class MarkupBandsViewTest : public ::testing::Test {
protected:
    static constexpr int kDpi = 50, kPageW = 44 * kDpi, kPageH = 34 * kDpi, kViewW = 900, kViewH = 700;

    void SetUp() override {
        const fs::path folder = TestEnvironment::TempFolder() / "bands";
        fs::create_directories(folder);
        TestPage sheet = MakeDrawing(kPageW, kPageH);
        WriteG4Tiff((folder / "sheet.tif").string(), sheet, kDpi);
        WriteDocumentOfImage((folder / "bands.zemFR").string(), (folder / "sheet.tif").string());
        ASSERT_NO_FATAL_FAILURE(
            OpenInView((folder / "bands.zemFR").string(), kViewW, kViewH, kDpi, doc, view, page));
        page->SetScale(1.0);
        Populate();
        DocumentZoom(doc.get())->ZoomToFitDimension(0);
        view->OnUpdate(nullptr, 0);
    }
    void TearDown() override {
        view.reset();
        doc.reset();
    }

    void Populate() {
        markup = page->AddLayer("Markup", true, 0);
        std::mt19937 rng(7);
        auto X = [&] { return 1 + (rng() % 4200) / 100.0; };
        auto Y = [&] { return -(1 + (rng() % 3200) / 100.0); };
        auto colour = [&] { return int(rng() & 0xFFFFFF); };
        for (int i = 0; i < 1500; ++i) {
            const double x = X(), y = Y();
            CEntity* e = nullptr;
            if (i % 10 == 0) {
                e = markup->NewEntity(kText);
                auto* t = static_cast<CTextBlock*>(e->NewBlock(kTextBlock));
                t->SetText(i % 20 ? "FIELD VERIFY" : "DETAIL 4\nSHEET A-501");
                t->SetAnchor(CVector3(x, y));
                t->SetCharHeight(0.3 + (i % 4) * 0.1);
                t->SetAngle((i % 3) * 450);
                t->SetJustification(1 + i % 3);
                t->SetForegroundColor(colour());
            } else if (i % 10 == 1) {
                e = markup->NewEntity(kArc);
                auto* a = static_cast<CArcBlock*>(e->NewBlock(kArcBlock));
                const double r = 0.3 + (rng() % 100) / 50.0;
                a->SetThirdPoint(CVector3(x, y));
                a->SetFirstPoint(CVector3(x + r, y));
                a->SetSecondPoint(i % 3 ? CVector3(x + r, y) : CVector3(x, y + r));
                a->SetStrokeColor(colour());
                a->SetStrokeWidth(-2);
            } else {
                const int kind = i % 3 == 0 ? kLine : i % 3 == 1 ? kPolyline : kRectangle;
                e = markup->NewEntity(kind);
                auto* b = static_cast<CPointListBlock*>(e->NewBlock(kPointListBlock));
                const double w = (rng() % 800) / 100.0, h = (rng() % 800) / 100.0;
                if (kind == kRectangle) {
                    for (auto [px, py] : {std::pair{x, y}, {x + w, y}, {x + w, y - h}, {x, y - h}, {x, y}})
                        b->AddPoint(CVector3(px, py));
                    b->SetFilled(i % 2 == 0);
                    b->SetFillColor(colour());
                } else {
                    b->AddPoint(CVector3(x, y));
                    b->AddPoint(CVector3(x + w, y - h));
                    if (kind == kPolyline) b->AddPoint(CVector3(x + w / 2, y - h * 1.5));
                }
                b->SetStrokeColor(colour());
                b->SetStrokeWidth(-double(i % 5));
            }
            if (i % 97 == 0) AppData(page)->hiddenEntities.push_back(e);
        }
    }

    QImage Grab() { return view->grab().toImage().convertToFormat(QImage::Format_RGB32); }

    // The page as the view paints it without markup, then every layer drawn over it on one device
    // context, entity after entity.
    QImage Reference() {
        markup->SetVisible(false);
        Grab();
        QImage reference = view->GetPageBitmap().copy();
        bare = reference.convertToFormat(QImage::Format_RGB32);
        markup->SetVisible(true);
        QPainter painter(&reference);
        const MapState st = view->GetMapState();
        painter.translate(-std::max(0, st.x_off), -std::max(0, st.y_off));
        CDC dc(&painter);
        // Every entity, none left out for lying outside the window.
        CDrawHost& host = view->GetDrawHost();
        for (const auto& item : page->GetItems())
            if (auto* layer = dynamic_cast<CLayer*>(item.get()); layer && !layer->IsPrinterExtents())
                for (const auto& e : layer->GetEntities()) DrawEntity(e.get(), &dc, host, -1);
        return reference.convertToFormat(QImage::Format_RGB32);
    }

    void Wheel(CPoint at, int delta) {
        QWheelEvent event(QPointF(at.x, at.y), QPointF(view->mapToGlobal(QPoint(at.x, at.y))), QPoint(),
                          QPoint(0, delta), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(view.get(), &event);
    }

    std::unique_ptr<CTW2Doc1> doc;
    std::unique_ptr<CTW2View1> view;
    CPageNode* page = nullptr;
    CLayer* markup = nullptr;
    QImage bare;  // the page without its markup, as the last reference was drawn over
};

TEST_F(MarkupBandsViewTest, EveryWheelStepShowsTheMarkupAsDrawnEntityByEntity) {
    const CPoint at(430, 330);
    // A thick line far off the window once zoomed in, moved into its middle after the third step.
    CEntity* far = markup->NewEntity(kLine);
    auto* farLine = static_cast<CPointListBlock*>(far->NewBlock(kPointListBlock));
    farLine->AddPoint(CVector3(0.5, -33.5));
    farLine->AddPoint(CVector3(1.5, -33.5));
    farLine->SetStrokeColor(int(RGB(255, 0, 255)));
    farLine->SetStrokeWidth(-9);
    int step = 0;
    for (int delta : {120, 120, 120, 0, -120, -120, -120}) {
        const int before = AppData(page)->ViewInfo()[0];
        if (delta != 0) {
            Wheel(at, delta);
            ASSERT_NE(AppData(page)->ViewInfo()[0], before);
        } else {
            Grab();
            const CVector3 middle = view->WindowToPage(at.x + std::max(0, view->GetMapState().x_off),
                                                       at.y + std::max(0, view->GetMapState().y_off));
            far->MoveBy(middle.x - 0.5, middle.y + 33.5, 0);
        }
        SCOPED_TRACE(testing::Message()
                     << "step " << ++step << ", zoom index " << AppData(page)->ViewInfo()[0]);
        const QImage shown = Grab();
        if (delta == 0) {
            EXPECT_EQ(shown.pixelColor(at.x + 3, at.y), QColor(255, 0, 255));  // the line moved into view
        }
        const QImage reference = Reference();
        ASSERT_EQ(shown.size(), reference.size());
        // The window's own pixels: the scroll bars lie over its right and bottom edges.
        QRegion client(0, 0, shown.width(), shown.height());
        for (QScrollBar* bar : view->findChildren<QScrollBar*>())
            if (!bar->isHidden()) client -= bar->geometry();
        long differ = 0, marked = 0;
        for (int y = 0; y < shown.height(); ++y)
            for (int x = 0; x < shown.width(); ++x) {
                if (!client.contains(QPoint(x, y))) continue;
                differ += shown.pixel(x, y) != reference.pixel(x, y);
                marked += shown.pixel(x, y) != bare.pixel(x, y);
            }
        EXPECT_EQ(differ, 0);
        EXPECT_GT(marked, 5000);  // the markup shows over a good part of the window
    }
}

}  // namespace

// A burn draws the page's markup once and makes its calls band by band on several threads: every band as
// the same band drawn by itself, entity after entity, at the page's scale in image pixels.
TEST_F(MarkupBandsViewTest, BurntBandsOnSeveralThreadsAreTheBandsDrawnOneByOne) {
    for (const bool allOnPage : {true, false}) {
        if (!allOnPage)
            for (const auto& e : markup->GetEntities())
                if (AppData(page)->selection.size() < 200) AppData(page)->selection.push_back(e.get());
        // Rows that leave a shorter last band.
        constexpr int kRows = 150;
        std::vector<QImage> pictures;
        for (int i = 0; i < 3; ++i) pictures.emplace_back(kPageW, kRows, QImage::Format_ARGB32_Premultiplied);
        std::mutex mutex;
        std::map<int, QImage> burnt;
        ASSERT_TRUE(view->DrawMarkupIntoBands(allOnPage, pictures, kPageH, [&](const QImage& band, int top) {
            std::lock_guard<std::mutex> lock(mutex);
            burnt[top] = band.copy();
        }));
        ASSERT_EQ(int(burnt.size()), (kPageH + kRows - 1) / kRows);
        for (const auto& [top, band] : burnt) {
            SCOPED_TRACE(testing::Message() << "all " << allOnPage << ", band at row " << top);
            ASSERT_EQ(band.size(), QSize(kPageW, std::min(kRows, kPageH - top)));
            QImage alone(band.size(), QImage::Format_ARGB32_Premultiplied);
            alone.fill(Qt::transparent);
            ASSERT_TRUE(view->DrawMarkupIntoImage(allOnPage, alone, 0, top));
            EXPECT_EQ(band, alone);
        }
        // Markup reaches the bands (a burn that drew nothing would pass the comparison).
        int painted = 0;
        for (const auto& [top, band] : burnt)
            for (int y = 0; y < band.height(); ++y)
                for (int x = 0; x < band.width(); ++x) painted += qAlpha(band.pixel(x, y)) != 0;
        EXPECT_GT(painted, 1000);
    }
}
